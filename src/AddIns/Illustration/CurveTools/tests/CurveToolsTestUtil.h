// What the curve tool tests share: a page shown in a view with a vector
// layer whose KCurves fit when the layer evaluates, the brush catalogue,
// a private settings folder, pen strokes played as the host plays them,
// and a digest of the layer's curves and strokes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>

#include <QSettings>

#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Constraints/Solvers.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushCatalogue.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/CurveTools/KCurveILStrokeContext.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"
#include "AddIns/Illustration/Tools/tests/ToolsTestUtil.h"

namespace cttest {

using krLinear::Point2;

// A settings folder of the test program's own, set before Qt first looks.
inline const std::string& settingsHome()
{
    static const std::string home = [] {
        char name[] = "/tmp/curvetoolsXXXXXX";
        const char* made = ::mkdtemp(name);
        const std::string dir = made ? made : "/tmp";
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        return dir;
    }();
    return home;
}

// Sets (or with null removes) one preference for a scope.
struct Preference {
    QString key;
    Preference(const char* name, const QVariant& value) : key(QStringLiteral("UserPreferences/") + name)
    {
        settingsHome();
        QSettings s;
        if (value.isValid())
            s.setValue(key, value);
        else
            s.remove(key);
        s.sync();
    }
    ~Preference()
    {
        QSettings s;
        s.remove(key);
        s.sync();
    }
};

inline void registerTypes()
{
    static const bool done = [] {
        settingsHome();
        epKernel::AddIn* a = dmtest::addIn();
        vctest::registerStrokeTypes();
        epCommonModel::registerConstraintTypes(a);
        epCommonModel::registerKCurveTypes(a);
        epIllustration::VectorLayer::registerType(a);
        vctest::registerLayerOperatorTypes();
        if (!epDC::SolverManager::getSolverManager())
            epDC::SolverManager::startup();
        ::testing::internal::CaptureStdout();
        epCommonModel::registerCurveModelSolvers();
        ::testing::internal::GetCapturedStdout();
        return true;
    }();
    (void)done;
}

// A page with one vector layer and the built-in brushes.
struct VectorPage : tooltest::Page {
    vctest::ConnectedStrokes connected;
    kr::Reference<epIllustration::Brushes> list;
    epIllustration::VectorLayer* layer = nullptr;
    VectorPage()
    {
        registerTypes();
        list = epIllustration::Brushes::create();
        epIllustration::createBuiltInBrushes();
        epKernel::Transaction* t = start("layer");
        doc->setSize(400, 300);
        layer = epIllustration::VectorLayer::getVectorLayer(root->createVectorLayer(-1, 1));
        end(t);
    }
    ~VectorPage() { list->shutdown(false); }

    kr::vector<epCommonModel::KCurveOperator*> operators() const
    {
        kr::vector<epCommonModel::KCurveOperator*> out;
        layer->getAllKOpers(out);
        return out;
    }
    int strokes() const
    {
        kr::vector<epKernel::Entity*> all;
        return layer->getAllVectorStrokes(all);
    }
    // The layer's curves, strokes and their attributes as text: equal
    // digests are equal documents as far as the tools can change them.
    std::string digest() const
    {
        std::ostringstream out;
        out.precision(9);
        for (epCommonModel::KCurveOperator* op : operators()) {
            kr::vector<Point2> v;
            if (op->getTess())
                op->getTess()->getVertices(v);
            out << "op " << v.size();
            for (const Point2& p : v)
                out << ' ' << p[0] << ',' << p[1];
            kr::map<int, epCommonModel::Point3d*> pins;
            op->getPins(pins);
            out << " pins";
            for (const auto& pin : pins)
                out << ' ' << pin.first;
            epCommonModel::NurbsCurve* c = op->getFirstNurbs();
            out << " curve " << (c && c->isValid() ? c->getSpline().getNumCVs() : -1);
            if (epIllustration::VectorStroke* s = layer->getVectorStroke(c)) {
                out << " stroke " << s->isGuideCurve() << s->getStrokeVisibility();
                if (kr::Reference<epIllustration::VectorStrokeAttributeBase> a = s->getStrokeAttribute(); !a.isNull()) {
                    out << " colour " << a->getColor().r << " sps";
                    for (int i = 0; i < a->getNumOfSPs(); ++i)
                        out << ' ' << a->getStampPoint(i).getParam() << ':' << a->getStampPoint(i).getPressure();
                }
            }
            out << '\n';
        }
        out << "strokes " << strokes() << '\n';
        return out.str();
    }
};

// A pen stroke as the host plays it: pen down, the samples (the last one
// at pen up) and the apply.
inline int penStroke(epIllustration::KCurveILStrokeContext& tool, int samples,
                     const std::function<Point2(double)>& at,
                     const std::function<double(double)>& pressure = [](double) { return 1.0; })
{
    tool.startStroke();
    for (int i = 0; i < samples; ++i) {
        const double t = samples > 1 ? static_cast<double>(i) / (samples - 1) : 0.0;
        tool.addStrokePoint(at(t), pressure(t), 0.0, i == samples - 1);
    }
    return tool.apply(krString::intern_dynamic(u"Stroke"));
}

inline Point2 line(double t, double length = 100.0) { return Point2(20 + length * t, 50); }

// A pen stroke along y = 50 whose tessellation is then 60 vertices one unit
// apart, from x = 20.
inline epCommonModel::KCurveOperator* unitLine(VectorPage& page)
{
    kr::Reference<epIllustration::KCurveILStrokeContext> pen =
        epIllustration::KCurveILStrokeContext::create(nullptr, page.layer);
    EXPECT_TRUE(pen->start(page.view.get()));
    penStroke(*pen, 60, [](double t) { return Point2(20 + 59 * t, 50); });
    epCommonModel::KCurveOperator* op = pen->getOperator();
    pen->end(false, false, false);
    kr::vector<Point2> unit;
    for (int i = 0; i < 60; ++i)
        unit.push_back(Point2(20 + i, 50));
    epKernel::Transaction* t = page.start("unit");
    op->updateTessAndPins(unit);
    page.end(t);
    return op;
}

}  // namespace cttest
