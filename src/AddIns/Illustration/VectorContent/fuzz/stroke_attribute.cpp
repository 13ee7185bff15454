// Stored stroke attributes come from outside (documents): their readers must
// end on any bytes without reading or writing out of bounds or allocating
// at the file's word. The first byte picks the reader: the attribute
// content of a built-in or a custom attribute, the whole attribute
// sub-packet of a stroke, or the first revision's attribute value; the
// rest is the body of one packet.
#include <cstdint>

#include "AddIns/Illustration/BrushesAndPresets/fuzz/ProbePacket.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "AddIns/Illustration/VectorContent/VectorStrokeAttributeType.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace epIllustration;
    static epKernel::AddIn* addIn = [] {
        auto* a = new epKernel::AddIn("QuendrixQXD:StrokeAttributeFuzz", nullptr, nullptr);
        epKernel::Application::instance().onStartup(a);
        VectorStrokeAttributeType::registerType(a);
        return a;
    }();
    static const epKernel::ValueType* legacy = static_cast<const epKernel::ValueType*>(
        epKernel::TypeRegistry::get()->getType("VectorStrokeAttribute"));
    if (size < 1)
        return 0;
    const int pick = data[0] % 4;
    brushfuzz::writeProbe("stroke-attribute-fuzz", data + 1, size - 1);
    kr::Reference<VectorStrokeAttributeBase> builtIn(BuiltInVectorStrokeAttribute::create(nullptr, 0).get());
    kr::Reference<VectorStrokeAttributeBase> custom(CustomVectorStrokeAttribute::create(nullptr, 0).get());
    kr::Reference<VectorStroke> stroke = VectorStroke::create(nullptr, 0);
    VectorStrokeAttributeType::Slot slot;
    brushfuzz::readProbe("stroke-attribute-fuzz", [&](epKernel::PFBinReadInterface& r) {
        ioReadContext* c = r.getPacketContext();
        switch (pick) {
        case 0: VectorStroke::readAttributeFields(*c, 1, *builtIn); break;
        case 1: VectorStroke::readAttributeFields(*c, 2, *custom); break;
        case 2: stroke->_io_readAttributeData(&r, 2); break;
        default:
            if (legacy)
                legacy->readData(&r, &slot);
            break;
        }
    });
    (void)addIn;
    return 0;
}
