// An image used as a stamp source, with reduced and vertically squeezed
// copies made once so that small or flattened stamps read a small copy.
#pragma once

#include <cstdint>
#include <vector>

#include "Base/Utility/ReferenceCount.h"
#include "RasterEngine/BrushEngine/Observer.h"
#include "RasterEngine/ImageGraph/ilImage.h"
#include "pixelforge_export.h"

class PIXELFORGE_API ImagePaintObj : public kr::ReferenceCount, public Observable {
public:
    explicit ImagePaintObj(kr::Reference<ilImage> image);
    // Shares the other's level images and its serial (the pixels are the
    // same), not its observers.
    ImagePaintObj(const ImagePaintObj& other);
    ImagePaintObj& operator=(const ImagePaintObj&) = delete;
    ~ImagePaintObj() override;

    // The most reduced level at least w by h pixels; level 0 when none is
    // (or when both are 0).
    virtual kr::Reference<ilImage> image(int w, int h) const;
    void set_image(kr::Reference<ilImage> image) { setImage(image, true); }
    int level_count() const { return levelCount_; }
    // Bytes of pixel data over every level.
    int64_t mem_used() const;
    // Names the pixels: never reused in the process, renewed when the image
    // changes, shared only by copies. Lets a cache tell sources apart
    // without holding them.
    uint64_t serial() const { return serial_; }

private:
    void setImage(kr::Reference<ilImage> img, bool notice);
    std::vector<kr::Reference<ilImage>> levels_;
    int levelCount_ = 0;
    uint64_t serial_ = 0;
};
