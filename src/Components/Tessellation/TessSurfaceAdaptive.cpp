/*
 * Builds a triangle mesh by dividing a surface's (u, v) rectangle into a tree of quads until chord
 * and normal tests are met. createQuadTree runs its passes in a fixed order: splitSubdivide
 * refines from the root down, regularise removes split lines that are not needed, resampleCorners
 * stretches the remaining quads over the space this leaves, and weldSeamsAndPoles makes boundary
 * samples that stand for one point equal. Quads get their corner samples from the allocator by (u,
 * v), so neighbours can share them. buildSurfaceMesh then turns the tree into triangles.
 */
#include "Tessellation/TessSurfaceAdaptive.h"

#include <cmath>
#include <unordered_set>
#include <unordered_map>

#include "Base/Linear/Tolerance.h"
#include "Base/OS/AppOutput.h"
#include "Base/OS/StopWatch.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "Tessellation/TessQuadMesh.h"
#include "Tessellation/TessQuadTree.h"
#include "Tessellation/TessSurface.h"

namespace krTess {

// The builder's per-quad working record.
struct QuadSplitContext {
    SurfaceQuadAllocator* allocator = nullptr;
    const TessellationProperties* properties = nullptr;
    const krNUX::nuxCompactSurface* surface = nullptr;
    krNUX::nuxCompactSurfaceEval* ctx = nullptr;
    const kr::vector<double>* uKnots = nullptr;
    const kr::vector<double>* vKnots = nullptr;
    const kr::vector<int>* uMults = nullptr;
    const kr::vector<int>* vMults = nullptr;
    // The range of distinct knots the quad covers, as indices. A difference of 1 is a single span,
    // which is halved at its middle; a wider range is split at a knot first.
    int uLo = 0, vLo = 0, uHi = 0, vHi = 0;
    double umin = 0, umax = 0, vmin = 0, vmax = 0;
    // Passed to the chord deviation tests and multiplied by the chordal deviation multiplier at
    // each level: with a multiplier of 0.5, a quad at level 3 has 0.125.
    double factor = 1.0;
    bool normalTest = false;
    bool flipNormal = false;
    SurfaceQuad* quad = nullptr;
    bool result = true;
    // Indexed as S[u][v], with 0 the low side, 1 the split line and 2 the high side. S[1][1]
    // exists only when both directions are split.
    SurfaceSample* S[3][3] = {};
    bool childrenMade = false;
    int level = 0;
    // Counts the halvings inside a single knot span; splits at knots leave it unchanged.
    int uSubSpanDepth = 0, vSubSpanDepth = 0;
    // 0 split, 1 finished, 2 provisional split.
    int uState = 0, vState = 0;
};

namespace {

// Carried through the tests of one direction so that splitPickDirection can compare u with v. The
// start values mean that nothing was measured: a deviation of -1, and a cosine of 1 for a zero
// angle.
struct SplitMeasures {
    double deviation = -1.0;
    double cosine = 1.0;
};

// The child starts with the parent's full knot and parameter ranges, which splitChoose and
// splitMakeChildren narrow afterwards in the directions that are split.
QuadSplitContext splitChildContext(const QuadSplitContext& c)
{
    QuadSplitContext k = c;
    k.level = c.level + 1;
    k.quad = nullptr;
    k.result = true;
    k.childrenMade = false;
    for (auto& row : k.S)
        for (SurfaceSample*& s : row)
            s = nullptr;
    k.factor = c.factor * c.properties->getChordalDeviationMultiplier();
    return k;
}

// A sample that another quad has already set up is reused as it stands, so bu and bv take effect
// only for the first quad to reach the position.
SurfaceSample* splitSampleAt(QuadSplitContext& c, double u, double v, bool bu, bool bv)
{
    SurfaceSample* s = c.allocator->findOrCreateSample(krLinear::Point2(u, v));
    if (!s->isInitialized())
        s->set(*c.surface, c.ctx, c.flipNormal, c.normalTest, bu, bv);
    return s;
}

struct SplitChoice {
    double us = 0.0, vs = 0.0;
    bool breakU = false, breakV = false;
};

// Picks the split lines and narrows the children's knot ranges. For the index range 0 to 5 the
// middle knot is 2, so the low children get 0 to 2 and the high ones 2 to 5. False means that a
// single span has become too narrow to halve, which ends both directions for this quad.
bool splitChoose(QuadSplitContext& c, QuadSplitContext k[4], SplitChoice& choice)
{
    const double tiny = 10.0 * NUX_tol_knot;
    bool midU = false, midV = false;
    int ku = 0, kv = 0;
    if (c.uHi - c.uLo == 1) {
        choice.us = (c.umin + c.umax) * 0.5;
        midU = true;
        if (tiny > std::fabs(choice.us - c.umin))
            return false;
    } else {
        ku = c.uLo + (c.uHi - c.uLo) / 2;
        choice.us = (*c.uKnots)[ku];
        // Where the multiplicity reaches the degree, 3 for a cubic, the surface may have a crease,
        // so samples on this line are asked to keep separate normals for the two sides.
        choice.breakU = (*c.uMults)[ku] >= c.surface->uDegree;
    }
    if (c.vHi - c.vLo == 1) {
        choice.vs = (c.vmin + c.vmax) * 0.5;
        midV = true;
        if (tiny > std::fabs(choice.vs - c.vmin))
            return false;
    } else {
        kv = c.vLo + (c.vHi - c.vLo) / 2;
        choice.vs = (*c.vKnots)[kv];
        choice.breakV = (*c.vMults)[kv] >= c.surface->vDegree;
    }
    // A finished direction keeps its range and depth, since no split line is placed in it.
    if (c.uState != 1) {
        if (midU) {
            const int depth = k[0].uSubSpanDepth + 1;
            for (int i = 0; i < 4; ++i)
                k[i].uSubSpanDepth = depth;
        } else {
            k[0].uHi = k[2].uHi = ku;
            k[1].uLo = k[3].uLo = ku;
        }
    }
    if (c.vState != 1) {
        if (midV) {
            for (int i = 0; i < 4; ++i)
                k[i].vSubSpanDepth += 1;
        } else {
            k[0].vHi = k[1].vHi = kv;
            k[2].vLo = k[3].vLo = kv;
        }
    }
    return true;
}

// A new sample on an edge of constant v shares that v with the corner at the edge's end, so it
// takes over the corner's v boundary, pole and seam flags. weldSeamsAndPoles relies on these flags
// being handed down the tree.
void splitInheritU(SurfaceSample* s, const SurfaceSample* corner)
{
    if (corner->isVBoundary()) {
        s->setVBoundary();
        if (corner->isVPole())
            s->setVPole();
        if (corner->isVSeam())
            s->setVSeam();
    }
}

// The same for an edge of constant u, with the u flags.
void splitInheritV(SurfaceSample* s, const SurfaceSample* corner)
{
    if (corner->isUBoundary()) {
        s->setUBoundary();
        if (corner->isUPole())
            s->setUPole();
        if (corner->isUSeam())
            s->setUSeam();
    }
}

// Corners and children are numbered alike: 0 is low in both directions, 1 is high in u, 2 is high
// in v and 3 is high in both. A split in u alone fills children 0 and 1, one in v alone 0 and 2;
// the other slots keep a null quad. At least one direction must still be open, which splitDecide
// checks first.
void splitMakeChildren(QuadSplitContext& c, QuadSplitContext k[4], const SplitChoice& ch)
{
    SurfaceSample*(&S)[3][3] = c.S;
    S[0][0] = c.quad->getSample(0);
    S[2][0] = c.quad->getSample(1);
    S[0][2] = c.quad->getSample(2);
    S[2][2] = c.quad->getSample(3);
    const bool splitU = c.uState != 1, splitV = c.vState != 1;
    if (splitU) {
        // The sample lies on the corner's v line, so it needs both v normals if the corner has
        // them. Whether it needs both u normals depends on the new split line.
        S[1][0] = splitSampleAt(c, ch.us, c.vmin, ch.breakU, S[0][0]->isBothVNormals());
        S[1][2] = splitSampleAt(c, ch.us, c.vmax, ch.breakU, S[0][2]->isBothVNormals());
        splitInheritU(S[1][0], S[0][0]);
        splitInheritU(S[1][2], S[0][2]);
    }
    if (splitV) {
        S[0][1] = splitSampleAt(c, c.umin, ch.vs, S[0][0]->isBothUNormals(), ch.breakV);
        S[2][1] = splitSampleAt(c, c.umax, ch.vs, S[2][0]->isBothUNormals(), ch.breakV);
        splitInheritV(S[0][1], S[0][0]);
        splitInheritV(S[2][1], S[2][0]);
    }
    if (splitU && splitV) {
        S[1][1] = c.allocator->findOrCreateSample(krLinear::Point2(ch.us, ch.vs));
        S[1][1]->set(*c.surface, c.ctx, c.flipNormal, c.normalTest, ch.breakU, ch.breakV);
        for (int i = 0; i < 4; ++i)
            k[i].quad = c.allocator->newQuad(c.quad);
        k[0].quad->setSamples(S[0][0], S[1][0], S[0][1], S[1][1]);
        k[1].quad->setSamples(S[1][0], S[2][0], S[1][1], S[2][1]);
        k[2].quad->setSamples(S[0][1], S[1][1], S[0][2], S[1][2]);
        k[3].quad->setSamples(S[1][1], S[2][1], S[1][2], S[2][2]);
        c.quad->setSubQuads(k[0].quad, k[1].quad, k[2].quad, k[3].quad);
        k[0].umax = k[2].umax = k[1].umin = k[3].umin = ch.us;
        k[0].vmax = k[1].vmax = k[2].vmin = k[3].vmin = ch.vs;
    } else if (splitU) {
        k[0].quad = c.allocator->newQuad(c.quad);
        k[1].quad = c.allocator->newQuad(c.quad);
        k[0].quad->setSamples(S[0][0], S[1][0], S[0][2], S[1][2]);
        k[1].quad->setSamples(S[1][0], S[2][0], S[1][2], S[2][2]);
        c.quad->setSubQuads(k[0].quad, k[1].quad, nullptr, nullptr);
        k[0].umax = k[1].umin = ch.us;
    } else {
        k[0].quad = c.allocator->newQuad(c.quad);
        k[2].quad = c.allocator->newQuad(c.quad);
        k[0].quad->setSamples(S[0][0], S[2][0], S[0][1], S[2][1]);
        k[2].quad->setSamples(S[0][1], S[2][1], S[0][2], S[2][2]);
        c.quad->setSubQuads(k[0].quad, nullptr, k[2].quad, nullptr);
        k[0].vmax = k[2].vmin = ch.vs;
    }
    c.childrenMade = true;
}

// The u test over the rows (v over the columns when `alongV`).
int splitTestDirection(QuadSplitContext& c, int level, int depth, SplitMeasures& m, bool alongV)
{
    // The order of the tests is their priority. An overlong chord, a chord deviation or a normal
    // deviation asks for a split before the minimum chord and minimum subdivision settings get a
    // chance to stop it.
    const TessellationProperties& p = *c.properties;
    auto at = [&](int along, int across) { return alongV ? c.S[across][along] : c.S[along][across]; };
    auto lower = [&](const SurfaceSample* s) -> const krLinear::Normal& {
        return alongV ? s->normalLowerV : s->normalLowerU;
    };
    for (int j = 0; j < 3; ++j) {
        // The middle line has samples only when the other direction is split too.
        if (j == 1 && !at(0, 1))
            continue;
        if (p.testMaxChord(at(0, j)->position, at(2, j)->position))
            return 0;
    }
    for (int j = 0; j < 3; ++j)
        if (at(1, j) && at(0, j) && at(2, j) &&
            p.testChordDev(at(0, j)->position, at(1, j)->position, at(2, j)->position, c.factor, m.deviation))
            return 0;
    // Each half is measured from the normal at its start to the lower-side normal at its end, so a
    // crease on the split line is not mistaken for bending.
    if (c.normalTest)
        for (int j = 0; j < 3; ++j)
            if (at(1, j) && at(0, j) && at(2, j) &&
                (p.testNormalDev(at(0, j)->normal, lower(at(1, j)), m.cosine) ||
                 p.testNormalDev(at(1, j)->normal, lower(at(2, j)), m.cosine)))
                return 0;
    // Stops when none of the half chords passes the minimum length test. A half lying on a pole
    // has next to no length by nature, so it counts as long and cannot end the refinement. The
    // root is exempt.
    if (c.level > 0) {
        bool anyLong = false;
        for (int j = 0; j < 3 && !anyLong; ++j) {
            if (!at(1, j) || !at(0, j) || !at(2, j))
                continue;
            for (int h = 0; h < 2; ++h) {
                const SurfaceSample* a = at(h, j);
                const SurfaceSample* b = at(h + 1, j);
                const bool pole = alongV ? (a->isUPole() && b->isUPole()) : (a->isVPole() && b->isVPole());
                if (pole || p.testMinChord(a->position, b->position))
                    anyLong = true;
            }
        }
        if (!anyLong)
            return 1;
    }
    const int minSub = p.getMinSubdivisions();
    if (minSub > 0 && level >= minSub)
        return 1;
    // The quad was split at a knot and passed, but its spans have not been looked into yet, so the
    // split stays provisional until the children are tested.
    if (depth == 0)
        return 2;
    const int degree = alongV ? c.surface->vDegree : c.surface->uDegree;
    if (degree <= 2)
        return 1;
    // One midpoint on the chord proves little for a higher degree, because an S-shaped curve can
    // cross its chord there. Degrees 3 to 5 therefore need two halvings inside the span and higher
    // ones four, or just one from level 6 on. A cubic at level 3 with one halving returns 2.
    if (degree <= 5)
        return (depth >= 2 || (level >= 6 && depth >= 1)) ? 1 : 2;
    return (depth >= 4 || (level >= 6 && depth >= 1)) ? 1 : 2;
}

// Tests the centre against the four corners, which the tests along rows and columns do not do
// directly. True means that no split is needed, also when there is no centre sample. A saddle is
// reported when both chord tests fail with deviations of opposite sign.
bool splitTestDiagonal(QuadSplitContext& c, int uDepth, int vDepth, bool& saddle)
{
    const TessellationProperties& p = *c.properties;
    saddle = false;
    SurfaceSample* const(&S)[3][3] = c.S;
    if (!S[1][1])
        return true;
    if (p.testMaxSpanSubdivision(uDepth) || p.testMaxSpanSubdivision(vDepth)) {
        krOS::AppOutput::getInstance().out(1, "  meets Criteria Diagonal reached max set recursion limit: %d.\n",
                                           p.getMaxSpanSubdivisions());
        return true;
    }
    double e1 = 0.0, e2 = 0.0;
    const bool d1 = p.testChordDev(S[0][0]->position, S[2][0]->position, S[2][2]->position, S[0][2]->position,
                                   S[1][1]->position, c.factor, e1);
    const bool d2 = p.testChordDev(S[2][0]->position, S[2][2]->position, S[0][2]->position, S[0][0]->position,
                                   S[1][1]->position, c.factor, e2);
    if (d1 && d2) {
        saddle = (e1 > 0.0) != (e2 > 0.0);
        return false;
    }
    if (d1 || d2)
        return false;
    if (!c.normalTest)
        return true;
    double scratch = 1.0;
    if (p.testNormalDev(S[0][0]->normal, S[1][1]->normalLowerUV, scratch) ||
        p.testNormalDev(S[1][1]->normal, S[2][2]->normalLowerUV, scratch) ||
        p.testNormalDev(S[2][0]->normalLowerU, S[1][1]->normalLowerV, scratch) ||
        p.testNormalDev(S[1][1]->normalLowerU, S[0][2]->normalLowerV, scratch))
        return false;
    return true;
}

// Tells how unequal two measures are, as the larger over the smaller: 0.3 and 0.1 give 3. If the
// smaller is close to zero the answer is 1, which avoids the division and reads as no preference.
double splitRatio(double a, double b)
{
    const double lo = std::min(a, b), hi = std::max(a, b);
    if (std::fabs(lo) < krLinear::epsilonTol)
        return 1.0;
    return a == b ? b / a : hi / lo;
}

// 0 both, 1 u, 2 v.
int splitPickDirection(const SplitMeasures& mu, const SplitMeasures& mv)
{
    // Rounding can push a cosine slightly past 1, where acos gives NaN; the clamp prevents that.
    const double au = mu.cosine == 1.0 ? 0.0 : std::acos(krLinear::clamp(mu.cosine, -1.0, 1.0));
    const double av = mv.cosine == 1.0 ? 0.0 : std::acos(krLinear::clamp(mv.cosine, -1.0, 1.0));
    const double rd = splitRatio(mu.deviation, mv.deviation);
    const double ra = splitRatio(au, av);
    // The measure with the larger ratio decides. Deviations of 0.3 in u and 0.1 in v with angles
    // of 0.2 and 0.1 give ratios 3 and 2, so the deviation decides and u is split. With both
    // ratios below 1.5 neither direction stands out and both are split.
    if (rd < 1.5 && ra < 1.5)
        return 0;
    if (rd > ra)
        return mv.deviation < mu.deviation ? 1 : 2;
    return av < au ? 1 : 2;
}

// Makes trial children, tests them and settles the state of both directions. True means that the
// children are to be refined further. After false both directions are finished, and splitMerge
// takes back children that were made.
bool splitDecide(QuadSplitContext& c, QuadSplitContext k[4])
{
    const TessellationProperties& p = *c.properties;
    SplitChoice choice;
    if (!splitChoose(c, k, choice)) {
        c.uState = c.vState = 1;
        return false;
    }
    krOS::AppOutput& output = krOS::AppOutput::getInstance();
    if (c.uState != 1 && p.testMaxSpanSubdivision(k[0].uSubSpanDepth)) {
        output.out(1, "  reached max sub-span U recursion level: %d.\n", p.getMaxSpanSubdivisions());
        c.uState = 1;
    }
    if (c.vState != 1 && p.testMaxSpanSubdivision(k[0].vSubSpanDepth)) {
        output.out(1, "  reached max sub-span V recursion level: %d.\n", p.getMaxSpanSubdivisions());
        c.vState = 1;
    }
    if (c.uState == 1 && c.vState == 1)
        return false;
    splitMakeChildren(c, k, choice);
    const int oldU = c.uState, oldV = c.vState;
    SplitMeasures mu, mv;
    if (c.uState != 1)
        c.uState = splitTestDirection(c, k[0].level, k[0].uSubSpanDepth, mu, false);
    if (c.vState != 1)
        c.vState = splitTestDirection(c, k[0].level, k[0].vSubSpanDepth, mv, true);
    // If both directions split already, the diagonal test could add nothing.
    if (!(c.uState == 0 && c.vState == 0)) {
        bool saddle = false;
        if (!splitTestDiagonal(c, k[0].uSubSpanDepth, k[0].vSubSpanDepth, saddle)) {
            // A failed diagonal that is no saddle is left to the direction that splits already,
            // since the children are tested again. A saddle bends opposite ways along its
            // diagonals and is split in both directions.
            if (!saddle && (c.uState == 0 || c.vState == 0)) {
                // one direction splits already
            } else if (oldU == 1) {
                if (oldV != 1)
                    c.vState = 0;
            } else if (oldV == 1) {
                c.uState = 0;
            } else if (saddle) {
                c.uState = c.vState = 0;
            } else {
                const int pick = splitPickDirection(mu, mv);
                if (pick == 0 || pick == 1)
                    c.uState = 0;
                if (pick == 0 || pick == 2)
                    c.vState = 0;
            }
        }
    }
    // A direction finished here is not split again further down, while states 0 and 2 are tested
    // anew in the children.
    for (int i = 0; i < 4; ++i) {
        k[i].uState = c.uState;
        k[i].vState = c.vState;
    }
    return !(c.uState == 1 && c.vState == 1);
}

// Settles provisional splits once the children are done. A state of 2 becomes 1 if the four
// children ended finished in that direction, and 0 if one of them did split. With both directions
// at 1 the trial brought nothing, so the children are released and the quad is a leaf again.
void splitMerge(QuadSplitContext& c, QuadSplitContext k[4])
{
    if (c.uState == 2)
        c.uState = (k[0].uState == 1 && k[1].uState == 1 && k[2].uState == 1 && k[3].uState == 1) ? 1 : 0;
    if (c.vState == 2)
        c.vState = (k[0].vState == 1 && k[1].vState == 1 && k[2].vState == 1 && k[3].vState == 1) ? 1 : 0;
    if (c.uState == 1 && c.vState == 1) {
        for (int i = 0; i < 4; ++i) {
            c.allocator->releaseQuad(k[i].quad);
            k[i].quad = nullptr;
        }
        if (c.quad)
            c.quad->setSubQuads(nullptr, nullptr, nullptr, nullptr);
        return;
    }
    if (c.quad) {
        // Only the direction that is needed gets marked. Four children may still hang on a quad
        // marked for one direction; regularise decides whether the extra line can go.
        if (c.uState == 0)
            c.quad->setSplitU();
        if (c.vState == 0)
            c.quad->setSplitV();
    }
}

bool splitSubdivide(QuadSplitContext& c)
{
    // A null quad is the empty slot of a one-way split, and calling it finished keeps it from
    // holding up splitMerge. The root is level 0, so quads at level 14 are not split further.
    if (!c.quad || c.level > 13) {
        c.uState = c.vState = 1;
        return true;
    }
    // Reaching the limit only ends refinement: the quad stays a leaf and the call still returns
    // true, so a coarser tree can be meshed.
    if (c.allocator->numQuadsInUse() > 4000000) {
        krOS::AppOutput::getInstance().error("Error: Adaptive surface tessellation: maximum number of quads exceeded.\n");
        c.uState = c.vState = 1;
        return true;
    }
    QuadSplitContext k[4] = {splitChildContext(c), splitChildContext(c), splitChildContext(c), splitChildContext(c)};
    if (splitDecide(c, k)) {
        bool all = true;
        // The call stands before && all so that a false result from one child does not stop the
        // next ones from being refined.
        for (int i = 0; i < 4; ++i)
            all = splitSubdivide(k[i]) && all;
        c.result = all;
    } else {
        for (int i = 0; i < 4; ++i)
            k[i].uState = k[i].vState = 1;
    }
    splitMerge(c, k);
    return c.result;
}

// Clears the allocator before making the root, so quads and samples of an earlier tree in the same
// allocator must no longer be used.
void splitInitRoot(QuadSplitContext& c)
{
    c.factor = 1.0;
    c.normalTest = c.properties->getNormalTolerance() > 0.0;
    c.result = true;
    c.childrenMade = false;
    c.level = c.uSubSpanDepth = c.vSubSpanDepth = 0;
    c.uState = c.vState = 0;
    c.uLo = c.vLo = 0;
    c.uHi = c.uKnots->size() - 1;
    c.vHi = c.vKnots->size() - 1;
    c.allocator->clear();
    c.quad = c.allocator->newQuad(nullptr);
    c.umin = (*c.uKnots)[0];
    c.umax = (*c.uKnots)[c.uHi];
    c.vmin = (*c.vKnots)[0];
    c.vmax = (*c.vKnots)[c.vHi];
    const krLinear::Point2 at[4] = {{c.umin, c.vmin}, {c.umax, c.vmin}, {c.umin, c.vmax}, {c.umax, c.vmax}};
    SurfaceSample* corner[4];
    for (int i = 0; i < 4; ++i)
        corner[i] = c.allocator->findOrCreateSample(at[i]);
    bool anyU = false, anyV = false;
    for (SurfaceSample* s : corner) {
        s->set(*c.surface, c.ctx, c.flipNormal, c.normalTest, false, false);
        s->setUBoundary();
        s->setVBoundary();
        s->setPoles(*c.surface);
        anyU = anyU || s->isUPole();
        anyV = anyV || s->isVPole();
    }
    // A closed direction gets seam flags only if no corner is a pole in that direction. This needs
    // a second loop, because the poles of the four corners must be known first.
    for (SurfaceSample* s : corner) {
        if (c.surface->formU > 0 && !anyU)
            s->setUSeam();
        if (c.surface->formV > 0 && !anyV)
            s->setVSeam();
    }
    c.quad->setSamples(corner[0], corner[1], corner[2], corner[3]);
    for (auto& row : c.S)
        for (SurfaceSample*& s : row)
            s = nullptr;
}

}  // namespace

// ---- regularisation ----

namespace {
bool regulariseSequence(SurfaceQuad* const* seq, int n, bool (*compatible)(SurfaceQuad*, SurfaceQuad*))
{
    for (int i = 0; i + 1 < n; ++i)
        if (!compatible(seq[i], seq[i + 1]))
            return false;
    return true;
}
}  // namespace

// Tells whether two quads stacked in v, a below b, split alike in u all the way down, so that the
// line between them can be removed. The low-u children are compared in v order, a's 0 and 2 and
// then b's 0 and 2, followed by the high-u ones. A null quad agrees with its neighbour, as do two
// quads without a u split.
bool uCompatible(SurfaceQuad* a, SurfaceQuad* b)
{
    if (!a || !b)
        return true;
    if (a->isSplitU() != b->isSplitU())
        return false;
    if (!a->isSplitU())
        return true;
    SurfaceQuad* seq[4];
    int n = 0;
    seq[n++] = a->getSubQuad(0);
    if (a->getSubQuad(2))
        seq[n++] = a->getSubQuad(2);
    seq[n++] = b->getSubQuad(0);
    if (b->getSubQuad(2))
        seq[n++] = b->getSubQuad(2);
    if (!regulariseSequence(seq, n, uCompatible))
        return false;
    if ((a->getSubQuad(3) || a->getSubQuad(1)) && !b->getSubQuad(1))
        return false;
    n = 0;
    seq[n++] = a->getSubQuad(1);
    if (a->getSubQuad(3))
        seq[n++] = a->getSubQuad(3);
    seq[n++] = b->getSubQuad(1);
    if (b->getSubQuad(3))
        seq[n++] = b->getSubQuad(3);
    return regulariseSequence(seq, n, uCompatible);
}

// The counterpart for quads side by side in u: children 0 and 1 of both quads form the low-v row,
// 2 and 3 the high-v row.
bool vCompatible(SurfaceQuad* a, SurfaceQuad* b)
{
    if (!a || !b)
        return true;
    if (a->isSplitV() != b->isSplitV())
        return false;
    if (!a->isSplitV())
        return true;
    SurfaceQuad* seq[4];
    int n = 0;
    seq[n++] = a->getSubQuad(0);
    if (a->getSubQuad(1))
        seq[n++] = a->getSubQuad(1);
    seq[n++] = b->getSubQuad(0);
    if (b->getSubQuad(1))
        seq[n++] = b->getSubQuad(1);
    if (!regulariseSequence(seq, n, vCompatible))
        return false;
    if ((a->getSubQuad(3) || a->getSubQuad(2)) && !b->getSubQuad(2))
        return false;
    n = 0;
    seq[n++] = a->getSubQuad(2);
    if (a->getSubQuad(3))
        seq[n++] = a->getSubQuad(3);
    seq[n++] = b->getSubQuad(2);
    if (b->getSubQuad(3))
        seq[n++] = b->getSubQuad(3);
    return regulariseSequence(seq, n, vCompatible);
}

// Works from the leaves up, because a quad's decision depends on the final split marks of its
// children. An unmarked direction loses its dividing line only if the quads on either side split
// alike across it and no child splits in that direction. Otherwise the mark is added and the line
// stays.
void regularise(SurfaceQuad* q)
{
    if (!q || q->isLeafQuad())
        return;
    bool su = q->isSplitU(), sv = q->isSplitV();
    if (!su && !sv) {
        q->setSubQuads(nullptr, nullptr, nullptr, nullptr);
        return;
    }
    SurfaceQuad* c[4] = {q->getSubQuad(0), q->getSubQuad(1), q->getSubQuad(2), q->getSubQuad(3)};
    for (SurfaceQuad* child : c)
        regularise(child);
    // Without the v line c[0] has to stand in for c[2] and c[1] for c[3], which works only if
    // their u splits match.
    if (!sv && c[2] && (!uCompatible(c[0], c[2]) || !uCompatible(c[1], c[3])))
        sv = true;
    if (!su) {
        if (c[1] && (!vCompatible(c[0], c[1]) || !vCompatible(c[2], c[3])))
            su = true;
        else
            for (SurfaceQuad* child : c)
                if (child && child->isSplitU())
                    su = true;
    }
    if (!sv)
        for (SurfaceQuad* child : c)
            if (child && child->isSplitV())
                sv = true;
    if (su)
        q->setSplitU();
    if (sv)
        q->setSplitV();
    if (su && sv)
        return;
    // The children that remain stand for the whole range of the dropped direction, though their
    // corners may still end at the old split line until resampleCorners moves them.
    if (su)
        q->setSubQuads(c[0], c[1], nullptr, nullptr);
    else
        q->setSubQuads(c[0], nullptr, c[2], nullptr);
}

// Gives each quad the corners of the rectangle it now has to cover. If a v split at 0.5 was
// dropped from a range of 0 to 1, child 0 still ends at 0.5 and is moved to the samples at v = 1.
// Samples are looked up, not evaluated, and a corner whose sample is not found stays as it was.
void resampleCorners(SurfaceQuadAllocator& alloc, SurfaceQuad* q, double umin, double umax, double vmin, double vmax)
{
    if (!q)
        return;
    const krLinear::Point2 target[4] = {{umin, vmin}, {umax, vmin}, {umin, vmax}, {umax, vmax}};
    for (int i = 0; i < 4; ++i) {
        const krLinear::Point2& uv = q->getSample(i)->uv;
        if (uv[0] != target[i][0] || uv[1] != target[i][1])
            if (SurfaceSample* s = alloc.findSample(target[i]))
                q->setSample(i, s);
    }
    if (q->isLeafQuad())
        return;
    SurfaceQuad* c0 = q->getSubQuad(0);
    if (!c0)
        return;
    // Must be read before the recursion moves the child's corners. Each value is used only if its
    // direction is still split, since only then does child 0 end on the split line.
    const double us = c0->getSample(1)->uv[0];
    const double vs = c0->getSample(2)->uv[1];
    const bool su = q->getSubQuad(1) != nullptr, sv = q->getSubQuad(2) != nullptr;
    if (su && sv) {
        resampleCorners(alloc, c0, umin, us, vmin, vs);
        resampleCorners(alloc, q->getSubQuad(1), us, umax, vmin, vs);
        resampleCorners(alloc, q->getSubQuad(2), umin, us, vs, vmax);
        resampleCorners(alloc, q->getSubQuad(3), us, umax, vs, vmax);
    } else if (su) {
        resampleCorners(alloc, c0, umin, us, vmin, vmax);
        resampleCorners(alloc, q->getSubQuad(1), us, umax, vmin, vmax);
    } else if (sv) {
        resampleCorners(alloc, c0, umin, umax, vmin, vs);
        resampleCorners(alloc, q->getSubQuad(2), umin, umax, vs, vmax);
    }
}

namespace {

// Samples by exact position, in the order they were entered.
struct WeldMap {
    void add(SurfaceSample* s)
    {
        // The first sample at a position wins. The separate list keeps the order of entry, because
        // the map's own order is unspecified and rounding in weldAssign's sums depends on the
        // order.
        if (map.emplace(s->uv, s).second)
            order.append(s);
    }
    SurfaceSample* find(const krLinear::Point2& uv) const
    {
        auto it = map.find(uv);
        return it == map.end() ? nullptr : it->second;
    }
    std::unordered_map<krLinear::Point2, SurfaceSample*, SurfaceUVHash, SurfaceUVEqual> map;
    kr::vector<SurfaceSample*> order;
};

// Gives the whole group its mean position and normal; two samples at x = 1.0 and 1.2 both end at
// 1.1. The group must not be empty, and the callers pass at least two samples.
void weldAssign(const kr::vector<SurfaceSample*>& group)
{
    double p[3] = {0, 0, 0}, n[3] = {0, 0, 0};
    for (const SurfaceSample* s : group)
        for (int k = 0; k < 3; ++k) {
            p[k] += s->position[k];
            n[k] += s->normal[k];
        }
    const double w = 1.0 / group.size();
    const krLinear::Point mean(p[0] * w, p[1] * w, p[2] * w);
    const krLinear::Normal normal(n[0] * w, n[1] * w, n[2] * w);
    for (SurfaceSample* s : group) {
        s->position = mean;
        s->normal = normal;
    }
}

}  // namespace

void weldSeamsAndPoles(SurfaceQuad* root)
{
    if (!root)
        return;
    // The root's corners got their seam flags in splitInitRoot, so they show whether the surface
    // closes. Without a seam nothing is welded, poles included.
    bool seams = false;
    for (int i = 0; i < 4; ++i)
        seams = seams || root->getSample(i)->isSeam();
    if (!seams)
        return;
    const double umin = root->getSample(0)->uv[0], vmin = root->getSample(0)->uv[1];
    const double umax = root->getSample(3)->uv[0], vmax = root->getSample(3)->uv[1];
    WeldMap uSeamLow, uSeamHigh, vSeamLow, vSeamHigh, uPoleLow, uPoleHigh, vPoleLow, vPoleHigh;
    kr::vector<SurfaceQuad*> stack{root};
    while (!stack.empty()) {
        SurfaceQuad* q = stack.back();
        stack.eraseBack();
        bool special = false;
        for (int i = 0; i < 4; ++i) {
            SurfaceSample* s = q->getSample(i);
            const double u = s->uv[0], v = s->uv[1];
            // Exact comparison works because samples on the border were created with the root's
            // own limits, passed down unchanged.
            if (s->isUSeam() && u == umin)
                uSeamLow.add(s);
            if (s->isUSeam() && u == umax)
                uSeamHigh.add(s);
            if (s->isVSeam() && v == vmin)
                vSeamLow.add(s);
            if (s->isVSeam() && v == vmax)
                vSeamHigh.add(s);
            if (s->isUPole() && u == umin)
                uPoleLow.add(s);
            if (s->isUPole() && u == umax)
                uPoleHigh.add(s);
            if (s->isVPole() && v == vmin)
                vPoleLow.add(s);
            if (s->isVPole() && v == vmax)
                vPoleHigh.add(s);
            special = special || (s->flags & (SurfaceSample::kUPole | SurfaceSample::kVPole | SurfaceSample::kUSeam |
                                              SurfaceSample::kVSeam)) != 0;
        }
        // New samples on a seam or pole inherit its flag, so a quad without a flagged corner does
        // not touch one and its subtree can be skipped.
        if (!special)
            continue;
        // Depth first with children 0, 1, 2, 3.
        for (int i = 3; i >= 0; --i)
            if (SurfaceQuad* c = q->getSubQuad(i))
                stack.append(c);
    }
    // The partner has the same v at the opposite end of u. If the two sides were refined
    // differently a partner may be absent, and the sample then keeps its own position.
    for (SurfaceSample* s : uSeamLow.order)
        if (SurfaceSample* t = uSeamHigh.find(krLinear::Point2(umax, s->uv[1])))
            weldAssign(kr::vector<SurfaceSample*>{s, t});
    for (SurfaceSample* s : vSeamLow.order)
        if (SurfaceSample* t = vSeamHigh.find(krLinear::Point2(s->uv[0], vmax)))
            weldAssign(kr::vector<SurfaceSample*>{s, t});
    // A whole row of samples stands for the single point of a pole, so the row shares one mean.
    // This runs after the seams and so has the last word on samples that belong to both.
    for (WeldMap* m : {&uPoleLow, &uPoleHigh, &vPoleLow, &vPoleHigh})
        if (m->order.size() > 1)
            weldAssign(m->order);
}

// ---- the tessellators ----

TessSurfaceImpl::~TessSurfaceImpl() = default;
const krNUX::nuxCompactSurface& TessSurfaceImpl::getSurface() const { return m_owner->getSurface(); }
const TessellationProperties& TessSurfaceImpl::getTessProperties() const { return *m_owner; }
bool TessSurfaceImpl::getFlipNorm() const { return m_owner->getFlipNorm(); }
// The raw pointer stays valid after the temporary reference is gone, because the owner holds its
// own.
krGeom::CompactMesh* TessSurfaceImpl::getMesh() const { return m_owner->getMesh().get(); }

TessSurfaceVelisk::TessSurfaceVelisk(TesselateSurface& owner)
    : TessSurfaceImpl(owner), m_allocator(nullptr), m_root(nullptr)
{
}

TessSurfaceVelisk::~TessSurfaceVelisk() { delete m_root; }

SurfaceQuad* TessSurfaceVelisk::getQuadTree() const { return m_root ? m_root->quad : nullptr; }

// The root keeps pointers to the four vectors, so the caller must keep them alive while the tree
// is built. Without an allocator or surface data it returns false and leaves m_root as it was.
bool TessSurfaceVelisk::createQuadTree(kr::vector<double>& uKnots, kr::vector<double>& vKnots,
                                       kr::vector<int>& uMults, kr::vector<int>& vMults)
{
    const krNUX::nuxCompactSurface& surface = getSurface();
    if (!m_allocator || !surface.block)
        return false;
    surface.setReallyRational(1e-8);
    krNUX::get_knot_mult_array(surface.knotsU(0), surface.numUSpans + 1, uMults, uKnots);
    krNUX::get_knot_mult_array(surface.knotsV(0), surface.numVSpans + 1, vMults, vKnots);
    delete m_root;
    m_root = new QuadSplitContext();
    QuadSplitContext& c = *m_root;
    c.allocator = m_allocator;
    c.properties = &getTessProperties();
    c.surface = &surface;
    c.uKnots = &uKnots;
    c.vKnots = &vKnots;
    c.uMults = &uMults;
    c.vMults = &vMults;
    c.flipNormal = getFlipNorm();
    c.ctx = krNUX::getSurfaceEvalCtx(&surface);
    splitInitRoot(c);
    const bool result = splitSubdivide(c);
    regularise(c.quad);
    resampleCorners(*m_allocator, c.quad, c.umin, c.umax, c.vmin, c.vmax);
    weldSeamsAndPoles(c.quad);
    // The evaluation context is needed only while samples are computed. It is given back here and
    // its pointer cleared, since the root record lives on for getQuadTree.
    krNUX::returnSurfaceEvalCtx(c.ctx);
    c.ctx = nullptr;
    return result;
}

bool TessSurfaceVelisk::compute()
{
    krOS::StopWatch total, tree, triangulation;
    total.start();
    SurfaceQuadAllocator allocator(1000);
    provideAllocator(&allocator);
    kr::vector<double> uKnots, vKnots;
    kr::vector<int> uMults, vMults;
    tree.start();
    createQuadTree(uKnots, vKnots, uMults, vMults);
    tree.stop();
    bool meshed = false;
    triangulation.start();
    // The result depends on the mesh alone; strips are made only after a mesh was built and if the
    // settings ask for them.
    if (krGeom::CompactMesh* mesh = getMesh())
        if (SurfaceQuad* root = getQuadTree())
            if ((meshed = buildSurfaceMesh(getSurface(), root, &allocator, mesh,
                                        getTessProperties().getChordalDeviation())) && getTessProperties().getGenerateStrips())
                stripMesh(mesh);
    triangulation.stop();
    total.stop();
    krOS::AppOutputStream& out = krOS::AppOutput::getInstance().out;
    out(2, "    Surface tessellation elapsed time: %s\n", out.elapsed(total.check()));
    out(2, "      quad tree construction: %s\n", out.elapsed(tree.check()));
    out(2, "      triangulation: %s\n", out.elapsed(triangulation.check()));
    out(2, "    %d samples and %d quads\n", allocator.numSamplesInUse(), allocator.numQuadsInUse());
    // The tree lives in the local allocator.
    delete m_root;
    // Both pointers are reset because the allocator ends with this call, so getQuadTree returns
    // null afterwards.
    m_root = nullptr;
    m_allocator = nullptr;
    return meshed;
}

// Meshes into the caller's mesh and keeps the samples and quads in the caller's allocator, where
// they remain after the return. Earlier contents of that allocator are cleared. Unlike
// TessSurfaceVelisk::compute, it makes no strips, whatever the properties say.
bool tessellateSurfaceWithAllocator(const krNUX::nuxCompactSurface& surface, bool flipNormal,
                                    const TessellationProperties& properties, SurfaceQuadAllocator* allocator,
                                    krGeom::CompactMesh* mesh)
{
    if (!allocator || !mesh)
        return false;
    TesselateSurface owner(surface, properties, flipNormal);
    TessSurfaceVelisk velisk(owner);
    velisk.provideAllocator(allocator);
    kr::vector<double> uKnots, vKnots;
    kr::vector<int> uMults, vMults;
    velisk.createQuadTree(uKnots, vKnots, uMults, vMults);
    SurfaceQuad* root = velisk.getQuadTree();
    return root && buildSurfaceMesh(surface, root, allocator, mesh, properties.getChordalDeviation());
}

}  // namespace krTess
