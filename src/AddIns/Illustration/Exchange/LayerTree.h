// The layer tree as the layered formats see it: a source that lists items
// and renders their pixels, a target that makes paint layers and folders.
// The document's own tree answers both (DocumentLayerTree); the formats
// depend on nothing else of it.
#pragma once

#include <cstdint>
#include <vector>

#include "AddIns/Illustration/Exchange/LayerTransfer.h"
#include "AddIns/Illustration/RasterPaint/FileMetadata.h"
#include "Base/Utility/String.h"
#include "drawdeck_export.h"

namespace epIllustration {

// An item of the tree; null stands for the tree's root.
using LayerNodeRef = void*;

class DRAWDECK_API LayerTreeSource {
public:
    struct Child {
        LayerNodeRef node = nullptr;
        bool folder = false;
        LayerItemInfo info;
    };
    virtual ~LayerTreeSource() = default;
    virtual int32_t canvasWidth() const = 0;
    virtual int32_t canvasHeight() const = 0;
    // The children of a folder (null: the root), top-most first, hidden ones
    // included.
    virtual std::vector<Child> children(LayerNodeRef folder) const = 0;
    // The background layer of the root; false when there is none.
    virtual bool background(Child& out) const = 0;
    // The item's pixels with its effects, at canvas coordinates.
    virtual bool render(LayerNodeRef node, LayerRaster& out) = 0;
    // The composite of the visible layers at canvas size.
    virtual bool composite(LayerRaster& out) = 0;
};

class DRAWDECK_API LayerTreeTarget {
public:
    virtual ~LayerTreeTarget() = default;
    virtual int32_t canvasWidth() const = 0;
    virtual int32_t canvasHeight() const = 0;
    // A paint layer in the folder (null: the root) at info.order holding the
    // image, centred on the canvas when asked; null when none was made.
    virtual LayerNodeRef createPaintLayer(LayerNodeRef folder, const LayerItemInfo& info, const LayerRaster& image,
                                          bool centre) = 0;
    virtual LayerNodeRef createFolder(LayerNodeRef folder, const LayerItemInfo& info) = 0;
    // The item's blend-order index in the folder that holds it.
    virtual int32_t orderOf(LayerNodeRef folder, LayerNodeRef item) const = 0;
    // The page background that a file of this system wrote as its bottom
    // record, given back to the page; false when the target keeps such a
    // record as a layer (an import into a page that has its own).
    virtual bool takeBackground(const LayerItemInfo& info, const LayerRaster& image)
    {
        (void)info, (void)image;
        return false;
    }
};

// The name of the background record in Photoshop documents of this system.
DRAWDECK_API extern const char kPsdBackgroundRecordName[];
// The name of the group that holds the page's layers above that record.
DRAWDECK_API extern const char kPsdPageGroupRecordName[];

}  // namespace epIllustration
