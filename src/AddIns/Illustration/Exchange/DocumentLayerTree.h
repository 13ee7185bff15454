// The layer tree of an illustration document as the layered formats see
// it: nodes are the instances of its layer-tree items, folders their layer
// groups.
#pragma once

#include "AddIns/Illustration/Exchange/LayerTree.h"
#include "drawdeck_export.h"

class ilImage;

namespace epKernel {
class Document;
class Instance;
}

namespace epIllustration {

class Image;
class LayerGroup;

class DRAWDECK_API DocumentLayerTree : public LayerTreeSource, public LayerTreeTarget {
public:
    // `root` is the folder that stands for the tree's root (the page root
    // when null); the document gives the canvas, background and composite.
    DocumentLayerTree(epKernel::Document* document, LayerGroup* root);

    bool valid() const { return m_root != nullptr; }
    int32_t canvasWidth() const override { return m_width; }
    int32_t canvasHeight() const override { return m_height; }
    std::vector<Child> children(LayerNodeRef folder) const override;
    bool background(Child& out) const override;
    bool render(LayerNodeRef node, LayerRaster& out) override;
    bool composite(LayerRaster& out) override;

    LayerNodeRef createPaintLayer(LayerNodeRef folder, const LayerItemInfo& info, const LayerRaster& image,
                                  bool centre) override;
    LayerNodeRef createFolder(LayerNodeRef folder, const LayerItemInfo& info) override;
    int32_t orderOf(LayerNodeRef folder, LayerNodeRef item) const override;
    // Only a tree that opens a file takes a background record as the page's
    // background: one of a single colour becomes its colour and
    // attributes; another stays a layer.
    bool takeBackground(const LayerItemInfo& info, const LayerRaster& image) override;
    void setTakesBackground(bool on) { m_takesBackground = on; }
    // A page opened from a file that wrote no background shows the file's
    // own transparency: its paper is hidden. False when the file gave one
    // back.
    bool hidePaperUnlessTaken();

    // A folder node's layer group (the root for null).
    LayerGroup* groupOf(LayerNodeRef folder) const;

private:
    epKernel::Document* m_document;
    LayerGroup* m_root;
    int32_t m_width = 0, m_height = 0;
    bool m_takesBackground = false;
    bool m_tookBackground = false;
};

// The pixels of an image's bounds as a raster; false when it has none of
// four 8-bit channels.
DRAWDECK_API bool rasterFromImage(ilImage* image, LayerRaster& out);
// Puts the raster's pixels into the image at the raster's place, recording
// undo first and marking the area changed.
DRAWDECK_API void paintRaster(Image& paint, const LayerRaster& image);

}  // namespace epIllustration
