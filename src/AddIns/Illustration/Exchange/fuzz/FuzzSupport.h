// What the exchange fuzz programs share: a private file for the bytes and a
// target that takes layers without keeping them.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "AddIns/Illustration/Exchange/LayerTree.h"

namespace xfuzz {

inline const std::string& fuzzPath(const char* stem)
{
    static const std::string path = [stem] {
        const char* base = getenv("TMPDIR");
        std::string t = std::string(base && *base ? base : "/tmp") + "/" + stem + ".XXXXXX";
        const int fd = mkstemp(t.data());
        if (fd >= 0)
            close(fd);
        return t;
    }();
    return path;
}

inline bool writeBytes(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool ok = std::fwrite(data, 1, size, out) == size;
    return std::fclose(out) == 0 && ok;
}

// Counts what it is given; folders are distinct nodes so that orders resolve.
class CountingTarget : public epIllustration::LayerTreeTarget {
public:
    int32_t canvasWidth() const override { return 64; }
    int32_t canvasHeight() const override { return 64; }
    epIllustration::LayerNodeRef createPaintLayer(epIllustration::LayerNodeRef, const epIllustration::LayerItemInfo&,
                                                  const epIllustration::LayerRaster& image, bool) override
    {
        pixels += image.pixels.size();
        return next();
    }
    epIllustration::LayerNodeRef createFolder(epIllustration::LayerNodeRef,
                                              const epIllustration::LayerItemInfo&) override
    {
        return next();
    }
    int32_t orderOf(epIllustration::LayerNodeRef, epIllustration::LayerNodeRef) const override { return 0; }
    size_t pixels = 0;

private:
    epIllustration::LayerNodeRef next() { return reinterpret_cast<epIllustration::LayerNodeRef>(++m_count); }
    uintptr_t m_count = 0;
};

}  // namespace xfuzz
