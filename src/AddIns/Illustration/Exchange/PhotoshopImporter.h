// Reads the layers of a Photoshop document into the layer tree: pixel
// layers become paint layers, groups become folders, in the document's
// stacking order, with names, visibility, opacity, lock and blend mode.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/Exchange/LayerTree.h"
#include "Base/OS/Filename.h"
#include "Base/Utility/String.h"
#include "drawdeck_export.h"

namespace epIllustration {

class DRAWDECK_API krPhotoshopFileImporter {
public:
    krPhotoshopFileImporter() = default;
    virtual ~krPhotoshopFileImporter() = default;

    // The layers into `group` of the target from blend-order index
    // orderValue upwards. `imported` tells whether a layer record was taken;
    // the document's size comes back (0 x 0 when it cannot be opened).
    void openPSDImage(const krOS::Filename& file, LayerTreeTarget& target, LayerNodeRef group, int32_t orderValue,
                      bool& imported, krFileMetadata* metadata, int32_t* width = nullptr,
                      int32_t* height = nullptr);
    // The document's size when its header reads as 8 bits per channel.
    static bool getPSDImageSize(const krOS::Filename& file, int32_t& width, int32_t& height);
    const krString::IString& getLastWarning() const { return m_lastWarning; }

private:
    void createLastWarning(int32_t code);
    krString::IString m_lastWarning;
};

}  // namespace epIllustration
