// Strokes drawn many times over on one track: the crossings kept grow with
// the number of copies, not its square, and the faces found are those of
// the drawing with each stroke once, and those found when every pair of
// copies is crossed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/CurveIntersections.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/DirectedSegment.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

#include "LoopArea.h"
#include "SegmentLayer.h"

using namespace epCommonModel;
using namespace fillstest;

namespace copiestest {

struct Stroke {
    krNUX::nuxCompactSpline spline;
    // Drawn this many times when the copies are drawn.
    int copies = 1;
    // Every second copy drawn the other way round.
    bool alternate = false;
    // Each control point of each copy but the first moved by up to this
    // along each axis, at random: copies that are not bit for bit alike.
    double apart = 0;
};

struct Drawing {
    std::string name;
    std::vector<Stroke> strokes;
};

struct Drawn {
    Layer layer;
    // The stroke each curve of the layer draws.
    std::vector<size_t> strokeOf;
};

void moveCopy(krNUX::nuxCompactSpline& spline, double apart, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> by(-apart, apart);
    const int n = spline.getNumCVs();
    // A closed stroke stays closed.
    const bool closed = n > 1 && spline.CV(0)[0] == spline.CV(n - 1)[0] && spline.CV(0)[1] == spline.CV(n - 1)[1];
    for (int j = 0; j < n; ++j) {
        spline.CV(j)[0] += by(rng);
        spline.CV(j)[1] += by(rng);
    }
    if (closed) {
        spline.CV(n - 1)[0] = spline.CV(0)[0];
        spline.CV(n - 1)[1] = spline.CV(0)[1];
    }
    spline.modified();
}

// With copies each stroke as often as it says, else once; grouped or
// every pair of copies crossed.
void draw(Drawn& d, const Drawing& drawing, bool copies, bool grouped)
{
    d.layer.manager.intersectionManager().setGroupCopies(grouped);
    for (size_t i = 0; i < drawing.strokes.size(); ++i) {
        const Stroke& s = drawing.strokes[i];
        for (int k = 0; k < (copies ? s.copies : 1); ++k) {
            krNUX::nuxCompactSpline spline = s.spline;
            if (k > 0 && s.apart > 0)
                moveCopy(spline, s.apart, static_cast<unsigned>(i * 7919 + static_cast<size_t>(k)));
            if (s.alternate && k % 2 == 1)
                krNUX::reverse(spline);
            d.layer.curves.push_back(NurbsCurve::create(spline, d.layer.group.get(), 0));
            d.strokeOf.push_back(i);
        }
    }
    d.layer.enable();
    d.layer.settle();
}

size_t curveIndex(const Drawn& d, const NurbsCurve* c)
{
    for (size_t i = 0; i < d.layer.curves.size(); ++i)
        if (d.layer.curves[i].get() == c)
            return i;
    return d.layer.curves.size();
}

double walkedArea(const DirSegVec& loop)
{
    return walkedLoopArea(loop, 64);
}

struct Face {
    bool found = false;
    double area = 0;
    std::vector<double> holes;
    // Per segment of the boundary and of each hole: the curve, and where
    // it is walked from and to.
    std::vector<std::vector<double>> walk;
    // The same with the stroke for the curve and the points for the
    // parameters, as the drawing with each stroke once has them.
    std::vector<std::vector<double>> track;
};

void describe(const Drawn& d, const DirSegVec& loop, Face& f)
{
    for (const DirectedSegment& s : loop) {
        const NurbsCurve* c = s.getUseUseCurveSegmentData() ? s.getUseUseCurveSegmentData()->getBaseCurve() : nullptr;
        const size_t at = curveIndex(d, c);
        f.walk.push_back({static_cast<double>(at), s.startParam(), s.endParam()});
        krLinear::Point p(0, 0, 0), q(0, 0, 0);
        if (c) {
            c->evalPoint(s.startParam(), p);
            c->evalPoint(s.endParam(), q);
        }
        f.track.push_back({at < d.strokeOf.size() ? static_cast<double>(d.strokeOf[at]) : -1.0, p[0], p[1], q[0], q[1]});
    }
    f.walk.push_back({});
    f.track.push_back({});
}

Face faceAt(Drawn& d, double x, double y)
{
    DirSegVec loop;
    kr::vector<DirSegVec> inner;
    CurveSegmentManager::SegmentRefs visited, first;
    Face f;
    f.found = d.layer.manager.findRegionContainingPoint(krLinear::Point2Flt(static_cast<float>(x), static_cast<float>(y)),
                                                        loop, inner, visited, first);
    if (!f.found)
        return f;
    f.area = walkedArea(loop);
    describe(d, loop, f);
    for (const DirSegVec& h : inner) {
        f.holes.push_back(std::fabs(walkedArea(h)));
        describe(d, h, f);
    }
    std::sort(f.holes.begin(), f.holes.end());
    return f;
}

std::vector<std::pair<double, double>> probes()
{
    std::vector<std::pair<double, double>> out;
    for (double x = 3; x < 100; x += 13)
        for (double y = 4; y < 100; y += 13)
            out.emplace_back(x, y);
    return out;
}

// Crossings as every curve lists them, and uses of disks.
struct Records {
    size_t crossings = 0;
    size_t uses = 0;
};

Records recordsOf(Layer& l)
{
    Records r;
    for (const kr::Reference<NurbsCurve>& c : l.curves)
        if (CurveIntersections* x = l.manager.getIntersections(CurveOcc(l.root.get(), c.get()))) {
            r.crossings += static_cast<size_t>(x->getNumPoints());
            r.uses += static_cast<size_t>(x->getIntersectionUses().size());
        }
    return r;
}

// Per curve, the places along it where it crosses anything: where its
// drawn segments end and its junction grips lie.
std::vector<std::vector<double>> crossingPlaces(Drawn& d)
{
    std::vector<std::vector<double>> out;
    for (const kr::Reference<NurbsCurve>& c : d.layer.curves) {
        std::vector<double> places;
        if (!c)
            continue;
        if (CurveIntersections* x = d.layer.manager.getIntersections(CurveOcc(d.layer.root.get(), c.get())))
            for (int i = 0; i < x->getNumPoints(); ++i)
                if (places.empty() || std::fabs(places.back() - x->getBaseParam(i)) > 1e-9)
                    places.push_back(x->getBaseParam(i));
        out.push_back(places);
    }
    return out;
}

const double kCubic[8] = {10, 10, 40, 80, 70, -20, 100, 50};

std::vector<Drawing> drawings()
{
    std::vector<Drawing> out;
    const std::vector<Stroke> square = {{segment(0, 0, 100, 0)},
                                        {segment(100, 0, 100, 100)},
                                        {segment(100, 100, 0, 100)},
                                        {segment(0, 100, 0, 0)}};
    {
        Drawing d{"copies crossed by other strokes", square};
        d.strokes.push_back({segment(-10, 20, 110, 80), 5, false});
        d.strokes.push_back({cubicSpline(kCubic), 4, false});
        d.strokes.push_back({segment(60, -10, 30, 110), 1, false});
        out.push_back(d);
    }
    {
        Drawing d{"copies of part of a stroke", square};
        d.strokes.push_back({segment(20, 0, 70, 0), 6, true});
        d.strokes.push_back({segment(100, 30, 100, 60), 3, false});
        d.strokes.push_back({segment(40, -10, 40, 110), 1, false});
        d.strokes.push_back({segment(-10, 45, 110, 45), 2, false});
        out.push_back(d);
    }
    {
        Drawing d{"copies drawn both ways round", square};
        d.strokes.push_back({polylineSpline({{0, 50}, {30, 20}, {60, 80}, {100, 50}}), 5, true});
        d.strokes.push_back({cubicSpline(kCubic), 4, true});
        d.strokes.push_back({segment(50, -10, 50, 110), 3, true});
        out.push_back(d);
    }
    {
        // An island drawn again and again inside the square, a line through
        // it, and a stroke ending on one of its sides.
        Drawing d{"an island drawn many times over", square};
        krNUX::nuxCompactSpline ring(4, 1, 1, 3, false);
        const double corners[5][2] = {{30, 30}, {70, 30}, {70, 70}, {30, 70}, {30, 30}};
        ring.knot(-1) = 0;
        for (int i = 0; i <= 4; ++i) {
            ring.knot(i) = i;
            ring.CV(i)[0] = corners[i][0];
            ring.CV(i)[1] = corners[i][1];
            ring.CV(i)[2] = 0;
        }
        ring.knot(5) = 4;
        ring.modified();
        d.strokes.push_back({ring, 4, false});
        d.strokes.push_back({segment(10, 50, 90, 55), 2, true});
        d.strokes.push_back({segment(50, 90, 50, 70), 3, false});
        out.push_back(d);
    }
    {
        // The island of the square drawn both ways round, which keeps its
        // seam where it was, with a line through it and a stroke ending on
        // one of its sides.
        Drawing d = out[3];
        d.name = "a closed stroke drawn both ways round";
        d.strokes[4].copies = 6;
        d.strokes[4].alternate = true;
        out.push_back(d);
    }
    {
        Drawing d{"cubic copies crossed by lines", {}};
        d.strokes.push_back({cubicSpline(kCubic), 7, false});
        d.strokes.push_back({segment(0, 30, 110, 30), 1, false});
        d.strokes.push_back({segment(50, -30, 50, 90), 2, false});
        d.strokes.push_back({segment(0, 5, 110, 5), 1, false});
        out.push_back(d);
    }
    return out;
}

// How alike the faces of two drawings must be: walked over the same curves
// between the same parameters, or over the same strokes between the same
// points.
enum class Alike { walks, tracks };

// Segments described as tracks, loop by loop (each closed by an empty
// one): the same loops, in the same order, each turned to start anywhere.
bool sameLoops(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b, double tol)
{
    auto loops = [](const std::vector<std::vector<double>>& t) {
        std::vector<std::vector<std::vector<double>>> out(1);
        for (const std::vector<double>& s : t) {
            if (s.empty())
                out.emplace_back();
            else
                out.back().push_back(s);
        }
        return out;
    };
    auto alike = [tol](const std::vector<double>& p, const std::vector<double>& q) {
        if (p.size() != q.size() || p.empty() || p[0] != q[0])
            return false;
        for (size_t k = 1; k < p.size(); ++k)
            if (!(std::fabs(p[k] - q[k]) <= tol))
                return false;
        return true;
    };
    const auto la = loops(a), lb = loops(b);
    if (la.size() != lb.size())
        return false;
    for (size_t i = 0; i < la.size(); ++i) {
        const size_t n = la[i].size();
        if (lb[i].size() != n)
            return false;
        bool found = n == 0;
        for (size_t turn = 0; turn < n && !found; ++turn) {
            found = true;
            for (size_t k = 0; k < n && found; ++k)
                found = alike(la[i][k], lb[i][(k + turn) % n]);
        }
        if (!found)
            return false;
    }
    return true;
}

void expectSameFaces(Drawn& a, Drawn& b, Alike alike, double apart = 0)
{
    // Copies apart by so much along each axis bound faces that far from
    // each other's, points that far from each other's.
    const double areaTol = 1e-6 + 800 * apart, pointTol = 1e-9 + 4 * apart;
    int faces = 0;
    for (const std::pair<double, double>& p : probes()) {
        SCOPED_TRACE("at " + std::to_string(p.first) + ", " + std::to_string(p.second));
        const Face x = faceAt(a, p.first, p.second), y = faceAt(b, p.first, p.second);
        ASSERT_EQ(x.found, y.found);
        if (!x.found)
            continue;
        ++faces;
        EXPECT_NEAR(x.area, y.area, areaTol);
        ASSERT_EQ(x.holes.size(), y.holes.size());
        for (size_t i = 0; i < x.holes.size(); ++i)
            EXPECT_NEAR(x.holes[i], y.holes[i], areaTol);
        if (alike == Alike::walks) {
            EXPECT_EQ(x.walk, y.walk);
        } else if (apart == 0) {
            ASSERT_EQ(x.track.size(), y.track.size());
            for (size_t i = 0; i < x.track.size(); ++i) {
                ASSERT_EQ(x.track[i].size(), y.track[i].size());
                if (x.track[i].empty())
                    continue;
                EXPECT_EQ(x.track[i][0], y.track[i][0]);
                // A copy the other way round is walked between the same
                // points.
                for (size_t k = 1; k < x.track[i].size(); ++k)
                    EXPECT_NEAR(x.track[i][k], y.track[i][k], pointTol);
            }
        } else {
            // Copies apart may set a loop out from another of its
            // segments: the same loops, each from any of its segments.
            EXPECT_TRUE(sameLoops(x.track, y.track, pointTol));
        }
    }
    // A drawing whose probes all miss would compare nothing.
    EXPECT_GT(faces, 0);
}

TEST(CoincidentCopies, CrossingsKeptGrowWithTheNumberOfCopies)
{
    // The stroke of the benchmark drawn over and over, crossed by a line:
    // every copy meets every other at both ends.
    auto records = [](int copies) {
        Drawing d{"copies", {{cubicSpline(kCubic), copies, false}, {segment(0, 30, 110, 30), 1, false}}};
        Drawn drawn;
        draw(drawn, d, true, true);
        return recordsOf(drawn.layer);
    };
    const Records few = records(40), many = records(80);
    ASSERT_GT(few.crossings, 0u);
    // Twice the copies, twice the records; every pair would make four
    // times as many.
    EXPECT_LT(static_cast<double>(many.crossings) / static_cast<double>(few.crossings), 2.2);
    EXPECT_LT(static_cast<double>(many.uses) / static_cast<double>(few.uses), 2.2);
    EXPECT_LE(many.crossings, 10u * 80u);
}

TEST(CoincidentCopies, WorkOfUpdateAndLookUpGrowsWithTheNumberOfCopies)
{
    // The work counted: candidates handed to the crossing, segments listed
    // at junctions, walks set out on; through the update and a look-up at
    // each probe.
    struct Work {
        double candidates = 0, connections = 0, walks = 0;
        // What the layer keeps: crossings and uses of disks.
        double crossings = 0, uses = 0;
        std::vector<double> areas;
    };
    struct Case {
        const char* name;
        Drawing drawing;
        // The stroke drawn over and over.
        size_t copied;
        std::vector<std::pair<double, double>> probes;
        // How far apart its copies lie, and how many are drawn.
        double apart = 0;
        int few = 200, many = 800;
    };
    Drawing ring = drawings()[3];
    ring.strokes[4].alternate = false;
    Drawing bothWays = ring;
    bothWays.strokes[4].alternate = true;
    const Case cases[] = {
        // The stroke of the benchmark, every second copy the other way
        // round, across a line: two faces between them, and points beside
        // the copies in none.
        {"cubic copies across a line",
         {"copies", {{cubicSpline(kCubic), 1, true}, {segment(0, 30, 110, 30), 1, false}}},
         0,
         {{40, 32}, {73, 27}, {50, 60}, {50, 20}}},
        {"an island drawn many times over", ring, 4, probes()},
        // A closed stroke drawn the other way round keeps its seam: a copy.
        {"an island drawn many times over both ways round", bothWays, 4, probes()},
        // Copies not bit for bit alike lie on one track just the same.
        {"cubic copies a billionth apart across a line",
         {"copies", {{cubicSpline(kCubic), 1, true}, {segment(0, 30, 110, 30), 1, false}}},
         0,
         {{40, 32}, {73, 27}, {50, 60}, {50, 20}},
         1e-9,
         1000,
         4000},
        {"an island drawn many times over a billionth apart both ways round", bothWays, 4, probes(), 1e-9, 1000, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto work = [&c](int copies) {
            Drawing d = c.drawing;
            d.strokes[c.copied].copies = copies;
            d.strokes[c.copied].apart = c.apart;
            Drawn drawn;
            draw(drawn, d, true, true);
            Work w;
            for (const std::pair<double, double>& p : c.probes) {
                const Face f = faceAt(drawn, p.first, p.second);
                w.areas.push_back(f.found ? std::fabs(f.area) : -1.0);
            }
            CurveSegmentManager& m = drawn.layer.manager;
            w.candidates = static_cast<double>(m.intersectionManager().candidatesExamined());
            w.connections = static_cast<double>(m.connectionsListed());
            w.walks = static_cast<double>(m.walksStarted());
            const Records r = recordsOf(drawn.layer);
            w.crossings = static_cast<double>(r.crossings);
            w.uses = static_cast<double>(r.uses);
            return w;
        };
        const Work few = work(c.few), many = work(c.many);
        // The faces are those of the stroke drawn once, however many times.
        const Work once = work(1);
        if (c.apart == 0) {
            ASSERT_EQ(few.areas, once.areas);
        } else {
            ASSERT_EQ(few.areas.size(), once.areas.size());
            for (size_t i = 0; i < few.areas.size(); ++i)
                EXPECT_NEAR(few.areas[i], once.areas[i], 1e-6) << i;
        }
        ASSERT_EQ(few.areas.size(), many.areas.size());
        int faces = 0;
        for (size_t i = 0; i < few.areas.size(); ++i) {
            EXPECT_NEAR(few.areas[i], many.areas[i], 1e-6) << i;
            faces += few.areas[i] > 1.0;
        }
        EXPECT_GT(faces, 1);
        ASSERT_GT(few.candidates, 0);
        ASSERT_GT(few.connections, 0);
        ASSERT_GT(few.walks, 0);
        // Four times the copies, about four times the work; each copy
        // crossed with or listed for every other would make sixteen.
        EXPECT_LT(many.candidates / few.candidates, 5.0);
        EXPECT_LT(many.connections / few.connections, 5.0);
        ASSERT_GT(few.crossings, 0);
        EXPECT_LT(many.crossings / few.crossings, 5.0);
        EXPECT_LT(many.uses / few.uses, 5.0);
        // One walk per track, whatever the number of copies on it.
        EXPECT_EQ(many.walks, few.walks);
    }
}

TEST(CoincidentCopies, FacesAreThoseOfEachStrokeOnceAndOfEveryPairCrossed)
{
    for (const Drawing& drawing : drawings()) {
        SCOPED_TRACE(drawing.name);
        Drawn once, grouped, pairwise;
        draw(once, drawing, false, true);
        draw(grouped, drawing, true, true);
        draw(pairwise, drawing, true, false);
        // The copies keep fewer crossings grouped than crossed pair by pair,
        // at the same places.
        EXPECT_LT(recordsOf(grouped.layer).crossings, recordsOf(pairwise.layer).crossings);
        EXPECT_EQ(crossingPlaces(grouped), crossingPlaces(pairwise));
        {
            SCOPED_TRACE("grouped against every pair crossed");
            expectSameFaces(grouped, pairwise, Alike::walks);
        }
        {
            SCOPED_TRACE("copies against each stroke once");
            expectSameFaces(grouped, once, Alike::tracks);
        }
    }
}

TEST(CoincidentCopies, FacesStayWhenTheFirstCopyGoesAndComesBack)
{
    // The first copy stands for the others: hidden, shown again, deleted,
    // and a second one moved away and back, the rest still meet every
    // stroke they met, at the same places.
    const Drawing drawing = drawings()[0];
    Drawn grouped, pairwise;
    draw(grouped, drawing, true, true);
    draw(pairwise, drawing, true, false);
    // The first copy of the line across the square.
    const size_t first = 4;
    ASSERT_EQ(grouped.strokeOf[first], 4u);
    ASSERT_EQ(grouped.strokeOf[first + 1], 4u);
    struct Step {
        const char* name;
        void (*apply)(Drawn&, size_t);
    };
    const Step steps[] = {
        {"the first copy hidden", [](Drawn& d, size_t i) { d.layer.curves[i]->setVisible(false); }},
        {"a second copy moved away",
         [](Drawn& d, size_t i) { d.layer.curves[i + 1]->replaceSpline(segment(-10, 60, 110, 10)); }},
        {"the first copy shown again", [](Drawn& d, size_t i) { d.layer.curves[i]->setVisible(true); }},
        {"the second copy moved back",
         [](Drawn& d, size_t i) { d.layer.curves[i + 1]->replaceSpline(segment(-10, 20, 110, 80)); }},
        {"the first copy deleted",
         [](Drawn& d, size_t i) {
             d.layer.group->removeEntity(d.layer.curves[i].get());
             d.layer.curves[i] = kr::Reference<NurbsCurve>();
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        for (Drawn* d : {&grouped, &pairwise}) {
            step.apply(*d, first);
            d->layer.settle();
        }
        expectSameFaces(grouped, pairwise, Alike::walks);
        EXPECT_EQ(crossingPlaces(grouped), crossingPlaces(pairwise));
    }
}

TEST(CoincidentCopies, CopiesABillionthApartFindTheFacesOfExactCopies)
{
    // Copies not bit for bit alike, each control point moved by up to a
    // billionth: one track as exact copies are, keeping as many crossings,
    // with the faces of every pair crossed. Wherever the drawing lies: on
    // whole coordinates the copies' crossings fall either side of one, off
    // them by half a millionth either side of that.
    for (const double offset : {0.0, 5e-7})
        for (const Drawing& placed : drawings()) {
            Drawing given = placed;
            for (Stroke& s : given.strokes) {
                if (offset == 0)
                    break;
                for (int j = 0; j < s.spline.getNumCVs(); ++j) {
                    s.spline.CV(j)[0] += offset;
                    s.spline.CV(j)[1] += offset;
                }
                s.spline.modified();
            }
            Drawing drawing = given;
            for (Stroke& s : drawing.strokes)
                s.apart = 1e-9;
            SCOPED_TRACE(drawing.name + (offset == 0 ? "" : " moved by half a millionth"));
            Drawn exact, grouped, pairwise;
            draw(exact, given, true, true);
            draw(grouped, drawing, true, true);
            draw(pairwise, drawing, true, false);
            EXPECT_EQ(recordsOf(grouped.layer).crossings, recordsOf(exact.layer).crossings);
            expectSameFaces(grouped, pairwise, Alike::walks);
            expectSameFaces(grouped, exact, Alike::tracks, 1e-9);
        }
}

// Random drawings in a square frame 0..100: lines across it, open polylines,
// cubic strokes and pieces of the lines, each drawn up to four times,
// some copies the other way round.
Drawing randomDrawing(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto in = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    auto copies = [&] { return 1 + static_cast<int>(unit(rng) * 4) % 4; };
    Drawing d{"seed " + std::to_string(seed), {}};
    // A frame, so that every drawing has faces.
    const double frame[4][4] = {{0, 0, 100, 0}, {100, 0, 100, 100}, {100, 100, 0, 100}, {0, 100, 0, 0}};
    for (const double* f : frame)
        d.strokes.push_back({segment(f[0], f[1], f[2], f[3]), copies(), unit(rng) < 0.5});
    const int lines = 3 + static_cast<int>(unit(rng) * 4);
    std::vector<std::vector<double>> ends;
    for (int i = 0; i < lines; ++i) {
        const double x = in(20, 80), y = in(20, 80), a = in(0, 6.283185307179586), r = in(40, 70);
        ends.push_back({x - r * std::cos(a), y - r * std::sin(a), x + r * std::cos(a), y + r * std::sin(a)});
        d.strokes.push_back({segment(ends.back()[0], ends.back()[1], ends.back()[2], ends.back()[3]), copies(),
                             unit(rng) < 0.5});
    }
    const int pieces = static_cast<int>(unit(rng) * 3);
    for (int i = 0; i < pieces; ++i) {
        const std::vector<double>& e = ends[static_cast<size_t>(unit(rng) * lines) % ends.size()];
        const double f0 = in(0.1, 0.5), f1 = in(0.55, 0.9);
        d.strokes.push_back({segment(e[0] + f0 * (e[2] - e[0]), e[1] + f0 * (e[3] - e[1]), e[0] + f1 * (e[2] - e[0]),
                                     e[1] + f1 * (e[3] - e[1])),
                             copies(), unit(rng) < 0.5});
    }
    const int polylines = static_cast<int>(unit(rng) * 3);
    for (int i = 0; i < polylines; ++i) {
        std::vector<std::pair<double, double>> points;
        for (int k = 0; k < 4; ++k)
            points.emplace_back(in(5, 95), in(5, 95));
        d.strokes.push_back({polylineSpline(points), copies(), unit(rng) < 0.5});
    }
    const int cubics = static_cast<int>(unit(rng) * 3);
    for (int i = 0; i < cubics; ++i) {
        double xy[8];
        for (double& v : xy)
            v = in(0, 100);
        d.strokes.push_back({cubicSpline(xy), copies(), unit(rng) < 0.5});
    }
    return d;
}

TEST(CoincidentCopies, RandomDrawingsFindTheFacesOfEveryPairCrossed)
{
    for (unsigned seed = 1; seed <= 32; ++seed) {
        const Drawing drawing = randomDrawing(seed);
        SCOPED_TRACE(drawing.name);
        Drawn grouped, pairwise;
        draw(grouped, drawing, true, true);
        draw(pairwise, drawing, true, false);
        expectSameFaces(grouped, pairwise, Alike::walks);
        EXPECT_EQ(crossingPlaces(grouped), crossingPlaces(pairwise));
    }
}

}  // namespace copiestest
