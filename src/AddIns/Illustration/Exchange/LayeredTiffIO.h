// Layered TIFF files: the flattened picture in directory 0, a thumbnail and
// one directory per layer as its sub-directories, the attributes in the
// private text tag 50784.
#pragma once

#include <cstdint>
#include <string>

#include "AddIns/Illustration/Exchange/LayerTree.h"
#include "Base/OS/Filename.h"
#include "drawdeck_export.h"

namespace epIllustration {

class DRAWDECK_API krLayeredTiffIO {
public:
    static const char* const KR_TIFF_SOFTWARE_TAG[3];
    static constexpr uint32_t kLayerMetadataTag = 50784;
    // Largest width or height written or read.
    static constexpr int32_t kMaxDimension = 30000;

    krLayeredTiffIO();
    virtual ~krLayeredTiffIO() = default;

    // Installs the tag extender of tag 50784 (once per process, after the
    // extender installed before it).
    static void init();

    bool getTiffDimensions(const krOS::Filename& file, int32_t& width, int32_t& height);
    static bool isLayeredTiff(const krOS::Filename& file);

    // The composite (canvas size, lower-left origin) and every leaf layer of
    // the tree with the background. False when anything failed to be
    // written; the file then keeps what it held.
    bool saveTiffImg(const LayerRaster& composite, const krOS::Filename& file, LayerTreeSource& tree,
                     const krFileMetadata* metadata);
    // The layers into `group` from insertIndex upwards; `imported` is false
    // on any refusal after the file was opened.
    void openTiffImg(const krOS::Filename& file, LayerTreeTarget* target, LayerNodeRef group, int32_t insertIndex,
                     bool& imported, krFileMetadata* metadata);
    void openTiffImg(const krOS::Filename& file, krFileMetadata* metadata);
    // Why the last open refused a layer, in words for the user ("the
    // layered TIFF file is damaged: ..."); empty where it has none.
    const std::string& lastProblem() const { return m_problem; }

private:
    std::string m_problem;
};

}  // namespace epIllustration
