// What the pivot and toggle handles put in their draw items: quads of their
// images' pixel size at the view's zoom, in the handle frame, rebuilt only
// when something drawn changes, and no mesh at all for a missing image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <unistd.h>
#include <vector>

#include "AddIns/CommonModel/Display/Resources.h"
#include "AddIns/CommonModel/Display/RootManipulator.h"
#include "AddIns/Illustration/Manipulators/MoveHandles.h"
#include "AddIns/Illustration/Manipulators/ScaleManips.h"
#include "AddIns/Illustration/Manipulators/PivotHandles.h"
#include "Base/OS/Filename.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/Support/Resources.h"
#include "RasterImage/Image.h"
#include "RasterImage/ImageFile.h"
#include "HandleLookFixture.h"
#include "ManipTestUtil.h"

using namespace epIllustration;

namespace {


// Canvas units per pixel set on the rig's camera.
void setZoom(maniptest::Rig& rig, double pixelsPerUnit)
{
    krGeom::EyeSpaceFrustum frustum;
    frustum.setOrthographic(true);
    frustum.setFrame(krLinear::Tuple2(-100 / pixelsPerUnit, -50 / pixelsPerUnit),
                     krLinear::Tuple2(100 / pixelsPerUnit, 50 / pixelsPerUnit));
    rig.call.camera.setFrustum(frustum);
}

struct Box {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    double w() const { return x1 - x0; }
    double h() const { return y1 - y0; }
};

// The box's middle taken through the item's transform.
krLinear::Point middle(const epCommonModel::DrawItem* item, const Box& b)
{
    return krLinear::Point((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2, 0.0) * item->transform();
}

Box extent(const epCommonModel::DrawItem* item)
{
    Box b;
    const krGeom::CompactMesh* mesh = item ? item->mesh() : nullptr;
    if (!mesh)
        return b;
    const krGeom::MeshVertex* v = mesh->getVertices();
    for (int i = 0; i < mesh->getNumVertices(); ++i) {
        b.x0 = std::min(b.x0, double(v[i].x));
        b.x1 = std::max(b.x1, double(v[i].x));
        b.y0 = std::min(b.y0, double(v[i].y));
        b.y1 = std::max(b.y1, double(v[i].y));
    }
    return b;
}

template <class Handle>
Handle* find(maniptest::Rig& rig)
{
    std::vector<Handle*> all = rig.handles<Handle>();
    return all.empty() ? nullptr : all.front();
}

// A rig whose call draws into a recording world; built after the look.
struct LookFirst {
    LookFirst() { maniptest::Look::ensure(); }
};

struct DrawRig : LookFirst {
    maniptest::Rig rig;
    kr::Reference<epCommonModel::RootManipulator> top{new epCommonModel::RootManipulator()};
    DrawRig() { top->addChild(kr::Reference<epKernel::ManipulatorBase>(rig.manip.get())); }
    ~DrawRig() { top->removeChild(rig.manip.get()); }
    void update() { rig.update(); }
    // The handle takes the events, as a press on it would make it.
    void hold(epCommonModel::Manipulator* handle) { handle->activateManip(); }
    int count(const char* what) const
    {
        return int(std::count(rig.call.world.log.begin(), rig.call.world.log.end(), std::string(what)));
    }
    int meshes() const { return count("mesh"); }
};

void send(DrawRig& d, epCommonModel::Manipulator* handle, krUI::MouseEvent e)
{
    handle->manipEvent(d.rig.call, e, krLinear::AffineMatrix(1.0));
}

}  // namespace

TEST(PivotDrawing, TheQuadHasItsImagesPixelSizeAtEveryZoomAndSitsOnThePivot)
{
    DrawRig d;
    PivotManip* pivot = find<PivotManip>(d.rig);
    ASSERT_NE(pivot, nullptr);
    d.rig.tool->setPivot(krLinear::Point2(5, 7));
    struct Case {
        double zoom, w, h;
    } cases[] = {{1, 10, 6}, {2, 5, 3}, {0.5, 20, 12}, {4, 2.5, 1.5}};
    for (const Case& c : cases) {
        setZoom(d.rig, c.zoom);
        d.update();
        const Box b = extent(pivot->quad().item());
        EXPECT_NEAR(b.w(), c.w, 1e-4) << c.zoom;
        EXPECT_NEAR(b.h(), c.h, 1e-4) << c.zoom;
        EXPECT_NEAR(b.x0 + b.x1, 0.0, 1e-4) << c.zoom;
        EXPECT_EQ(pivot->quad().item()->image(), PivotManip::look().image(PivotManip::eDefault));
    }
    const krLinear::AffineMatrix& m = pivot->quad().item()->transform();
    const krLinear::Point at = krLinear::Point(1, 0, 0) * m;
    EXPECT_NEAR(at[0], 6.0, 1e-9);
    EXPECT_NEAR(at[1], 7.0, 1e-9);
    // Local axes turn the frame with the rotation.
    d.rig.tool->setGlobalMode(false);
    d.rig.tool->setRotation(90);
    d.update();
    const krLinear::Point turned = krLinear::Point(1, 0, 0) * pivot->quad().item()->transform();
    EXPECT_NEAR(turned[0], 5.0, 1e-9);
    EXPECT_NEAR(turned[1], 8.0, 1e-9);
}

TEST(PivotDrawing, ASteadyZoomRebuildsNoMeshAndAChangeOfZoomOrShownDoes)
{
    DrawRig d;
    PivotManip* pivot = find<PivotManip>(d.rig);
    ASSERT_NE(pivot, nullptr);
    d.update();
    // Held, so that a new mesh cannot take the old one's address.
    kr::Reference<krGeom::CompactMesh> first(pivot->quad().item()->mesh());
    const int built = d.meshes();
    EXPECT_GE(built, 1);
    d.update();
    d.update();
    EXPECT_EQ(d.meshes(), built);
    EXPECT_EQ(pivot->quad().item()->mesh(), first.get());
    setZoom(d.rig, 3);
    d.update();
    kr::Reference<krGeom::CompactMesh> zoomed(pivot->quad().item()->mesh());
    EXPECT_NE(zoomed.get(), first.get());
    // A drag of the selection hides the pivot: a quad of no size.
    d.rig.manip->setState(TransformManip::eDragging);
    d.update();
    EXPECT_NE(pivot->quad().item()->mesh(), zoomed.get());
    EXPECT_NEAR(extent(pivot->quad().item()).w(), 0.0, 1e-9);
    d.rig.manip->setState(TransformManip::eIdle);
    d.update();
    EXPECT_NEAR(extent(pivot->quad().item()).w(), 10.0 / 3, 1e-4);
}

TEST(PivotDrawing, AnotherActiveHandleChoosesTheMissingInactiveImageAndDrawsNoMesh)
{
    DrawRig d;
    PivotManip* pivot = find<PivotManip>(d.rig);
    ASSERT_NE(pivot, nullptr);
    d.update();
    ASSERT_NE(pivot->quad().item()->mesh(), nullptr);
    // Activate a sibling: the pivot turns inactive, an image the look lacks.
    int sibling = -1;
    for (int i = 0; i < d.rig.manip->getNumChildren(); ++i)
        if (d.rig.manip->getChild(i) != pivot)
            sibling = i;
    ASSERT_NE(sibling, -1);
    d.rig.manip->getChild(sibling)->setActive();
    ASSERT_NE(d.rig.manip->getActiveChild(), -1);
    ASSERT_FALSE(pivot->isDrawnActive() || pivot->isDrawnPassive());
    d.update();
    EXPECT_EQ(pivot->currentImage(), PivotManip::eInactive);
    EXPECT_EQ(pivot->quad().item()->mesh(), nullptr);
    EXPECT_EQ(pivot->quad().item()->image(), nullptr);
}

TEST(ToggleDrawing, ShownBelowThePivotInTheOtherModesFrameOnlyWhereTheAxesDiffer)
{
    DrawRig d;
    LocalGlobalToggleManip* toggle = find<LocalGlobalToggleManip>(d.rig);
    ASSERT_NE(toggle, nullptr);
    d.rig.tool->setPivot(krLinear::Point2(0, 0));
    d.rig.tool->setGlobalMode(true);
    d.rig.tool->setRotation(30);
    struct Case {
        double zoom;
    } cases[] = {{1}, {2}};
    for (const Case& c : cases) {
        setZoom(d.rig, c.zoom);
        d.update();
        const Box b = extent(toggle->quad().item());
        EXPECT_NEAR(b.w(), 16 / c.zoom, 1e-4);
        EXPECT_NEAR(b.h(), 8 / c.zoom, 1e-4);
        // Half the image and 108 pixels below the pivot.
        EXPECT_NEAR((b.y0 + b.y1) / 2, -(4 + 108) / c.zoom, 1e-4);
    }
    // Global mode: the toggle lies in the turned (local) frame.
    const krLinear::Point x = krLinear::Point(1, 0, 0) * toggle->quad().item()->transform();
    EXPECT_NEAR(x[0], std::cos(M_PI / 6), 1e-9);
    EXPECT_NEAR(x[1], std::sin(M_PI / 6), 1e-9);
    d.rig.tool->setGlobalMode(false);
    d.update();
    const krLinear::Point y = krLinear::Point(1, 0, 0) * toggle->quad().item()->transform();
    EXPECT_NEAR(y[0], 1.0, 1e-9);
    // At 3 degrees local and global axes coincide: no size.
    d.rig.tool->setRotation(3);
    d.update();
    EXPECT_NEAR(extent(toggle->quad().item()).w(), 0.0, 1e-9);
}

TEST(ToggleDrawing, AHighlightTheLookLacksGivesNoMesh)
{
    DrawRig d;
    LocalGlobalToggleManip* toggle = find<LocalGlobalToggleManip>(d.rig);
    ASSERT_NE(toggle, nullptr);
    d.rig.tool->setRotation(30);
    d.update();
    ASSERT_NE(toggle->quad().item()->mesh(), nullptr);
    toggle->setActive();
    toggle->handleStateChange();
    EXPECT_EQ(toggle->currentImage(), 1);
    d.update();
    EXPECT_EQ(toggle->quad().item()->mesh(), nullptr);
}

TEST(AuxiliaryLineDrawing, ATranslationDrawsADashDotLineAcrossTheViewAtEveryZoom)
{
    DrawRig d;
    AuxiliaryLineManip* line = find<AuxiliaryLineManip>(d.rig);
    ASSERT_NE(line, nullptr);
    d.rig.manip->setState(TransformManip::eTranslating);
    // The view is 200 x 100 pixels: the line spans 400 pixels, so 8 + 1
    // dash-dot periods a side whatever the zoom.
    for (double zoom : {1.0, 2.0, 0.25}) {
        setZoom(d.rig, zoom);
        d.update();
        const krGeom::CompactMesh* mesh = line->item()->mesh();
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->getNumVertices(), 72) << zoom;
        EXPECT_EQ(mesh->getNumLines(), 36) << zoom;
        const Box b = extent(line->item());
        EXPECT_NEAR(b.y1, 220 / zoom, 1e-3) << zoom;
        EXPECT_NEAR(b.y0, -220 / zoom, 1e-3) << zoom;
        EXPECT_NEAR(b.w(), 0.0, 1e-9);
        EXPECT_EQ(line->item()->image(), nullptr);
        EXPECT_NEAR(line->item()->color()[3], 0.5, 1e-6);
    }
}

TEST(AuxiliaryLineDrawing, ARotationShowsTheLineImageAndIdleShowsNothing)
{
    DrawRig d;
    AuxiliaryLineManip* line = find<AuxiliaryLineManip>(d.rig);
    ASSERT_NE(line, nullptr);
    setZoom(d.rig, 2);
    d.rig.manip->setState(TransformManip::eRotating);
    d.update();
    kr::Reference<krGeom::CompactMesh> shown(line->item()->mesh());
    ASSERT_NE(shown.get(), nullptr);
    EXPECT_NEAR(extent(line->item()).w(), 2.0, 1e-4);
    EXPECT_NEAR(extent(line->item()).h(), 20.0, 1e-4);
    EXPECT_EQ(line->item()->image(), AuxiliaryLineManip::look().image(0));
    // A steady zoom keeps the mesh.
    d.update();
    EXPECT_EQ(line->item()->mesh(), shown.get());
    d.rig.manip->setState(TransformManip::eIdle);
    d.update();
    EXPECT_NEAR(extent(line->item()).w(), 0.0, 1e-9);
    EXPECT_NEAR(extent(line->item()).h(), 0.0, 1e-9);
}

TEST(TranslateDrawing, EachArrowPointsOutward36PixelsAlongItsDrawnSideAtEveryZoom)
{
    DrawRig d;
    std::vector<TranslateManip*> arrows = d.rig.handles<TranslateManip>();
    ASSERT_EQ(arrows.size(), 2u);
    d.rig.tool->setPivot(krLinear::Point2(5, 7));
    // The image is 8 x 16: along the X axis the arrow lies on its side.
    for (double zoom : {1.0, 2.0, 0.5}) {
        setZoom(d.rig, zoom);
        d.update();
        for (TranslateManip* a : arrows) {
            const Box b = extent(a->quad().item());
            const double along = 16 / zoom, across = 8 / zoom;
            EXPECT_NEAR(b.w(), a->isXAxis() ? along : across, 1e-4) << zoom;
            EXPECT_NEAR(b.h(), a->isXAxis() ? across : along, 1e-4) << zoom;
            const krLinear::Point m = middle(a->quad().item(), b);
            EXPECT_NEAR(m[0], 5 + (a->isXAxis() ? 36 / zoom : 0), 1e-4) << zoom;
            EXPECT_NEAR(m[1], 7 + (a->isXAxis() ? 0 : 36 / zoom), 1e-4) << zoom;
            EXPECT_EQ(a->quad().item()->image(), TranslateManip::look().image(0));
        }
    }
    // A mirrored X axis keeps the arrow on the side it is drawn on.
    setZoom(d.rig, 1);
    d.rig.tool->setScale(krLinear::Vector2(-2, 1));
    d.update();
    TranslateManip* x = arrows[0]->isXAxis() ? arrows[0] : arrows[1];
    EXPECT_NEAR(middle(x->quad().item(), extent(x->quad().item()))[0], 5 + 36, 1e-4);
    EXPECT_EQ(x->getDirection().currentSigns()[0], -1.0);
}

TEST(TranslateDrawing, TheMirrorArrowIsOneItemForTheWholeTranslationOnTheFarSide)
{
    DrawRig d;
    std::vector<TranslateManip*> arrows = d.rig.handles<TranslateManip>();
    TranslateManip* x = arrows[0]->isXAxis() ? arrows[0] : arrows[1];
    TranslateManip* y = x == arrows[0] ? arrows[1] : arrows[0];
    d.update();
    EXPECT_EQ(x->mirror().item(), nullptr);
    d.hold(x);
    d.rig.manip->setState(TransformManip::eTranslating);
    d.update();
    kr::Reference<epCommonModel::DrawItem> first(x->mirror().item());
    ASSERT_NE(first.get(), nullptr);
    const int added = d.count("added"), built = d.meshes();
    // Steady updates during the drag keep the item and its mesh.
    d.update();
    d.update();
    EXPECT_EQ(x->mirror().item(), first.get());
    EXPECT_EQ(d.count("added"), added);
    EXPECT_EQ(d.meshes(), built);
    // Pointing the other way from the far side, with the arrow's image.
    const Box b = extent(first.get());
    EXPECT_NEAR(b.w(), 16, 1e-4);
    EXPECT_NEAR(middle(first.get(), b)[0], -36, 1e-4);
    EXPECT_EQ(first->image(), x->quad().item()->image());
    // The other arrow keeps one too, showing its inactive image, which the
    // look lacks: nothing is drawn.
    ASSERT_NE(y->mirror().item(), nullptr);
    EXPECT_EQ(y->currentImage(), 2);
    EXPECT_EQ(y->mirror().item()->mesh(), nullptr);
    d.rig.manip->setState(TransformManip::eIdle);
    d.update();
    EXPECT_EQ(x->mirror().item(), nullptr);
    EXPECT_EQ(y->mirror().item(), nullptr);
}

TEST(RotateDrawing, TheKnobAndItsBackgroundSit92PixelsBelowThePivot)
{
    DrawRig d;
    RotateManip* knob = find<RotateManip>(d.rig);
    ASSERT_NE(knob, nullptr);
    d.rig.tool->setPivot(krLinear::Point2(0, 0));
    for (double zoom : {1.0, 4.0}) {
        setZoom(d.rig, zoom);
        d.update();
        const Box k = extent(knob->quad().item()), g = extent(knob->background().item());
        EXPECT_NEAR(k.w(), 14 / zoom, 1e-4);
        EXPECT_NEAR(g.w(), 20 / zoom, 1e-4);
        EXPECT_NEAR((k.y0 + k.y1) / 2, -92 / zoom, 1e-4);
        EXPECT_NEAR((g.y0 + g.y1) / 2, -92 / zoom, 1e-4);
        EXPECT_EQ(knob->background().item()->image(), RotateManip::look().image(RotateManip::eBackground));
    }
    // While another handle is active both take their inactive look.
    PivotManip* pivot = find<PivotManip>(d.rig);
    pivot->setActive();
    d.update();
    EXPECT_EQ(knob->quad().item()->image(), RotateManip::look().image(2));
    EXPECT_EQ(knob->background().item()->image(), RotateManip::look().image(RotateManip::eBackgroundInactive));
    EXPECT_NEAR(extent(knob->background().item()).w(), 22 / 4.0, 1e-4);
}

TEST(FlipDrawing, EachButtonSits29PixelsOnTheSideAwayFromItsArrow)
{
    DrawRig d;
    std::vector<FlipManip*> flips = d.rig.handles<FlipManip>();
    ASSERT_EQ(flips.size(), 2u);
    d.rig.tool->setPivot(krLinear::Point2(0, 0));
    setZoom(d.rig, 2);
    d.update();
    for (FlipManip* f : flips) {
        const bool onX = f->getDirection().initial()[0] > 0.5;
        const Box b = extent(f->quad().item());
        // The 6 x 12 image, its +Y along the axis.
        EXPECT_NEAR(b.w(), (onX ? 12 : 6) / 2.0, 1e-4);
        EXPECT_NEAR((b.x0 + b.x1) / 2, onX ? -14.4 : 0.0, 1e-4);
        EXPECT_NEAR((b.y0 + b.y1) / 2, onX ? 0.0 : -14.4, 1e-4);
    }
}

TEST(ScaleDrawing, HandlesSitOnTheRadiusAndTheTickFollowsTheScaleOnlyWhileDragged)
{
    DrawRig d;
    std::vector<AxisScaleManip*> axes = d.rig.handles<AxisScaleManip>();
    ASSERT_EQ(axes.size(), 2u);
    AxisScaleManip* x = axes[0]->isXAxis() ? axes[0] : axes[1];
    d.rig.tool->setPivot(krLinear::Point2(0, 0));
    for (double zoom : {1.0, 2.0}) {
        setZoom(d.rig, zoom);
        d.update();
        for (AxisScaleManip* a : axes) {
            const Box b = extent(a->getInteraction()->quad().item());
            EXPECT_NEAR(b.w(), (a->isXAxis() ? 7 : 9) / zoom, 1e-4);
            EXPECT_NEAR((b.x0 + b.x1) / 2, a->isXAxis() ? 72 / zoom : 0.0, 1e-4);
            EXPECT_NEAR((b.y0 + b.y1) / 2, a->isXAxis() ? 0.0 : 72 / zoom, 1e-4);
        }
    }
    // Idle: the tick is a transparent 12-pixel line at the radius.
    setZoom(d.rig, 1);
    d.update();
    ASSERT_NE(x->tickItem(), nullptr);
    EXPECT_EQ(x->tickItem()->color()[3], 0.0f);
    Box t = extent(x->tickItem());
    EXPECT_NEAR(t.x0, 72, 1e-4);
    EXPECT_NEAR(t.h(), 12, 1e-4);
    // A drag of 72 pixels grows X to 1.5: the tick shows at 1.5 radii.
    d.rig.tool->setPivot(krLinear::Point2(0, 0));
    send(d, x, maniptest::press(72, 0));
    send(d, x, maniptest::drag(144, 0));
    ASSERT_NEAR(d.rig.tool->getScaleH(), 1.5, 1e-9);
    d.update();
    EXPECT_EQ(x->tickItem()->color()[3], 1.0f);
    t = extent(x->tickItem());
    EXPECT_NEAR(t.x0, 108, 1e-4);
    // A steady update keeps the tick's mesh.
    const kr::Reference<krGeom::CompactMesh> held(x->tickItem()->mesh());
    d.update();
    EXPECT_EQ(x->tickItem()->mesh(), held.get());
    send(d, x, maniptest::release(144, 0));
    d.update();
    EXPECT_EQ(x->tickItem()->color()[3], 0.0f);
}

TEST(ScaleDrawing, TheDiagonalHandleOutlinesTheScaledCornerWithDashesDuringADrag)
{
    DrawRig d;
    BidirectionalScaleManip* bi = find<BidirectionalScaleManip>(d.rig);
    ASSERT_NE(bi, nullptr);
    d.rig.tool->setPivot(krLinear::Point2(0, 0));
    d.update();
    const Box q = extent(bi->getInteraction()->quad().item());
    EXPECT_NEAR((q.x0 + q.x1) / 2, 72, 1e-4);
    EXPECT_NEAR((q.y0 + q.y1) / 2, 72, 1e-4);
    EXPECT_FALSE(bi->hasDashes());
    // Ratio mode from (1, 1): a 72-pixel diagonal drag gives about 1.18.
    send(d, bi, maniptest::press(72, 72));
    send(d, bi, maniptest::drag(144, 144));
    d.update();
    ASSERT_TRUE(bi->hasDashes());
    const double f = d.rig.tool->getScaleH(), R = 72 * f;
    ASSERT_GT(f, 1.0);
    // From (0, R) to the corner (R, R), then down to (R, 0).
    const Box a = extent(bi->dashItem(0)), b = extent(bi->dashItem(1));
    EXPECT_NEAR(a.x0, 0, 1e-3);
    EXPECT_NEAR(a.x1, R, 1e-3);
    EXPECT_NEAR(a.y0, R, 1e-3);
    EXPECT_NEAR(b.x0, R, 1e-3);
    EXPECT_NEAR(b.y0, 0, 1e-3);
    EXPECT_NEAR(b.y1, R, 1e-3);
    // whole(R / 15) dashes: that many line pieces.
    EXPECT_EQ(bi->dashItem(0)->mesh()->getNumLines(), int(R / 15));
    EXPECT_NEAR(bi->dashItem(0)->color()[3], 0.5, 1e-6);
    send(d, bi, maniptest::release(144, 144));
    d.update();
    EXPECT_FALSE(bi->hasDashes());
}
