// The brush panel's settings as the curve tools carry them: each change
// goes to the current brush of the catalogue and, recorded for undo, to the
// tool's active stroke when its attribute is of the same kind. Opacities
// are percent here and 0 to 1 in brush and attribute; edge types 0 to 3
// are the profile types 0, 2, 4, 5.
#pragma once

#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "drawdeck_export.h"

class ilWQMImage;

namespace epIllustration {

class Brush;
class BrushPreset;
class BrushPreviewRender;
class VectorLayer;
class VectorStroke;
class VectorStrokeAttributeBase;

class DRAWDECK_API CurveToolBrush {
public:
    static Brush* getCurrentBrush();
    PaintColor getBrushColor() const;
    void setBrushColor(const PaintColor& colour);
    double getBrushSize() const;
    void setBrushSize(double v);
    double getBrushIntensity() const;
    void setBrushIntensity(double v);
    int getBrushTip() const;
    void setBrushTip(int v);
    double getBrushRotation() const;
    void setBrushRotation(double v);
    double getBrushMinRadius() const;
    void setBrushMinRadius(double v);
    double getBrushMaxRadius() const;
    void setBrushMaxRadius(double v);
    double getCurrentBrushMaxRadius() const;
    // Percent at the tool, 0 to 1 in brush and attribute.
    double getBrushMinOpacity() const;
    void setBrushMinOpacity(double percent);
    double getBrushMaxOpacity() const;
    void setBrushMaxOpacity(double percent);
    double getBrushRoundness() const;
    void setBrushRoundness(double v);
    bool getBrushSlantToStroke() const;
    void setBrushSlantToStroke(bool v);
    double getBrushSlant() const;
    void setBrushSlant(double v);
    double getBrushSlantNoise() const;
    void setBrushSlantNoise(double v);
    double getBrushSpacing() const;
    void setBrushSpacing(double v);
    double getBrushSpacingNoise() const;
    void setBrushSpacingNoise(double v);
    int getBrushEdgeType() const;
    void setBrushEdgeType(int edge);
    int getStampMode() const;
    void setStampMode(int mode);
    int getBrushMode() const;
    void setBrushMode(int mode);
    void setCurrentBrush(const krString::CString& name);
    void applyBrushPreset(kr::Reference<BrushPreset> preset);
    BrushPreviewRender* getBrushPreviewRender() const { return m_preview.get(); }
    void updateBrushPreviewRender();
    bool captureStamp(const krLinear::Point2& point);
    // Null unless the current brush is a custom brush.
    kr::TempReference<ilWQMImage> getStampTexturePreview(int width, int height);


protected:
    CurveToolBrush();
    virtual ~CurveToolBrush();
    CurveToolBrush(const CurveToolBrush&) = delete;
    CurveToolBrush& operator=(const CurveToolBrush&) = delete;
    // The stroke the settings also reach, and its layer.
    virtual VectorStroke* brushTargetStroke() const = 0;
    virtual VectorLayer* brushTargetLayer() const = 0;

    kr::Reference<BrushPreviewRender> m_preview;

private:
    // The target stroke's attribute when it is no guide curve and of the
    // kind, recorded for undo.
    VectorStrokeAttributeBase* attributeToEdit(bool builtIn);
};

}  // namespace epIllustration
