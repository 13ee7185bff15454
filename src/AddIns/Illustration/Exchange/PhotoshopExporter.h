// Writes Photoshop documents (version 1, RGB, 8 bits): the layer tree as
// pixel layers and groups over a background record and the merged image,
// or one image as a one-layer document.
#pragma once

#include <cstdint>
#include <vector>

#include "AddIns/Illustration/Exchange/LayerTree.h"
#include "Base/OS/Filename.h"
#include "drawdeck_export.h"

namespace epIllustration {

struct DRAWDECK_API ExportItemInfo {
    LayerNodeRef node = nullptr;   // none for a group end or a lone image
    int32_t kind = 0;              // 0 pixel layer, 1 group, 3 group end
    int32_t layerId = 0;
    LayerItemInfo info;
    const LayerRaster* image = nullptr;   // pixels when there is no node
    // The layer's mask: a luminance mask layer over it in a folder of their
    // own, written as the record's layer mask.
    LayerNodeRef mask = nullptr;
    bool maskInverse = false, maskEnabled = true;
    float maskOpacity = 1.0f;
    // The group around the page's layers over the paper record.
    bool pageGroup = false;
};

class DRAWDECK_API krPhotoshopFileExporter {
public:
    krPhotoshopFileExporter() = default;
    virtual ~krPhotoshopFileExporter() = default;

    // The tree with its background (when asked) and composite.
    bool savePSDImg(const krOS::Filename& file, LayerTreeSource& tree, const krFileMetadata* metadata,
                    bool withBackground);
    // One image as a one-layer document.
    bool savePSDImg(const krOS::Filename& file, const LayerRaster& image, const krFileMetadata* metadata);

    // The item list of the tree in file order (bottom-most record first).
    static std::vector<ExportItemInfo> buildExportItems(const LayerTreeSource& tree);
    int32_t horizontalResolution() const { return m_horizontalResolution; }

private:
    bool doSave(const krOS::Filename& file, const std::vector<ExportItemInfo>& items, const krFileMetadata* metadata,
                const LayerTreeSource::Child* background, const LayerRaster* merged, LayerTreeSource* tree);

    int32_t m_width = 0, m_height = 0;
    int32_t m_horizontalResolution = 100, m_verticalResolution = 100;
};

// Writes the bytes through a protected write: the target keeps its old
// contents unless every byte reached the new file.
DRAWDECK_API bool writeFileProtected(const krOS::Filename& file, const std::vector<uint8_t>& bytes);

}  // namespace epIllustration
