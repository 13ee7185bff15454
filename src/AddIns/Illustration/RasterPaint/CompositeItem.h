// What a folder's composite tree reads of each child of the folder: its
// visibility, opacity, blend mode and output image. Layer-tree items
// provide it; tests build their own.
#pragma once

#include <cstdint>

#include "drawdeck_export.h"

namespace epIllustration {

class Image;

class DRAWDECK_API CompositeItem {
public:
    CompositeItem() = default;
    CompositeItem(const CompositeItem&) = default;
    CompositeItem& operator=(const CompositeItem&) = default;
    virtual ~CompositeItem();
    // The identifier the tree's dump prints.
    virtual uint64_t getItemId() const = 0;
    virtual bool getVisibility() const = 0;
    virtual double getOpacity() const = 0;
    // EBlendMode: 0 normal to 15.
    virtual int32_t getBlendMode() const = 0;
    virtual Image* getOutputImage() const = 0;
};

}  // namespace epIllustration
