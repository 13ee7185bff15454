// Scene leaves turn the entities of a view into draw items styled from the
// resource groups of each display state and from shader and selection.
#include <gtest/gtest.h>

#include <cmath>

#include "AddIns/CommonModel/Core/ClippedPlanes.h"
#include "AddIns/CommonModel/Core/DesignBlock.h"
#include "AddIns/CommonModel/Core/Directions.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/NurbsSurface.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/CommonModel/Display/DrawScene.h"
#include "AddIns/CommonModel/Display/Intersection.h"
#include "AddIns/CommonModel/Display/SceneLeaves.h"
#include "AddIns/CommonModel/Display/Shader.h"
#include "AddIns/CommonModel/Display/World.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Support/Resources.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"

using namespace epCommonModel;
using cmtest::CMDoc;
using cmtest::ModLog;

namespace {

krString::CString cs(const char* t)
{
    return krString::CString(t);
}

// (0, 0) (1, 1) (2, 0) over [lo, hi]: a parabola of curvature 1 at its top.
krNUX::nuxCompactSpline arch(double lo = 0, double hi = 1, double lift = 1)
{
    // Three control points of degree 2 need six knots, numbered from -2 to 3. Each end value is
    // repeated three times, so the curve starts and ends exactly on its outer control points.
    krNUX::nuxCompactSpline s(1, 2, 0, 3, false);
    const double knots[] = {lo, lo, lo, hi, hi, hi};
    for (int i = -2; i <= 3; ++i)
        s.knot(i) = knots[i + 2];
    // `lift` is the height of the middle control point. The curve itself rises to half of it, 0.5
    // by default, and with 0 it is a straight line.
    const double cvs[3][3] = {{0, 0, 0}, {1, lift, 0}, {2, 0, 0}};
    for (int j = 0; j < 3; ++j)
        for (int q = 0; q < 3; ++q)
            s.CV(j)[q] = cvs[j][q];
    // Knots and control points were written directly through the accessors, so modified() has to
    // follow to tell the spline that its data changed.
    s.modified();
    return s;
}

// A colour scheme group whose five states differ in red, with line styles
// and halos where asked.
void curveScheme(const char* group, int effect = 0)
{
    epSupport::ResourceManager& r = epSupport::ResourceManager::getInstance();
    // The order matters: the position in this list gives the red value that red() computes again,
    // 0.2 for "inactive" up to 1.0 for "coincident".
    const char* states[5] = {"inactive", "active", "rollover", "pierce", "coincident"};
    for (int i = 0; i < 5; ++i) {
        char path[256];
        std::snprintf(path, sizeof path, "%s|%s", group, states[i]);
        epSupport::ResourceNode* n = r.createNode(cs(path));
        n->addType(cs("col"), new epSupport::ResourceColor(static_cast<float>(i + 1) / 5.0f, 0, 0, 1));
        // Widths run from 2 to 6 in list order, and only "active" and "rollover" carry a pattern.
        // A wrong entry therefore shows in colour and width, and for these two in the dash as
        // well.
        n->addType(cs("style"), new epSupport::ResourceLineStyle(2.0f + static_cast<float>(i), i == 1 ? 1 : i == 2 ? 2 : 0,
                                                                 i == 1 ? 0xFCFC : i == 2 ? 0xAAAA : 0));
        n->addType(cs("effect"), new epSupport::ResourceValue(effect));
        // Halo keys end in the number of their layer. Layer 0 is the main line and takes the plain
        // keys above, so the halo starts at 1.
        if (effect == 1) {
            n->addType(cs("halo_col1"), new epSupport::ResourceColor(0, 1, 0, 1));
            n->addType(cs("halo_style1"), new epSupport::ResourceLineStyle(7.0f, 0, 0));
        }
    }
}

struct Scene {
    CMDoc d;
    // Members are released in reverse order: the view first, then the root it was built on, then
    // the document.
    kr::Reference<epKernel::OccurrenceRoot> root;
    kr::Reference<DrawSceneView> view;

    // The view is built on first use, from what the group then holds.
    void build()
    {
        // Safe to call again: leafOf() calls it on each lookup, and a test may call it earlier
        // when it needs the root.
        if (view)
            return;
        root = epKernel::Application::instance().createOccurrenceRoot(d.group.get());
        const int index = epKernel::SceneViewManager::getInstance().allocateIndex(cs("DrawItemGraph"));
        view = kr::Reference<DrawSceneView>(new DrawSceneView(root.get(), nullptr, nullptr));
        root->addSceneView(index, view.get());
    }
    // The active occurrence root is shared by the process, so it is cleared before this scene's
    // root goes away.
    ~Scene() { epKernel::resetActiveOccurrenceRoot(nullptr); }

    // Returns null both when the entity has no leaf and when its leaf is not an L. To prove that
    // there is no leaf at all, ask for the base class SceneLeaf.
    template <class L>
    L* leafOf(epKernel::Entity* e)
    {
        build();
        // Updating first means that edits made since the last lookup are already in the leaves.
        view->update();
        for (int i = 0; i < view->getNumNodes(); ++i)
            if (view->getNode(i)->getEntityPtr() == e)
                return dynamic_cast<L*>(view->getNode(i));
        return nullptr;
    }
    kr::Reference<NurbsCurve> curve(const char* scheme)
    {
        kr::Reference<NurbsCurve> c = NurbsCurve::create(arch(), d.group.get(), 0);
        c->getShader()->setColorScheme(cs(scheme));
        return c;
    }
};

// The argument is a position in the list of state names, not the state number of a draw item.
// Fifths are exact because 255 / 5 = 51, so no rounding creeps in.
krUtil::Color red(int state)
{
    // Exact in eight bits.
    return krUtil::Color(static_cast<float>(state + 1) / 5.0f, 0, 0, 1);
}

}  // namespace

TEST(SceneLeaves, OnlyVisibleUnsuppressedDrawablesGetLeaves)
{
    Scene s;
    kr::Reference<NurbsCurve> hidden = s.curve("ui|slNone");
    hidden->setVisible(false);
    kr::Reference<NurbsCurve> suppressed = s.curve("ui|slNone");
    suppressed->setSuppressed(true);
    // A direction is a drawable without a leaf class of its own here: it gets a plain
    // DrawSceneLeaf, which yields no items.
    kr::Reference<Direction3d> direction = Direction3d::create(krLinear::Vector(1, 0, 0), s.d.group.get(), 0);
    EXPECT_EQ(s.leafOf<epKernel::SceneLeaf>(hidden.get()), nullptr);
    EXPECT_EQ(s.leafOf<epKernel::SceneLeaf>(suppressed.get()), nullptr);
    DrawSceneLeaf* plain = s.leafOf<DrawSceneLeaf>(direction.get());
    ASSERT_NE(plain, nullptr);
    kr::set<kr::Reference<DrawItem>> items;
    plain->getItems(items);
    EXPECT_TRUE(items.empty());
}

TEST(SceneLeaves, DisplayModesDecideWhatIsDrawn)
{
    curveScheme("ui|slModes");
    Scene s;
    kr::Reference<NurbsCurve> always = s.curve("ui|slModes");
    always->getShader()->setDisplayMode(Shader::eAlwaysDisplay);
    kr::Reference<NurbsCurve> never = s.curve("ui|slModes");
    never->getShader()->setDisplayMode(Shader::eNeverDisplay);
    NurbsCurveLeaf* a = s.leafOf<NurbsCurveLeaf>(always.get());
    NurbsCurveLeaf* n = s.leafOf<NurbsCurveLeaf>(never.get());
    ASSERT_TRUE(a && n);
    ASSERT_NE(a->solidItem(), nullptr);
    // Never displaying leaves the leaf in place and only withholds its item.
    EXPECT_EQ(n->solidItem(), nullptr);
    // Hidden later, mode 1 stays drawn and visible.
    always->setVisible(false);
    // The leaf already exists at this point, so this update tests the change of an existing leaf
    // and not the choice made when leaves are created.
    s.view->update();
    ASSERT_NE(a->solidItem(), nullptr);
    EXPECT_TRUE(a->solidItem()->visible());
    // The items belong to the leaf, not to the bounds of the world.
    EXPECT_FALSE(s.view->worldRefresh().isNonSceneItem(a->solidItem()));
    EXPECT_EQ(a->solidItem()->leaf(), a);
    // The intersection is given nothing but the draw item; the curve is reached from it through
    // its leaf.
    Intersection hit;
    hit.drawItem(a->solidItem());
    EXPECT_EQ(hit.drawable(), static_cast<IDrawable*>(always.get()));
}

TEST(SceneLeaves, StatesPickTheirResourceEntries)
{
    curveScheme("ui|slStates");
    Scene s;
    kr::Reference<NurbsCurve> c = s.curve("ui|slStates");
    NurbsCurveLeaf* leaf = s.leafOf<NurbsCurveLeaf>(c.get());
    ASSERT_NE(leaf, nullptr);
    // The change is emitted by hand because not all the setters used below report one:
    // setCoincidentWithActivePlane() is silent, and the leaf would not restyle without a notice.
    auto check = [&](int state, DrawItem::ELineStyle dash, float width) {
        epKernel::EntityModification restyle(c.get(), epKernel::Entity::eAppearance);
        c->getSignal().emit(restyle);
        s.view->update();
        ASSERT_NE(leaf->solidItem(), nullptr);
        EXPECT_EQ(leaf->solidItem()->state(), state);
        // Maps the item's state number to the list of names: 0 is "inactive", 3 "active", 2
        // "rollover", 4 "pierce" and 5 "coincident". States 2 and 3 are thus not in list order.
        EXPECT_EQ(leaf->solidItem()->color(), red(state == 0 ? 0 : state == 3 ? 1 : state == 2 ? 2 : state == 4 ? 3 : 4));
        EXPECT_EQ(leaf->solidItem()->lineStyle(), dash);
        EXPECT_EQ(leaf->solidItem()->lineWeight(), width);
    };
    check(0, DrawItem::eSolid, 2);
    c->setCoincidentWithActivePlane(true);
    // "coincident" is at position 4 in the list, so its width is 2 + 4 = 6.
    check(5, DrawItem::eSolid, 6);

    // Candidate, then selected; a disabled selection effect falls through.
    epKernel::SelectionItems items;
    // The null sub-item makes this entry stand for the whole curve and not for a part of it.
    items.insert(kr::Reference<epKernel::SelectionItem>(new epKernel::SelectionItem(
        epKernel::EntityOccurrence<epKernel::Entity>(s.root.get(), c.get()), kr::Reference<epKernel::SelectionSubItem>())));
    // The first set holds what becomes a candidate, the second what stops being one. Being a
    // candidate outranks being coincident with the active plane.
    updateCandidateEntityAttributes(items, epKernel::SelectionItems());
    check(2, DrawItem::eDotted, 4);
    // The curve is not taken out of the candidates, so state 3 shows that selected outranks
    // candidate.
    updateSelectionEntityAttributes(items, epKernel::SelectionItems());
    check(3, DrawItem::eDashed, 3);
    // The candidate mark was not removed either, yet the state drops past 2 to 5. Disabling the
    // effect therefore switches off both highlights.
    SelectionEntityAttribute::of(c.get())->disableSelectionEffect(true);
    check(5, DrawItem::eSolid, 6);
    // The coincident flag is still set, so state 4 shows that pierce outranks it.
    c->setPierce(true);
    check(4, DrawItem::eSolid, 5);
}

TEST(SceneLeaves, HaloLayersKeepTheDash)
{
    curveScheme("ui|slHalo", 1);
    Scene s;
    kr::Reference<NurbsCurve> c = s.curve("ui|slHalo");
    // With the default state scheme off, the leaf takes its state from the shader, so no selection
    // is needed to reach the active entry.
    c->getShader()->setUseDefaultStateColorScheme(false);
    c->getShader()->setState(DrawItem::eActive);
    NurbsCurveLeaf* leaf = s.leafOf<NurbsCurveLeaf>(c.get());
    ASSERT_NE(leaf, nullptr);
    // With the halo effect the layers replace the solid item; they are not added to it.
    EXPECT_EQ(leaf->solidItem(), nullptr);
    ASSERT_EQ(leaf->haloCount(), 2);
    // Layer 0 is the main line; layer 1 its own colour and width, the
    // main line's dash.
    EXPECT_EQ(leaf->haloItem(0)->color(), red(1));
    EXPECT_EQ(leaf->haloItem(1)->color(), krUtil::Color(0, 1, 0, 1));
    // The halo's own style has no pattern. Dashed here means the pattern came from the "active"
    // main line, while the width of 7 is the halo's own.
    EXPECT_EQ(leaf->haloItem(1)->lineStyle(), DrawItem::eDashed);
    EXPECT_EQ(leaf->haloItem(1)->lineWeight(), 7.0f);
    // Both layers share one mesh, so the curve is tessellated once and drawn twice.
    EXPECT_EQ(leaf->haloItem(0)->mesh(), leaf->haloItem(1)->mesh());
}

TEST(SceneLeaves, CombTeethFollowTheCurvature)
{
    curveScheme("ui|slComb");
    Scene s;
    kr::Reference<NurbsCurve> c = s.curve("ui|slComb");
    // The switch is static and so applies to all curve leaves. It is on only while the leaf is
    // built and goes off before the first assertion, which could leave the test early.
    NurbsCurveLeaf::setCurvatureCombVisibility(true);
    NurbsCurveLeaf* leaf = s.leafOf<NurbsCurveLeaf>(c.get());
    NurbsCurveLeaf::setCurvatureCombVisibility(false);
    ASSERT_NE(leaf, nullptr);
    ASSERT_NE(leaf->combItem(), nullptr);
    // One tooth per hundredth of the domain, both ends included.
    EXPECT_EQ(leaf->combItem()->mesh()->getNumLines(), 101);
    EXPECT_EQ(leaf->combItem()->effect(), DrawItem::eEffect1);

    // B(t) = (2t, 2t(1 - t)): k = 8 / (4 + (2 - 4t)^2)^1.5, towards -y
    // near the top.
    kr::vector<krLinear::PointFlt> starts, ends;
    NurbsCurveLeaf::combLines(*c, starts, ends);
    ASSERT_EQ(starts.size(), 101);
    for (int i : {0, 25, 50, 75, 100}) {
        const double t = i / 100.0;
        // At t = 0.5 the bracket is 4, so k = 8 / 8 = 1 and the tooth is 0.301 long. At t = 0 it
        // is 8, so k is about 0.354 and the tooth about 0.107.
        const double k = 8.0 / std::pow(4.0 + (2.0 - 4.0 * t) * (2.0 - 4.0 * t), 1.5);
        const double dx = ends[i][0] - starts[i][0], dy = ends[i][1] - starts[i][1];
        // The length is 0.3 times the curvature plus 0.001, so a tooth keeps a small length even
        // where the curvature is close to zero.
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 0.3 * k + 0.001, 1e-5) << t;
        // The normal points into the arch: perpendicular to B', downwards.
        EXPECT_NEAR(dx * 2.0 + dy * (2.0 - 4.0 * t), 0.0, 1e-5) << t;
        EXPECT_LT(dy, 0.0) << t;
    }

    // Teeth span the spline's own domain, not 0 to 1.
    kr::Reference<NurbsCurve> shifted = NurbsCurve::create(arch(2, 5), s.d.group.get(), 0);
    // The shape is the same but the knots run from 2 to 5. The middle tooth sits at x = 1 only if
    // the samples are spread over that range.
    NurbsCurveLeaf::combLines(*shifted, starts, ends);
    EXPECT_FLOAT_EQ(starts[0][0], 0.0f);
    EXPECT_FLOAT_EQ(starts[100][0], 2.0f);
    EXPECT_FLOAT_EQ(starts[50][0], 1.0f);

    // A curve that stands still has no direction: zero teeth, no NaN.
    kr::Reference<NurbsCurve> still = NurbsCurve::create(arch(0, 1, 0), s.d.group.get(), 0);
    // With all control points at (1, 1, 1) the first derivative is zero everywhere, and dividing
    // by its length would give NaN.
    krNUX::nuxCompactSpline point = arch();
    for (int j = 0; j < 3; ++j)
        for (int q = 0; q < 3; ++q)
            point.CV(j)[q] = 1.0;
    point.modified();
    // The curve is created with a valid straight spline and only then given the degenerate one.
    still->replaceSpline(point);
    NurbsCurveLeaf::combLines(*still, starts, ends);
    for (int i = 0; i < starts.size(); ++i) {
        EXPECT_FALSE(std::isnan(ends[i][0]) || std::isnan(ends[i][1]) || std::isnan(ends[i][2])) << i;
        EXPECT_EQ(ends[i][0], starts[i][0]) << i;
    }

    // Off again: the next update drops the comb.
    epKernel::EntityModification restyle(c.get(), epKernel::Entity::eAppearance);
    // The emitted change makes the next update restyle this leaf, which then meets the switch
    // turned off earlier.
    c->getSignal().emit(restyle);
    s.view->update();
    EXPECT_EQ(leaf->combItem(), nullptr);
}

TEST(SceneLeaves, PointsAreADotOrADiskWithItsOutline)
{
    epSupport::ResourceManager& r = epSupport::ResourceManager::getInstance();
    for (const char* state : {"inactive", "active", "rollover", "pierce"}) {
        char path[128];
        std::snprintf(path, sizeof path, "ui|slDot|%s", state);
        epSupport::ResourceNode* dot = r.createNode(cs(path));
        dot->addType(cs("col"), new epSupport::ResourceColor(1, 0, 0, 1));
        // A pointRep of 0 gives the dot, one item with a single vertex. A value of 1 gives the
        // disk, a filled item and a separate outline.
        dot->addType(cs("pointRep"), new epSupport::ResourceValue(0));
        dot->addType(cs("size"), new epSupport::ResourceValue(3));
        std::snprintf(path, sizeof path, "ui|slDisk|%s", state);
        epSupport::ResourceNode* disk = r.createNode(cs(path));
        disk->addType(cs("col"), new epSupport::ResourceColor(0, 0, 1, 1));
        disk->addType(cs("fill_col"), new epSupport::ResourceColor(0, 1, 0, 1));
        disk->addType(cs("pointRep"), new epSupport::ResourceValue(1));
        // For the disk the size is a radius in model units: centred at x = 4, it takes the view's
        // bounds to 4.5.
        disk->addType(cs("size"), new epSupport::ResourceValue(0.5));
    }
    Scene s;
    kr::Reference<Point3d> a = Point3d::create(krLinear::Point(1, 2, 0), s.d.group.get(), 0);
    a->getShader()->setColorScheme(cs("ui|slDot"));
    kr::Reference<Point3d> b = Point3d::create(krLinear::Point(4, 4, 0), s.d.group.get(), 0);
    b->getShader()->setColorScheme(cs("ui|slDisk"));
    Point3dLeaf* dot = s.leafOf<Point3dLeaf>(a.get());
    Point3dLeaf* disk = s.leafOf<Point3dLeaf>(b.get());
    ASSERT_TRUE(dot && disk);
    ASSERT_NE(dot->firstItem(), nullptr);
    EXPECT_EQ(dot->secondItem(), nullptr);
    EXPECT_EQ(dot->firstItem()->mesh()->getNumVertices(), 1);
    EXPECT_EQ(dot->firstItem()->color(), krUtil::Color(1, 0, 0, 1));
    ASSERT_TRUE(disk->firstItem() && disk->secondItem());
    // The first item is the fill and uses "fill_col"; the second is the outline and uses "col".
    // Two different colours make a swap visible.
    EXPECT_EQ(disk->firstItem()->color(), krUtil::Color(0, 1, 0, 1));
    EXPECT_EQ(disk->secondItem()->color(), krUtil::Color(0, 0, 1, 1));
    EXPECT_EQ(disk->secondItem()->mesh()->getNumVertices(), 11);
    // The view's bounds hold both points.
    EXPECT_FLOAT_EQ(s.view->getBoundingBox(true).max()[0], 4.5f);
}

TEST(SceneLeaves, MissingResourceKeysReadAsBlackAndOnePixel)
{
    // A scheme whose states carry no keys at all.
    epSupport::ResourceManager& r = epSupport::ResourceManager::getInstance();
    for (const char* state : {"inactive", "active", "rollover", "pierce", "coincident"}) {
        char path[128];
        std::snprintf(path, sizeof path, "ui|slBare|%s", state);
        // The nodes are created but given no entries, so the group exists and each key lookup in
        // it fails.
        r.createNode(cs(path));
    }
    const CurveStyleTable& table = CurveStyleTable::get(cs("ui|slBare"));
    // `valid` says that the group was found, not that it has any keys.
    EXPECT_TRUE(table.valid);
    EXPECT_EQ(table.entries[0].color, krUtil::Color8(0, 0, 0, 255));
    EXPECT_EQ(table.entries[0].style.getWidth(), 1.0f);
    EXPECT_EQ(table.entries[0].effect, 0);
    // No group at all: the table says so and keeps its defaults.
    EXPECT_FALSE(CurveStyleTable::get(cs("slNoSuchRoot|x")).valid);

    Scene s;
    // The same defaults are checked once more on a drawn curve, since the leaf has to carry them
    // from the table to its item.
    kr::Reference<NurbsCurve> c = s.curve("ui|slBare");
    NurbsCurveLeaf* leaf = s.leafOf<NurbsCurveLeaf>(c.get());
    ASSERT_NE(leaf, nullptr);
    ASSERT_NE(leaf->solidItem(), nullptr);
    EXPECT_EQ(leaf->solidItem()->color(), krUtil::Color(0, 0, 0, 1));
    EXPECT_EQ(leaf->solidItem()->lineWeight(), 1.0f);
}

namespace {

class Part : public epKernel::SelectionSubItem {
public:
    explicit Part(int i) : index(i) {}
    int compare(const epKernel::SelectionSubItem& other) const override
    {
        // The cast assumes that the other sub-item is a Part as well, so parts must not be
        // compared with another kind. Equal indices give 0, which makes two separate objects count
        // as the same part.
        return index - static_cast<const Part&>(other).index;
    }
    int index;
};

}  // namespace

TEST(SelectionEntityAttribute, MarksEntitiesAndTheirParts)
{
    Scene s;
    kr::Reference<NurbsCurve> c = s.curve("ui|slNone");
    // The selection items below need the occurrence root, which is null until build() has run.
    s.build();
    ModLog log(c.get());
    // The test keeps its own reference to the part, so it can still be asked about its list after
    // it has been deselected.
    kr::Reference<epKernel::SelectionSubItem> part(new Part(2));
    epKernel::SelectionItems whole, piece;
    whole.insert(kr::Reference<epKernel::SelectionItem>(new epKernel::SelectionItem(
        epKernel::EntityOccurrence<epKernel::Entity>(s.root.get(), c.get()), kr::Reference<epKernel::SelectionSubItem>())));
    // An item with a sub-item marks only that part; entitySelected() must stay false for it.
    piece.insert(kr::Reference<epKernel::SelectionItem>(
        new epKernel::SelectionItem(epKernel::EntityOccurrence<epKernel::Entity>(s.root.get(), c.get()), part)));

    updateSelectionEntityAttributes(piece, epKernel::SelectionItems());
    SelectionEntityAttribute* a = SelectionEntityAttribute::of(c.get());
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->entitySelected());
    // The flag chooses the list: true asks for selected parts, false for candidate parts. The part
    // was only selected, so the second query fails.
    EXPECT_TRUE(a->isSubItemPresent(true, part.get()));
    EXPECT_FALSE(a->isSubItemPresent(false, part.get()));
    EXPECT_TRUE(part->isOnAttributeList());
    // Whole and part are tracked apart, so the curve can be a candidate while one of its parts is
    // selected.
    updateCandidateEntityAttributes(whole, epKernel::SelectionItems());
    EXPECT_TRUE(a->entityCandidate());
    // Passing the items as the second argument takes them out again, and the part leaves the
    // attribute's list.
    updateSelectionEntityAttributes(epKernel::SelectionItems(), piece);
    EXPECT_FALSE(a->isSubItemPresent(true, part.get()));
    EXPECT_FALSE(part->isOnAttributeList());
    updateCandidateEntityAttributes(epKernel::SelectionItems(), whole);
    EXPECT_FALSE(a->entityCandidate());
    // The attribute stays; every change was an appearance change.
    EXPECT_EQ(SelectionEntityAttribute::of(c.get()), a);
    // Four update calls were made, two adding and two removing, and each must report exactly once.
    EXPECT_EQ(log.kinds, std::vector<epKernel::Entity::EModificationType>(4, epKernel::Entity::eAppearance));
}

namespace {

// Each test below calls this before it creates planes, surfaces or blocks, and before it builds a
// scene from them.
void registerLeafEntityTypes()
{
    ParamClippedPlane::registerType(cmtest::cmAddIn());
    GroundPlane::registerType(cmtest::cmAddIn());
    VolumeClippedPlane::registerType(cmtest::cmAddIn());
    NurbsSurface::registerType(cmtest::cmAddIn());
    DesignBlock::registerType(cmtest::cmAddIn());
}

// The unit square at z = 0 over [0, 1]².
krNUX::nuxCompactSurface unitPatch()
{
    krNUX::nuxCompactSurface s(1, 1, 1, 1, 0, 0, 3, false);
    // Degree 1 in both directions: the knots from -1 to 2 are 0, 0, 1, 1, which clamps the patch
    // to its four corners.
    for (int i = -1; i <= 2; ++i) {
        s.knotU(i) = i < 1 ? 0.0 : 1.0;
        s.knotV(i) = i < 1 ? 0.0 : 1.0;
    }
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            // Control point (i, j) sits at x = i, y = j, so the parameters of the patch equal its
            // coordinates.
            double* cv = s.CV(i, j);
            cv[0] = i;
            cv[1] = j;
            cv[2] = 0;
        }
    // As with the curve, the direct writes have to be followed by modified().
    s.modified();
    return s;
}

void planeColours()
{
    epSupport::ResourceManager& r = epSupport::ResourceManager::getInstance();
    // The plane leaves look their colours up under these fixed names and not through a shader
    // scheme. The values differ from key to key, so the colour of an item tells which key it came
    // from.
    epSupport::ResourceNode* ground = r.createNode(cs("ui|epCommonModel|GroundPlaneDraw"));
    ground->addType(cs("major"), new epSupport::ResourceColor(0.2f, 0, 0, 1));
    ground->addType(cs("minor"), new epSupport::ResourceColor(0, 0.4f, 0, 1));
    epSupport::ResourceNode* clipped = r.createNode(cs("ui|epCommonModel|ParamClippedPlaneDraw"));
    clipped->addType(cs("mesh"), new epSupport::ResourceColor(0, 0, 0.2f, 1));
    clipped->addType(cs("edge"), new epSupport::ResourceColor(0, 0, 0.6f, 1));
    clipped->addType(cs("translucent_plane"), new epSupport::ResourceColor(0, 0, 0.8f, 1));
}

// Copies the set into a vector so that a test can index it. The order is that of the set and says
// nothing about drawing, so a test expecting several items has to search by colour.
kr::vector<kr::Reference<DrawItem>> itemsOf(DrawSceneLeaf* leaf)
{
    kr::set<kr::Reference<DrawItem>> items;
    leaf->getItems(items);
    kr::vector<kr::Reference<DrawItem>> out;
    for (const kr::Reference<DrawItem>& item : items)
        out.push_back(item);
    return out;
}

}  // namespace

TEST(SceneLeaves, EachPlaneKindSurfaceAndBlockGetsItsLeaf)
{
    registerLeafEntityTypes();
    Scene s;
    kr::Reference<GroundPlane> ground = GroundPlane::create(s.d.group.get(), 2);
    kr::Reference<ParamClippedPlane> clipped = ParamClippedPlane::create(s.d.group.get(), 2);
    kr::Reference<VolumeClippedPlane> volume = VolumeClippedPlane::create(s.d.group.get(), 2);
    kr::Reference<NurbsSurface> surface = NurbsSurface::create(unitPatch(), s.d.group.get(), 2);
    kr::Reference<DesignBlock> block = DesignBlock::create(s.d.group.get(), 2);
    // A ground plane is a clipped plane and both are planes: the most
    // derived type decides.
    EXPECT_NE(s.leafOf<GroundPlaneLeaf>(ground.get()), nullptr);
    // leafOf() casts dynamically, so null here also shows that the ground plane's leaf class does
    // not derive from the clipped plane's.
    EXPECT_EQ(s.leafOf<ParamClippedPlaneLeaf>(ground.get()), nullptr);
    EXPECT_NE(s.leafOf<ParamClippedPlaneLeaf>(clipped.get()), nullptr);
    EXPECT_EQ(s.leafOf<PlaneLeaf>(clipped.get()), nullptr);
    EXPECT_NE(s.leafOf<PlaneLeaf>(volume.get()), nullptr);
    EXPECT_NE(s.leafOf<NurbsSurfaceLeaf>(surface.get()), nullptr);
    // A block gets a leaf although it has nothing of its own to draw, so its list of items is
    // empty.
    DesignBlockLeaf* blockLeaf = s.leafOf<DesignBlockLeaf>(block.get());
    ASSERT_NE(blockLeaf, nullptr);
    EXPECT_TRUE(itemsOf(blockLeaf).empty());
}

TEST(SceneLeaves, GroundPlaneDrawsMajorAndMinorLinesInTheirColours)
{
    registerLeafEntityTypes();
    planeColours();
    Scene s;
    kr::Reference<GroundPlane> ground = GroundPlane::create(s.d.group.get(), 2);
    GroundPlaneLeaf* leaf = s.leafOf<GroundPlaneLeaf>(ground.get());
    ASSERT_NE(leaf, nullptr);
    // No minor divisions: no minor lines, no item for them.
    ASSERT_TRUE(ground->getMinorLines().empty());
    kr::vector<kr::Reference<DrawItem>> items = itemsOf(leaf);
    ASSERT_EQ(items.size(), 1);
    // Colours from the resources pass through eight bits per channel on their way to the item, so
    // the expected value is rounded in the same way before the comparison.
    EXPECT_EQ(items[0]->color(), krUtil::Color(krUtil::Color8(krUtil::Color(0.2f, 0, 0, 1))));
    EXPECT_EQ(items[0]->slab(), DrawItem::eSlab4);
    EXPECT_EQ(items[0]->effect(), DrawItem::eNoEffect);
    ASSERT_NE(items[0]->mesh(), nullptr);
    // The mesh holds separate segments with two vertices per line, so the number of vertices
    // checks that no line is lost.
    EXPECT_EQ(items[0]->mesh()->getNumVertices(), 2 * ground->getMajorLines().size());

    // The leaf found earlier is used again after the update, so the change must reach it in place
    // and add a second item.
    ground->setMinorDivisions(2);
    s.view->update();
    ASSERT_FALSE(ground->getMinorLines().empty());
    items = itemsOf(leaf);
    ASSERT_EQ(items.size(), 2);
    int minor = 0;
    // The two items come in no promised order, so the minor one is picked by its colour and
    // counted to be sure that there is exactly one.
    for (const kr::Reference<DrawItem>& item : items)
        if (item->color() == krUtil::Color(krUtil::Color8(krUtil::Color(0, 0.4f, 0, 1)))) {
            ++minor;
            EXPECT_EQ(item->mesh()->getNumVertices(), 2 * ground->getMinorLines().size());
        }
    EXPECT_EQ(minor, 1);
}

TEST(SceneLeaves, ClippedPlaneDrawsItsGridInTheEdgeColour)
{
    registerLeafEntityTypes();
    planeColours();
    Scene s;
    kr::Reference<ParamClippedPlane> plane = ParamClippedPlane::create(s.d.group.get(), 2);
    // Both domains reach from -5 to 5 while the clip box ends at 2 on each side, so the grid
    // really has to be cut.
    plane->setUDomain(ParametricDomain(-5, 5, false));
    plane->setVDomain(ParametricDomain(-5, 5, false));
    plane->setClipBox(BoundingBox(krLinear::Point(-2, -2, -1), krLinear::Point(2, 2, 1)));
    // An empty grid would leave nothing to draw, so this is settled before the leaf is looked at.
    ASSERT_FALSE(plane->getGrid().empty());
    ParamClippedPlaneLeaf* leaf = s.leafOf<ParamClippedPlaneLeaf>(plane.get());
    ASSERT_NE(leaf, nullptr);
    kr::vector<kr::Reference<DrawItem>> items = itemsOf(leaf);
    ASSERT_EQ(items.size(), 1);
    // Blue 0.6 is the "edge" entry. The "mesh" and "translucent_plane" colours were set to other
    // values so that using them would show.
    EXPECT_EQ(items[0]->color(), krUtil::Color(krUtil::Color8(krUtil::Color(0, 0, 0.6f, 1))));
    EXPECT_EQ(items[0]->slab(), DrawItem::eSlab4);
    ASSERT_NE(items[0]->mesh(), nullptr);
    EXPECT_EQ(items[0]->mesh()->getNumVertices(), 2 * plane->getGrid().size());
    // The leaf's box is the grid's, inside the clip box.
    EXPECT_LE(leaf->getBoundingBox().max()[0], 2.0 + 1e-5);
    // The small margin allows for rounding where lines are cut at the box.
    EXPECT_GE(leaf->getBoundingBox().min()[0], -2.0 - 1e-5);
}

TEST(SceneLeaves, SurfaceSelectionShowsHighlightAndOverlay)
{
    registerLeafEntityTypes();
    Scene s;
    kr::Reference<NurbsSurface> surface = NurbsSurface::create(unitPatch(), s.d.group.get(), 2);
    NurbsSurfaceLeaf* leaf = s.leafOf<NurbsSurfaceLeaf>(surface.get());
    ASSERT_NE(leaf, nullptr);
    ASSERT_NE(leaf->faceItem(), nullptr);
    // No scheme is set on this surface, so this is the colour of an unstyled face.
    EXPECT_EQ(leaf->faceItem()->color(), krUtil::Color(0.57f, 0.57f, 0.6f, 1));
    EXPECT_EQ(leaf->faceItem()->slab(), DrawItem::eSlab3);
    ASSERT_NE(leaf->faceItem()->mesh(), nullptr);
    EXPECT_EQ(leaf->highlightItem(), nullptr);
    EXPECT_EQ(leaf->overlayItem(), nullptr);

    epKernel::SelectionItems whole;
    whole.insert(kr::Reference<epKernel::SelectionItem>(new epKernel::SelectionItem(
        epKernel::EntityOccurrence<epKernel::Entity>(s.root.get(), surface.get()),
        kr::Reference<epKernel::SelectionSubItem>())));
    // One row gives the selection state to reach and what must then be drawn. The overlay colour
    // is read only if an overlay is expected, so the last row can leave it at its default.
    struct Step {
        bool selected, candidate;
        bool highlight, overlay;
        krUtil::Color overlayColor;
    };
    // A candidate alone gets only a fainter overlay. Once selected, the highlight joins in and the
    // stronger overlay wins, whether or not the surface is still a candidate.
    const Step steps[] = {
        {false, true, false, true, krUtil::Color(0.75f, 0.75f, 0, 0.25f)},
        {true, true, true, true, krUtil::Color(1, 1, 0, 0.5f)},
        {true, false, true, true, krUtil::Color(1, 1, 0, 0.5f)},
        {false, false, false, false, krUtil::Color()},
    };
    bool selected = false, candidate = false;
    for (const Step& step : steps) {
        // Only a change from the previous row is sent on. To switch off, the two sets trade
        // places, so the items arrive as removed.
        if (step.selected != selected)
            updateSelectionEntityAttributes(step.selected ? whole : epKernel::SelectionItems(),
                                            step.selected ? epKernel::SelectionItems() : whole);
        if (step.candidate != candidate)
            updateCandidateEntityAttributes(step.candidate ? whole : epKernel::SelectionItems(),
                                            step.candidate ? epKernel::SelectionItems() : whole);
        selected = step.selected;
        candidate = step.candidate;
        s.view->update();
        SCOPED_TRACE(testing::Message() << "selected " << selected << " candidate " << candidate);
        ASSERT_NE(leaf->faceItem(), nullptr);
        EXPECT_EQ(leaf->highlightItem() != nullptr, step.highlight);
        ASSERT_EQ(leaf->overlayItem() != nullptr, step.overlay);
        if (leaf->highlightItem()) {
            EXPECT_EQ(leaf->highlightItem()->color(), krUtil::Color(1, 1, 0, 1));
            // Face, highlight and overlay use slabs 3, 2 and 1, so the three items stay apart
            // although they share one mesh.
            EXPECT_EQ(leaf->highlightItem()->slab(), DrawItem::eSlab2);
            EXPECT_EQ(leaf->highlightItem()->mesh(), leaf->faceItem()->mesh());
        }
        if (leaf->overlayItem()) {
            EXPECT_EQ(leaf->overlayItem()->color(), step.overlayColor);
            EXPECT_EQ(leaf->overlayItem()->slab(), DrawItem::eSlab1);
            EXPECT_EQ(leaf->overlayItem()->mesh(), leaf->faceItem()->mesh());
        }
    }
}

TEST(SceneLeaves, SurfaceWithoutTessellationSaysSoAndDrawsAnEmptyFace)
{
    registerLeafEntityTypes();
    Scene s;
    // Created without spline data, so there is nothing to tessellate.
    kr::Reference<NurbsSurface> empty = NurbsSurface::create(s.d.group.get(), 2);
    // The leaf is made inside leafOf(), so the capture has to surround that call. It is ended
    // before the assertions, which might otherwise leave the test with the output still captured.
    testing::internal::CaptureStdout();
    NurbsSurfaceLeaf* leaf = s.leafOf<NurbsSurfaceLeaf>(empty.get());
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(leaf, nullptr);
    EXPECT_NE(out.find("Tessellation failed in NurbsSurfaceLeaf!\n"), std::string::npos);
    // The failure is not fatal: the face item is still made, only with a null mesh, so code that
    // reads the mesh of a face must expect null.
    ASSERT_NE(leaf->faceItem(), nullptr);
    EXPECT_EQ(leaf->faceItem()->mesh(), nullptr);
    // Without a mesh the leaf's box stays invalid, so it must be tested with isValid() before its
    // corners are used.
    EXPECT_FALSE(leaf->getBoundingBox().isValid());
}
