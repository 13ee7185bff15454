// One curve dragged among 1,000 for 60 frames: the curve model's whole
// redraw (the world's update, the scene's synchronisation, the leaves'
// restyling and drawing at 1920 x 1080) beside the peer, plain QPainter
// drawing the same tessellated curves into an image of the same size, each
// frame after the dragged curve is tessellated again. Both sides keep their
// polylines and image from frame to frame.
#include <benchmark/benchmark.h>

#include <vector>

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include "AddIns/CommonModel/Core/CMNames.h"
#include "AddIns/CommonModel/Core/Directions.h"
#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/GeometryValueTypes.h"
#include "AddIns/CommonModel/Core/ModelEntity.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Display/DrawScene.h"
#include "AddIns/CommonModel/Display/TessellationManager.h"
#include "CurveWorld.h"
#include "GeometryDefinitions/Camera.h"
#include "GeometryDefinitions/Polyline.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

namespace {

constexpr int kCurves = 1000;
constexpr int kFrames = 60;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

void startKernel()
{
    static bool started = [] {
        static int argc = 1;
        static char name[] = "hostcore_curvemodel_bench";
        static char* argv[] = {name, nullptr};
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
        new QGuiApplication(argc, argv);
        auto* kernel = new epKernel::AddIn("QuendrixQXD:CurveBenchKernel", nullptr, nullptr);
        epKernel::Application::instance().onStartup(kernel);
        epKernel::AddIn* a = epCommonModel::commonModelAddInObject();
        epCommonModel::registerNUXValueTypes(a);
        epCommonModel::ModelEntity::registerType(a);
        epCommonModel::Geometry::registerType(a);
        epCommonModel::Curve::registerType(a);
        epCommonModel::BoundedCurve::registerType(a);
        epCommonModel::NurbsCurve::registerType(a);
        return true;
    }();
    (void)started;
}

// A cubic arch of one span at (x, y), in pixels.
krNUX::nuxCompactSpline arch(double x, double y)
{
    krNUX::nuxCompactSpline s(1, 3, 0, 3, false);
    const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
    for (int i = -3; i <= 4; ++i)
        s.knot(i) = knots[i + 3];
    const double cvs[4][2] = {{0, 0}, {15, 30}, {45, 30}, {60, 0}};
    for (int j = 0; j < 4; ++j) {
        s.CV(j)[0] = x + cvs[j][0];
        s.CV(j)[1] = y + cvs[j][1];
        s.CV(j)[2] = 0;
    }
    s.modified();
    return s;
}

double curveX(int i)
{
    return 20.0 + (i % 25) * 75.0;
}

double curveY(int i)
{
    return 20.0 + (i / 25) * 26.0;
}

class Call : public epCommonModel::CallInfo {
public:
    krGeom::Camera camera;
    epKernel::OccurrenceRoot* getOccurrenceRoot() override { return nullptr; }
    krGeom::Camera& getCamera() override { return camera; }
    const krGeom::Camera& getCamera() const override { return camera; }
    void* getHostView() override { return nullptr; }
    void getEventPosition(krLinear::Point2& out, krUI::PositionEvent*) override { out.set(0, 0); }
};

struct Document {
    kr::Reference<epKernel::Document> doc;
    kr::Reference<epKernel::Group> group;
    kr::Reference<epKernel::OccurrenceRoot> root;
    kr::Reference<epCommonModel::DrawSceneView> view;
    std::vector<kr::Reference<epCommonModel::NurbsCurve>> curves;

    Document()
    {
        startKernel();
        doc = epKernel::Document::create(0);
        group = epKernel::Group::create(doc.get(), 0);
        doc->setDefaultGroup(group->getId());
        for (int i = 0; i < kCurves; ++i)
            curves.push_back(epCommonModel::NurbsCurve::create(arch(curveX(i), curveY(i)), group.get(), 0));
        root = epKernel::Application::instance().createOccurrenceRoot(group.get());
        const int index = epKernel::SceneViewManager::getInstance().allocateIndex(krString::CString("DrawItemGraph"));
        view = kr::Reference<epCommonModel::DrawSceneView>(
            new epCommonModel::DrawSceneView(root.get(), nullptr, nullptr));
        root->addSceneView(index, view.get());
    }
    ~Document() { epKernel::resetActiveOccurrenceRoot(nullptr); }
};

krQRV::DevMatrix pixels()
{
    return krQRV::DevMatrix::identity();
}

void BM_CurveModelDrag(benchmark::State& state)
{
    Document d;
    krHost::CurveWorld world(d.view->worldRefresh());
    Call call;
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    world.update(call);
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) {
            d.curves[500]->replaceSpline(arch(curveX(500) + frame, curveY(500) + frame * 0.5));
            world.update(call);
            image.fill(Qt::white);
            world.draw(image, pixels());
        }
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["frames"] = kFrames;
}
BENCHMARK(BM_CurveModelDrag)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peer: QPainter drawing the tessellated curves, as a renderer would that
// keeps a polyline per curve and redraws the picture each frame.
void BM_QPainterDrag(benchmark::State& state)
{
    Document d;
    epCommonModel::TessellationManager& tess = epCommonModel::TessellationManager::getInstance();
    std::vector<QPolygonF> lines(kCurves);
    auto polygonOf = [&](int i) {
        const krGeom::Polyline* p = tess.getCurveTessPolyline(d.curves[i].get());
        QPolygonF poly;
        for (int k = 0; p && k < p->getNumVertices(); ++k)
            poly << QPointF(p->getVertex(k).point[0], p->getVertex(k).point[1]);
        return poly;
    };
    for (int i = 0; i < kCurves; ++i)
        lines[i] = polygonOf(i);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    QPen pen(Qt::black);
    pen.setCosmetic(true);
    pen.setWidthF(1.0);
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) {
            d.curves[500]->replaceSpline(arch(curveX(500) + frame, curveY(500) + frame * 0.5));
            lines[500] = polygonOf(500);
            image.fill(Qt::white);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(pen);
            for (const QPolygonF& line : lines)
                p.drawPolyline(line);
        }
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["frames"] = kFrames;
}
BENCHMARK(BM_QPainterDrag)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
