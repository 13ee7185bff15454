// The curve tools of vector layers as the page runs them across events:
// refusals on layers the tools may not change, Escape during a drag,
// selection by clicks and bands, and fills of regions closed by curves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Display/DrawItem.h"
#include "AddIns/CommonModel/Display/Intersection.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/VectorContent/FillEntities.h"
#include "AddIns/Illustration/VectorContent/GuideCurveDisplaySetting.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "HostKernel.h"
#include "Kernel/Persistence/FileFilter.h"
#include <unistd.h>
#include <cstdlib>
#include "AddIns/CommonModel/Display/CurveHandles.h"
#include "AddIns/Illustration/CurveTools/KCurveFairContext.h"
#include "AddIns/Illustration/CurveTools/KCurveStraightenContext.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/SelectionManipulators/FairManip.h"
#include "AddIns/Illustration/SelectionManipulators/StraightenManip.h"
#include "CurveSessions.h"
#include "GuideCurves.h"
#include "CurveWorld.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "SessionTools.h"
#include "ToolDriver.h"
#include "inputkinds/InputEvents.h"

namespace {

using krHost::DriverPage;
using krHost::ToolDriver;

// A page of one paint layer and a vector layer "Curves" on top, active,
// with the pen as the tool, and the curves drawn by the lines.
void openCurves(ToolDriver& d, const std::vector<std::string>& curves)
{
    DriverPage p;
    p.width = 200;
    p.height = 160;
    std::string why;
    ASSERT_TRUE(ToolDriver::parseLayers("Paper", p.layers, why)) << why;
    ASSERT_TRUE(d.open(p, why)) << why;
    ASSERT_TRUE(d.playLine("command add-layer vector Curves", why)) << why;
    ASSERT_TRUE(d.playLine("tool pen", why)) << why;
    for (const std::string& line : curves)
        ASSERT_TRUE(d.playLine(line, why)) << line << ": " << why;
}

// A left-button event at a pane point: press, motion or release.
bool mouseAt(ToolDriver& d, double x, double y, int phase, int32_t modifiers, std::string& why)
{
    const krLinear::Point2 at(x, y);
    const int32_t change = phase == 1 ? 0 : krUI::MouseEvent::LeftButton;
    const int32_t held = phase == 2 ? 0 : krUI::MouseEvent::LeftButton;
    krUI::MouseEvent e(at, at, at, change, held, 0, modifiers);
    return d.deliver(e, why);
}

int selected(ToolDriver& d) { return d.view()->getSelectionSet()->getNumItems(); }

// The handles' items the session host draws: images (grips) and lines
// (the live preview), with the least x of the lines' points.
struct HandleItems {
    int grips = 0;
    int lines = 0;
    double lineLeft = 1e300;
};
HandleItems handleItems(ToolDriver& d)
{
    HandleItems out;
    d.sessions()->update();
    for (const epCommonModel::DrawItem* item : d.sessions()->curves().world().items()) {
        const krGeom::CompactMesh* mesh = item->mesh();
        if (item->leaf() || !item->visible() || !mesh)
            continue;
        if (item->image()) {
            ++out.grips;
        } else if (mesh->getNumLineStrips() > 0) {
            ++out.lines;
            for (int k = 0; k < mesh->getNumLineStripPoints(); ++k)
                out.lineLeft = std::min(out.lineLeft, double(mesh->getVertices()[mesh->getLineStripPoints()[k]].x));
        }
    }
    return out;
}

// The vertices of the active vector layer's curves, in the layer's order.
std::vector<std::vector<krLinear::Point2>> curveVertices(ToolDriver& d)
{
    std::vector<std::vector<krLinear::Point2>> out;
    epIllustration::VectorLayer* layer =
        epIllustration::VectorLayer::getVectorLayer(d.document()->getRootLayerGroup()->getActiveLayer());
    if (!layer)
        return out;
    kr::vector<epCommonModel::KCurveOperator*> curves;
    layer->getAllKOpers(curves);
    for (epCommonModel::KCurveOperator* op : curves) {
        kr::vector<krLinear::Point2> v;
        if (op->getTess())
            op->getTess()->getVertices(v);
        out.emplace_back(v.begin(), v.end());
    }
    return out;
}

// How far the vertices with x in [x0, x1] stray from the row y.
double strayFrom(const std::vector<krLinear::Point2>& v, double x0, double x1, double y)
{
    double most = 0.0;
    for (const krLinear::Point2& p : v)
        if (p[0] >= x0 && p[0] <= x1)
            most = std::max(most, std::fabs(p[1] - y));
    return most;
}

// A click on the straighten or fair handles' check mark.
bool clickCheckMark(ToolDriver& d, std::string& why)
{
    epIllustration::KCurveStraightenManip* s = krHost::straightenHandlesOf(d.sessions()->tool());
    epIllustration::KCurveFairManip* f = krHost::fairHandlesOf(d.sessions()->tool());
    epCommonModel::CheckMarkManip* mark = s ? s->checkMark() : f ? f->checkMark() : nullptr;
    if (!mark || !mark->isVisible()) {
        why = "no check mark shown";
        return false;
    }
    const krLinear::Point at = mark->getPosition();
    const krLinear::Point2 pane = d.sessions()->paneOf(krLinear::Point2(at[0], at[1]));
    return mouseAt(d, pane[0], pane[1], 0, 0, why) && mouseAt(d, pane[0], pane[1], 2, 0, why);
}

// A drag of the left button from one canvas point to another in steps.
bool dragOnCanvas(ToolDriver& d, const krLinear::Point2& from, const krLinear::Point2& to, std::string& why)
{
    const krLinear::Point2 a = d.sessions()->paneOf(from), b = d.sessions()->paneOf(to);
    if (!mouseAt(d, a[0], a[1], 0, 0, why))
        return false;
    for (int i = 1; i <= 4; ++i)
        if (!mouseAt(d, a[0] + (b[0] - a[0]) * i / 4, a[1] + (b[1] - a[1]) * i / 4, 1, 0, why))
            return false;
    return mouseAt(d, b[0], b[1], 2, 0, why);
}

const char* const kTwoLines[] = {"mouse 20 40 60 40 100 40 140 40", "mouse 20 100 60 100 100 100 140 100"};

}  // namespace

// Each curve tool started on a hidden or a locked vector layer says which,
// and the page and its history stay as they were.
TEST(CurveSessions, EachToolRefusesAHiddenOrALockedLayerAndChangesNothing)
{
    for (const char* state : {"visible Curves off", "lock Curves on"}) {
        ToolDriver d;
        openCurves(d, {kTwoLines[0], kTwoLines[1]});
        std::string why;
        ASSERT_TRUE(d.playLine(std::string("command ") + state, why)) << why;
        const std::string page = d.pageState();
        const size_t steps = d.doneSteps().size();
        const std::string said = state[0] == 'v' ? "hidden" : "locked";
        for (const char* tool : {"fill", "reshape", "select", "combine", "points", "straighten", "fair"}) {
            SCOPED_TRACE(std::string(tool) + " on a " + said + " layer");
            why.clear();
            EXPECT_FALSE(d.playLine(std::string("tool ") + tool, why));
            EXPECT_NE(why.find(said), std::string::npos) << why;
            EXPECT_FALSE(d.sessions()->running());
        }
        // The pen too.
        EXPECT_TRUE(d.playLine("tool pen", why)) << why;
        EXPECT_FALSE(d.playLine("mouse 30 70 90 70", why));
        EXPECT_NE(why.find(said), std::string::npos) << why;
        EXPECT_EQ(d.pageState(), page);
        EXPECT_EQ(d.doneSteps().size(), steps);
    }
}

// Escape during a reshape drag or a drag of selected curves puts the
// curve back and makes no step; the same drag let go makes one.
TEST(CurveSessions, EscapeDuringADragPutsTheCurvesBack)
{
    for (const char* tool : {"reshape", "select"}) {
        SCOPED_TRACE(tool);
        ToolDriver d;
        openCurves(d, {kTwoLines[0], kTwoLines[1]});
        std::string why;
        ASSERT_TRUE(d.playLine(std::string("tool ") + tool, why)) << why;
        if (std::string(tool) == "select") {
            ASSERT_TRUE(d.playLine("mouse 80 40 80 40", why)) << why;
            ASSERT_EQ(selected(d), 1);
        }
        const std::string page = d.pageState();
        const size_t steps = d.doneSteps().size();
        ASSERT_TRUE(mouseAt(d, 80, 40, 0, 0, why)) << why;
        for (double y : {50.0, 60.0, 70.0})
            ASSERT_TRUE(mouseAt(d, 80, y, 1, 0, why)) << why;
        // The reshape shows as it goes.
        EXPECT_EQ(d.pageState() != page, std::string(tool) == "reshape");
        ASSERT_TRUE(d.playLine("key Escape", why)) << why;
        EXPECT_EQ(d.pageState(), page);
        EXPECT_TRUE(mouseAt(d, 80, 70, 2, 0, why)) << why;
        EXPECT_EQ(d.pageState(), page) << "the release after Escape does nothing";
        EXPECT_EQ(d.doneSteps().size(), steps);
        ASSERT_TRUE(d.playLine("mouse 80 40 80 55 80 70", why)) << why;
        EXPECT_NE(d.pageState(), page);
        EXPECT_EQ(d.doneSteps().size(), steps + 1);
        ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
        EXPECT_EQ(d.pageState(), page);
    }
}

// A click selects the curve under it alone, a shift-click adds another
// and takes a selected one out, a band selects the curves wholly inside
// it, a click off every curve selects nothing; none of it is a step.
TEST(CurveSessions, ClicksShiftClicksAndBandsSelect)
{
    ToolDriver d;
    openCurves(d, {kTwoLines[0], kTwoLines[1], "mouse 150 20 150 140"});
    std::string why;
    ASSERT_TRUE(d.playLine("tool select", why)) << why;
    const size_t steps = d.doneSteps().size();
    auto click = [&](double x, double y, int32_t modifiers) {
        ASSERT_TRUE(mouseAt(d, x, y, 0, modifiers, why)) << why;
        ASSERT_TRUE(mouseAt(d, x, y, 2, modifiers, why)) << why;
    };
    click(60, 40, 0);
    EXPECT_EQ(selected(d), 1);
    click(60, 100, 0);
    EXPECT_EQ(selected(d), 1) << "a plain click replaces the selection";
    click(60, 41, krUI::ShiftModifier);
    EXPECT_EQ(selected(d), 2);
    click(60, 100, krUI::ShiftModifier);
    EXPECT_EQ(selected(d), 1) << "a shift-click on a selected curve takes it out";
    click(100, 70, 0);
    EXPECT_EQ(selected(d), 0);
    // The band holds both lines, not the upright one that leaves it.
    ASSERT_TRUE(d.playLine("mouse 10 30 80 70 145 110", why)) << why;
    EXPECT_EQ(selected(d), 2);
    EXPECT_EQ(d.doneSteps().size(), steps);
    // Delete takes the selected curves out as one step.
    ASSERT_TRUE(d.playLine("key Delete", why)) << why;
    EXPECT_EQ(d.doneSteps().size(), steps + 1);
    const std::string page = d.pageState();
    EXPECT_NE(page.find("strokes 1"), std::string::npos) << page;
}

// A selection shows four scale grips and a turn grip; a drag of the
// selected curves draws them where the drag takes them as it goes, before
// the step; Escape takes that drawing away and the tool's end every handle.
TEST(CurveSessions, SelectionHandlesAndTheLiveMove)
{
    ToolDriver d;
    openCurves(d, {kTwoLines[0], kTwoLines[1]});
    std::string why;
    ASSERT_TRUE(d.playLine("tool select", why)) << why;
    EXPECT_EQ(handleItems(d).grips, 0) << "handles without a selection";
    ASSERT_TRUE(d.playLine("mouse 10 30 80 70 145 110", why)) << why;
    ASSERT_EQ(selected(d), 2);
    EXPECT_EQ(handleItems(d).grips, 5);
    const std::string page = d.pageState();
    ASSERT_TRUE(mouseAt(d, 60, 40, 0, 0, why)) << why;
    for (double x : {70.0, 80.0, 90.0}) {
        ASSERT_TRUE(mouseAt(d, x, 40, 1, 0, why)) << why;
        const HandleItems drawn = handleItems(d);
        EXPECT_EQ(drawn.lines, 2);
        // The lines start at x 20; the drag has gone x - 60 to the right.
        EXPECT_NEAR(drawn.lineLeft, 20 + (x - 60), 1.5) << x;
    }
    EXPECT_EQ(d.pageState(), page) << "the move is made at the release";
    ASSERT_TRUE(d.playLine("key Escape", why)) << why;
    EXPECT_EQ(handleItems(d).lines, 0);
    EXPECT_EQ(handleItems(d).grips, 5);
    ASSERT_TRUE(mouseAt(d, 90, 40, 2, 0, why)) << why;
    EXPECT_EQ(d.pageState(), page);
    ASSERT_TRUE(d.playLine("tool pen", why)) << why;
    const HandleItems ended = handleItems(d);
    EXPECT_EQ(ended.grips + ended.lines, 0) << "handles left after the tool ended";
}

// The selection's scale grips sit on its bound, where the selected lines
// end, so each grip is drawn over a line. At each corner the hit test, the
// handle found there and a press all take the grip, and a drag from a
// corner scales the selection.
TEST(CurveSessions, AGripOverACurvesLineTakesThePressThere)
{
    ToolDriver d;
    openCurves(d, {kTwoLines[0], kTwoLines[1]});
    std::string why;
    ASSERT_TRUE(d.playLine("tool select", why)) << why;
    ASSERT_TRUE(d.playLine("mouse 10 30 80 70 145 110", why)) << why;
    ASSERT_EQ(selected(d), 2);
    krHost::SessionHost& host = *d.sessions();
    const krLinear::Point2 corners[4] = {{20, 40}, {140, 40}, {140, 100}, {20, 100}};
    for (const krLinear::Point2& corner : corners) {
        host.update();
        // The grip at the corner of the lines' own vertices.
        epCommonModel::KCurveGripManip* grip = nullptr;
        for (epCommonModel::DrawItem* item : host.curves().world().items())
            if (auto* g = dynamic_cast<epCommonModel::KCurveGripManip*>(item->intersectionHandler()))
                if (std::hypot(g->getPosition()[0] - corner[0], g->getPosition()[1] - corner[1]) < 2.0)
                    grip = g;
        ASSERT_NE(grip, nullptr) << corner[0] << "," << corner[1];
        const krLinear::Point2 pane = host.paneOf(krLinear::Point2(grip->getPosition()[0], grip->getPosition()[1]));
        EXPECT_EQ(host.handleAt(pane), grip) << corner[0] << "," << corner[1];
        krUI::MouseEvent probe(pane, pane, pane, 0, 0, 0, 0);
        host.curves().test().event(host.call(), probe);
        epCommonModel::Intersection* nearest = host.curves().test().nearestResult();
        ASSERT_NE(nearest, nullptr);
        EXPECT_EQ(nearest->handler(), grip) << "the root would take another item at " << corner[0] << "," << corner[1];
    }
    // Half way in from the lower right corner to the centre (80, 70): the
    // selection halves about its centre, one step.
    const size_t steps = d.doneSteps().size();
    ASSERT_TRUE(dragOnCanvas(d, krLinear::Point2(140, 100), krLinear::Point2(110, 85), why)) << why;
    EXPECT_EQ(d.doneSteps().size(), steps + 1);
    const std::vector<std::vector<krLinear::Point2>> v = curveVertices(d);
    ASSERT_EQ(v.size(), 2u);
    std::vector<double> rows;
    for (const std::vector<krLinear::Point2>& line : v) {
        ASSERT_FALSE(line.empty());
        double x0 = 1e300, x1 = -1e300;
        for (const krLinear::Point2& p : line) {
            x0 = std::min(x0, p[0]);
            x1 = std::max(x1, p[0]);
        }
        EXPECT_NEAR(x0, 50, 1.5);
        EXPECT_NEAR(x1, 110, 1.5);
        rows.push_back(line.front()[1]);
        EXPECT_LT(strayFrom(line, x0, x1, rows.back()), 1.5);
    }
    std::sort(rows.begin(), rows.end());
    EXPECT_NEAR(rows[0], 55, 1.5);
    EXPECT_NEAR(rows[1], 85, 1.5);
}

// A fill click inside three crossing lines fills their triangle with the
// brush colour as one step; a click outside, or inside lines whose ends
// leave a gap of a pixel, is refused and records nothing.
TEST(VectorFillSession, ClosedRegionsFillOpenOnesAreRefused)
{
    const struct {
        const char* name;
        std::vector<std::string> sides;
        double x, y;
        bool fills;
    } cases[] = {
        {"crossing", {"mouse 30 140 100 20", "mouse 90 20 170 140", "mouse 180 130 20 130"}, 100, 100, true},
        {"outside", {"mouse 30 140 100 20", "mouse 90 20 170 140", "mouse 180 130 20 130"}, 20, 20, false},
        {"gap of a pixel", {"mouse 30 140 100 20", "mouse 101 20 170 140", "mouse 180 130 20 130"}, 100, 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToolDriver d;
        openCurves(d, c.sides);
        std::string why;
        ASSERT_TRUE(d.playLine("tool fill", why)) << why;
        const size_t steps = d.doneSteps().size();
        char line[64];
        std::snprintf(line, sizeof line, "mouse %g %g %g %g", c.x, c.y, c.x, c.y);
        why.clear();
        EXPECT_EQ(d.playLine(line, why), c.fills) << why;
        EXPECT_EQ(d.doneSteps().size(), steps + (c.fills ? 1 : 0));
        const std::string curves = krHost::pageCurves(d.document());
        EXPECT_NE(curves.find(c.fills ? "fills 1" : "fills 0"), std::string::npos) << curves;
        if (!c.fills)
            EXPECT_NE(why.find("no region"), std::string::npos) << why;
    }
}

// The turns (changes between rising and falling) of the vertices with x
// in [x0, x1].
int turnsWithin(const std::vector<krLinear::Point2>& v, double x0, double x1)
{
    int turns = 0, was = 0;
    for (size_t i = 1; i < v.size(); ++i) {
        if (v[i][0] < x0 || v[i - 1][0] > x1)
            continue;
        const double dy = v[i][1] - v[i - 1][1];
        const int now = dy > 0.05 ? 1 : dy < -0.05 ? -1 : 0;
        if (now && was && now != was)
            ++turns;
        if (now)
            was = now;
    }
    return turns;
}

const char* const kZigzag = "mouse 20 40 25 47.5 30 55 35 62.5 40 70 45 62.5 50 55 55 47.5 60 40 65 47.5 70 55 75 62.5 80 70 85 62.5 90 55 95 47.5 100 40 105 47.5 110 55 115 62.5 120 70 125 62.5 130 55 135 47.5 140 40";

// A zigzag between rows 40 and 70 with five corners: a click straightens
// the whole curve between its ends; a drag from one side's middle to
// another's straightens the stretch between them, or fairs it into one
// bend; the curve's ends stay. Each is one step that undo takes back.
TEST(CurveStretchSessions, AClickTakesTheWholeCurveADragAStretch)
{
    const struct {
        const char* tool;
        const char* drag;
        const char* step;
        double x0, x1, row, most;
        int turns;
    } cases[] = {
        {"straighten", "mouse 30 55 30 55", "KCurve Straighten Operation", 20, 140, 40, 1.5, -1},
        {"straighten", "mouse 50 55 70 55 90 55 110 55", "KCurve Straighten Operation", 72, 88, 55, 1.5, -1},
        {"fair", "mouse 50 55 70 55 90 55 110 55", "KCurve Fair Operation", 55, 105, -1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.drag);
        ToolDriver d;
        openCurves(d, {kZigzag});
        const std::vector<krLinear::Point2> before = curveVertices(d).at(0);
        if (c.turns >= 0)
            ASSERT_GT(turnsWithin(before, c.x0, c.x1), c.turns);
        if (c.row >= 0)
            ASSERT_GT(strayFrom(before, c.x0, c.x1, c.row), 5.0);
        std::string why;
        ASSERT_TRUE(d.playLine(std::string("tool ") + c.tool, why)) << why;
        const std::string page = d.pageState();
        const size_t steps = d.doneSteps().size();
        ASSERT_TRUE(d.playLine(c.drag, why)) << why;
        // The tool offers its handles first; their check mark writes it.
        ASSERT_TRUE(krHost::straightenHandlesOf(d.sessions()->tool()) || krHost::fairHandlesOf(d.sessions()->tool()))
            << "no handles offered the stretch";
        ASSERT_TRUE(clickCheckMark(d, why)) << why;
        ASSERT_EQ(d.doneSteps().size(), steps + 1);
        EXPECT_EQ(d.doneSteps().back(), c.step);
        const std::vector<krLinear::Point2> after = curveVertices(d).at(0);
        if (c.turns >= 0)
            EXPECT_LE(turnsWithin(after, c.x0, c.x1), c.turns);
        if (c.row >= 0)
            EXPECT_LT(strayFrom(after, c.x0, c.x1, c.row), c.most);
        for (const auto& [was, now] : {std::pair(before.front(), after.front()), std::pair(before.back(), after.back())}) {
            EXPECT_NEAR(now[0], was[0], 0.5);
            EXPECT_NEAR(now[1], was[1], 0.5);
        }
        ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
        EXPECT_EQ(d.pageState(), page);
    }
}

// The drag shows the stretch's two ends as grips and the stretch as a
// line; Escape takes them away, and the release after it changes nothing.
// A press off every curve is refused.
TEST(CurveStretchSessions, TheStretchIsDrawnWhileDraggedAndEscapeMarksNothing)
{
    ToolDriver d;
    openCurves(d, {kZigzag});
    std::string why;
    ASSERT_TRUE(d.playLine("tool fair", why)) << why;
    const std::string page = d.pageState();
    const size_t steps = d.doneSteps().size();
    EXPECT_FALSE(d.playLine("mouse 80 120 80 120", why));
    EXPECT_NE(why.find("no curve"), std::string::npos) << why;
    ASSERT_TRUE(mouseAt(d, 50, 55, 0, 0, why)) << why;
    for (double x : {70.0, 90.0, 110.0})
        ASSERT_TRUE(mouseAt(d, x, 55, 1, 0, why)) << why;
    const HandleItems drawn = handleItems(d);
    EXPECT_EQ(drawn.grips, 2);
    EXPECT_EQ(drawn.lines, 1);
    EXPECT_NEAR(drawn.lineLeft, 50, 3);
    ASSERT_TRUE(d.playLine("key Escape", why)) << why;
    EXPECT_EQ(handleItems(d).grips + handleItems(d).lines, 0);
    ASSERT_TRUE(mouseAt(d, 110, 55, 2, 0, why)) << why;
    EXPECT_EQ(d.pageState(), page);
    EXPECT_EQ(d.doneSteps().size(), steps);
}

// The combine tool shows a grip at both ends of every curve; a join
// leaves one curve and its two ends, undo brings the four back, and the
// tool's end takes them away.
TEST(CurveSessions, CombineShowsEveryCurvesEnds)
{
    ToolDriver d;
    openCurves(d, {"mouse 20 40 60 40 100 40", "mouse 110 40 150 40 190 40"});
    std::string why;
    ASSERT_TRUE(d.playLine("tool combine", why)) << why;
    EXPECT_EQ(handleItems(d).grips, 4);
    ASSERT_TRUE(d.playLine("mouse 100 40 105 40 110 40", why)) << why;
    ASSERT_EQ(curveVertices(d).size(), 1u);
    EXPECT_EQ(handleItems(d).grips, 2);
    ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
    EXPECT_EQ(handleItems(d).grips, 4);
    ASSERT_TRUE(d.playLine("tool pen", why)) << why;
    EXPECT_EQ(handleItems(d).grips, 0);
}

// The curve point tool shows each point as a grip: a drag from a grip
// moves that point, Delete takes the touched one and its grip out, and
// the tool's end makes the curve and takes the grips away.
TEST(CurveSessions, CurvePointsShowAsGripsAndDragFromThem)
{
    ToolDriver d;
    openCurves(d, {});
    std::string why;
    ASSERT_TRUE(d.playLine("tool points", why)) << why;
    for (const char* at : {"mouse 30 40 30 40", "mouse 90 100 90 100", "mouse 150 40 150 40"})
        ASSERT_TRUE(d.playLine(at, why)) << why;
    EXPECT_EQ(handleItems(d).grips, 3);
    // 3 pixels off the middle point: on its grip.
    ASSERT_TRUE(d.playLine("mouse 92 102 92 120 92 132", why)) << why;
    EXPECT_EQ(handleItems(d).grips, 3) << "the drag added a point";
    ASSERT_TRUE(d.playLine("key Delete", why)) << why;
    EXPECT_EQ(handleItems(d).grips, 2);
    ASSERT_TRUE(d.playLine("finish", why)) << why;
    EXPECT_EQ(handleItems(d).grips, 0);
    ASSERT_EQ(curveVertices(d).size(), 1u);
    // The moved point was the one deleted: the curve runs between the others.
    double lowest = 0.0;
    const std::vector<krLinear::Point2> made = curveVertices(d)[0];
    for (const krLinear::Point2& p : made)
        lowest = std::max(lowest, p[1]);
    EXPECT_LT(lowest, 60.0);
}

namespace {

// The fill descriptions of the active vector layer's regions.
std::vector<epIllustration::FillInfo*> regionFills(ToolDriver& d)
{
    std::vector<epIllustration::FillInfo*> out;
    auto* layer = epIllustration::VectorLayer::getVectorLayer(d.document()->getRootLayerGroup()->getActiveLayer());
    kr::vector<epKernel::Entity*> regions;
    if (layer)
        layer->getAllVectorFillRegion(regions);
    for (epKernel::Entity* e : regions)
        if (auto* region = dynamic_cast<epIllustration::VectorFillRegion*>(e))
            if (auto* op = epIllustration::FillWarpOperator::getAsFillWarpOperator(layer->getFillWarpOperator(region)))
                out.push_back(op->getInputFillInfo());
    return out;
}

}  // namespace

// In a gradient mode a drag inside closed curves fills their region with
// a gradient from the press to the release, one step, its two points drawn
// as grips; a drag of a grip moves that point of the same fill, one step;
// undo puts the point and its grip back. A click makes no gradient.
TEST(VectorFillSession, AGradientFillsFromThePressToTheReleaseAndItsPointsDrag)
{
    for (const char* mode : {"linear", "radial"}) {
        SCOPED_TRACE(mode);
        ToolDriver d;
        openCurves(d, {"mouse 30 140 100 20", "mouse 90 20 170 140", "mouse 180 130 20 130"});
        std::string why;
        ASSERT_TRUE(d.playLine("tool fill", why)) << why;
        ASSERT_TRUE(d.playLine(std::string("set fill-mode ") + mode, why)) << why;
        EXPECT_FALSE(d.playLine("set fill-mode wavy", why));
        const size_t steps = d.doneSteps().size();
        EXPECT_FALSE(d.playLine("mouse 100 100 100 100", why));
        EXPECT_NE(why.find("drag"), std::string::npos) << why;
        EXPECT_EQ(handleItems(d).grips, 0);
        ASSERT_TRUE(d.playLine("mouse 80 110 100 110 120 110", why)) << why;
        EXPECT_EQ(d.doneSteps().size(), steps + 1);
        std::vector<epIllustration::FillInfo*> fills = regionFills(d);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0]->getFloodFillType(), std::string(mode) == "linear" ? epIllustration::FillInfo::eFillLinear
                                                                               : epIllustration::FillInfo::eFillRadial);
        EXPECT_EQ(fills[0]->getStartPoint(), krLinear::Point2(80, 110));
        EXPECT_EQ(fills[0]->getEndPoint(), krLinear::Point2(120, 110));
        EXPECT_EQ(handleItems(d).grips, 2);

        // The end's grip, 3 pixels off it, dragged up.
        ASSERT_TRUE(d.playLine("mouse 122 112 122 100 120 90", why)) << why;
        EXPECT_EQ(d.doneSteps().size(), steps + 2);
        fills = regionFills(d);
        ASSERT_EQ(fills.size(), 1u) << "the drag made another fill";
        EXPECT_EQ(fills[0]->getStartPoint(), krLinear::Point2(80, 110));
        EXPECT_EQ(fills[0]->getEndPoint(), krLinear::Point2(120, 90));
        EXPECT_EQ(handleItems(d).grips, 2);

        ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
        fills = regionFills(d);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0]->getEndPoint(), krLinear::Point2(120, 110));
        // Escape during a grip's drag leaves the fill as it was.
        const size_t undone = d.doneSteps().size();
        ASSERT_TRUE(mouseAt(d, 80, 110, 0, 0, why)) << why;
        ASSERT_TRUE(mouseAt(d, 60, 120, 1, 0, why)) << why;
        ASSERT_TRUE(d.playLine("key Escape", why)) << why;
        ASSERT_TRUE(mouseAt(d, 60, 120, 2, 0, why)) << why;
        EXPECT_EQ(d.doneSteps().size(), undone);
        EXPECT_EQ(regionFills(d).at(0)->getStartPoint(), krLinear::Point2(80, 110));
        EXPECT_EQ(handleItems(d).grips, 2);
        ASSERT_TRUE(d.playLine("tool pen", why)) << why;
        EXPECT_EQ(handleItems(d).grips, 0);
    }
}

// Curves selected when the tool starts are straightened (or faired) whole
// at once, all in one step that undo takes back; a curve left out of the
// selection stays as it was. Without a selection the start changes nothing.
TEST(CurveStretchSessions, TheSelectedCurvesAreTakenWholeInOneStep)
{
    for (const char* tool : {"straighten", "fair"}) {
        SCOPED_TRACE(tool);
        ToolDriver d;
        // Two zigzags and a third below them, out of the band.
        openCurves(d, {"mouse 20 20 40 35 60 20 80 35 100 20 120 35 140 20",
                       "mouse 20 60 40 75 60 60 80 75 100 60 120 75 140 60",
                       "mouse 20 120 40 135 60 120 80 135 100 120 120 135 140 120"});
        std::string why;
        ASSERT_TRUE(d.playLine(std::string("tool ") + tool, why)) << why;
        EXPECT_EQ(d.doneSteps().back(), "KCurve Stroke Operation") << "a start without a selection changed the page";
        ASSERT_TRUE(d.playLine("tool select", why)) << why;
        ASSERT_TRUE(d.playLine("mouse 10 10 80 50 150 90", why)) << why;
        ASSERT_EQ(selected(d), 2);
        const std::string page = d.pageState();
        const std::vector<std::vector<krLinear::Point2>> before = curveVertices(d);
        const size_t steps = d.doneSteps().size();
        ASSERT_TRUE(d.playLine(std::string("tool ") + tool, why)) << why;
        ASSERT_EQ(d.doneSteps().size(), steps + 1);
        EXPECT_EQ(d.doneSteps().back(), std::string(tool) == "fair" ? "KCurve Fair Operation" : "KCurve Straighten Operation");
        const std::vector<std::vector<krLinear::Point2>> after = curveVertices(d);
        ASSERT_EQ(after.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            const double row = before[i].front()[1];
            if (row > 100) {
                EXPECT_EQ(after[i].size(), before[i].size());
                EXPECT_GT(strayFrom(after[i], 20, 140, row), 5.0) << "the curve out of the band changed";
            } else {
                EXPECT_LT(strayFrom(after[i], 20, 140, row), 1.5) << i;
            }
        }
        ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
        EXPECT_EQ(d.pageState(), page);
    }
}

namespace {

// The user's stored guide mode, put back when a test ends: it outlives
// the documents.
struct KeptGuideMode {
    epIllustration::EGuideCurveVisibilityMode mode = epIllustration::GuideCurveDisplaySetting::readVisibilitySetting();
    ~KeptGuideMode() { epIllustration::GuideCurveDisplaySetting::writeVisibilitySetting(mode); }
};

// Per stroke of the active layer: whether it is painted (a registered,
// shown stroke that is no guide).
std::vector<bool> paintedStrokes(ToolDriver& d)
{
    std::vector<bool> out;
    epIllustration::VectorLayer* layer =
        epIllustration::VectorLayer::getVectorLayer(d.document()->getRootLayerGroup()->getActiveLayer());
    kr::vector<epKernel::Entity*> strokes;
    if (layer)
        layer->getAllVectorStrokes(strokes);
    for (epKernel::Entity* e : strokes) {
        epIllustration::VectorStroke* s = epIllustration::VectorStroke::getAsVectorStroke(e);
        out.push_back(s && !s->isGuideCurve() && s->getStrokeVisibility());
    }
    return out;
}

// The lines of a text, sorted: a file keeps no order of a layer's curves.
std::vector<std::string> sortedLines(const std::string& text)
{
    std::vector<std::string> out;
    for (size_t at = 0, next; at < text.size(); at = next + 1) {
        next = text.find('\n', at);
        if (next == std::string::npos)
            next = text.size();
        out.push_back(text.substr(at, next - at));
    }
    std::sort(out.begin(), out.end());
    return out;
}

int lineCount(const std::string& text, const char* start)
{
    int n = 0;
    for (size_t at = 0; (at = text.find(start, at)) != std::string::npos; ++at)
        ++n;
    return n;
}

}  // namespace

// The guide pen makes curves that are kept and shown but never painted;
// any other brush makes painted curves again. Each is one step, and the
// file keeps which curve is a guide.
TEST(GuideCurves, TheGuidePenMakesUnpaintedCurvesThatTheFileKeeps)
{
    KeptGuideMode kept;
    krHost::setGuidePen(false);
    char folder[] = "/tmp/guidecurvesXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/guides.ils";
    std::string why, curves;
    {
        ToolDriver d;
        openCurves(d, {});
        ASSERT_TRUE(d.playLine("guides all", why)) << why;
        ASSERT_TRUE(d.playLine("brush GuideBrush", why)) << why;
        ASSERT_TRUE(d.playLine(kTwoLines[0], why)) << why;
        EXPECT_EQ(d.doneSteps().back(), "KCurve Stroke Operation");
        curves = krHost::pageCurves(d.document());
        EXPECT_EQ(lineCount(curves, "  guide "), 1) << curves;
        EXPECT_EQ(lineCount(curves, "  degree "), 0) << curves;
        EXPECT_EQ(paintedStrokes(d), std::vector<bool>{false}) << "the guide was painted";
        ASSERT_EQ(krHost::shownGuideCurves(d.document()).size(), 1u);
        ASSERT_TRUE(d.playLine("brush Pen", why)) << why;
        EXPECT_FALSE(krHost::guidePenOn());
        ASSERT_TRUE(d.playLine(kTwoLines[1], why)) << why;
        curves = krHost::pageCurves(d.document());
        EXPECT_EQ(lineCount(curves, "  guide "), 1) << curves;
        EXPECT_EQ(lineCount(curves, "  degree "), 1) << curves;
        std::vector<bool> painted = paintedStrokes(d);
        std::sort(painted.begin(), painted.end());
        EXPECT_EQ(painted, (std::vector<bool>{false, true})) << "the pen's curve is not painted";
        ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
        ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
        EXPECT_TRUE(krHost::shownGuideCurves(d.document()).empty());
        ASSERT_TRUE(d.playLine("key Ctrl+Shift+Z", why)) << why;
        ASSERT_TRUE(d.playLine("key Ctrl+Shift+Z", why)) << why;
        EXPECT_EQ(krHost::pageCurves(d.document()), curves);
        ASSERT_TRUE(d.saveTo(path, why)) << why;
    }
    ToolDriver again;
    ASSERT_TRUE(again.openFile(path, why)) << why;
    EXPECT_EQ(sortedLines(krHost::pageCurves(again.document())), sortedLines(curves));
    EXPECT_EQ(krHost::shownGuideCurves(again.document()).size(), 1u);
    std::remove(path.c_str());
    rmdir(folder);
}

// Where each display mode shows guide curves: on the active layer alone
// (also while it is hidden), on every visible layer, or nowhere. The mode
// is the user's, kept for the next page.
TEST(GuideCurves, EachDisplayModeShowsTheGuidesItNames)
{
    KeptGuideMode kept;
    ToolDriver d;
    openCurves(d, {});
    std::string why;
    ASSERT_TRUE(d.playLine("brush GuideBrush", why)) << why;
    ASSERT_TRUE(d.playLine(kTwoLines[0], why)) << why;
    ASSERT_TRUE(d.playLine("command add-layer vector Other", why)) << why;
    ASSERT_TRUE(d.playLine("tool pen", why)) << why;
    ASSERT_TRUE(d.playLine(kTwoLines[1], why)) << why;
    ASSERT_TRUE(d.playLine("brush Pen", why)) << why;
    // "Other" is active: its guide runs along the lower row.
    auto rowsShown = [&d] {
        std::vector<int> rows;
        for (const krHost::GuideLine& g : krHost::shownGuideCurves(d.document()))
            rows.push_back(static_cast<int>(std::lround(g.xy[1])));
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    // The pane's rows are the page's here.
    const int lower = 100, upper = 40;
    struct Case {
        const char* lines;
        const char* mode;
        std::vector<int> rows;
    } cases[] = {
        {"guides all", "all", {upper, lower}},
        {"guides active", "active", {lower}},
        {"guides hidden", "hidden", {}},
        {"command visible Other off;guides all", "all", {upper}},
        {"command visible Other off;guides active", "active", {lower}},
        {"command visible Other on;command select Curves;guides active", "active", {upper}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        std::string lines = c.lines;
        for (size_t at = 0, next; at <= lines.size(); at = next + 1) {
            next = lines.find(';', at);
            if (next == std::string::npos)
                next = lines.size();
            ASSERT_TRUE(d.playLine(lines.substr(at, next - at), why)) << why;
        }
        EXPECT_EQ(krHost::guideCurveMode(d.document()), c.mode);
        EXPECT_EQ(rowsShown(), c.rows);
    }
    EXPECT_EQ(epIllustration::GuideCurveDisplaySetting::readVisibilitySetting(), epIllustration::eGuideCurveActiveLayerOnly);
    ToolDriver next;
    openCurves(next, {});
    EXPECT_EQ(krHost::guideCurveMode(next.document()), "active") << "a new page forgot the user's mode";
    EXPECT_FALSE(d.playLine("guides some", why));
    EXPECT_EQ(why, "guides active, all or hidden");
}

// The guides a canvas keeps between its events: a new guide, the layer
// moved, and each undone and redone give the guides as they now stand, as
// looked for afresh; the motion of a stroke being drawn, which changes no
// layer, samples no layer and walks no layer's members.
TEST(GuideCurves, AKeptCacheFollowsEditsUndoAndRedoAndAStrokeDrawnWalksNothing)
{
    KeptGuideMode kept;
    ToolDriver d;
    openCurves(d, {});
    std::string why;
    for (const char* line : {"guides all", "brush GuideBrush", kTwoLines[0], "brush Pen", kTwoLines[1]})
        ASSERT_TRUE(d.playLine(line, why)) << line << ": " << why;
    auto rows = [](const std::vector<krHost::GuideLine>& lines) {
        std::vector<int> out;
        for (const krHost::GuideLine& g : lines)
            out.push_back(static_cast<int>(std::lround(g.xy[1])));
        std::sort(out.begin(), out.end());
        return out;
    };
    krHost::GuideCurveCache cache;
    EXPECT_TRUE(cache.update(d.document()));
    EXPECT_EQ(rows(cache.lines()), std::vector<int>{40});
    auto unchanged = [&](const char* what) {
        SCOPED_TRACE(what);
        const uint64_t sampled = cache.layersSampled(), walks = epIllustration::VectorLayer::strokeWalks();
        const std::vector<krHost::GuideLine> before = cache.lines();
        EXPECT_FALSE(cache.update(d.document()));
        EXPECT_EQ(cache.lines(), before);
        EXPECT_EQ(cache.layersSampled(), sampled);
        EXPECT_EQ(epIllustration::VectorLayer::strokeWalks(), walks) << "a layer left as it was was walked";
    };
    unchanged("drawn");

    // A stroke being drawn lives in the tool until the release: each of its
    // motions is an event with nothing changed.
    ASSERT_TRUE(mouseAt(d, 30, 130, 0, 0, why)) << why;
    for (int i = 1; i <= 6; ++i) {
        ASSERT_TRUE(mouseAt(d, 30 + 15 * i, 130, 1, 0, why)) << why;
        unchanged("a motion");
    }
    ASSERT_TRUE(mouseAt(d, 130, 130, 2, 0, why)) << why;
    cache.update(d.document());
    EXPECT_EQ(rows(cache.lines()), std::vector<int>{40}) << "a painted curve shows no guide";
    unchanged("released");

    const struct {
        const char* what;
        std::vector<std::string> lines;
        std::vector<int> rows;
    } steps[] = {
        {"a second guide", {"brush GuideBrush", "mouse 20 70 60 70 100 70 140 70", "brush Pen"}, {40, 70}},
        {"the layer moved", {"tool transform", "mouse 80 70 80 75 80 80 80 85 80 90", "finish", "tool pen"}, {60, 90}},
        {"the move undone", {"key Ctrl+Z"}, {40, 70}},
        {"the move redone", {"key Ctrl+Shift+Z"}, {60, 90}},
        {"all undone but the first guide", {"key Ctrl+Z", "key Ctrl+Z", "key Ctrl+Z", "key Ctrl+Z"}, {40}},
        {"the second guide redone", {"key Ctrl+Shift+Z", "key Ctrl+Shift+Z", "key Ctrl+Shift+Z"}, {40, 70}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        for (const std::string& line : step.lines)
            ASSERT_TRUE(d.playLine(line, why)) << line << ": " << why;
        EXPECT_TRUE(cache.update(d.document()));
        EXPECT_EQ(rows(cache.lines()), step.rows);
        EXPECT_EQ(cache.lines(), krHost::shownGuideCurves(d.document()));
        unchanged(step.what);
    }
}

// The straighten handles as a user meets them: the drag along a zigzag
// marks the stretch and lays out sliders at its ends, fillet circles, the
// grip and the check mark; a slider dragged along the curve moves that
// end, a fillet circle dragged out widens its radius; nothing is written
// until the check mark, which writes it all as one step that undo takes
// back. Escape drops the handles and writes nothing.
TEST(CurveStretchSessions, TheStraightenHandlesMoveTheRangeAndTheFilletsBeforeTheCheckMark)
{
    ToolDriver d;
    openCurves(d, {kZigzag});
    std::string why;
    ASSERT_TRUE(d.playLine("tool straighten", why)) << why;
    const std::string page = d.pageState();
    const size_t steps = d.doneSteps().size();
    ASSERT_TRUE(d.playLine("mouse 50 55 70 55 90 55 110 55", why)) << why;
    epIllustration::KCurveStraightenManip* m = krHost::straightenHandlesOf(d.sessions()->tool());
    ASSERT_NE(m, nullptr);
    epIllustration::KCurveStraightenContext* tool =
        dynamic_cast<epIllustration::StraightenHandlesTool*>(m->getContext())->tool();
    for (epKernel::ManipulatorBase* h : std::initializer_list<epKernel::ManipulatorBase*>{
             m->beginSlider(), m->endSlider(), m->checkMark(), m->grip(), m->beginCircle(), m->endCircle()})
        EXPECT_TRUE(h && h->isVisible());
    // Drawn: the sliders, grip and check mark as images, the range line and
    // the two circles as lines.
    const HandleItems drawn = handleItems(d);
    EXPECT_GE(drawn.grips, 4);
    EXPECT_GE(drawn.lines, 3);
    const kr::vector<krLinear::Point2> line = tool->getPolyline();
    const int start = tool->getStartPoint(), end = tool->getEndPoint();
    ASSERT_GE(start, 8) << "the stretch starts too near the curve's start for the test";
    // The begin slider dragged back along the curve to the zigzag's first corner.
    const krLinear::Point2 from = line[start];
    int target = 0;
    for (int i = 0; i < start; ++i)
        if (std::hypot(line[i][0] - 40, line[i][1] - 70) < std::hypot(line[target][0] - 40, line[target][1] - 70))
            target = i;
    ASSERT_TRUE(dragOnCanvas(d, from, line[target], why)) << why;
    EXPECT_LT(tool->getStartPoint(), start - 2) << "the begin slider did not move the range's start";
    EXPECT_EQ(tool->getEndPoint(), end);
    // Undo and redo step through the handles' edits while the tool runs.
    const int slid = tool->getStartPoint();
    ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
    EXPECT_EQ(tool->getStartPoint(), start);
    EXPECT_EQ(m->beginSlider()->getPosID(), start);
    ASSERT_TRUE(d.playLine("key Ctrl+Shift+Z", why)) << why;
    ASSERT_EQ(tool->getStartPoint(), slid);
    ASSERT_NE(krHost::straightenHandlesOf(d.sessions()->tool()), nullptr);
    m = krHost::straightenHandlesOf(d.sessions()->tool());
    EXPECT_NE(krHost::straightenHandlesOf(d.sessions()->tool()), nullptr) << "a slider's drag ended the tool";
    // The begin circle dragged out from radius 30 to 40 from its centre.
    const double was = tool->getBeginRadius();
    const krLinear::Point2 centre = tool->getStartCircleCenter();
    const krLinear::Point2 rim(centre[0], centre[1] + was);
    ASSERT_TRUE(dragOnCanvas(d, rim, krLinear::Point2(centre[0], centre[1] + was + 10), why)) << why;
    const krLinear::Point2 s0 = tool->getPolyline()[tool->getStartPoint()];
    EXPECT_NEAR(tool->getBeginRadius(), std::hypot(centre[0] - s0[0], centre[1] + was + 10 - s0[1]), 1.0);
    EXPECT_GT(tool->getBeginRadius(), was + 5);
    EXPECT_NEAR(std::hypot(m->beginCirclePoints()[0][0] - centre[0], m->beginCirclePoints()[0][1] - centre[1]),
                tool->getBeginRadius(), 1e-6);
    EXPECT_NE(krHost::straightenHandlesOf(d.sessions()->tool()), nullptr) << "a circle's drag ended the tool";
    ASSERT_TRUE(clickCheckMark(d, why)) << why;
    ASSERT_EQ(d.doneSteps().size(), steps + 1);
    EXPECT_EQ(d.doneSteps().back(), "KCurve Straighten Operation");
    EXPECT_EQ(krHost::straightenHandlesOf(d.sessions()->tool()), nullptr) << "the handles stay after the check mark";
    const std::vector<krLinear::Point2> after = curveVertices(d).at(0);
    // Straight from past the first corner: the slider's new start held.
    EXPECT_LT(strayFrom(after, 52, 88, 58), 6.0);
    ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
    EXPECT_EQ(d.pageState(), page);
    // Escape drops offered handles and writes nothing.
    ASSERT_TRUE(d.playLine("mouse 50 55 70 55 90 55 110 55", why)) << why;
    ASSERT_NE(krHost::straightenHandlesOf(d.sessions()->tool()), nullptr);
    ASSERT_TRUE(d.playLine("key Escape", why)) << why;
    EXPECT_EQ(krHost::straightenHandlesOf(d.sessions()->tool()), nullptr);
    EXPECT_EQ(d.pageState(), page);
}

// The grip pulls the faired stretch through where it is dragged; the
// straighten tool keeps the pulled grip's place. The check mark writes
// either as one step.
TEST(CurveStretchSessions, TheGripPullsTheFairedStretch)
{
    for (const char* name : {"fair", "straighten"}) {
        SCOPED_TRACE(name);
        ToolDriver d;
        openCurves(d, {kZigzag});
        std::string why;
        ASSERT_TRUE(d.playLine(std::string("tool ") + name, why)) << why;
        const size_t steps = d.doneSteps().size();
        ASSERT_TRUE(d.playLine("mouse 30 55 50 55 70 55 90 55 110 55 130 55", why)) << why;
        epIllustration::KCurveFairManip* f = krHost::fairHandlesOf(d.sessions()->tool());
        epIllustration::KCurveStraightenManip* s = krHost::straightenHandlesOf(d.sessions()->tool());
        epCommonModel::KCurveGripManip* grip = f ? f->grip() : s ? s->grip() : nullptr;
        ASSERT_TRUE(grip && grip->isVisible());
        const krLinear::Point at = grip->getPosition();
        const krLinear::Point2 to(at[0], at[1] + 25);
        ASSERT_TRUE(dragOnCanvas(d, krLinear::Point2(at[0], at[1]), to, why)) << why;
        const krLinear::Point moved = grip->getPosition();
        EXPECT_NEAR(moved[0], to[0], 1e-6);
        EXPECT_NEAR(moved[1], to[1], 1e-6);
        if (f) {
            auto* tool = dynamic_cast<epIllustration::FairHandlesTool*>(f->getContext())->tool();
            EXPECT_TRUE(tool->isGripPositionChanged());
        } else {
            auto* tool = dynamic_cast<epIllustration::StraightenHandlesTool*>(s->getContext())->tool();
            EXPECT_TRUE(tool->isGripPositionChanged());
            EXPECT_NEAR(tool->getGripPosition()[1], to[1], 1e-6);
        }
        ASSERT_TRUE(clickCheckMark(d, why)) << why;
        ASSERT_EQ(d.doneSteps().size(), steps + 1);
        if (f) {
            // The faired curve passes near the pulled grip.
            double nearest = 1e300;
            const std::vector<krLinear::Point2> faired = curveVertices(d).at(0);
            for (const krLinear::Point2& p : faired)
                nearest = std::min(nearest, std::hypot(p[0] - to[0], p[1] - to[1]));
            EXPECT_LT(nearest, 4.0);
        }
    }
}

namespace {

// The rows (first vertex's y) and left ends of the active layer's curves, sorted.
std::vector<std::pair<long, long>> curveRows(ToolDriver& d)
{
    std::vector<std::pair<long, long>> rows;
    for (const std::vector<krLinear::Point2>& v : curveVertices(d))
        if (!v.empty())
            rows.emplace_back(std::lround(v.front()[1]), std::lround(v.front()[0]));
    std::sort(rows.begin(), rows.end());
    return rows;
}

}  // namespace

// Copy with curves selected puts those curves on the clipboard; each paste
// into their own layer adds them as new, selected curves 20 further right
// and down, one step that undo takes back; a new copy starts that again.
TEST(CurveClipboard, CopyAndPasteAddTheSelectedCurvesAsNewOnes)
{
    ToolDriver d;
    openCurves(d, {kTwoLines[0], kTwoLines[1]});
    std::string why;
    ASSERT_TRUE(d.playLine("tool select", why)) << why;
    ASSERT_TRUE(d.playLine("mouse 10 30 80 50 150 50", why)) << why;
    ASSERT_EQ(selected(d), 1);
    const std::vector<std::pair<long, long>> two = curveRows(d);
    ASSERT_EQ(two.size(), 2u);
    const std::pair<long, long> chosen = two[0].first == 40 ? two[0] : two[1];
    ASSERT_EQ(chosen.first, 40) << "the band took the other curve";
    const std::string page = d.pageState();
    const size_t steps = d.doneSteps().size();
    ASSERT_TRUE(d.playLine("command copy", why)) << why;
    EXPECT_EQ(d.pageState(), page) << "a copy changed the page";
    for (int paste = 1; paste <= 2; ++paste) {
        SCOPED_TRACE(paste);
        ASSERT_TRUE(d.playLine("command paste", why)) << why;
        ASSERT_EQ(d.doneSteps().size(), steps + paste);
        EXPECT_EQ(d.doneSteps().back(), "Paste Layer Operation");
        std::vector<std::pair<long, long>> expected = two;
        for (int k = 1; k <= paste; ++k)
            expected.emplace_back(chosen.first - 20 * k, chosen.second + 20 * k);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(curveRows(d), expected);
        EXPECT_EQ(selected(d), 1) << "the pasted curve is the selection";
    }
    // Copying the pasted curve starts the counting again: it lands 20 on.
    ASSERT_TRUE(d.playLine("command copy", why)) << why;
    ASSERT_TRUE(d.playLine("command paste", why)) << why;
    const std::vector<std::pair<long, long>> five = curveRows(d);
    ASSERT_EQ(five.size(), 5u);
    EXPECT_EQ(five.front(), std::make_pair(chosen.first - 60, chosen.second + 60));
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
    EXPECT_EQ(d.pageState(), page);
    // Redo brings the paste back.
    ASSERT_TRUE(d.playLine("key Ctrl+Y", why)) << why;
    const std::string three = d.pageState();
    EXPECT_NE(three.find("strokes 3"), std::string::npos) << three;
}

// Cut with curves selected takes them out and onto the clipboard in one
// step; paste brings them back as new curves. Nothing selected, or a
// locked layer, is refused with its reason and records nothing.
TEST(CurveClipboard, CutTakesTheSelectedCurvesAndPasteBringsThemBack)
{
    ToolDriver d;
    openCurves(d, {kTwoLines[0], kTwoLines[1]});
    std::string why;
    const size_t drawn = d.doneSteps().size();
    EXPECT_FALSE(d.playLine("command cut", why));
    EXPECT_EQ(d.doneSteps().size(), drawn);
    ASSERT_TRUE(d.playLine("tool select", why)) << why;
    ASSERT_TRUE(d.playLine("mouse 10 30 80 50 150 50", why)) << why;
    ASSERT_EQ(selected(d), 1);
    const std::vector<std::pair<long, long>> two = curveRows(d);
    const std::string page = d.pageState();
    ASSERT_TRUE(d.playLine("command cut", why)) << why;
    ASSERT_EQ(d.doneSteps().size(), drawn + 1);
    const std::vector<std::pair<long, long>> one = curveRows(d);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].first, 100) << "cut took the curve that was not selected";
    ASSERT_TRUE(d.playLine("command paste", why)) << why;
    ASSERT_EQ(d.doneSteps().size(), drawn + 2);
    // Back in its own layer, 20 on from where it was cut.
    const std::vector<std::pair<long, long>> back = curveRows(d);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], std::make_pair(20L, two[0].second + 20));
    ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
    ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
    EXPECT_EQ(d.pageState(), page);
    // Selected curves of a locked layer stay.
    ASSERT_TRUE(d.playLine("command lock Curves on", why)) << why;
    const size_t locked = d.doneSteps().size();
    EXPECT_FALSE(d.playLine("command cut", why));
    EXPECT_NE(why.find("locked"), std::string::npos) << why;
    EXPECT_EQ(d.doneSteps().size(), locked);
    EXPECT_EQ(curveRows(d).size(), 2u);
}
