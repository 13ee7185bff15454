// Recognition report: a seeded corpus of synthetic pen strokes with known
// labels, resampled as the stroke context does and recognised by the
// ellipse fitter. Prints precision and recall per class; fails only when
// closed circles, closed ellipses or lines are recalled below 95 %.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "StrokeFitting/EllipseFitter.h"
#include "StrokeFitting/ParamPolyline.h"

using namespace TolvaneCM;
using krLinear::Point2;

namespace {

constexpr double kRecPi = 3.14159265358979323846;

// The values index the confusion matrix and the name table, so kLabels must stay last to serve as
// their count.
enum Label { kLine, kCircle, kEllipse, kArc, kFree, kLabels };
// Same order as Label. A label added without a name here would leave a null pointer for the printf
// of the report.
const char* const kLabelNames[kLabels] = {"line", "closed circle", "closed ellipse", "open arc", "free-form"};

// Dividing by size makes fit errors comparable between strokes of scale 1 and of scale 2000.
struct Sample {
    Label label;
    kr::vector<Point2> pts;
    double size;
};

// The generator is passed by reference so that each stroke continues the one random sequence; a
// copy would repeat the same noise.
kr::vector<Point2> recNoisy(const kr::vector<Point2>& in, double sigma, std::mt19937& rng)
{
    std::normal_distribution<double> g(0.0, sigma);
    kr::vector<Point2> out;
    for (const Point2& p : in)
        out.append(Point2(p[0] + g(rng), p[1] + g(rng)));
    return out;
}

// Both ends of the sweep are included, hence the division by n - 1 and the need for at least two
// points. A negative sweep runs clockwise. Steps are even in the parameter, not in length, so
// points crowd at the ends of the long axis of a flat ellipse.
kr::vector<Point2> recConic(int n, double a, double b, double rot, Point2 c, double t0, double sweep)
{
    kr::vector<Point2> v;
    for (int i = 0; i < n; ++i) {
        const double t = t0 + sweep * i / (n - 1);
        const double x = a * std::cos(t), y = b * std::sin(t);
        v.append(Point2(c[0] + std::cos(rot) * x - std::sin(rot) * y, c[1] + std::sin(rot) * x + std::cos(rot) * y));
    }
    return v;
}

// Three scales, two point counts and twelve rounds give 72 strokes of each of the five classes,
// 360 in all.
std::vector<Sample> recCorpus()
{
    // The fixed seed repeats the corpus from run to run. Adding, removing or reordering a draw
    // changes the strokes after it, and with them the printed figures.
    std::mt19937 rng(20261217);
    std::uniform_real_distribution<double> U(0.0, 1.0);
    std::vector<Sample> corpus;
    for (double scale : {1.0, 200.0, 2000.0})
        for (int n : {64, 800})
            for (int k = 0; k < 12; ++k) {
                // Noise grows with the stroke, from 0.2 % to 1 % of its scale: 0.4 to 2 units at
                // scale 200.
                const double sigma = scale * (0.002 + 0.008 * U(rng));
                const double rot = 2 * kRecPi * U(rng);
                const Point2 c(scale * (U(rng) - 0.5), scale * (U(rng) - 0.5));
                const double dir = U(rng) < 0.5 ? 1.0 : -1.0;
                // Gives 101 or 837 raw points. The report subtracts the same 37 to get back to 64
                // and 800, so the two places must change together.
                const int raw = n + 37;
                // Line: any direction, size = its length.
                {
                    kr::vector<Point2> v;
                    for (int i = 0; i < raw; ++i) {
                        const double s = scale * i / (raw - 1);
                        v.append(Point2(c[0] + s * std::cos(rot), c[1] + s * std::sin(rot)));
                    }
                    corpus.push_back({kLine, recNoisy(v, sigma, rng), scale});
                }
                // Closed circle: axis ratio up to 1.1, a little overshoot.
                {
                    const double r = scale / 2, ratio = 1.0 + 0.1 * U(rng);
                    const double sweep = dir * 2 * kRecPi * (1.0 + 0.04 * U(rng));
                    corpus.push_back({kCircle, recNoisy(recConic(raw, r * ratio, r, rot, c, rot, sweep), sigma, rng),
                                      scale});
                }
                // Closed ellipse: axis ratio 2 to 6.
                {
                    // Ratios of 2 to 6 keep clear of the limits 1.25 and 10, at which ShapeFitTest
                    // expects the fitter to switch to circle and to line.
                    const double a = scale / 2, ratio = 2.0 + 4.0 * U(rng);
                    const double sweep = dir * 2 * kRecPi * (1.0 + 0.04 * U(rng));
                    corpus.push_back(
                        {kEllipse, recNoisy(recConic(raw, a, a / ratio, rot, c, U(rng), sweep), sigma, rng), scale});
                }
                // Open arc of a circle: a third to three quarters of a turn.
                {
                    const double r = scale / 2;
                    // At most 0.75 of a turn, well short of the 0.95 (1.9 pi) from which a shape
                    // counts as closed.
                    const double sweep = dir * 2 * kRecPi * (0.33 + 0.42 * U(rng));
                    corpus.push_back({kArc, recNoisy(recConic(raw, r, r, 0.0, c, rot, sweep), sigma, rng), scale});
                }
                // Zig-zag: five teeth.
                {
                    kr::vector<Point2> v;
                    for (int i = 0; i < raw; ++i) {
                        const double s = static_cast<double>(i) / (raw - 1);
                        // Runs between 0.5 and -0.5 once per tooth: s = 0 gives 0.5, s = 0.1 gives
                        // -0.5, s = 0.2 is back at 0.5.
                        const double tooth = std::fabs(std::fmod(s * 5.0, 1.0) - 0.5) * 2.0 - 0.5;
                        const double x = scale * s, y = scale * 0.3 * tooth;
                        v.append(Point2(c[0] + std::cos(rot) * x - std::sin(rot) * y,
                                        c[1] + std::sin(rot) * x + std::cos(rot) * y));
                    }
                    corpus.push_back({kFree, recNoisy(v, sigma, rng), scale});
                }
            }
    return corpus;
}

// An open circle and an open ellipse both count as an arc. A stroke taken for a point falls to
// free-form, as that class has no label of its own.
Label recClassify(CurveType t, bool closed)
{
    switch (t) {
    case CurveType::Line:
        return kLine;
    case CurveType::Circle:
        return closed ? kCircle : kArc;
    case CurveType::Ellipse:
        return closed ? kEllipse : kArc;
    default:
        return kFree;
    }
}

TEST(RecognitionReport, SyntheticCorpus)
{
    const std::vector<Sample> corpus = recCorpus();
    int confusion[kLabels][kLabels] = {};
    double freeErr = 0.0, freeErrMax = 0.0;
    int freeCount = 0;
    for (const Sample& s : corpus) {
        // Resampled as the stroke context does, to the raw count clamped to 64 .. 800.
        ParamPolyline2D pl(s.pts, false);
        pl.quasilize(std::min(800, std::max(64, s.pts.size() - 37)));
        const kr::vector<Point2> pts = pl.getPnts();
        EllipseFitter f;
        // Stays in force when the fit fails: a refusal is a hit for a free-form stroke and a miss
        // for the other classes.
        Label got = kFree;
        if (f.fit(pts)) {
            bool closed = false;
            const CurveType t = f.getCurveType(closed);
            got = recClassify(t, closed);
            // Collected whichever kind the fitter chose, to show how far off a forced shape can
            // be. These figures are only printed.
            if (s.label == kFree) {
                const double e = f.getMaxFitError(pts) / s.size;
                freeErr += e;
                freeErrMax = std::max(freeErrMax, e);
                ++freeCount;
            }
        }
        // Rows hold the true label, columns the answer.
        ++confusion[s.label][got];
    }
    std::printf("recognition report: %d strokes\n%-16s %9s %9s\n", static_cast<int>(corpus.size()), "class", "precision",
                "recall");
    double recall[kLabels];
    for (int c = 0; c < kLabels; ++c) {
        int row = 0, col = 0;
        for (int k = 0; k < kLabels; ++k) {
            row += confusion[c][k];
            col += confusion[k][c];
        }
        // Recall divides the diagonal by its row, precision by its column. An empty row or column
        // counts as 1 rather than dividing by zero; a class that was never answered thus shows
        // precision 1.
        recall[c] = row ? static_cast<double>(confusion[c][c]) / row : 1.0;
        const double precision = col ? static_cast<double>(confusion[c][c]) / col : 1.0;
        std::printf("%-16s %9.3f %9.3f\n", kLabelNames[c], precision, recall[c]);
    }
    if (freeCount)
        std::printf("free-form strokes: max fit error / size mean %.3f, largest %.3f\n", freeErr / freeCount,
                    freeErrMax);
    // With 72 strokes per class, three misses pass (69/72 = 0.958) and four fail (68/72 = 0.944).
    EXPECT_GE(recall[kLine], 0.95);
    EXPECT_GE(recall[kCircle], 0.95);
    EXPECT_GE(recall[kEllipse], 0.95);
}

} // namespace
