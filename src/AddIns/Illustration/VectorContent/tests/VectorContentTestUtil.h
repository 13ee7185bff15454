// Fixtures the vector-content tests share.
#pragma once

#include <cstdlib>
#include <memory>

#include <QGuiApplication>

#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/Contour.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushTipDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/tests/BrushTestUtil.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/tests/DocumentModelTestUtil.h"
#include "AddIns/Illustration/GraphOperators/RasterizeVectorOperators.h"
#include "AddIns/Illustration/GraphOperators/SimpleBlendOperator.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorContent/FillEntities.h"
#include "AddIns/Illustration/VectorContent/VectorConnections.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "AddIns/Illustration/VectorContent/VectorStrokeAttributeType.h"
#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "AddIns/Illustration/VectorUtilities/VectorTextUtil.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"

namespace vctest {

// Selects the canvas's columns x0 to x1 and rows y0 to y1 (the ends left
// out) whole, within the caller's step.
inline void selectCanvasRect(epIllustration::MaskImage* mask, int x0, int y0, int x1, int y1)
{
    ilPixel on(ilTypeUChar, 1);
    on.setElem(255, 0);
    mask->transactWQMImage();
    kr::TempReference<ilWQMImage> pixels = mask->getWQMImage(false);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            pixels->setPixel(x, y, on);
}

// Tips 0 and 1 with unit factors: a new attribute paints with tip 1.
inline void addTwoTips(epIllustration::BuiltInBrushDefinition* d)
{
    for (const char* name : {"Sharp", "Medium"}) {
        kr::Reference<epIllustration::BrushTipDefinition> tip = epIllustration::BrushTipDefinition::create(nullptr, 2);
        tip->setTipName(name);
        tip->getRadiusMinMaxFactors()[0] = tip->getRadiusMinMaxFactors()[1] = 1;
        tip->getOpacityMinMaxFactors()[0] = tip->getOpacityMinMaxFactors()[1] = 1;
        d->addTipDefn(tip.get());
    }
}

// The stored types of strokes and attributes, once per process.
inline void registerStrokeTypes()
{
    static const bool done = [] {
        brushtest::registerBrushTypes();
        epKernel::AddIn* a = dmtest::addIn();
        epIllustration::VectorStrokeAttributeType::registerType(a);
        epIllustration::VectorStrokeAttributeBase::registerType(a);
        epIllustration::BuiltInVectorStrokeAttribute::registerType(a);
        epIllustration::CustomVectorStrokeAttribute::registerType(a);
        epIllustration::VectorStroke::registerType(a);
        return true;
    }();
    (void)done;
}

// The operators a vector layer builds its graph from.
inline void registerLayerOperatorTypes()
{
    static const bool done = [] {
        epIllustration::SimpleBlendOperator::registerType(dmtest::addIn());
        epIllustration::RasterizeVectorStrokesOperator::registerType(dmtest::addIn());
        return true;
    }();
    (void)done;
}

// Everything a vector layer's content is made of: curves and their
// operators, regions, layers, fills and texts, once per process.
inline void registerContentTypes()
{
    static const bool done = [] {
        registerStrokeTypes();
        epKernel::AddIn* a = dmtest::addIn();
        epCommonModel::registerConstraintTypes(a);
        epCommonModel::registerKCurveTypes(a);
        epCommonModel::Region::registerType(a);
        epIllustration::VectorLayer::registerType(a);
        registerLayerOperatorTypes();
        epIllustration::VectorFillRegion::registerType(a);
        epIllustration::VectorFillDescription::registerType(a);
        epIllustration::NurbsCurveLoop::registerType(a);
        epIllustration::FontInfo::registerType(a);
        epIllustration::VectorText::registerType(a);
        return true;
    }();
    (void)done;
}

// The one Qt application of the test program (font and text drawing).
inline QGuiApplication& offscreenApp()
{
    static std::unique_ptr<QGuiApplication> app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "vector-content-tests";
        static char* argv[] = {name, nullptr};
        return std::make_unique<QGuiApplication>(argc, argv);
    }();
    return *app;
}

// The real stroke services for the test's lifetime, the earlier ones back
// after.
struct ConnectedStrokes {
    epIllustration::VectorStrokeServices saved = epIllustration::vectorStrokeServices();
    ConnectedStrokes()
    {
        epIllustration::connectVectorServices();
        epIllustration::connectVectorTextUtilServices();
    }
    ~ConnectedStrokes() { epIllustration::setVectorStrokeServices(saved); }
};

// The straight segment from (x0, y0) to (x1, y1) on [0, 1].
inline krNUX::nuxCompactSpline segment(double x0, double y0, double x1, double y1)
{
    krNUX::nuxCompactSpline s(1, 1, 0, 3, false);
    s.knot(-1) = 0;
    s.knot(0) = 0;
    s.knot(1) = 1;
    s.knot(2) = 1;
    s.CV(0)[0] = x0;
    s.CV(0)[1] = y0;
    s.CV(0)[2] = 0;
    s.CV(1)[0] = x1;
    s.CV(1)[1] = y1;
    s.CV(1)[2] = 0;
    s.modified();
    return s;
}

}  // namespace vctest
