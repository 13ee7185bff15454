// What the transform ruler draws: a strip a fixed way inside the view's
// edge, tick marks from the pivot at the spacing of the view's zoom band,
// labelled distances, and a red bar while an arrow drag snaps on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Display/RootManipulator.h"
#include "AddIns/Illustration/Manipulators/MoveHandles.h"
#include "AddIns/Illustration/Manipulators/RulerLayout.h"
#include "AddIns/Illustration/Manipulators/RulerManip.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/Support/Resources.h"
#include "UICommands/Application.h"
#include "UICommands/Document.h"
#include "UICommands/Window.h"
#include "Widgets/InteractivePane.h"
#include "Widgets/QtApplication.h"
#include <QCoreApplication>
#include "ManipTestUtil.h"

using namespace epIllustration;

namespace {

// Text images need the application's fonts: an offscreen one.
void fonts()
{
    static bool done = [] {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
        // Made once and kept: the application lives as long as the process.
        static krUI::QtApplicationObject* app = new krUI::QtApplicationObject;
        return app->init();
    }();
    (void)done;
}

// The rulers' group with a mark colour of its own.
void rulerGroup()
{
    static bool done = [] {
        epSupport::ResourceNode* node =
            epSupport::ResourceManager::getInstance().createNode(krString::CString("ui|epIllustration|RulerManip"));
        node->addType(krString::CString("mark-normal"), new epSupport::ResourceColor(0.2f, 0.4f, 0.6f, 1.0f));
        node->addType(krString::CString("manip-active"), new epSupport::ResourceColor(1.0f, 0.0f, 0.0f, 1.0f));
        node->bind();
        // An earlier ruler may have loaded the defaults from an ancestor.
        RulerLook::get() = RulerLook();
        RulerLook::get().load();
        return true;
    }();
    (void)done;
}

struct Mid {
    double x, y, w, h;
};

Mid box(const epCommonModel::DrawItem* item)
{
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    const krGeom::CompactMesh* mesh = item->mesh();
    const krGeom::MeshVertex* v = mesh ? mesh->getVertices() : nullptr;
    for (int i = 0; mesh && i < mesh->getNumVertices(); ++i) {
        x0 = std::min(x0, double(v[i].x));
        x1 = std::max(x1, double(v[i].x));
        y0 = std::min(y0, double(v[i].y));
        y1 = std::max(y1, double(v[i].y));
    }
    return Mid{(x0 + x1) / 2, (y0 + y1) / 2, x1 - x0, y1 - y0};
}

// A w x h pixel view centred on the canvas origin at a zoom, the pivot at
// the origin, and the X arrow pressed so that its ruler shows.
struct Setting {
    Setting()
    {
        fonts();
        rulerGroup();
    }
};

struct RulerView : Setting {
    maniptest::Rig rig;
    kr::Reference<epCommonModel::RootManipulator> top{new epCommonModel::RootManipulator()};
    TranslateManip* arrow[2] = {nullptr, nullptr};
    RulerManip* ruler[2] = {nullptr, nullptr};
    void view(double zoom, double w, double h, double cx = 0, double cy = 0)
    {
        rig.call.camera.setWorldToEye(krLinear::Point(cx, cy, 0), krLinear::Point(cx, cy, 10), krLinear::Normal(0, 1, 0));
        krGeom::EyeSpaceFrustum frustum;
        frustum.setOrthographic(true);
        frustum.setFrame(krLinear::Tuple2(-w / 2 / zoom, -h / 2 / zoom), krLinear::Tuple2(w / 2 / zoom, h / 2 / zoom));
        rig.call.camera.setFrustum(frustum);
        krGeom::Viewport viewport;
        viewport.setSize(int(w), int(h));
        rig.call.camera.setViewport(viewport);
    }
    explicit RulerView(double zoom, double w = 1000, double h = 800)
    {
        top->addChild(kr::Reference<epKernel::ManipulatorBase>(rig.manip.get()));
        rig.tool->setPivot(krLinear::Point2(0, 0));
        view(zoom, w, h);
        for (TranslateManip* a : rig.handles<TranslateManip>())
            arrow[a->isXAxis() ? 0 : 1] = a;
        for (int k = 0; k < 2; ++k)
            ruler[k] = static_cast<RulerManip*>(arrow[k]->getRuler());
    }
    ~RulerView() { top->removeChild(rig.manip.get()); }
    void press(int k)
    {
        arrow[k]->activateManip();
        krUI::MouseEvent e = maniptest::press(0, 0);
        arrow[k]->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    }
    void update()
    {
        epCommonModel::UpdateContext u(rig.call);
        for (int i = 0; i < rig.manip->getNumChildren(); ++i)
            if (auto* h = dynamic_cast<epCommonModel::Manipulator*>(rig.manip->getChild(i)))
                h->handleUpdate(u);
    }
    std::vector<std::string> labelTexts(int k) const
    {
        std::vector<std::string> out;
        for (const auto& l : ruler[k]->labels())
            out.push_back(l.first);
        return out;
    }
};

// The clock the animations read in these tests.
double g_now = 100.0;
double testClock() { return g_now; }

// A canvas pane that draws nothing, in a document window of its own: the
// pane runs the animations handed to it at each frame.
class Pane : public krUI::InteractivePane {
public:
    void initializeGL(uintptr_t) override {}
    void resizeGL(int, int) override {}
    void redrawGL() override {}
    void handleOutOfMemory(const char*) override {}
};

class Window : public krUI::DocumentWindow {
public:
    explicit Window(krUI::DocumentInstance* instance) : krUI::DocumentWindow(instance) {}
    krUI::InteractivePane* getInteractivePane() override { return pane.get(); }
    kr::Reference<Pane> pane{new Pane()};
};

struct Host {
    kr::Reference<krUI::Application> app{new krUI::Application};
    kr::Reference<krUI::Document> doc{new krUI::Document(app.get())};
    kr::Reference<krUI::DocumentInstance> instance{new krUI::DocumentInstance(doc.get())};
    Window* window = new Window(instance.get());
    Host() { krUI::AnimationBase::setClock(&testClock); }
    ~Host() { krUI::AnimationBase::setClock(nullptr); }
};

bool has(const std::vector<std::string>& v, const char* s) { return std::find(v.begin(), v.end(), s) != v.end(); }

}  // namespace

TEST(RulerDrawing, TheXRulersMarksRunFromThePivotAtTheBandsSpacingWithLabelsAboveThem)
{
    RulerView v(1.0);
    v.rig.tool->setShowRuler(true);
    v.press(0);
    v.update();
    RulerManip* r = v.ruler[0];
    ASSERT_TRUE(r->isShown());
    // 1000 x 800 pixels: the strip lies min(350, 400, 300) pixels up.
    EXPECT_NEAR(r->stripDistance(), 300, 1e-9);
    // Spacing 10 over the 1000-unit view each side: 99 marks a side and
    // the zero mark; every second one long (6 pixels, else 3.6).
    ASSERT_EQ(r->marks().size(), 199u);
    const Mid zero = box(r->marks()[0].get());
    EXPECT_NEAR(zero.x, 0.0, 1e-4);
    EXPECT_NEAR(zero.h, 6.0 - 1.0, 1e-4);
    EXPECT_NEAR(zero.y, 300 + 3.5, 1e-4);
    const Mid first = box(r->marks()[1].get()), second = box(r->marks()[3].get());
    EXPECT_NEAR(first.x, -10, 1e-4);
    EXPECT_NEAR(box(r->marks()[2].get()).x, 10, 1e-4);
    EXPECT_NEAR(first.h, 3.6 - 1.0, 1e-4);
    EXPECT_NEAR(second.x, -20, 1e-4);
    EXPECT_NEAR(second.h, 6.0 - 1.0, 1e-4);
    EXPECT_EQ(r->marks()[0]->color()[2], 0.6f);
    // Labels every 100, 12 pixels above the strip's base.
    const std::vector<std::string> texts = v.labelTexts(0);
    EXPECT_EQ(texts.size(), 19u);
    EXPECT_TRUE(has(texts, "0") && has(texts, "900") && has(texts, "-900") && !has(texts, "1000"));
    const epCommonModel::DrawItem* hundred = r->labels().at("100").get();
    ASSERT_NE(hundred->image(), nullptr);
    const Mid at = box(hundred);
    EXPECT_NEAR(at.x, 100, 1e-3);
    EXPECT_NEAR(at.y, 312, 1e-3);
    EXPECT_NEAR(at.w, hundred->image()->xSize(), 1e-3);
    // The strip runs across the view, 24 pixels high.
    const Mid strip = box(r->body());
    EXPECT_NEAR(strip.y, 312, 1e-4);
    EXPECT_NEAR(strip.h, 24, 1e-4);
    EXPECT_GE(strip.w, 2000);
}

TEST(RulerDrawing, SpacingsAndLabelStepsFollowTheZoom)
{
    struct Case {
        double zoom;
        double step;     // canvas units between marks
        double longAt;   // first long mark
        const char* in;  // a label there
        const char* out; // a label not there
    } cases[] = {{1.0, 10, 20, "100", "50"}, {14.0, 1, 5, "10", "5"}, {20.0, 1, 5, "5", "2"}};
    for (const Case& c : cases) {
        RulerView v(c.zoom);
        v.rig.tool->setShowRuler(true);
        v.press(0);
        v.update();
        RulerManip* r = v.ruler[0];
        EXPECT_EQ(r->getMarkSpacing(), int(c.step)) << c.zoom;
        EXPECT_NEAR(box(r->marks()[2].get()).x, c.step, 1e-4) << c.zoom;
        const int longIndex = 2 * int(c.longAt / c.step);
        EXPECT_NEAR(box(r->marks()[size_t(longIndex)].get()).x, c.longAt, 1e-4) << c.zoom;
        EXPECT_NEAR(box(r->marks()[size_t(longIndex)].get()).h, (6.0 - 1.0) / c.zoom, 1e-4) << c.zoom;
        EXPECT_NEAR(box(r->marks()[size_t(longIndex - 2)].get()).h, (3.6 - 1.0) / c.zoom, 1e-4) << c.zoom;
        const std::vector<std::string> texts = v.labelTexts(0);
        EXPECT_TRUE(has(texts, c.in)) << c.zoom;
        EXPECT_FALSE(has(texts, c.out)) << c.zoom;
    }
}

TEST(RulerDrawing, TheYRulerStandsRightOfTheCentreWithMarksAcrossIt)
{
    RulerView v(1.0);
    v.press(1);
    v.update();
    RulerManip* r = v.ruler[1];
    ASSERT_TRUE(r->isShown());
    EXPECT_NEAR(r->stripDistance(), 300, 1e-9);
    const Mid zero = box(r->marks()[0].get()), up = box(r->marks()[2].get());
    EXPECT_NEAR(zero.x, 303.5, 1e-4);
    EXPECT_NEAR(zero.w, 5.0, 1e-4);
    EXPECT_NEAR(zero.h, 0.0, 1e-6);
    EXPECT_NEAR(up.y, 10, 1e-4);
    // The other ruler was not asked for: it draws no marks.
    v.update();
    EXPECT_TRUE(v.ruler[0]->marks().empty());
}

TEST(RulerDrawing, TheStripKeepsItsOffsetInsideTheViewsEdge)
{
    // (phi, f, w, h, offset) -> fitted distance; a strip along X (phi = pi/2)
    // fits the height, one along Y (phi = 0) the width.
    struct Case {
        double phi, f, w, h, offset, fitted;
    } cases[] = {{M_PI / 2, 350, 1600, 1000, 125, 375},
                 {0.0, 350, 1600, 1000, 225, 575},
                 {M_PI / 2, 300, 1000, 800, 125, 275}};
    for (const Case& c : cases) {
        bool corner = true;
        EXPECT_NEAR(RulerLayout::edgeFit(c.phi, c.f, c.w, c.h, c.offset, corner), c.fitted, 1e-6) << c.w;
        EXPECT_FALSE(corner);
    }
    // Turned 45 degrees a strip far out meets the view only across a corner:
    // the distance stays.
    bool corner = false;
    EXPECT_NEAR(RulerLayout::edgeFit(M_PI / 2 + M_PI / 4, 600, 1000, 1000, 125, corner), 600, 1e-9);
    EXPECT_TRUE(corner);
    RulerView big(1.0, 1600, 1000);
    big.press(0);
    big.update();
    EXPECT_NEAR(big.ruler[0]->stripDistance(), 375, 1e-9);
}

TEST(RulerDrawing, ASteadyViewKeepsTheMarksAndAPanOrZoomRebuildsThem)
{
    RulerView v(1.0);
    v.press(0);
    v.update();
    RulerManip* r = v.ruler[0];
    const kr::Reference<epCommonModel::DrawItem> mark(r->marks()[5].get());
    const kr::Reference<epCommonModel::DrawItem> label(r->labels().at("100").get());
    v.update();
    v.update();
    EXPECT_EQ(r->marks()[5].get(), mark.get());
    EXPECT_EQ(r->labels().at("100").get(), label.get());
    // Panned: the marks stay on the pivot, the strip on the view.
    v.view(1.0, 1000, 800, 40, 0);
    v.update();
    EXPECT_NE(r->marks()[5].get(), mark.get());
    EXPECT_NEAR(box(r->marks()[0].get()).x, 0.0, 1e-4);
    v.view(2.0, 1000, 800, 40, 0);
    v.update();
    EXPECT_EQ(r->getMarkSpacing(), 5);
}

TEST(RulerDrawing, SnappingOnTheRulerShowsTheRedBarAndLightsTheStrip)
{
    RulerView v(1.0);
    v.press(0);
    v.update();
    RulerManip* r = v.ruler[0];
    EXPECT_NEAR(box(r->indicator()).h, 0.0, 1e-9);
    // The arrow's drag reaches the ruler: the ruler takes it.
    epCommonModel::test::ItemHitTest hit;
    hit.item = r->body();
    hit.pushEnable(true);
    v.rig.call.setIntersectionTest(&hit);
    hit.intersect(v.rig.call, krLinear::Point2(0, 0));
    krUI::MouseEvent e = maniptest::drag(30, 0);
    v.arrow[0]->manipEvent(v.rig.call, e, krLinear::AffineMatrix(1.0));
    v.update();
    const Mid bar = box(r->indicator());
    EXPECT_NEAR(bar.w, 3.0, 1e-4);
    EXPECT_NEAR(bar.h, 24.0, 1e-4);
    EXPECT_NEAR(bar.y, 312, 1e-4);
    EXPECT_NEAR(r->indicator()->color()[0], 1.0, 1e-6);
    EXPECT_NEAR(r->indicator()->color()[3], 128 / 255.0, 1e-6);
    EXPECT_NEAR(r->body()->color()[0], 1.0, 1e-6);
    v.rig.call.setIntersectionTest(nullptr);
}

TEST(RulerFade, AReleaseFadesTheRulerFromTheNextLoopTurnAndHidesItAtZero)
{
    Host host;
    RulerView v(1.0);
    v.rig.tool->setDocumentInstance(host.instance.get());
    v.press(0);
    v.update();
    RulerManip* r = v.ruler[0];
    krUI::MouseEvent e = maniptest::release(0, 0);
    v.arrow[0]->manipEvent(v.rig.call, e, krLinear::AffineMatrix(1.0));
    ASSERT_NE(r->getFade(), nullptr);
    // Nothing runs before the event loop turns.
    EXPECT_FALSE(r->getFade()->isRunning());
    EXPECT_EQ(host.window->pane->getNumAnimators(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(r->getFade()->isRunning());
    EXPECT_EQ(host.window->pane->getNumAnimators(), 1);
    // Half way through the 5 seconds: factor 0.25 of the starting 0.5.
    g_now += 2.5;
    host.window->pane->invokeRedrawGL();
    EXPECT_NEAR(r->getFadeValue(), 0.25, 1e-6);
    v.update();
    // Marks at 255 x 0.25 / 0.5; the strip at 255 x 0.25.
    EXPECT_NEAR(r->marks()[0]->color()[3], 127 / 255.0, 1e-6);
    EXPECT_NEAR(r->body()->color()[3], 63 / 255.0, 1e-6);
    EXPECT_TRUE(r->isShown());
    g_now += 2.5;
    host.window->pane->invokeRedrawGL();
    EXPECT_EQ(r->getFade(), nullptr);
    EXPECT_FALSE(r->isShown());
    EXPECT_FALSE(r->isVisible());
    EXPECT_EQ(host.window->pane->getNumAnimators(), 0);
    v.rig.tool->setDocumentInstance(nullptr);
}

TEST(RulerFade, PressingTheArrowAgainStopsTheFadeAndRestoresTheColours)
{
    Host host;
    RulerView v(1.0);
    v.rig.tool->setDocumentInstance(host.instance.get());
    v.press(0);
    v.update();
    RulerManip* r = v.ruler[0];
    const float full = r->marks()[0]->color()[3];
    krUI::MouseEvent e = maniptest::release(0, 0);
    v.arrow[0]->manipEvent(v.rig.call, e, krLinear::AffineMatrix(1.0));
    QCoreApplication::processEvents();
    g_now += 4.0;
    host.window->pane->invokeRedrawGL();
    v.update();
    ASSERT_LT(r->marks()[0]->color()[3], full);
    kr::Reference<FadeAnimation> fade(r->getFade());
    v.press(0);
    EXPECT_EQ(r->getFade(), nullptr);
    EXPECT_TRUE(fade->isFinished());
    EXPECT_FALSE(fade->isRunning());
    EXPECT_NEAR(r->getFadeValue(), 0.5, 1e-6);
    v.update();
    EXPECT_EQ(r->marks()[0]->color()[3], full);
    // The pane drops the stopped fade at its next frame.
    host.window->pane->invokeRedrawGL();
    EXPECT_EQ(host.window->pane->getNumAnimators(), 0);
    v.rig.tool->setDocumentInstance(nullptr);
}
