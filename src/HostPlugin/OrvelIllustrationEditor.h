/*
 * Declares the canvas entity and the module entry point that registers it. Position and paper size
 * sit together in a corner point and two edge vectors, set and read as one through setOrientation
 * and getOrientation. The host calls the overrides to draw, file and grip the entity, while the
 * ribbon exports read and change it through the accessors and the public switches. The class has
 * to be registered before cast can recognise its objects.
 */
#pragma once
// The canvas entity: a rectangle standing in a drawing for an illustration
// canvas, with its paper unit, pixel size, aspect lock and six switches.
#include "hostpanel_export.h"
#include "ktdb/KtDb.h"
#include "ktdb/KtEd.h"

class HOSTPANEL_API ZKPWOrvelIllustrationEditor : public KtDbEntity {
public:
    ZKPWOrvelIllustrationEditor();
    ZKPWOrvelIllustrationEditor(const ZKPWOrvelIllustrationEditor&) = default;
    ZKPWOrvelIllustrationEditor& operator=(const ZKPWOrvelIllustrationEditor&) = default;

    static KtRxClass* desc();
    static ZKPWOrvelIllustrationEditor* cast(const KtRxObject* obj);
    static void rxInit();
    static void rxInit(void (*appNameChange)(const KtRxClass*, char*&, int));
    static void rxUninit();
    KtRxClass* isA() const override;

    virtual int setOrientation(const KtGePoint3d& origin, const KtGeVector3d& xAxis, const KtGeVector3d& yAxis);
    virtual void getOrientation(KtGePoint3d& origin, KtGeVector3d& xAxis, KtGeVector3d& yAxis) const;
    int setUnit(KtDbPlotSettings::PlotPaperUnits unit);
    KtDbPlotSettings::PlotPaperUnits getUnit() const { return m_unit; }
    int setImageSize(int width, int height);
    void getImageSize(int& width, int& height) const;
    void setIsLockRation(bool lock) { m_isLockRation = lock; }
    bool getIsLockRation() const { return m_isLockRation; }
    // Asks the host and uses no state of the object, so a temporary instance gives the same answer
    // as one in a drawing.
    bool InPaperSpace() const;

    Ostd::ErrorStatus subSetAttributes(void* traits) const override;
    bool subWorldDraw(KtGiWorldDraw* wd) override;
    void subViewportDraw(KtGiViewportDraw* vd) override;
    uint32_t subViewportDrawLogicalFlags(KtGiViewportDraw* vd) override;
    Ostd::ErrorStatus dwgInFields(KtDbDwgFiler* filer) override;
    Ostd::ErrorStatus dwgOutFields(KtDbDwgFiler* filer) const override;
    Ostd::ErrorStatus subGetGripPoints(KtDbGripDataPtrArray& grips, double viewUnitSize, int gripSize,
                                       const KtGeVector3d& viewDir, int flags) const override;
    Ostd::ErrorStatus subGetGripPoints(KtGePoint3dArray& points, KtDbIntArray& osnapModes,
                                       KtDbIntArray& geomIds) const override;
    Ostd::ErrorStatus subMoveGripPointsAt(const KtDbVoidPtrArray& appData, const KtGeVector3d& offset,
                                          int flags) override;
    Ostd::ErrorStatus subMoveGripPointsAt(const KtDbIntArray& indices, const KtGeVector3d& offset) override;

    // The outline as the canvas draws it, in the given colour.
    void buildOutline(KtDbPolyline& outline, const KtCmColor& color) const;

    // The defaults match those of ResizeData, and dwgOutFields writes the six in this order after
    // the aspect lock.
    bool m_isVectorUnderlayOn = true;
    bool m_isVectorUnderlayMerge = true;
    bool m_isVectorUnderlayHiddenLineOn = true;
    bool m_isPaintUnderlayOn = true;
    bool m_isPaintUnderlayMerge = true;
    bool m_isBackgroundlayerTransparence = true;

private:
    // Length counts as well as direction: the default unit vectors make a 1 by 1 canvas, and
    // readCanvas reports their lengths as the paper size.
    KtGeVector3d m_xAxis = KtGeVector3d::kXAxis;
    KtGeVector3d m_yAxis = KtGeVector3d::kYAxis;
    KtGePoint3d m_origin;
    KtDbPlotSettings::PlotPaperUnits m_unit = KtDbPlotSettings::kInches;
    // Also the values given to a canvas read from a drawing without pixel size.
    int32_t m_imageWidth = 1;
    int32_t m_imageHeight = 1;
    bool m_isLockRation = true;
};

// The module's entry point: message 1 registers the canvas class, 2 removes it.
extern "C" HOSTPANEL_API int ktrxEntryPoint(int message, void* packet);
