// Where guide curves are shown: only on the active layer, on every visible
// layer, or nowhere. The mode is the user's preference, kept in the
// application's settings; each illustration applies it to the display
// shaders of its guide curves.
#pragma once

#include <cstdint>

#include "Base/Utility/Vector.h"
#include "drawdeck_export.h"

namespace epKernel {
class Document;
class Instance;
}  // namespace epKernel

namespace epIllustration {

class Illustration;
class LayerGroup;
class VectorStroke;

enum EGuideCurveVisibilityMode : int32_t {
    eGuideCurveActiveLayerOnly = 0,
    eGuideCurveAllLayers = 1,
    eGuideCurveHidden = 2,
};

class DRAWDECK_API GuideCurveDisplaySetting {
public:
    // The document's setting, made on first use; null for a document that
    // is no illustration.
    static GuideCurveDisplaySetting* of(epKernel::Document* document);
    // The document's setting updates the stroke; nothing without one.
    static void updateDisplayOf(epKernel::Document* document, VectorStroke* stroke, bool active);
    static void updateDisplayOf(epKernel::Document* document, LayerGroup* folder);

    GuideCurveDisplaySetting(const GuideCurveDisplaySetting&) = default;
    GuideCurveDisplaySetting& operator=(const GuideCurveDisplaySetting&) = default;

    EGuideCurveVisibilityMode getMode() const { return m_mode; }
    // Applies the mode to the document and stores it for later documents,
    // also when it did not change.
    void setMode(EGuideCurveVisibilityMode mode);
    void updateDisplay(VectorStroke* stroke, bool active);
    void updateDisplay(LayerGroup* folder);

    // The stored preference: 1 when absent or outside 0 to 2.
    static EGuideCurveVisibilityMode readVisibilitySetting();
    static void writeVisibilitySetting(EGuideCurveVisibilityMode mode);

protected:
    friend class Illustration;
    explicit GuideCurveDisplaySetting(Illustration* document);
    ~GuideCurveDisplaySetting() = default;
    // False when the document has no page root; the mode is set anyway.
    bool apply(EGuideCurveVisibilityMode mode);

private:
    void update(const kr::vector<epKernel::Instance*>& instances, epKernel::Instance* active);
    void updateLayerFolder(LayerGroup* folder);
    bool updateShader(VectorStroke* stroke, EGuideCurveVisibilityMode mode, bool active);

    EGuideCurveVisibilityMode m_mode = eGuideCurveAllLayers;
    Illustration* m_document = nullptr;
};

}  // namespace epIllustration
