// Stored brush members come from outside (documents and presets files):
// their readers must end on any bytes without reading or writing out of
// bounds or allocating at the file's word. The first byte picks the reader
// and the record's revision; the rest is the body of one packet.
#include <cstdint>

#include "AddIns/Illustration/BrushesAndPresets/BrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushPreset.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "ProbePacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace epIllustration;
    static epKernel::AddIn* addIn = [] {
        auto* a = new epKernel::AddIn("QuendrixQXD:BrushMembersFuzz", nullptr, nullptr);
        epKernel::Application::instance().onStartup(a);
        return a;
    }();
    (void)addIn;
    if (size < 1)
        return 0;
    const int pick = data[0] % 4;
    brushfuzz::writeProbe("brush-members-fuzz", data + 1, size - 1);
    kr::Reference<BuiltInBrushPreset> preset = BuiltInBrushPreset::create(nullptr, 0);
    kr::Reference<BrushDefinition> definition = BrushDefinition::create(nullptr, 0);
    brushfuzz::readProbe("brush-members-fuzz", [&](epKernel::PFBinReadInterface& r) {
        for (int i = 0; i < 4 && r.good() && brushfuzz::bytesLeft(r.getPacketContext()) > 0; ++i) {
            if (pick < 2)
                preset->_io_readBrushAttributeData(&r, 2);
            else
                definition->_io_readBrushTypeData(&r, pick == 2 ? 1 : 3);
        }
    });
    return 0;
}
