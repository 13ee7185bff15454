// The resolution of junctions after an update looks again only at the
// disks and curves that changed since it last looked, and finds there what
// looking at everything again finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/CurveIntersections.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

#include "SegmentLayer.h"

using namespace epCommonModel;
using namespace fillstest;

namespace resolutiontest {

// Cubic strokes wandering over a square, as a person sketches: each
// control point a step from the one before.
struct Sketch {
    std::mt19937 rng;
    double side;
    double step;
    Sketch(unsigned seed, double side_, double step_) : rng(seed), side(side_), step(step_) {}
    krNUX::nuxCompactSpline stroke()
    {
        std::uniform_real_distribution<double> at(0.0, side), by(-step, step);
        double xy[8];
        xy[0] = at(rng);
        xy[1] = at(rng);
        for (int i = 1; i < 4; ++i) {
            xy[2 * i] = std::clamp(xy[2 * i - 2] + by(rng), 0.0, side);
            xy[2 * i + 1] = std::clamp(xy[2 * i - 1] + by(rng), 0.0, side);
        }
        return cubicSpline(xy);
    }
};

// Everything the crossings and junctions say, to the bit: each disk's
// point and uses in order, each curve's crossings and uses along it, and
// where its segments end.
std::string stateOf(Layer& layer)
{
    std::map<const NurbsCurve*, size_t> curveAt;
    for (size_t i = 0; i < layer.curves.size(); ++i)
        curveAt[layer.curves[i].get()] = i;
    CurveIntersectionManager& m = layer.manager.intersectionManager();
    std::map<const CurveIntersection*, size_t> diskAt;
    std::string out;
    auto add = [&out](double v) {
        char buf[40];
        std::snprintf(buf, sizeof buf, " %a", v);
        out += buf;
    };
    const auto& disks = m.getDisks();
    for (int i = 0; i < disks.size(); ++i) {
        const CurveIntersection& d = *disks[i];
        diskAt[&d] = static_cast<size_t>(i);
        out += "\ndisk";
        add(d.getPoint()[0]);
        add(d.getPoint()[1]);
        out += d.isExact() ? " exact" : " near";
        for (const kr::Reference<CurveIntersectionUse>& u : d.getUses()) {
            out += ' ';
            out += std::to_string(curveAt[u->getCurveOcc().getEntity()]);
            add(u->getParam());
        }
    }
    for (size_t i = 0; i < layer.curves.size(); ++i) {
        const CurveOcc c(layer.root.get(), layer.curves[i].get());
        CurveIntersections* x = layer.manager.getIntersections(c);
        out += "\ncurve ";
        out += std::to_string(i);
        for (int k = 0; x && k < x->getNumPoints(); ++k) {
            out += " x";
            out += std::to_string(curveAt[x->getIntersectingCurve(k).getEntity()]);
            add(x->getBaseParam(k));
            add(x->getOtherParam(k));
        }
        for (int k = 0; x && k < x->getIntersectionUses().size(); ++k) {
            const CurveIntersectionUse& u = *x->getIntersectionUses()[k];
            out += " u";
            out += std::to_string(diskAt.count(u.getIntersection()) ? diskAt[u.getIntersection()] : disks.size());
            add(u.getParam());
        }
        for (const std::pair<double, double>& s : layer.spans(c)) {
            out += " s";
            add(s.first);
            add(s.second);
        }
    }
    return out;
}

// The curves meeting the curve at a crossing, and the curve itself.
std::set<const NurbsCurve*> partnersOf(Layer& layer, size_t index)
{
    std::set<const NurbsCurve*> out{layer.curves[index].get()};
    if (CurveIntersections* x = layer.manager.getIntersections(CurveOcc(layer.root.get(), layer.curves[index].get())))
        for (int k = 0; k < x->getNumPoints(); ++k)
            out.insert(x->getIntersectingCurve(k).getEntity());
    return out;
}

// Crossings and uses listed by the curves: what the resolution looks at
// where they changed.
uint64_t listedBy(Layer& layer, const std::set<const NurbsCurve*>& curves)
{
    uint64_t n = 0;
    for (const kr::Reference<NurbsCurve>& c : layer.curves) {
        if (!curves.count(c.get()))
            continue;
        if (CurveIntersections* x = layer.manager.getIntersections(CurveOcc(layer.root.get(), c.get())))
            n += static_cast<uint64_t>(x->getNumPoints()) + static_cast<uint64_t>(x->getIntersectionUses().size());
    }
    return n;
}

TEST(JunctionResolution, TheUpdateAfterOneReshapedStrokeLooksOnlyAboutIt)
{
    // A thousand strokes, as in the benchmark of region finding, and one of
    // them reshaped again and again.
    Layer layer;
    Sketch sketch(135, 2000.0, 80.0);
    for (int i = 0; i < 1000; ++i)
        layer.curves.push_back(NurbsCurve::create(sketch.stroke(), layer.group.get(), 0));
    layer.enable();
    layer.settle();
    CurveIntersectionManager& m = layer.manager.intersectionManager();
    const uint64_t first = m.resolutionWork();
    ASSERT_GT(first, 1000u);
    uint64_t crossed = 0;
    for (size_t r = 0; r < 12; ++r) {
        SCOPED_TRACE("reshape " + std::to_string(r));
        const size_t which = (r * 83) % layer.curves.size();
        std::set<const NurbsCurve*> near = partnersOf(layer, which);
        const uint64_t before = m.resolutionWork(), listedBefore = listedBy(layer, near);
        layer.curves[which]->replaceSpline(sketch.stroke());
        layer.settle();
        const std::set<const NurbsCurve*> after = partnersOf(layer, which);
        crossed += after.size() - 1;
        near.insert(after.begin(), after.end());
        const uint64_t work = m.resolutionWork() - before;
        // The disks and curves about the stroke before and after, a few
        // looks each; looking at every one again is about the first
        // update's work.
        EXPECT_LE(work, 2 * (listedBefore + listedBy(layer, near)) + 16);
        EXPECT_LT(10 * work, first);
    }
    // The reshaped strokes crossed others: their neighbourhoods were not
    // empty.
    EXPECT_GT(crossed, 5u);
}

TEST(JunctionResolution, LookingAtWhatChangedFindsWhatLookingAtEverythingFinds)
{
    struct Case {
        const char* name;
        unsigned seed;
        double side, step;
        int strokes;
        // Copies of the first stroke drawn over it.
        int copies;
    };
    // Strokes crossing here and there, dense enough that crossings cluster
    // into junctions of near places; and copies of a stroke among them.
    const Case cases[] = {
        {"sparse", 7, 600.0, 60.0, 200, 0},
        {"dense", 11, 300.0, 70.0, 220, 0},
        {"short strokes in clusters", 23, 120.0, 12.0, 260, 0},
        {"copies among strokes", 31, 200.0, 50.0, 80, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer changed, everything;
        everything.manager.intersectionManager().setResolveAll(true);
        Sketch sketch(c.seed, c.side, c.step);
        std::vector<krNUX::nuxCompactSpline> strokes;
        for (int i = 0; i < c.strokes; ++i)
            strokes.push_back(sketch.stroke());
        for (int i = 0; i < c.copies; ++i) {
            krNUX::nuxCompactSpline s = strokes[0];
            if (i % 2)
                krNUX::reverse(s);
            strokes.push_back(s);
        }
        for (Layer* l : {&changed, &everything}) {
            for (const krNUX::nuxCompactSpline& s : strokes)
                l->curves.push_back(NurbsCurve::create(s, l->group.get(), 0));
            l->enable();
            l->settle();
        }
        const std::string start = stateOf(changed);
        ASSERT_EQ(start, stateOf(everything));
        ASSERT_NE(start.find(" near"), std::string::npos) << "no junction of near places to resolve";
        // Reshaped one at a time, then a stroke added and one taken away.
        for (int r = 0; r < 8; ++r) {
            SCOPED_TRACE("step " + std::to_string(r));
            const size_t which = (static_cast<size_t>(r) * 37 + 3) % strokes.size();
            const krNUX::nuxCompactSpline s = sketch.stroke();
            for (Layer* l : {&changed, &everything}) {
                if (r == 6) {
                    l->curves.push_back(NurbsCurve::create(s, l->group.get(), 0));
                } else if (r == 7) {
                    l->group->removeEntity(l->curves[which].get());
                } else {
                    l->curves[which]->replaceSpline(s);
                }
                l->settle();
            }
            ASSERT_EQ(stateOf(changed), stateOf(everything));
        }
        EXPECT_LT(changed.manager.intersectionManager().resolutionWork(),
                  everything.manager.intersectionManager().resolutionWork());
    }
}

TEST(JunctionResolution, AStrokeReshapedToPassAJunctionJoinsItAsWhenAllIsLookedAt)
{
    // Six lines across a square crossing within 0.7 of a point make
    // junctions of several near crossings; one line passes 0.04 from one of
    // them and crosses none of its curves there. Each line in turn is drawn
    // last, reshaped from a stroke parked far away: the junction it passes
    // is unchanged, and still it joins it.
    const std::vector<std::vector<double>> square = {{-3, 0, 103, 0}, {100, -3, 100, 103}, {103, 100, -3, 100}, {0, 103, 0, -3}};
    const std::vector<std::vector<double>> lines = {
        {-3, 39.552867129421159, 103, 78.774233271067345},
        {103, 65.654587523593392, -3.0000000000000284, 66.388166505337765},
        {103, 50.01372702781574, -3, 98.787020060614068},
        {103, 43.92488313063766, 10.604408539374987, 103},
        {103, 25.658099380947647, 37.048566737117625, 102.99999999999999},
        {103, 38.243009524602712, 23.131297668620221, 103.00000000000001}};
    bool joined = false;
    for (size_t late = 0; late < lines.size(); ++late) {
        SCOPED_TRACE("line " + std::to_string(late) + " drawn last");
        Layer changed, everything;
        everything.manager.intersectionManager().setResolveAll(true);
        for (Layer* l : {&changed, &everything}) {
            for (const std::vector<double>& s : square)
                l->line(s[0], s[1], s[2], s[3]);
            for (size_t i = 0; i < lines.size(); ++i)
                if (i != late)
                    l->line(lines[i][0], lines[i][1], lines[i][2], lines[i][3]);
            l->line(300, 300, 310, 305);
            l->enable();
            l->settle();
        }
        ASSERT_EQ(stateOf(changed), stateOf(everything));
        const std::vector<double>& s = lines[late];
        for (Layer* l : {&changed, &everything}) {
            l->curves.back()->replaceSpline(segment(s[0], s[1], s[2], s[3]));
            l->settle();
        }
        const std::string after = stateOf(changed);
        ASSERT_EQ(after, stateOf(everything));
        // The line drawn last has a use in a junction that is not exact.
        CurveIntersections* x = changed.manager.getIntersections(CurveOcc(changed.root.get(), changed.curves.back().get()));
        ASSERT_NE(x, nullptr);
        for (int k = 0; k < x->getIntersectionUses().size(); ++k)
            joined = joined || !x->getIntersectionUses()[k]->getIntersection()->isExact();
    }
    EXPECT_TRUE(joined);
}

}  // namespace resolutiontest
