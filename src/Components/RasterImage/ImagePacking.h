// Packing several images of one pixel type into one atlas: each image gets
// a border of repeated (or wrapped) edge pixels as wide as its filter needs,
// and a transform from its own unit square into the atlas's.
#pragma once

#include "Base/Utility/IntRect.h"
#include "Base/Utility/Transform2d.h"
#include "Base/Utility/Vector.h"
#include "RasterImage/Image.h"

namespace krImage {

class PIXELIO_API Packing {
public:
    Packing(int numTiles, int filterSize);
    Packing(const Packing& other);
    Packing& operator=(const Packing&) = delete;
    ~Packing();

    int getNumTiles() const { return numTiles_; }
    int getFilterSize() const { return filterSize_; }
    int getBorder() const { return border_; }
    // The padded tile shrunk by the border.
    void getTileInterior(int i, krUtil::IntRange2d& r) const;
    void getPaddedTile(int i, krUtil::IntRange2d& r) const { r = padded_[i]; }
    // Sizes padded tile i for an interior of r's size; the packer places it.
    void setTileInterior(int i, const krUtil::IntRange2d& r);
    void setTransform(int i, const krUtil::Transform2d& t) { transforms_[i] = t; }
    void getTransform(int i, krUtil::Transform2d& t) const { t = transforms_[i]; }
    kr::vector<krUtil::IntRange2d>& getPaddedTiles() { return padded_; }
    const kr::vector<krUtil::Transform2d>& transforms() const { return transforms_; }
    kr::Reference<Image> atlas() const { return atlas_; }

private:
    friend PIXELIO_API void imagePack(Packing& packing, kr::vector<Image*> images, float inset, bool powerOfTwo);

    kr::Reference<Image> atlas_;
    kr::vector<krUtil::IntRange2d> padded_;
    kr::vector<krUtil::Transform2d> transforms_;
    int numTiles_;
    int filterSize_;
    int border_;
};

// Packs the images (as many as the packing has tiles, all of one pixel
// type) into a white atlas of at least 64 x 64.
PIXELIO_API void imagePack(Packing& packing, kr::vector<Image*> images, float inset, bool powerOfTwo);

}  // namespace krImage
