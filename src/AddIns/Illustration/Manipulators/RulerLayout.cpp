/*
 * Picks ruler spacing, mark counts and strip distance by plain arithmetic, with no state kept
 * between calls. at() takes its spacing from bandSpacing, derives the long-mark period and label
 * step from it, then counts the marks on each side. edgeFit is separate: it works in pixels and
 * moves a line outwards until it nears the view's edge.
 */
#include "AddIns/Illustration/Manipulators/RulerLayout.h"

#include <algorithm>
#include <cmath>

#include "Base/Linear/Tolerance.h"

namespace epIllustration {

namespace {

struct Band {
    double zoom;
    int spacing;
};

// Zooms must ascend, because bandSpacing switches halfway between neighbours: the 1.0 entry serves
// scales from 0.7 up to, but not including, 1.5.
constexpr Band kBands[] = {{0.0, 1000}, {0.05, 200}, {0.1, 100}, {0.2, 50},
                           {0.4, 25},   {1.0, 10},   {2.0, 5},   {10.0, 1}};
constexpr int kBandCount = int(sizeof kBands / sizeof kBands[0]);

// Marks k >= 1 with k * spacing inside the extent.
int marksWithin(double extent, int spacing)
{
    // A mark exactly on the end is left out: extent 100 at spacing 10 gives 9. The cap is applied
    // before the cast, so a huge extent can't overflow int.
    const double n = std::ceil(extent / spacing) - 1.0;
    if (!(n > 0.0))
        return 0;
    return n > RulerLayout::kMaxMarks ? RulerLayout::kMaxMarks : int(n);
}

}  // namespace

int RulerLayout::bandSpacing(double scale)
{
    for (int i = 1; i + 1 < kBandCount; ++i)
        if ((kBands[i].zoom + kBands[i - 1].zoom) / 2 <= scale && scale < (kBands[i].zoom + kBands[i + 1].zoom) / 2)
            return kBands[i].spacing;
    // Zoomed out past the first band the marks would be one unit apart:
    // a coarse spacing keeps their number bounded.
    const double firstBand = (kBands[0].zoom + kBands[1].zoom) / 2;
    if (scale < firstBand)
        return scale < firstBand / 10 ? 10000 : 1000;
    return 1;
}

double RulerLayout::edgeFit(double phi, double f, double w, double h, double offset, bool& cornerCut)
{
    const double tol = krLinear::epsilonTol;
    const double psi = phi - M_PI / 2;
    double e = std::max(w, h), m = 1.0;
    cornerCut = false;
    const double c = std::cos(psi), s = std::sin(psi);
    if (std::fabs(c) >= tol) {
        int hits = 0;
        for (double x : {-w / 2, w / 2}) {
            const double y = x * std::tan(psi) + f / c;
            if (-h / 2 <= y && y <= h / 2) {
                ++hits;
                // e becomes the shortest way from a hit to a corner: with phi = pi/2, f = 200 and
                // h = 600, both hits lie at y = 200 and e is 100.
                e = std::min(e, std::fabs(h / 2 - std::fabs(y)));
            }
        }
        // A single hit on two opposite edges means the line leaves through an adjoining edge, so
        // it cuts a corner.
        if (hits == 1)
            cornerCut = true;
        else
            m = std::fabs(c);
    }
    if (!cornerCut && std::fabs(s) >= tol) {
        int hits = 0;
        for (double y : {-h / 2, h / 2}) {
            const double x = y / std::tan(psi) - f / s;
            if (-w / 2 <= x && x <= w / 2) {
                ++hits;
                e = std::min(e, std::fabs(w / 2 - std::fabs(x)));
            }
        }
        if (hits == 1)
            cornerCut = true;
        else
            m = std::fabs(s);
    }
    return cornerCut ? f : f + m * e - offset;
}

RulerLayout RulerLayout::at(double scale, double nearEnd, double farEnd)
{
    RulerLayout r;
    r.spacing = bandSpacing(scale);
    const double before = std::isfinite(nearEnd) ? std::fabs(nearEnd) : 0.0;
    const double after = std::isfinite(farEnd) ? std::fabs(farEnd) : 0.0;
    r.majorPeriod = r.spacing == 1 ? 5 : 2;
    const int q = scale > 15 ? 1 : scale > 12 ? 2 : 5;
    // Scale 1 gives spacing 10, period 2 and q 5, so a label every 100 units.
    r.labelStep = r.spacing * r.majorPeriod * q;
    // Past the cap the marks lie far outside any view.
    r.marksBefore = std::min(marksWithin(before, r.spacing), kMaxMarks);
    r.marksAfter = std::min(marksWithin(after, r.spacing), kMaxMarks);
    return r;
}

}  // namespace epIllustration
