// Stored images come from outside: every reader of their packets must end
// on any bytes without reading or writing out of bounds or allocating at
// the file's word. The first byte picks the reader; the rest is the body of
// one packet, read as often as the reader takes (an information packet and
// the pages after it).
#include <cstdint>

#include "AddIns/Illustration/BrushesAndPresets/StoredImageTypes.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"
#include "ProbePacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace epIllustration;
    static epKernel::AddIn* addIn = [] {
        auto* a = new epKernel::AddIn("QuendrixQXD:StoredImagesFuzz", nullptr, nullptr);
        epKernel::Application::instance().onStartup(a);
        return a;
    }();
    static kr::Reference<epKernel::ValueType> readers[] = {
        kr::Reference<epKernel::ValueType>(new ILSmartImageType(addIn)),
        kr::Reference<epKernel::ValueType>(new ILSmartImageParcelType(addIn)),
        kr::Reference<epKernel::ValueType>(new ILMemImageType(addIn)),
        kr::Reference<epKernel::ValueType>(new ILMemImgaeParcelHeaderType(addIn)),
    };
    if (size < 1)
        return 0;
    const epKernel::ValueType& reader = *readers[data[0] % 4];
    brushfuzz::writeProbe("stored-images-fuzz", data + 1, size - 1);
    brushfuzz::readProbe("stored-images-fuzz", [&](epKernel::PFBinReadInterface& r) {
        for (int i = 0; i < 8 && r.good() && brushfuzz::bytesLeft(r.getPacketContext()) > 0; ++i) {
            void* slot = nullptr;
            reader.readData(&r, &slot);
        }
    });
    return 0;
}
