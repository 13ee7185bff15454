// Opens arbitrary bytes as a Photoshop document, then decodes every channel
// of every layer and the merged image.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "AddIns/Illustration/LibPSD/LibPSD.h"

namespace lp = qdrx::libPSD;

namespace {

// Writes each input to a scratch file, opens it through the library's path-based reader and
// decodes what it finds into one reused buffer. fuzzPath creates the file once per process under a
// unique name, so later inputs overwrite it and parallel processes do not collide.
const std::string& fuzzPath()
{
    static const std::string path = [] {
        const char* base = getenv("TMPDIR");
        std::string t = std::string(base && *base ? base : "/tmp") + "/psdfuzz.XXXXXX";
        const int fd = mkstemp(t.data());
        if (fd >= 0)
            close(fd);
        return t;
    }();
    return path;
}

// Caps the caller's buffers; the decoder must respect whatever size it gets.
constexpr size_t kFuzzBufferCap = size_t(1) << 22;

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = fuzzPath();
    // Mode "wb" truncates, so the tail of a longer earlier input cannot follow a shorter one.
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    std::fwrite(data, 1, size, out);
    // Closing flushes the bytes before the reader opens the same path.
    std::fclose(out);

    lp::PSDFile* f = lp::openPSDFile(path.c_str(), false);
    if (!f)
        return 0;
    std::vector<uint8_t> buffer;
    if (lp::getLastError(f) == lp::PSDErrorNone) {
        const lp::PSDDocumentMeta* m = lp::getDocumentMeta(f);
        for (uint32_t i = 0; i < m->layerCount; ++i) {
            const lp::PSDLayerMeta* l = lp::getLayerMeta(f, i);
            // The lower bound keeps the buffer non-empty for a layer without pixels. A 3000 x 3000
            // layer wants 9000000 bytes but gets 4194304, which also exercises buffers smaller
            // than the plane.
            const size_t want = std::clamp<size_t>(size_t(l->pixelCount), 1, kFuzzBufferCap);
            buffer.assign(want, 0);
            for (uint32_t c = 0; c < l->channels.size(); ++c)
                lp::readLayerChannel(f, i, c, buffer.data(), buffer.size());
        }
        const uint64_t merged = uint64_t(m->width) * uint64_t(m->height) * 3;
        buffer.assign(size_t(std::clamp<uint64_t>(merged, 1, kFuzzBufferCap)), 0);
        lp::readMergedImage(f, m->width, uint32_t(m->height), buffer.data(), buffer.size());
    }
    lp::closePSDFile(f);
    return 0;
}
