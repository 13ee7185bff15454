// Curves of a group cut at their crossings: drawable and topological
// segments, what a reshape keeps, hidden curves, selections of segments
// and whole curves, and marks raised while the segments are rebuilt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "AddIns/CommonModel/Core/CMNames.h"
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Constraints/Solvers.h"
#include "AddIns/CommonModel/Contexts/CMEvaluationContext.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"
#include "AddIns/CommonModel/Display/DrawScene.h"
#include "AddIns/CommonModel/Display/Shader.h"
#include "AddIns/CommonModel/Display/TessellationManager.h"
#include "AddIns/CommonModel/Display/World.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/KCurveJunctions.h"
#include "AddIns/CommonModel/Fills/PlanerRegionFinder.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Model/CMAddIn.h"
#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SceneGraph.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Support/Resources.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

#include "Tessellation/TessCurve.h"
#include "Tessellation/TessResults.h"
#include "FillsLayer.h"

using namespace epCommonModel;
using namespace fillstest;

// Before enable() an update builds nothing and both lookups give null. Afterwards the curve has
// one drawable and one topological segment. Their ends are compared exactly with 0.0 and 1.0,
// because they are the ends of the domain and not the result of a crossing computation.
TEST(CurveSegments, ALoneCurveIsOneSegmentOverItsDomain)
{
    Layer l;
    const CurveOcc c = l.line(0, 0, 10, 0);
    // Inert until enabled.
    l.manager.update();
    EXPECT_EQ(l.manager.getSegments(c), nullptr);
    EXPECT_EQ(l.manager.getIntersections(c), nullptr);
    l.enable();
    CurveSegments* s = l.manager.getSegments(c);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->getNumSegments(), 1);
    CurveSegmentDrawItem* item = s->getCurveSegment(0);
    const CurveSegmentData* d = item->getCurveSegmentData();
    EXPECT_EQ(d->getParam0(), 0.0);
    EXPECT_EQ(d->getParam1(), 1.0);
    // A null crossing curve marks an end that is a free end of the curve. Code that walks segments
    // has to expect null at either end.
    EXPECT_EQ(d->getIntersectCurve0(), nullptr);
    EXPECT_EQ(d->getIntersection1(), nullptr);
    EXPECT_TRUE(d->isSegmentActive());
    // Coloured like the curve, as its leaf styled it.
    krUtil::Color shaderColour;
    // The expected colour and state are read from the curve's own shader instead of being written
    // out as numbers, so the check holds whatever the default styling is.
    c.getEntity()->getShader()->getColor(shaderColour);
    EXPECT_EQ(item->color(), shaderColour);
    EXPECT_EQ(item->state(), c.getEntity()->getShader()->getState());
    EXPECT_TRUE(item->visible());
    ASSERT_NE(item->mesh(), nullptr);
    EXPECT_GE(item->mesh()->getNumVertices(), 2);
    ASSERT_EQ(s->getUseUseSegments().size(), 1);
    EXPECT_EQ(s->getUseUseSegments()[0]->getIntersectionUse0(), nullptr);
    EXPECT_EQ(s->getUseUseSegments()[0]->getParam1(), 1.0);
    EXPECT_EQ(c.getEntity()->getCurveSegmentManager(), &l.manager);
    EXPECT_FALSE(l.manager.isDirty());
}

// Compares the drawn vertices bit for bit with a tessellation made here from the segment's own
// spline and the default properties. It therefore fails if a segment is drawn from anything but
// its own stretch, or with other settings.
TEST(CurveSegments, EachSegmentIsDrawnAsTheTessellationOfItsStretch)
{
    // A lone cubic is drawn whole; a crossed one in two stretches.
    Layer l;
    const double arch[8] = {0, 0, 3, 6, 7, 6, 10, 0};
    const CurveOcc lone = l.cubic(arch);
    // The same arch raised by 20. At t = 0.5 it passes (5, 24.5), inside the vertical at x = 5
    // that runs from y = 15 to 30, so it is cut once. The first arch peaks at y = 4.5, below that
    // vertical, and stays whole.
    const double low[8] = {0, 20, 3, 26, 7, 26, 10, 20};
    const CurveOcc crossed = l.cubic(low);
    l.line(5, 15, 5, 30);
    l.enable();
    l.settle();
    krTess::TessellationProperties* properties = TessellationManager::getInstance().getDefaultProperties();
    ASSERT_NE(properties, nullptr);
    for (const CurveOcc& c : {lone, crossed}) {
        CurveSegments* s = l.manager.getSegments(c);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getNumSegments(), c.getEntity() == lone.getEntity() ? 1 : 2);
        for (int i = 0; i < s->getNumSegments(); ++i) {
            SCOPED_TRACE(i);
            const krGeom::CompactMesh* drawn = s->getCurveSegment(i)->mesh();
            ASSERT_NE(drawn, nullptr);
            krTess::TesselateCurve own(s->getCurveSegment(i)->getCurveSegmentData()->getSpline(), *properties);
            ASSERT_TRUE(own.compute());
            kr::Reference<krGeom::CompactMesh> want(krTess::createMesh(&own.getCurveData()));
            // The counts must match before the loop below, which indexes both arrays by the drawn
            // mesh's count with three coordinates per vertex. More than two vertices shows that
            // the curve was really subdivided; two chords would compare equal without proving
            // much.
            ASSERT_EQ(drawn->getNumVertices(), want->getNumVertices());
            ASSERT_GT(drawn->getNumVertices(), 2);
            for (int v = 0; v < 3 * drawn->getNumVertices(); ++v)
                EXPECT_EQ(drawn->getVerticesRaw()[v], want->getVerticesRaw()[v]) << v;
        }
    }
    // The whole curve's segment draws the mesh its leaf draws.
    EXPECT_EQ(l.manager.getSegments(lone)->getCurveSegment(0)->mesh(),
              TessellationManager::getInstance().getCurveMesh(lone.getEntity()).get());
}

// The line a is 10 long, so crossings at x = 3 and 7 fall at 0.3 and 0.7. The verticals run from y
// = -1 to 9, so y = 1 lies at 2/10 = 0.2 on them. The crossing at the very start of a must not
// yield a segment from 0 to 0.
TEST(CurveSegments, CrossingsCutCurvesWithoutZeroLengthEnds)
{
    Layer l;
    // y = 1 over x in [0, 10]; verticals at x = 0 (its start), 3 and 7.
    const CurveOcc a = l.line(0, 1, 10, 1);
    const CurveOcc start = l.line(0, -1, 0, 9);
    const CurveOcc b = l.line(3, -1, 3, 9);
    const CurveOcc c = l.line(7, -1, 7, 9);
    l.enable();
    expectSpans(l.spans(a), {{0, 0.3}, {0.3, 0.7}, {0.7, 1}});
    expectSpans(l.spans(b), {{0, 0.2}, {0.2, 1}});
    CurveSegments* s = l.manager.getSegments(a);
    const CurveSegmentData* middle = s->getCurveSegment(1)->getCurveSegmentData();
    EXPECT_EQ(middle->getIntersectCurve0(), b.getEntity());
    EXPECT_EQ(middle->getIntersectCurve1(), c.getEntity());
    EXPECT_NE(middle->getIntersection0(), nullptr);
    // The crossing at the start of a cuts nothing off, yet the first segment still names the curve
    // that passes there. Dropping the zero-length piece must not lose this link.
    EXPECT_EQ(s->getCurveSegment(0)->getCurveSegmentData()->getIntersectCurve0(), start.getEntity());
    // Topological segments run between the disk passages.
    ASSERT_EQ(s->getUseUseSegments().size(), 3);
    UseUseCurveSegmentData* found = nullptr;
    // 0.5 lies between the crossings at 0.3 and 0.7, hence the middle of the three segments.
    l.manager.findSegmentContainingParamValue(a, 0.5, found);
    EXPECT_EQ(found, s->getUseUseSegments()[1].get());
    // At a shared end the later segment wins.
    l.manager.findSegmentContainingParamValue(a, s->getUseUseSegments()[1]->getParam1(), found);
    EXPECT_EQ(found, s->getUseUseSegments()[2].get());
    EXPECT_TRUE(l.manager.getCurveOccForCurve(b.getEntity()).getEntity() == b.getEntity());

    // The dump goes to standard output, so the capture has to surround the call. The expected line
    // counts three crossings for three segments: the one at the start is counted although it makes
    // no cut of its own.
    testing::internal::CaptureStdout();
    l.manager.DebugDump();
    const std::string out = testing::internal::GetCapturedStdout();
    char line[128];
    std::snprintf(line, sizeof line, "NCO %llu has 3 segs and 3 intersections\n",
                  static_cast<unsigned long long>(a.getEntity()->getId()));
    EXPECT_NE(out.find(line), std::string::npos) << out;
}

// While the number of segments stays the same, an update rewrites the existing data objects, so
// pointers and selections held elsewhere keep naming the same piece. When the number changes, new
// objects are made and the old ones are left with their last values.
TEST(CurveSegments, AReshapeKeepingTheCountKeepsTheDataObjects)
{
    Layer l;
    const CurveOcc a = l.line(0, 1, 10, 1);
    const CurveOcc b = l.line(3, -1, 3, 9);
    l.enable();
    CurveSegments* s = l.manager.getSegments(a);
    ASSERT_EQ(s->getNumSegments(), 2);
    // These references keep both objects alive for the whole test. Without them a released
    // object's address could be used again by a new one, and the pointer comparisons below would
    // prove nothing.
    const kr::Reference<CurveSegmentData> first(s->getCurveSegment(0)->getCurveSegmentData());
    kr::Reference<CurveSegmentSelectionSubItem> sub(s->getCurveSegment(0)->getSelectionSubItem());

    b.getEntity()->replaceSpline(segment(4, -1, 4, 9));
    l.manager.update();
    ASSERT_EQ(s->getNumSegments(), 2);
    EXPECT_EQ(s->getCurveSegment(0)->getCurveSegmentData(), first.get());
    EXPECT_EQ(s->getCurveSegment(0)->getSelectionSubItem(), sub.get());
    EXPECT_NEAR(first->getParam1(), 0.4, 1e-6);
    // The kept data follows the crossing it now names.
    ASSERT_NE(first->getIntersection1(), nullptr);
    EXPECT_EQ(first->getIntersection1(), l.manager.getIntersections(a)->getIntersection(0));
    // No update runs between this move and the next check. Replacing the spline of b drops the
    // crossing at once, and the kept data reads null until the crossings are found again.
    b.getEntity()->replaceSpline(segment(5, -1, 5, 9));
    EXPECT_EQ(first->getIntersection1(), nullptr);

    // Away from a: one segment, fresh data; the old one keeps its values.
    l.manager.update();
    b.getEntity()->replaceSpline(segment(50, -1, 50, 9));
    // At x = 50 the vertical misses a, which ends at x = 10, so the count falls from two to one.
    // The update before this one had already written 5/10 = 0.5 into the old data, and that is the
    // value it keeps after being detached and made inactive.
    l.manager.update();
    ASSERT_EQ(s->getNumSegments(), 1);
    EXPECT_NE(s->getCurveSegment(0)->getCurveSegmentData(), first.get());
    EXPECT_NEAR(first->getParam1(), 0.5, 1e-6);
    EXPECT_FALSE(first->isSegmentActive());
}

// The two ways of hiding differ. A curve whose shader is set to eNeverDisplay keeps its segments
// and goes on cutting others, with its draw items invisible. A curve made invisible itself leaves
// the manager and the crossings, so a becomes whole again.
TEST(CurveSegments, HiddenCurvesLeaveAndDisplayMode3HidesItems)
{
    Layer l;
    const CurveOcc a = l.line(0, 1, 10, 1);
    const CurveOcc b = l.line(3, -1, 3, 9);
    b.getEntity()->getShader()->setDisplayMode(Shader::eNeverDisplay);
    l.enable();
    ASSERT_NE(l.manager.getSegments(b), nullptr);
    EXPECT_FALSE(l.manager.getSegments(b)->getCurveSegment(0)->visible());
    b.getEntity()->setVisible(false);
    l.manager.update();
    EXPECT_EQ(l.manager.getSegments(b), nullptr);
    EXPECT_FALSE(l.manager.intersectionManager().containsCurve(b));
    expectSpans(l.spans(a), {{0, 1}});
    // Shown again: b comes back, and a learns of the crossing while b is
    // cut, after a itself: the next update cuts a.
    b.getEntity()->setVisible(true);
    l.manager.update();
    ASSERT_NE(l.manager.getSegments(b), nullptr);
    // One update is not enough after b returns, and the manager says so by staying dirty. Code
    // that needs the final segments has to go on updating until the mark is gone, as settling the
    // layer does in other tests.
    EXPECT_TRUE(l.manager.isDirty());
    l.manager.update();
    expectSpans(l.spans(a), {{0, 0.3}, {0.3, 1}});
}

// The listener moves b in the middle of the manager's own update. If the update cleared its dirty
// mark at the end without regard to this, the move would be lost and a would keep a cut at the old
// place.
TEST(CurveSegments, AMarkRaisedWhileUpdatingSurvivesIt)
{
    Layer l;
    const CurveOcc a = l.line(0, 1, 10, 1);
    const CurveOcc b = l.line(3, -1, 3, 9);
    l.enable();
    // Rebuilding a tells a's listeners; one of them moves b.
    struct MoveOnAppearance : krRTB::SignalClient {
        NurbsCurve* other = nullptr;
        bool done = false;
        void onModified(epKernel::EntityModification& m)
        {
            if (done || m.getType() != epKernel::Entity::eAppearance)
                return;
            // Set before the spline is replaced, so that a further appearance event, even one
            // raised by the replacement itself, returns at the test above instead of moving the
            // curve again.
            done = true;
            other->replaceSpline(segment(6, -1, 6, 9));
        }
    } mover;
    mover.other = b.getEntity();
    a.getEntity()->getSignal().connect(&mover, &MoveOnAppearance::onModified);
    a.getEntity()->replaceSpline(segment(0, 2, 10, 2));
    l.manager.update();
    // Proves that the listener really ran during the update. Without it the dirty mark below could
    // have some other cause.
    ASSERT_TRUE(mover.done);
    EXPECT_TRUE(l.manager.isDirty());
    l.manager.update();
    // The listener put b at x = 6 and a is 10 long, so the cut belongs at 0.6 and not at the 0.3
    // of the first layout.
    expectSpans(l.spans(a), {{0, 0.6}, {0.6, 1}});
}

// A curve is selected either as a whole or by segments, and the items just added decide which. The
// rule applies per occurrence: the same curve seen through the second root keeps its own selection
// throughout.
TEST(CurveSegmentSelection, TheNewestSelectionOfACurveWins)
{
    Layer l;
    const CurveOcc a = l.line(0, 1, 10, 1);
    l.line(3, -1, 3, 9);
    l.enable();
    CurveSegments* s = l.manager.getSegments(a);
    ASSERT_EQ(s->getNumSegments(), 2);
    // A second root over the same group gives the same curve entity at another place. The entity
    // alone therefore cannot identify a selection, and the test needs the pair of root and entity.
    kr::Reference<epKernel::OccurrenceRoot> other = epKernel::Application::instance().createOccurrenceRoot(l.group.get());
    const epKernel::EntityOccurrence<epKernel::Entity> here(l.root.get(), a.getEntity());
    const epKernel::EntityOccurrence<epKernel::Entity> there(other.get(), a.getEntity());
    // A null sub item stands for the whole curve; an item with a segment's sub item stands for
    // that segment.
    auto item = [](const epKernel::EntityOccurrence<epKernel::Entity>& e, epKernel::SelectionSubItem* sub) {
        return kr::Reference<epKernel::SelectionItem>(
            new epKernel::SelectionItem(e, kr::Reference<epKernel::SelectionSubItem>(sub)));
    };
    kr::Reference<epKernel::SelectionSet> set(new epKernel::SelectionSet());
    const kr::Reference<epKernel::SelectionItem> whole = item(here, nullptr);
    const kr::Reference<epKernel::SelectionItem> wholeThere = item(there, nullptr);
    set->insert(whole.get());
    set->insert(wholeThere.get());
    // Nothing added: nothing changes.
    enforceCurveSegmentSelectionSet(set.get(), epKernel::SelectionItems(), epKernel::SelectionItems());
    EXPECT_EQ(set->getNumItems(), 2);

    const kr::Reference<epKernel::SelectionItem> seg0 = s->getCurveSegment(0)->createSelectionItem();
    const kr::Reference<epKernel::SelectionItem> seg1 = s->getCurveSegment(1)->createSelectionItem();
    ASSERT_TRUE(seg0 && seg1);
    set->insert(seg0.get());
    set->insert(seg1.get());
    epKernel::SelectionItems added;
    added.insert(seg0);
    added.insert(seg1);
    // The items are inserted first and then passed as added; the call takes out what conflicts
    // with them. The set held four items, the whole curve at two places and two segments. Dropping
    // the whole curve here leaves three.
    enforceCurveSegmentSelectionSet(set.get(), added, epKernel::SelectionItems());
    EXPECT_EQ(set->findItem(here), nullptr);
    EXPECT_NE(set->findItem(there), nullptr);
    EXPECT_EQ(set->getNumItems(), 3);

    set->insert(whole.get());
    epKernel::SelectionItems wholeAdded;
    wholeAdded.insert(whole);
    // The reverse case: the whole curve is the newest, so both segments go. Four items become two,
    // the whole curve under each root.
    enforceCurveSegmentSelectionSet(set.get(), wholeAdded, epKernel::SelectionItems());
    EXPECT_EQ(set->getNumItems(), 2);
    EXPECT_NE(set->findItem(here), nullptr);
    EXPECT_NE(set->findItem(there), nullptr);
}

namespace {

// Five states of a group (and, when asked, of its "|segment" group) told
// apart by red; segments' entries also by green.
void segmentScheme(const char* group, bool withSegments)
{
    epSupport::ResourceManager& r = epSupport::ResourceManager::getInstance();
    const char* states[5] = {"inactive", "active", "rollover", "pierce", "coincident"};
    // The first pass writes the entries of the curve group and the second those of its segment
    // group. Both formats take the same two arguments, so the one call serves either path.
    for (int part = 0; part < (withSegments ? 2 : 1); ++part) {
        for (int i = 0; i < 5; ++i) {
            char path[256];
            std::snprintf(path, sizeof path, part ? "%s|segment|%s" : "%s|%s", group, states[i]);
            epSupport::ResourceNode* n = r.createNode(krString::CString(path));
            // Red tells the states apart and green tells the groups apart. For example "active"
            // has index 1, so it gets red 2/5 and a line width of 2, with green 0 in the curve
            // group and 1 in the segment group.
            n->addType(krString::CString("col"),
                       new epSupport::ResourceColor(static_cast<float>(i + 1) / 5.0f, part ? 1.0f : 0.0f, 0, 1));
            n->addType(krString::CString("style"), new epSupport::ResourceLineStyle(1.0f + i, 0, 0));
            n->addType(krString::CString("effect"), new epSupport::ResourceValue(0));
        }
    }
}

}  // namespace

// Picks one segment and hovers over the other, then checks that each took the colour of its own
// state. Full green shows that the entries of the segment group were used, not those of the curve
// group.
TEST(CurveSegmentSelection, TheCurveLeafStylesEachSegmentBySelection)
{
    {
        segmentScheme("ui|segStyled", true);
        Layer l;
        const CurveOcc a = l.line(0, 1, 10, 1);
        l.line(3, -1, 3, 9);
        a.getEntity()->getShader()->setColorScheme(krString::CString("ui|segStyled"));
        l.enable();
        CurveSegments* s = l.manager.getSegments(a);
        ASSERT_EQ(s->getNumSegments(), 2);
        epKernel::SelectionItems picked, hovered;
        picked.insert(s->getCurveSegment(0)->createSelectionItem());
        hovered.insert(s->getCurveSegment(1)->createSelectionItem());
        updateSelectionEntityAttributes(picked, epKernel::SelectionItems());
        updateCandidateEntityAttributes(hovered, epKernel::SelectionItems());
        // The attributes set above reach the draw items when the view updates, so the colours must
        // be read after this call.
        l.view->update();
        const float green = 1.0f;  // the segment group, not the curve group
        EXPECT_EQ(s->getCurveSegment(0)->color(), krUtil::Color(2 / 5.0f, green, 0, 1));
        EXPECT_EQ(s->getCurveSegment(0)->state(), DrawItem::eActive);
        EXPECT_EQ(s->getCurveSegment(0)->lineWeight(), 2.0f);
        EXPECT_EQ(s->getCurveSegment(1)->color(), krUtil::Color(3 / 5.0f, green, 0, 1));
        EXPECT_EQ(s->getCurveSegment(1)->state(), DrawItem::eRollover);
        // With the effect off, neither shows.
        SelectionEntityAttribute::of(a.getEntity())->disableSelectionEffect(true);
        // An appearance change is emitted by hand once the effect is off, and the view is updated
        // again. Both segments then show the first state, red 1/5, though they are still picked
        // and hovered.
        epKernel::EntityModification m(a.getEntity(), epKernel::Entity::eAppearance);
        a.getEntity()->getSignal().emit(m);
        l.view->update();
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(s->getCurveSegment(i)->color(), krUtil::Color(1 / 5.0f, green, 0, 1));
            EXPECT_EQ(s->getCurveSegment(i)->state(), DrawItem::eDefaultState);
        }
    }
}

namespace {

// A straight stroke from (ax, ay) to (bx, by). The parameter runs from 0 to 1 in that direction,
// so the order of the ends decides which parameter a crossing gets.
struct Stroke {
    double ax, ay, bx, by;
};

// The square 0..10 drawn as four strokes reaching one unit past each corner.
const std::vector<Stroke> kSquare = {{-1, 0, 11, 0}, {-1, 10, 11, 10}, {0, -1, 0, 11}, {10, -1, 10, 11}};

// Adds to what the layer already holds and returns the occurrences in stroke order. Several tests
// rely on that order, both in this result and in the layer's own list: after kSquare, index 2 is
// the left side and index 3 the right side.
std::vector<CurveOcc> draw(Layer& l, const std::vector<Stroke>& strokes)
{
    std::vector<CurveOcc> out;
    for (const Stroke& s : strokes)
        out.push_back(l.line(s.ax, s.ay, s.bx, s.by));
    return out;
}

void settle(Layer& l)
{
    l.settle();
}

}  // namespace

TEST(Loops, TheRegionOfAPointIsItsFaceWithTheIslandsInside)
{
    struct Case {
        const char* name;
        std::vector<Stroke> extra;
        float x, y;
        bool region;
        // A loopSegments of -1 leaves the number of boundary segments unchecked, as in the case
        // where a bridge joins the island to the boundary. The number of holes is checked in all
        // cases.
        int loopSegments, innerLoops;
    };
    // A small square 4..6 whose strokes cross only each other.
    const std::vector<Stroke> island = {{3.5, 4, 6.5, 4}, {3.5, 6, 6.5, 6}, {4, 3.5, 4, 6.5}, {6, 3.5, 6, 6.5}};
    // The same with its lower stroke reaching the right side.
    std::vector<Stroke> attached = island;
    // The lower stroke now runs from x = 3.5 to 10.5 and so crosses the right side at x = 10,
    // which links the island to the outer boundary.
    attached[0].bx = 10.5;
    const std::vector<Case> cases = {
        {"plain face", {}, 5, 5, true, 4, 0},
        {"around an island", island, 1, 1, true, 4, 1},
        {"inside the island", island, 5, 5, true, 4, 0},
        // Joined to the boundary by a bridge, it hangs off the trace: found
        // once, not again as an island.
        {"island touching the boundary", attached, 1, 1, true, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer l;
        draw(l, kSquare);
        draw(l, c.extra);
        l.enable();
        settle(l);
        DirSegVec loop;
        kr::vector<DirSegVec> inner;
        CurveSegmentManager::SegmentRefs visited, first;
        const bool found = l.manager.findRegionContainingPoint(krLinear::Point2Flt(c.x, c.y), loop, inner, visited, first);
        ASSERT_EQ(found, c.region);
        if (c.loopSegments >= 0) {
            EXPECT_EQ(loop.size(), c.loopSegments);
        }
        EXPECT_EQ(inner.size(), c.innerLoops);
        // The finder and the point test must agree: a point for which a region was found has to
        // lie inside that same loop and outside its holes.
        EXPECT_TRUE(l.manager.isPointInRegion(krLinear::Point2Flt(c.x, c.y), loop, inner));
        // Closed, walked end to start.
        for (int i = 0; i < loop.size(); ++i)
            EXPECT_TRUE(l.manager.isConnectedEndToStart(loop[i], loop[(i + 1) % loop.size()])) << i;
        EXPECT_FALSE(first.empty());
    }
}

TEST(Loops, APointOutsideEveryLoopHasNoRegion)
{
    Layer l;
    draw(l, kSquare);
    l.enable();
    settle(l);
    // Both lists start with one dummy entry, so that a list left untouched can be told from one
    // that was cleared. The two probes below need this difference.
    DirSegVec loop(1, DirectedSegment());
    kr::vector<DirSegVec> inner(1, DirSegVec());
    CurveSegmentManager::SegmentRefs visited, first;
    // Nothing above it: the lists stay as they were.
    EXPECT_FALSE(l.manager.findRegionContainingPoint(krLinear::Point2Flt(20.0f, 20.0f), loop, inner, visited, first));
    EXPECT_EQ(loop.size(), 1);
    EXPECT_EQ(inner.size(), 1);
    // Below the square: the loops found do not hold it.
    EXPECT_FALSE(l.manager.findRegionContainingPoint(krLinear::Point2Flt(5.0f, -0.5f), loop, inner, visited, first));
    // From (5, -0.5) the search meets the square above it, so the lists are emptied and worked on,
    // but no loop found holds the point. A caller must go by the result and not by whether the
    // lists changed.
    EXPECT_TRUE(loop.empty());
    EXPECT_TRUE(inner.empty());
}

TEST(Loops, TheLoopOnTheLeftTurnsLeftAndTheOutsideIsClockwise)
{
    Layer l;
    const std::vector<CurveOcc> square = draw(l, kSquare);
    const CurveOcc lone = l.line(30, 30, 40, 30);
    l.enable();
    settle(l);
    // The bottom side between its corners, walked towards +x.
    UseUseCurveSegmentData* bottom = nullptr;
    // The bottom stroke runs from x = -1 to 11, so the corners at x = 0 and 10 lie at 1/12 and
    // 11/12. The value 5/12 is x = 4, safely between them.
    l.manager.findSegmentContainingParamValue(square[0], 5.0 / 12.0, bottom);
    ASSERT_NE(bottom, nullptr);
    // True walks the segment towards growing parameters, here from left to right, which puts the
    // inside of the square on the left.
    DirectedSegment east(bottom, true);
    DirSegVec inside;
    EXPECT_TRUE(l.manager.findLoopOnLeftOfDirSeg(east, inside));
    ASSERT_EQ(inside.size(), 4);
    EXPECT_EQ(inside[0], east);
    DirSegVec outside;
    // The right side leads round the outside of the same square. The walk closes and its four
    // segments are handed back, but the result is false because that loop encloses no face on this
    // side.
    EXPECT_FALSE(l.manager.findLoopOnRightOfDirSeg(east, outside));
    EXPECT_EQ(outside.size(), 4);
    // Segments along a curve follow each other.
    DirectedSegment after;
    // Carries straight on along the same curve through the crossing, unlike the loop walks, which
    // turn at it. The next piece therefore starts at the corner x = 10, at parameter 11/12.
    ASSERT_TRUE(l.manager.nextSegment(east, after));
    EXPECT_NEAR(after.startParam(), 11.0 / 12.0, 1e-6);

    UseUseCurveSegmentData* single = l.manager.getSegments(lone)->getUseUseSegments()[0].get();
    DirectedSegment alone(single, true);
    DirSegVec none;
    // Both ends of this stroke are free, so there is nowhere to go on and the list stays empty.
    // Compare the outside walk above, which also returns false but fills its list.
    EXPECT_FALSE(l.manager.findLoopOnLeftOfDirSeg(alone, none));
    EXPECT_TRUE(none.empty());
}

namespace {

// Outside check of faces: shapely nodes the strokes and polygonizes them;
// prints per probe point the area of the face holding it, -1 for none.
const char* kShapelyFaces =
    "import sys\n"
    "from shapely.geometry import LineString, Point\n"
    "from shapely.ops import polygonize, unary_union\n"
    "v = [list(map(float, s.split(\",\"))) for s in sys.argv[1].split(\";\")]\n"
    "lines = [LineString([(a[0], a[1]), (a[2], a[3])]) for a in v]\n"
    "faces = list(polygonize(unary_union(lines)))\n"
    "for q in sys.argv[2].split(\";\"):\n"
    "    p = Point(*map(float, q.split(\",\")))\n"
    "    hits = [f.area for f in faces if f.contains(p)]\n"
    "    print(min(hits) if hits else -1)\n";

// -1 when the interpreter or shapely is missing.
int runShapely(const std::string& args, std::string& out)
{
    // Tries the import alone first, so that a machine without shapely gives -1 and a skipped test,
    // while an error in the script itself gives its exit code and a failed one.
    if (std::system("/usr/bin/python3 -c 'import shapely' >/dev/null 2>&1") != 0)
        return -1;
    // The script is wrapped in single quotes and so must not contain one. The arguments have to
    // come already quoted, because their semicolons would otherwise end the shell command. Error
    // text is merged into the output so that a failure can show it.
    const std::string cmd = std::string("/usr/bin/python3 -c '") + kShapelyFaces + "' " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    char buf[4096];
    size_t n;
    out.clear();
    // Reads to the end of the output before pclose waits for the process; a child still writing
    // into a full pipe would otherwise not finish.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int rc = pclose(p);
    // A process ended by a signal has no exit code and is reported as 255. All results from here
    // are zero or more, so none can be mistaken for the -1 of a missing tool.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : 255;
}

// Straight segments only: the loop's corners are its segments' starts.
double loopArea(const DirSegVec& loop)
{
    // The shoelace sum over consecutive corners, with the last joined to the first. For the square
    // (0,0), (10,0), (10,10), (0,10) the terms are 0, 100, 100 and 0, which gives 200 and an area
    // of 100. The absolute value makes the walking direction irrelevant, so holes come out
    // positive too. An empty loop gives 0.
    double twice = 0.0;
    const int n = loop.size();
    for (int i = 0; i < n; ++i) {
        const krLinear::Point2Flt a = loop[i].startPoint(), b = loop[(i + 1) % n].startPoint();
        twice += double(a[0]) * b[1] - double(b[0]) * a[1];
    }
    return std::fabs(twice) / 2.0;
}

}  // namespace

TEST(Loops, GridFacesWithIslandsAgreeWithShapely)
{
    std::vector<Stroke> strokes;
    // Lines at 0, 10, 20 and 30 both ways give nine cells of area 100, and the overhang of one
    // unit makes the outer corners real crossings.
    for (int i = 0; i <= 3; ++i) {
        strokes.push_back({-1, 10.0 * i, 31, 10.0 * i});
        strokes.push_back({10.0 * i, -1, 10.0 * i, 31});
    }
    // Islands crossing only each other, one a single closed square, one a
    // cross of two bars.
    for (const Stroke& s : std::vector<Stroke>{{2, 3, 8, 3}, {2, 7, 8, 7}, {3, 2, 3, 8}, {7, 2, 7, 8}})
        strokes.push_back(s);
    // The first four strokes close the square 23..27 by 13..17. The other three are an upright
    // with two bars across it, which encloses nothing. Probes on either side of the upright must
    // therefore still get the full area of 16.
    for (const Stroke& s : std::vector<Stroke>{{22, 13, 28, 13}, {22, 17, 28, 17}, {23, 12, 23, 18}, {27, 12, 27, 18},
                                               {24, 14, 26, 14}, {24, 16, 26, 16}, {25, 13.5, 25, 16.5}})
        strokes.push_back(s);
    const std::vector<std::pair<double, double>> probes = {{1, 1},     {5, 5},   {15, 5},     {25, 25},  {21, 11},
                                                           {24, 14.5}, {24, 16.5}, {25.5, 15}, {-5, 5}, {15, 35}};
    std::ostringstream args;
    // The separator carries the quoting: the first value opens a double quote, later ones are
    // parted by semicolons, and the switch further down closes the first argument and opens the
    // second. The result has the form "x,y,x,y;..." "x,y;...".
    const char* sep = "\"";
    for (const Stroke& s : strokes) {
        args << sep << s.ax << "," << s.ay << "," << s.bx << "," << s.by;
        sep = ";";
    }
    sep = "\" \"";
    for (const auto& p : probes) {
        args << sep << p.first << "," << p.second;
        sep = ";";
    }
    args << "\"";
    std::string out;
    const int rc = runShapely(args.str(), out);
    if (rc == -1)
        GTEST_SKIP() << "/usr/bin/python3 with shapely is missing";
    ASSERT_EQ(rc, 0) << out;
    std::vector<double> want;
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
        want.push_back(std::stod(out.substr(at, end - at)));
    // One number is expected per probe. The comparison also catches extra lines in the output,
    // which would shift the answers against the probes.
    ASSERT_EQ(want.size(), probes.size()) << out;

    Layer l;
    draw(l, strokes);
    l.enable();
    settle(l);
    for (size_t i = 0; i < probes.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "(" << probes[i].first << ", " << probes[i].second << ")");
        DirSegVec loop;
        kr::vector<DirSegVec> inner;
        CurveSegmentManager::SegmentRefs visited, first;
        const bool found = l.manager.findRegionContainingPoint(
            krLinear::Point2Flt(float(probes[i].first), float(probes[i].second)), loop, inner, visited, first);
        ASSERT_EQ(found, want[i] >= 0);
        if (!found)
            continue;
        // Shapely's area of a face already leaves out its holes, so they are subtracted here as
        // well. The cell around the first island gives 100 - 16 = 84, and the inside of that
        // island gives 16.
        double area = loopArea(loop);
        for (const DirSegVec& hole : inner)
            area -= loopArea(hole);
        EXPECT_NEAR(area, want[i], 1e-6);
    }
}

namespace {

// Per probe, whether a face is found and its area less its holes against
// shapely's faces of the same strokes.
void expectFacesAsShapely(const std::vector<Stroke>& strokes, const std::vector<std::pair<double, double>>& probes,
                          double relative = 0.0)
{
    // The stream writes six significant digits by default, so shapely works on coordinates rounded
    // to that. This matters for strokes with arbitrary coordinates, for which callers can pass a
    // relative tolerance.
    std::ostringstream args;
    const char* sep = "\"";
    for (const Stroke& s : strokes) {
        args << sep << s.ax << "," << s.ay << "," << s.bx << "," << s.by;
        sep = ";";
    }
    sep = "\" \"";
    for (const auto& p : probes) {
        args << sep << p.first << "," << p.second;
        sep = ";";
    }
    args << "\"";
    std::string out;
    const int rc = runShapely(args.str(), out);
    if (rc == -1)
        GTEST_SKIP() << "/usr/bin/python3 with shapely is missing";
    // A failed ASSERT or a skip in this helper returns from the helper alone. Callers that go on
    // to further drawings have to ask for the failure or skip themselves.
    ASSERT_EQ(rc, 0) << out;
    std::vector<double> want;
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
        want.push_back(std::stod(out.substr(at, end - at)));
    ASSERT_EQ(want.size(), probes.size()) << out;
    Layer l;
    draw(l, strokes);
    l.enable();
    settle(l);
    for (size_t i = 0; i < probes.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "(" << probes[i].first << ", " << probes[i].second << ")");
        DirSegVec loop;
        kr::vector<DirSegVec> inner;
        CurveSegmentManager::SegmentRefs visited, first;
        const bool found = l.manager.findRegionContainingPoint(
            krLinear::Point2Flt(float(probes[i].first), float(probes[i].second)), loop, inner, visited, first);
        ASSERT_EQ(found, want[i] >= 0);
        if (!found)
            continue;
        double area = loopArea(loop);
        for (const DirSegVec& hole : inner)
            area -= loopArea(hole);
        // The allowance has a fixed part and one that grows with the face: with a relative value
        // of 1e-4, a face of area 100 may be off by about 0.01. The default of 0 leaves just the
        // fixed 1e-6.
        EXPECT_NEAR(area, want[i], 1e-6 + relative * want[i]) << inner.size() << " holes";
        // Each hole once, none sharing a segment with the boundary.
        for (int h = 0; h < inner.size(); ++h)
            for (const DirectedSegment& s : inner[h])
                for (const DirectedSegment& b : loop)
                    EXPECT_NE(s.getUseUseCurveSegmentData(), b.getUseUseCurveSegmentData());
    }
}

// The ends of the strokes reach this far past each corner.
std::vector<Stroke> strokesAround(const std::vector<std::pair<double, double>>& corners, double reach)
{
    // Takes the corners in order and closes the outline from the last back to the first. With a
    // reach of 0.5 the side (0,0)-(10,0) becomes (-0.5,0)-(10.5,0); with 0 the strokes just touch
    // at their ends. Neighbouring corners must differ, since the length of the side is a divisor.
    std::vector<Stroke> out;
    for (size_t i = 0; i < corners.size(); ++i) {
        const auto& a = corners[i];
        const auto& b = corners[(i + 1) % corners.size()];
        const double dx = b.first - a.first, dy = b.second - a.second, n = std::hypot(dx, dy);
        out.push_back({a.first - dx / n * reach, a.second - dy / n * reach, b.first + dx / n * reach,
                       b.second + dy / n * reach});
    }
    return out;
}

std::vector<Stroke> joinedStrokes(std::vector<Stroke> a, const std::vector<Stroke>& b)
{
    // The first list is taken by value, so the caller's square or notch can be reused for the next
    // case.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// Tries shapes where counting everything nested inside the outline as a hole goes wrong. With an
// island inside an island, the outer face is 100 - 36 = 64, the ring between them 36 - 4 = 32 and
// the core 4; subtracting the core from the outer face too would give 60.
TEST(Loops, AHoleIsALoopInsideTheFaceAndOutsideEveryOtherHole)
{
    // A square with a notch cut in from the right.
    const std::vector<Stroke> notched =
        strokesAround({{0, 0}, {10, 0}, {10, 3}, {4, 3}, {4, 7}, {10, 7}, {10, 10}, {0, 10}}, 0.5);
    const std::vector<Stroke> square = strokesAround({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0.5);
    const std::vector<Stroke> island = strokesAround({{4, 4}, {6, 4}, {6, 6}, {4, 6}}, 0.25);
    struct Case {
        const char* name;
        std::vector<Stroke> strokes;
        std::vector<std::pair<double, double>> probes;
    };
    // The four bridged cases differ in the side on which the island hangs, since the search runs
    // in a fixed direction and can meet the bridge, the island or the outline first. In all four
    // the face at (1, 1) is 100 - 4 = 96.
    const std::vector<Case> cases = {
        {"an island in the notch, outside the face",
         joinedStrokes(notched, strokesAround({{6, 4.5}, {8, 4.5}, {8, 5.5}, {6, 5.5}}, 0.25)),
         {{2, 5}, {7, 5}, {9, 5}}},
        {"a face in the notch touching the boundary at a corner",
         joinedStrokes(notched, strokesAround({{7, 3}, {8, 4}, {7, 5}, {6, 4}}, 0.0)),
         {{2, 5}, {7, 4}, {9, 6}}},
        {"an island bridged to the right side", joinedStrokes(joinedStrokes(square, island), std::vector<Stroke>{{6, 5, 10, 5}}), {{1, 1}, {5, 5}}},
        {"an island bridged to the left side", joinedStrokes(joinedStrokes(square, island), std::vector<Stroke>{{0, 5, 4, 5}}), {{1, 1}, {5, 5}}},
        {"an island bridged downwards", joinedStrokes(joinedStrokes(square, island), std::vector<Stroke>{{5, 0, 5, 4}}), {{1, 1}, {5, 5}}},
        {"an island bridged upwards", joinedStrokes(joinedStrokes(square, island), std::vector<Stroke>{{5, 6, 5, 10}}), {{1, 1}, {5, 5}}},
        {"an island inside an island",
         joinedStrokes(joinedStrokes(square, strokesAround({{2, 2}, {8, 2}, {8, 8}, {2, 8}}, 0.25)), island),
         {{1, 1}, {3, 3}, {5, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectFacesAsShapely(c.strokes, c.probes);
        // The helper's early return does not end this test, so the loop has to stop here;
        // otherwise one failure or a missing shapely would be reported again for the remaining
        // cases.
        if (HasFatalFailure() || IsSkipped())
            return;
    }
}

namespace {

// Whether a drawing of straight strokes is one that exact noding and the
// disk tolerance see alike: crossings well apart and clearly transversal,
// no stroke end near another stroke.
bool clearOfTolerances(const std::vector<Stroke>& strokes)
{
    const double clear = 0.5;
    auto distToStroke = [](const Stroke& s, double x, double y) {
        const double dx = s.bx - s.ax, dy = s.by - s.ay;
        // Parameter of the nearest point on the line through the stroke, held to 0..1 so that
        // beyond an end the distance is taken to that end.
        const double t = std::clamp(((x - s.ax) * dx + (y - s.ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        return std::hypot(s.ax + t * dx - x, s.ay + t * dy - y);
    };
    std::vector<std::pair<double, double>> points;
    for (size_t i = 0; i < strokes.size(); ++i) {
        for (size_t j = i + 1; j < strokes.size(); ++j) {
            const Stroke &a = strokes[i], &b = strokes[j];
            const double dx = a.bx - a.ax, dy = a.by - a.ay, ex = b.bx - b.ax, ey = b.by - b.ay;
            const double den = dx * ey - dy * ex;
            const double fx = b.ax - a.ax, fy = b.ay - a.ay;
            // Parallel strokes apart: the end checks below see them.
            if (std::fabs(den) < 1e-12)
                continue;
            // Solves for the parameters of the common point on both strokes. For (0,0)-(10,0) and
            // (3,-1)-(3,9) the determinant is 100, which gives s = 0.3 and t = 0.1, the point (3,
            // 0). Values outside 0..1 mean that the lines meet beyond the strokes.
            const double s = (fx * ey - fy * ex) / den, t = (fx * dy - fy * dx) / den;
            if (s >= 0 && s <= 1 && t >= 0 && t <= 1) {
                // The determinant is the product of both lengths and the sine of the angle between
                // them, so this turns down crossings flatter than 0.1 radian, about 6 degrees.
                if (std::fabs(den) < std::sin(0.1) * std::hypot(dx, dy) * std::hypot(ex, ey))
                    return false;
                points.emplace_back(a.ax + s * dx, a.ay + s * dy);
            }
        }
    }
    // Three strokes through one point give three equal entries in the list, so this check rejects
    // such meetings too, along with crossings that are merely close.
    for (size_t i = 0; i < points.size(); ++i)
        for (size_t j = i + 1; j < points.size(); ++j)
            if (std::hypot(points[i].first - points[j].first, points[i].second - points[j].second) < clear)
                return false;
    // Looks at both ends of each stroke against all the others. Parallel strokes lying on top of
    // one another, which the crossing loop skipped, are caught here because an end of one then
    // lies on the other.
    for (size_t i = 0; i < strokes.size(); ++i)
        for (size_t j = 0; j < strokes.size(); ++j)
            if (i != j && (distToStroke(strokes[j], strokes[i].ax, strokes[i].ay) < clear ||
                           distToStroke(strokes[j], strokes[i].bx, strokes[i].by) < clear))
                return false;
    return true;
}

}  // namespace

TEST(Loops, RandomDrawingsFindTheFacesShapelyFinds)
{
    // Long strokes across a square and small closed squares among them:
    // faces of every shape, islands, notches, islands in notches.
    int drawings = 0;
    // Goes through seeds until ten drawings pass the filter, with 1000 as a limit so that the loop
    // must end. The seed in the trace repeats a failing drawing, given the same standard library,
    // as the distributions may differ between libraries.
    for (unsigned seed = 1; drawings < 10 && seed < 1000; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> at(0.0, 60.0), side(3.0, 8.0), turn(0.0, 6.283185307179586);
        std::vector<Stroke> strokes;
        for (int i = 0; i < 6; ++i) {
            const double x = at(rng), y = at(rng), a = turn(rng), r = 35.0;
            strokes.push_back({x - r * std::cos(a), y - r * std::sin(a), x + r * std::cos(a), y + r * std::sin(a)});
        }
        for (int i = 0; i < 3; ++i) {
            // The side is drawn from 3 to 8 and h is half of it. Corners at distance h times the
            // square root of 2 from the centre, a quarter turn apart, form a square of side 2h
            // turned by a.
            const double x = at(rng), y = at(rng), h = side(rng) / 2, a = turn(rng);
            std::vector<std::pair<double, double>> corners;
            for (int k = 0; k < 4; ++k) {
                const double c = a + k * 1.5707963267948966;
                corners.emplace_back(x + h * std::sqrt(2.0) * std::cos(c), y + h * std::sqrt(2.0) * std::sin(c));
            }
            // The reach has to be larger than the 0.5 that clearOfTolerances asks for, because
            // each stroke ends exactly this far beyond the side it crosses. With less than 0.5 no
            // drawing would pass.
            for (const Stroke& s : strokesAround(corners, 0.75))
                strokes.push_back(s);
        }
        if (!clearOfTolerances(strokes))
            continue;
        ++drawings;
        std::vector<std::pair<double, double>> probes;
        std::uniform_real_distribution<double> where(-10.0, 70.0);
        // Probes are spread wider than the square that holds the centres, so some fall outside
        // every face. Those within 0.3 of a stroke are thrown away, since rounding or the disks
        // could put them on the other side.
        while (probes.size() < 25) {
            const double x = where(rng), y = where(rng);
            bool nearStroke = false;
            for (const Stroke& s : strokes) {
                const double dx = s.bx - s.ax, dy = s.by - s.ay;
                const double t = std::clamp(((x - s.ax) * dx + (y - s.ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
                nearStroke = nearStroke || std::hypot(s.ax + t * dx - x, s.ay + t * dy - y) < 0.3;
            }
            if (!nearStroke)
                probes.emplace_back(x, y);
        }
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // Loop corners are read as floats: areas agree to about 1e-5.
        expectFacesAsShapely(strokes, probes, 1e-4);
        if (HasFatalFailure() || IsSkipped())
            return;
    }
    // If the filter let too few drawings through, the loop would run out of seeds and the test
    // would pass on little or no evidence. This check turns that into a failure.
    EXPECT_EQ(drawings, 10);
}

TEST(Loops, APointOutsideTheDrawingFindsNoFaceThroughAClosedGap)
{
    // A triangle whose lower corner is a gap of 0.06 that its disk closes:
    // straight below the gap the search line meets only the top.
    Layer l;
    draw(l, {{4.97, 0, 0, 10}, {5.03, 0, 10, 10}, {-1, 10, 11, 10}});
    l.enable();
    settle(l);
    struct Case {
        float x, y;
        bool region;
    };
    // The point (5, -0.02) lies just under the gap, where a vertical search slips between the two
    // sides and meets the top. The point (1, 5) is beside the triangle, whose left side is near x
    // = 2.5 at that height.
    for (const Case& c : {Case{5, 5, true}, Case{5, -3, false}, Case{5, -0.02f, false}, Case{1, 5, false}}) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        DirSegVec loop;
        kr::vector<DirSegVec> inner;
        CurveSegmentManager::SegmentRefs visited, first;
        EXPECT_EQ(l.manager.findRegionContainingPoint(krLinear::Point2Flt(c.x, c.y), loop, inner, visited, first),
                  c.region);
        EXPECT_EQ(loop.empty(), !c.region);
        // The outline has three segments even though the two slanting strokes share no point. Its
        // area is near 10 * 10 / 2 = 50; the wide tolerance covers the gap at the lower corner.
        if (c.region) {
            EXPECT_EQ(loop.size(), 3u);
            EXPECT_NEAR(loopArea(loop), 50.0, 0.5);
        }
    }
}

TEST(Loops, StrokesMeetingWithinTheToleranceKeepTheirOrderAroundTheDisk)
{
    // Four strokes whose ends were clamped to the top of a canvas at
    // y = 2000. The last one ends 0.05 above the first, so they meet in a
    // disk there without sharing a point; its tangent there turns left of
    // the first's, yet it lies above. The face below the first is bounded by
    // the other three.
    const double strokes[4][8] = {
        {612.6754880288953, 1987.2453764206027, 648.59420529064209, 2000, 612.59317365958202, 2000, 596.6015850775949, 2000},
        {535.14215666859184, 1988.0765967391392, 611.2643071387472, 2000, 633.07441244176516, 2000, 672.09046516159356,
         1980.4937858720871},
        {671.33778945749395, 1984.8008739557256, 631.06902499466196, 1962.8961930994294, 674.50553715512262,
         1975.3269414335655, 601.93740385721287, 2000},
        {538.32485665754507, 1976.5196160108808, 582.08489482491098, 2000, 548.28065374779828, 2000, 605.19544247185695, 2000},
    };
    Layer l;
    std::vector<CurveOcc> curves;
    for (const double* xy : strokes)
        curves.push_back(l.cubic(xy));
    l.enable();
    settle(l);
    const krLinear::Point2Flt p(610.9f, 1999.3f);
    DirSegVec loop;
    kr::vector<DirSegVec> inner;
    CurveSegmentManager::SegmentRefs visited, first;
    ASSERT_TRUE(l.manager.findRegionContainingPoint(p, loop, inner, visited, first));
    EXPECT_TRUE(l.manager.isPointInRegion(p, loop, inner));
    // One flag per curve, because a curve may add more than one segment to the loop. The last
    // stroke has to be absent: it lies above the first one and a wrong order around the disk would
    // bring it in.
    std::vector<bool> on(4, false);
    for (const DirectedSegment& s : loop)
        for (int i = 0; i < 4; ++i)
            on[i] = on[i] || sameCurve(s.getBaseCurveNCO(), curves[i]);
    EXPECT_EQ(on, std::vector<bool>({true, true, true, false}));
}

TEST(Loops, AWalkBackAlongTheStartingBridgeClosesNothing)
{
    Layer l;
    draw(l, kSquare);
    // From outside across the left side, ending free inside: the walk goes
    // round the square and comes back along the stick reversed.
    const CurveOcc stick = l.line(-5, 5, 5, 5);
    l.enable();
    settle(l);
    // The stick crosses the left side at x = 0, half way along, so segment 0 is the part outside
    // the square. The check that follows makes sure that its start is a free end.
    UseUseCurveSegmentData* outer = l.manager.getSegments(stick)->getUseUseSegments()[0].get();
    ASSERT_EQ(outer->getIntersectionUse0(), nullptr);
    DirectedSegment in(outer, true);
    DirSegVec loop;
    // Walked inwards, the trace arrives back at its first segment in the opposite direction. That
    // is not a closed loop, and the segments collected on the way must not be handed out as one.
    EXPECT_FALSE(l.manager.findLoopOnLeftOfDirSeg(in, loop));
    EXPECT_TRUE(loop.empty());
}

TEST(Loops, ALoneClosedCurveIsARegion)
{
    Layer l;
    krNUX::nuxCompactSpline s(4, 1, 1, 3, false);
    const double xy[5][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}};
    // The first and last knots repeat the values at the ends, 0 and 4, and the rest count up by
    // one. Each corner of the square thus sits at a whole parameter, and the first and last
    // control points coincide.
    s.knot(-1) = 0;
    for (int i = 0; i <= 4; ++i) {
        s.knot(i) = i;
        s.CV(i)[0] = xy[i][0];
        s.CV(i)[1] = xy[i][1];
        s.CV(i)[2] = 0;
    }
    s.knot(5) = 4;
    // Called after the knots and points have been written directly and before the curve is made
    // from the spline. Keep this order when changing the data.
    s.modified();
    l.curves.push_back(NurbsCurve::create(s, l.group.get(), 0));
    l.enable();
    settle(l);
    DirSegVec loop;
    kr::vector<DirSegVec> inner;
    CurveSegmentManager::SegmentRefs visited, first;
    ASSERT_TRUE(l.manager.findRegionContainingPoint(krLinear::Point2Flt(2.0f, 2.0f), loop, inner, visited, first));
    // The curve crosses nothing and is not cut, so its one segment has to close on itself to form
    // the whole boundary.
    EXPECT_EQ(loop.size(), 1);
    EXPECT_TRUE(inner.empty());
    EXPECT_FALSE(l.manager.findRegionContainingPoint(krLinear::Point2Flt(2.0f, -1.0f), loop, inner, visited, first));
}

TEST(Loops, TheSearchLineReachesCurvesAboveItsUsualHeight)
{
    // A square across y = 100000 whose top lies above it.
    Layer l;
    std::vector<Stroke> high = kSquare;
    // Moved up by 99995, the sides lie at y = 99995 and 100005. The probe at 99997 is below 100000
    // while the top side is above it, so a search that stopped at that height would miss the side
    // it has to meet.
    for (Stroke& s : high) {
        s.ay += 99995;
        s.by += 99995;
    }
    draw(l, high);
    l.enable();
    settle(l);
    DirSegVec loop;
    kr::vector<DirSegVec> inner;
    CurveSegmentManager::SegmentRefs visited, first;
    EXPECT_TRUE(l.manager.findRegionContainingPoint(krLinear::Point2Flt(5.0f, 99997.0f), loop, inner, visited, first));
    EXPECT_EQ(loop.size(), 4);
}

namespace {

// The defaults describe a miss, with all numbers zero, so two misses compare equal whatever the
// search left in its lists.
struct FoundRegion {
    bool region = false;
    int segments = 0, holes = 0;
    double area = 0.0;
};

std::ostream& operator<<(std::ostream& out, const FoundRegion& f)
{
    return out << (f.region ? "region of " : "none, ") << f.segments << " segments, " << f.holes << " holes, area "
               << f.area;
}

FoundRegion regionAt(Layer& l, float x, float y)
{
    DirSegVec loop;
    kr::vector<DirSegVec> inner;
    CurveSegmentManager::SegmentRefs visited, first;
    FoundRegion f;
    f.region = l.manager.findRegionContainingPoint(krLinear::Point2Flt(x, y), loop, inner, visited, first);
    // Leaves the counts at zero on a miss, as the lists may then hold old or partial loops that
    // say nothing about a region.
    if (!f.region)
        return f;
    f.segments = loop.size();
    f.holes = inner.size();
    f.area = loopArea(loop);
    for (const DirSegVec& hole : inner)
        f.area -= loopArea(hole);
    return f;
}

// What a network drawn afresh from the layer's curves as they stand finds.
FoundRegion regionAfresh(const Layer& from, float x, float y)
{
    // The new layer has no history of edits, so it serves as the reference for one that went
    // through undo or redo. It copies the splines as they are at the time of the call, and must be
    // made anew after each step.
    Layer l;
    for (const kr::Reference<NurbsCurve>& c : from.curves)
        l.curves.push_back(NurbsCurve::create(c->getSpline(), l.group.get(), 0));
    l.enable();
    settle(l);
    return regionAt(l, x, y);
}

void expectSameRegion(const FoundRegion& got, const FoundRegion& want)
{
    EXPECT_EQ(got.region, want.region) << got << " against " << want;
    EXPECT_EQ(got.segments, want.segments) << got << " against " << want;
    EXPECT_EQ(got.holes, want.holes) << got << " against " << want;
    EXPECT_NEAR(got.area, want.area, 1e-4) << got << " against " << want;
}

}  // namespace

// After each step the regions are compared with those of a freshly built layer, and after an undo
// also with those recorded at the start. Segments or crossings left over from the other state
// would show up as a difference.
TEST(Loops, UndoAndRedoOfAReshapeFindTheRegionsOfTheRestoredCurves)
{
    struct Case {
        const char* name;
        Stroke before, after;
    };
    // The right side of the square, reshaped in one transaction.
    const std::vector<Case> cases = {
        {"a side cut short opens the face", {10, -1, 10, 11}, {10, -1, 10, 5}},
        {"a side drawn across closes the face", {10, -1, 10, 5}, {10, -1, 10, 11}},
        {"a side moved in shrinks the face", {10, -1, 10, 11}, {8, -1, 8, 11}},
    };
    // The probes cover the middle of the square, a point near the right side, one below and one to
    // the right. The second is inside at first and falls outside when the right side moves in to x
    // = 8.
    const std::vector<std::pair<float, float>> probes = {{5, 5}, {9, 5}, {5, -0.5f}, {12, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer l(true);
        // Takes the bottom, top and left sides and adds the right side last, so the curve to
        // reshape is at index 3 of the layer's list.
        std::vector<Stroke> strokes(kSquare.begin(), kSquare.begin() + 3);
        strokes.push_back(c.before);
        draw(l, strokes);
        l.enable();
        settle(l);
        std::vector<FoundRegion> before;
        for (const auto& p : probes)
            before.push_back(regionAt(l, p.first, p.second));

        epKernel::Transaction* t = l.start();
        ASSERT_NE(t, nullptr);
        ASSERT_FALSE(l.curves[3]->replaceSpline(segment(c.after.ax, c.after.ay, c.after.bx, c.after.by)));
        l.end(t);
        settle(l);
        // The reshape changes what the probe in the square finds.
        const FoundRegion reshaped = regionAt(l, probes[0].first, probes[0].second);
        // Makes sure that there is something to undo: the face must vanish or appear, or its area
        // must change clearly, as from 100 to 80 when the side moves to x = 8. Otherwise the steps
        // below could pass without doing anything.
        EXPECT_TRUE(reshaped.region != before[0].region || std::fabs(reshaped.area - before[0].area) > 1.0)
            << reshaped;

        for (const char* step : {"undo", "redo", "undo again"}) {
            SCOPED_TRACE(step);
            // The first letter chooses the call: "redo" starts with r, and both undo steps with u.
            // The second undo checks that the way back still works after a redo.
            ASSERT_TRUE(step[0] == 'r' ? l.redo() : l.undo());
            settle(l);
            for (size_t i = 0; i < probes.size(); ++i) {
                SCOPED_TRACE(testing::Message() << "(" << probes[i].first << ", " << probes[i].second << ")");
                const FoundRegion got = regionAt(l, probes[i].first, probes[i].second);
                expectSameRegion(got, regionAfresh(l, probes[i].first, probes[i].second));
                if (step[0] != 'r')
                    expectSameRegion(got, before[i]);
            }
        }
    }
}

namespace {

// Opens the finder's own helpers to the tests.
class OpenFinder : public PlanerRegionFinder {
public:
    using PlanerRegionFinder::bboxArea;
    using PlanerRegionFinder::edgeNameToNurbs;
    using PlanerRegionFinder::findSplineSelfIntersections;
    OpenFinder() = default;

protected:
    // A protected destructor rules out instances on the stack and a plain delete by users of the
    // class, so the test holds the finder through a kr::Reference.
    ~OpenFinder() override = default;
};

}  // namespace

TEST(PlanerRegionFinder, ARegionBecomesAContourThatHoldsItsInside)
{
    Layer l;
    draw(l, kSquare);
    const std::vector<Stroke> island = {{3.5, 4, 6.5, 4}, {3.5, 6, 6.5, 6}, {4, 3.5, 4, 6.5}, {6, 3.5, 6, 6.5}};
    draw(l, island);
    l.enable();
    settle(l);
    DirSegVec loop;
    kr::vector<DirSegVec> inner;
    CurveSegmentManager::SegmentRefs visited, first;
    ASSERT_TRUE(l.manager.findRegionContainingPoint(krLinear::Point2Flt(1.0f, 1.0f), loop, inner, visited, first));
    ASSERT_EQ(inner.size(), 1);

    PlanerRegionFinder::VectorFillNUXContour contour;
    EXPECT_EQ(contour.id, -1);
    contour.inner.emplace_back();  // held before: stays in front
    // Adds to the contour's list of holes and does not replace it: the empty hole put in above
    // stays at index 0 and the island follows at index 1.
    PlanerRegionFinder::csmRegionToNuxRegion(loop, inner, contour);
    ASSERT_EQ(contour.outer.segments.size(), 4);
    ASSERT_EQ(contour.inner.size(), 2);
    EXPECT_TRUE(contour.inner[0].segments.empty());
    // Takes the empty placeholder out, so that index 0 is the real island for the point tests and
    // for the swapped contour below.
    contour.inner.erase(contour.inner.begin());
    for (const PlanerRegionFinder::VectorFillNUXSegment& s : contour.outer.segments) {
        EXPECT_NE(s.baseCurve.get(), nullptr);
        EXPECT_TRUE(s.v0.valid && s.v1.valid);
        EXPECT_EQ(s.v0.dir, s.v1.dir);
        // Oriented like the loop: v0's parameter is the larger one when walked backwards.
        EXPECT_EQ(s.v0.param > s.v1.param, !s.v0.dir);
        EXPECT_NE(s.v0.isect.get(), nullptr);
    }
    struct Probe {
        float x, y;
        bool inside;
    };
    for (const Probe& p : {Probe{1, 1, true}, Probe{5, 5, false}, Probe{12, 5, false}}) {
        SCOPED_TRACE(p.x);
        EXPECT_EQ(PlanerRegionFinder::isPointInContour(krLinear::Point2Flt(p.x, p.y), contour), p.inside);
    }
    // Outside the outer loop though inside a hole's outline.
    PlanerRegionFinder::VectorFillNUXContour swapped;
    swapped.outer = contour.inner[0];
    swapped.inner.push_back(contour.outer);
    EXPECT_FALSE(PlanerRegionFinder::isPointInContour(krLinear::Point2Flt(1.0f, 1.0f), swapped));
}

TEST(PlanerRegionFinder, AFreeEndHasNoCrossingCurve)
{
    Layer l;
    draw(l, kSquare);
    const CurveOcc stick = l.line(-5, 5, 5, 5);
    l.enable();
    settle(l);
    UseUseCurveSegmentData* outer = l.manager.getSegments(stick)->getUseUseSegments()[0].get();
    PlanerRegionFinder::VectorFillNUXContour contour;
    // The segment outside the square is walked forward from the free end at x = -5 to the left
    // side. So v0 has parameter 0 and no crossing curve, and v1 names the left side, the third
    // stroke drawn. A null crossing curve still goes with a valid end.
    PlanerRegionFinder::csmRegionToNuxRegion(DirSegVec(1, DirectedSegment(outer, true)), kr::vector<DirSegVec>(),
                                             contour);
    ASSERT_EQ(contour.outer.segments.size(), 1);
    const PlanerRegionFinder::VectorFillNUXSegment& s = contour.outer.segments[0];
    EXPECT_EQ(s.v0.isect.get(), nullptr);
    EXPECT_TRUE(s.v0.valid);
    EXPECT_EQ(s.v0.param, 0.0);
    EXPECT_EQ(s.v1.isect.get(), l.curves[2].get());
    EXPECT_TRUE(contour.inner.empty());
}

TEST(PlanerRegionFinder, NamesAreReadAsCurveIdentifiers)
{
    startSegmentModel();
    kr::Reference<epKernel::Document> doc = epKernel::Document::create(0);
    kr::Reference<epDC::DCGroup> group = epDC::DCGroup::create(doc.get(), false, 0);
    kr::Reference<NurbsCurve> curve = NurbsCurve::create(segment(0, 0, 1, 0), group.get(), 0);
    kr::Reference<Point3d> point = Point3d::create(krLinear::Point(0, 0, 0), group.get(), 0);
    kr::Reference<OpenFinder> finder(new OpenFinder());
    finder->setGroup(group.get());
    const std::string id = std::to_string(curve->getId());
    struct Case {
        std::string name;
        NurbsCurve* expected;
    };
    // Leading digits are read as the identifier and letters after them are ignored, while a name
    // that starts with a letter or is empty gives null. So do the identifier of an entity that is
    // not a curve, here the point, and a number too long for 64 bits.
    const std::vector<Case> cases = {
        {"", nullptr},
        {"a" + id, nullptr},
        {id + "abc", curve.get()},
        {std::to_string(point->getId()), nullptr},
        {"99999999999999999999999", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(finder->edgeNameToNurbs(krString::CString(c.name.c_str())), c.expected);
    }
    // The box measures 2 by 3 in the plane and 10 in depth; the result of 6 shows that the depth
    // is left out.
    EXPECT_EQ(OpenFinder::bboxArea(krLinear::Range3d(krLinear::Point(0, 0, -5), krLinear::Point(2, 3, 5))), 6.0);
}

TEST(PlanerRegionFinder, SelfCrossingsComeWithTheDomainEnds)
{
    // (0,0)-(4,4) meets (4,0)-(0,4) at (2, 2): parameters 0.5 and 2.5.
    krNUX::nuxCompactSpline z(3, 1, 0, 3, false);
    const double xy[4][2] = {{0, 0}, {4, 4}, {4, 0}, {0, 4}};
    // Knots count up by one with the end values repeated, so the three straight pieces cover 0..1,
    // 1..2 and 2..3. The crossing is half way along the first and the last piece, hence 0.5 and
    // 2.5.
    z.knot(-1) = 0;
    for (int i = 0; i <= 3; ++i) {
        z.knot(i) = i;
        z.CV(i)[0] = xy[i][0];
        z.CV(i)[1] = xy[i][1];
        z.CV(i)[2] = 0;
    }
    z.knot(4) = 3;
    z.modified();
    kr::vector<double> params;
    const int found = OpenFinder::findSplineSelfIntersections(z, params);
    ASSERT_GT(found, 0);
    // When crossings exist, the list also receives both ends of the domain, while the returned
    // count covers the crossings alone. Callers must not use the count as the size of the list.
    ASSERT_EQ(params.size(), found + 2);
    EXPECT_EQ(params.front(), 0.0);
    EXPECT_EQ(params.back(), 3.0);
    bool a = false, b = false;
    for (double t : params) {
        a = a || std::fabs(t - 0.5) < 1e-6;
        b = b || std::fabs(t - 2.5) < 1e-6;
    }
    EXPECT_TRUE(a && b);
    // A straight stroke has none, and the list stays as it was.
    kr::vector<double> none(1, 7.0);
    EXPECT_EQ(OpenFinder::findSplineSelfIntersections(segment(0, 0, 1, 0), none), 0);
    EXPECT_EQ(none.size(), 1);
}

TEST(KCurveJunctions, CrossingsWithinOneUnitMeetAtOneJunction)
{
    struct Case {
        const char* name;
        std::vector<Stroke> strokes;
        // The number of uses is that of the first junction, and each pairwise crossing adds one
        // use per curve. Three curves crossing pairwise give 3 * 2 = 6. The radius of 0.5 is the
        // distance from (5, 5) to either of the other two crossings.
        int junctions, uses;
        double radius;
    };
    const std::vector<Case> cases = {
        {"two curves", {{0, 1, 10, 1}, {3, -1, 3, 9}}, 1, 2, 1e-6},
        // Pairwise crossings at (5, 5), (5.5, 5) and (5, 4.5).
        {"three within 1.0", {{0, 5, 10, 5}, {5, 0, 5, 10}, {0.5, 0, 10.5, 10}}, 1, 6, 0.5},
        {"two apart", {{0, 1, 10, 1}, {3, -1, 3, 9}, {7, -1, 7, 9}}, 2, 2, 1e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer l;
        draw(l, c.strokes);
        l.enable();
        settle(l);
        ConnectorDraggingInfo info(nullptr, &l.manager, false);
        ASSERT_EQ(info.getAllJunctions().size(), c.junctions);
        // Whichever junction comes first will do: in the case with two junctions, both have the
        // same number of uses and the same radius.
        const KCurveJunction& first = **info.getAllJunctions().begin();
        EXPECT_EQ(first.getUses().size(), c.uses);
        EXPECT_NEAR(first.getRaddius(), c.radius, 1e-6);
        for (const kr::Reference<KCurveJunctionUse>& u : first.getUses())
            EXPECT_EQ(u->getJunction(), &first);
        // No KCurve operator: no pin, nothing to break.
        EXPECT_EQ((*first.getUses().begin())->getJusePinPoint(), nullptr);
        BreakInfo pieces;
        EXPECT_FALSE(info.getCurveBreakInfo(first, nullptr, pieces));
    }
}

// The horizontal is crossed at 0.2, 0.5 and 0.8. The vertical at x = 2 runs from y = -3 to 7, so
// its own use lies at 4/10 = 0.4, a value that does not clash with the others in a set ordered by
// parameter.
TEST(KCurveJunctions, UsesOnACurveBetweenTwoParametersIncludeBoth)
{
    Layer l;
    const std::vector<CurveOcc> c = draw(l, {{0, 1, 10, 1}, {2, -3, 2, 7}, {5, -1, 5, 9}, {8, -1, 8, 9}});
    l.enable();
    settle(l);
    ConnectorDraggingInfo info(nullptr, &l.manager, false);
    UsesByParam before;
    info.getCurveJuses(c[1].getEntity(), 0.0, 1.0, before);
    ASSERT_EQ(before.size(), 1);
    UsesByParam out = before;
    // Starts from a set that already holds the vertical's use at 0.4 and adds to it. The limits
    // 0.2 and 0.8 are themselves crossings and are included, which gives 0.2, 0.4, 0.5 and 0.8.
    info.getCurveJuses(c[0].getEntity(), 0.2, 0.8, out);
    ASSERT_EQ(out.size(), 4);
    std::vector<double> params;
    for (const KCurveJunctionUse* u : out)
        params.push_back(u->getParam());
    EXPECT_NEAR(params[0], 0.2, 1e-6);
    EXPECT_NEAR(params[1], 0.4, 1e-6);  // the vertical's own use, kept
    EXPECT_NEAR(params[3], 0.8, 1e-6);
    // Equal parameters are one use in such a set.
    UsesByParam again = out;
    info.getCurveJuses(c[0].getEntity(), 0.2, 0.8, again);
    EXPECT_EQ(again.size(), 4);
    // Only the selected curves' uses are active.
    const KCurveJunction& j = **info.getAllJunctions().begin();
    // With no curve selected, both uses of the junction count as active. Once a curve that does
    // not pass through this junction is selected, none of them does.
    EXPECT_EQ(info.getActiveJuses(j).size(), 2);
    info.selectedCurves().insert({c[3].getEntity()->getId(), c[3].getOccurrence()});
    EXPECT_TRUE(info.getActiveJuses(j).empty());
}

TEST(CurveSegments, ACurveWaitingForItsSplineIsLeftUncut)
{
    Layer l;
    const CurveOcc a = l.line(0, 1, 10, 1);
    l.curves.push_back(NurbsCurve::create(l.group.get(), 0));
    const CurveOcc pending(l.root.get(), l.curves.back().get());
    ASSERT_FALSE(pending.getEntity()->isValid());
    l.enable();
    settle(l);
    // A curve without a valid spline is still known to the manager, with no segments, and keeps
    // its dirty mark. That differs from a hidden curve, for which the lookup gives null.
    ASSERT_NE(l.manager.getSegments(pending), nullptr);
    EXPECT_EQ(l.manager.getSegments(pending)->getNumSegments(), 0);
    EXPECT_TRUE(l.manager.getSegments(pending)->isDirty());
    expectSpans(l.spans(a), {{0, 1}});
    // Given one, it is cut like any other.
    pending.getEntity()->replaceSpline(segment(3, -1, 3, 9));
    settle(l);
    expectSpans(l.spans(a), {{0, 0.3}, {0.3, 1}});
    expectSpans(l.spans(pending), {{0, 0.2}, {0.2, 1}});
}

TEST(KCurveJunctions, PinsAndBreakPiecesOfAKCurveStroke)
{
    StrokeLayer l;
    kr::vector<krLinear::Point2> points;
    for (int i = 0; i <= 40; ++i)
        points.append(krLinear::Point2(i, 0.0));
    kr::Reference<KCurveOperator> op = KCurveOperator::create(points, l.group.get(), 0);
    ASSERT_FALSE(op.isNull());
    // Adds a pin at the point with index 20, which is x = 20 on a stroke of 41 points from 0 to
    // 40. The same index is the key for this pin in the map read further down.
    ASSERT_TRUE(op->addPin(krLinear::Point2(20, 0.0), 20));
    // The operator's curve is fetched and checked for validity after this evaluation, and the
    // crossings need a valid curve, so the order has to stay as it is.
    ASSERT_GE(l.evaluate(), 0);
    NurbsCurve* curve = op->getFirstNurbs();
    ASSERT_TRUE(curve && curve->isValid());
    // Crossed near its start, at a fifth, half way and at nine tenths.
    draw(l, {{0.2, -1, 0.2, 1}, {8, -1, 8, 1}, {20, -1, 20, 1}, {36, -1, 36, 1}});
    l.enable();
    settle(l);
    // The message is printed while the junctions are being built, so the capture must surround the
    // constructor.
    testing::internal::CaptureStdout();
    ConnectorDraggingInfo info(l.strokes.get(), &l.manager, false);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("suspicious u = "), std::string::npos);
    UsesByParam along;
    info.getCurveJuses(curve, 0.0, 1.0, along);
    ASSERT_EQ(along.size(), 4);
    // The set is ordered by parameter; copying it into a vector lets the checks name the four uses
    // by position: near the start, at x = 8, at x = 20 and at x = 36.
    std::vector<KCurveJunctionUse*> uses(along.begin(), along.end());
    kr::map<int, Point3d*> pins;
    op->getPins(pins);
    ASSERT_GE(pins.size(), 3);
    // A use gets a pin when it is near one: the crossing at x = 0.2 takes the first pin of the
    // stroke and the one at x = 20 the pin added above. The crossing at x = 8 is far from both and
    // has none.
    EXPECT_EQ(uses[0]->getJusePinPoint(), pins.begin()->second);
    EXPECT_EQ(uses[1]->getJusePinPoint(), nullptr);
    EXPECT_EQ(uses[2]->getJusePinPoint(), pins.find(20)->second);
    // The junction half way breaks the stroke between its neighbours.
    BreakInfo pieces;
    ASSERT_TRUE(info.getCurveBreakInfo(*uses[2]->getJunction(), nullptr, pieces));
    ASSERT_EQ(pieces.count(op.get()), 1);
    // The piece reaches from the use before the junction to the use after it, here from the
    // crossing at x = 8 to the one at x = 36, and not merely to the junction itself.
    EXPECT_NEAR(pieces[op.get()].first, uses[1]->getParam(), 1e-9);
    EXPECT_NEAR(pieces[op.get()].second, uses[3]->getParam(), 1e-9);
    // Near the start: from the start to the next use.
    ASSERT_TRUE(info.getCurveBreakInfo(*uses[0]->getJunction(), nullptr, pieces));
    EXPECT_EQ(pieces[op.get()].first, 0.0);
    EXPECT_NEAR(pieces[op.get()].second, uses[1]->getParam(), 1e-9);
}
