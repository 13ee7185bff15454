// A page with real vector layers, strokes and texts, and the vector and
// text-utility services connected, for the text and copy-paste tests.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Constraints/Solvers.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/TextToImageOperator.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"
#include "AddIns/Illustration/VectorUtilities/KCurveUtil.h"
#include "AddIns/Illustration/VectorUtilities/VectorTextUtil.h"
#include "Kernel/ExtensionSystem/Application.h"

namespace vptest {

inline void registerPageTypes()
{
    static const bool done = [] {
        vctest::registerContentTypes();
        epKernel::AddIn* a = dmtest::addIn();
        epIllustration::ColorSequenceType::registerType(a);
        epIllustration::FillInfo::registerType(a);
        epIllustration::TextFillInfo::registerType(a);
        epIllustration::TextToImageOperator::registerType(a);
        epIllustration::FillWarpOperator::registerType(a);
        // The curve model's solvers evaluate the KCurve operators.
        if (!epDC::SolverManager::getSolverManager())
            epDC::SolverManager::startup();
        ::testing::internal::CaptureStdout();
        epCommonModel::registerCurveModelSolvers();
        ::testing::internal::GetCapturedStdout();
        return true;
    }();
    (void)done;
}

// Every service the layers call; the text utilities as before after.
struct Connected {
    vctest::ConnectedStrokes strokes;
    epIllustration::VectorTextUtilServices util = epIllustration::vectorTextUtilServices();
    Connected() { epIllustration::connectVectorTextUtilServices(); }
    ~Connected() { epIllustration::setVectorTextUtilServices(util); }
};

struct VectorPage : dmtest::PageDoc {
    Connected connected;
    VectorPage()
    {
        // One application per process: the Qt utility tests may have made it.
        if (!QGuiApplication::instance())
            vctest::offscreenApp();
        registerPageTypes();
        epKernel::Transaction* t = start("page");
        doc->setSize(256, 160);
        end(t);
        epKernel::Application::instance().setActiveOccurrenceRoot(view.get());
    }
    epIllustration::VectorLayer* layer()
    {
        return epIllustration::VectorLayer::getVectorLayer(root->createVectorLayer(-1, 1));
    }
    // A stroke along the points with a stroke attribute of its own.
    epCommonModel::KCurveOperator* stroke(epIllustration::VectorLayer* l, const kr::vector<krLinear::Point2>& points,
                                          bool guide = false)
    {
        kr::Reference<epIllustration::VectorStrokeAttributeBase> a;
        if (!guide) {
            a = kr::Reference<epIllustration::VectorStrokeAttributeBase>(
                epIllustration::BuiltInVectorStrokeAttribute::create(l, 3).get());
            a->useDefaultStampPoints();
        }
        return epIllustration::KCurveUtil::createKCurveStroke(l, points, a.get(), guide);
    }
    // A black DejaVu text in the box at the origin, registered with its layer.
    epIllustration::VectorText* text(epIllustration::VectorLayer* l, const char* s, const krLinear::Point2& origin,
                                     int w = 100, int h = 80, PaintColor colour = PaintColor(0.f, 0.f, 0.f, 1.f))
    {
        kr::Reference<epIllustration::VectorText> made = epIllustration::VectorText::create(l, 6);
        kr::Reference<epIllustration::FontInfo> font = epIllustration::FontInfo::create(l, 6);
        font->setFamily(krString::IString("DejaVu Sans", krString::UTF8Encoding));
        font->setPixelSize(60);
        font->setColor(colour);
        made->setFontInfo(font);
        made->setString(krString::IString(s, krString::UTF8Encoding));
        made->setBoundingBox(origin, w, h);
        l->registerText(made.get());
        return made.get();
    }
};

inline kr::vector<krLinear::Point2> line(double x0, double y0, double x1, double y1, int n)
{
    kr::vector<krLinear::Point2> p;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / (n - 1);
        p.push_back(krLinear::Point2(x0 + t * (x1 - x0), y0 + t * (y1 - y0)));
    }
    return p;
}

inline kr::vector<krLinear::Point2> tess(const epCommonModel::KCurveOperator* op)
{
    kr::vector<krLinear::Point2> v;
    if (op && op->getTess())
        op->getTess()->getVertices(v);
    return v;
}

}  // namespace vptest
