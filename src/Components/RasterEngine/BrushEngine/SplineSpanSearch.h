// The spans of a long kernel spline kept for many look-ups: the point
// nearest a given point, found among the spans whose control boxes may hold
// it through a tree of boxes over runs of spans, and the arc length from the
// start to a parameter, from the span lengths summed once. Both answer what
// the kernel's whole-spline queries answer (a span on a circle measured
// exactly, within the tolerance of the kernel's integration), in work that
// does not grow with the spline's length.
#pragma once

#include <cstdint>
#include <vector>

#include "pixelforge_export.h"

struct nux_cnode;
struct nux_spline;

// The lengths of a kernel spline's spans as nux_len_bs measures them at tol
// (the tolerance shared among the spans), but a rational span that lies on
// a circle (a bulge's arc, a piece of a circle) measured by its closed form:
// integrated to its share of a long spline's tolerance, each such span took
// hundreds of evaluations.
struct PIXELFORGE_API SplineSpanLengths {
    // The spans in knot order, each knot once, with the length before each.
    std::vector<nux_cnode*> nodes;
    std::vector<double> before;
    double total = 0;
    int unconverged = 0;  // spans whose integration did not converge
    uint64_t integrated = 0;  // spans integrated
    uint64_t closedForm = 0;  // spans on a circle
};
PIXELFORGE_API void measureSpans(nux_spline* bs, double tol, SplineSpanLengths& out);

// The current span of a spline measured as measureSpans measures each, to
// spanTol; for a caller walking spans of its own. like: a spline of the
// form and degree measured.
class PIXELFORGE_API SpanMeasure {
public:
    SpanMeasure(const nux_spline* like, double spanTol);
    SpanMeasure(const SpanMeasure&) = delete;
    SpanMeasure& operator=(const SpanMeasure&) = delete;
    ~SpanMeasure();
    double operator()(nux_spline* bs);

    uint64_t integrated = 0, closedForm = 0;
    int unconverged = 0;

private:
    double spanTol_;
    bool convert_ = false;
    nux_spline* scratch_ = nullptr;
};

// The whole length alone, as measureSpans sums it.
PIXELFORGE_API double splineLength(nux_spline* bs, double tol, int* unconverged = nullptr);

class PIXELFORGE_API SplineSpanSearch {
public:
    // Work done so far: look-ups, spans solved for their nearest point, and
    // boxes (of runs and of single spans) measured.
    struct Work {
        uint64_t queries = 0;
        uint64_t spans = 0;
        uint64_t boxes = 0;
    };

    // The spline is only read, and must outlive the search unchanged; its
    // spans are measured at tol (measureSpans).
    SplineSpanSearch(nux_spline* bs, double tol);
    SplineSpanSearch(const SplineSpanSearch&) = delete;
    SplineSpanSearch& operator=(const SplineSpanSearch&) = delete;
    ~SplineSpanSearch();

    // The spline's parameter nearest P (dim coordinates), as nux_cls_pt_bs
    // answers it; the span of the last answer is searched first. 1 found,
    // the spline's cursor then on the span that holds it; 0 none.
    int nearest(const double* P, double* t);
    // The same answer from the spans searched in order: every span of the
    // last answer's run by its place, then the runs nearest box first,
    // each span's point taken only nearer than the best so far. nearest
    // asks the last answer's span first and answers as this does.
    int nearestInOrder(const double* P, double* t);
    // nux_crvd_fs_bs(bs, t, tol) for the cursor the spline has: the span is
    // found from the cursor, the lengths before it read from the sums.
    double arcLengthTo(double t);

    const Work& work() const { return work_; }
    int spanCount() const { return int(spans_.size()); }
    // The spans' lengths summed.
    double length() const { return lengths_.total; }
    const SplineSpanLengths& lengths() const { return lengths_; }

private:
    struct Queued {
        double d2;
        int level, index;
    };

    // A span as the kernel's one-span search converts it for each look-up
    // (nux_cls_sp): its Bezier control points' box and its power form,
    // made once for the look-ups that come to it. A few spans are kept:
    // a stroke's points come in order along the spline.
    struct PowerSpan {
        int span = -1;
        bool made = false;  // false: the kernel could not convert it
        nux_spline* pow = nullptr;
        std::vector<double> box;
    };
    static constexpr int kPowerSpans = 8;

    double boxD2(const double* box, const double* P) const;
    bool spanBox(int i, double* box) const;
    void searchRun(int run, const double* P, double* d2, double* t, int* best);
    int searchSpan(int i, const double* P, double* d2, double* t);
    // The span's own nearest point unless its Bezier box lies farther than
    // bound (below -1: none); 1 found.
    int solveSpan(int i, const double* P, double bound, double* d2, double* t);

    PowerSpan* powerSpan(int i);
    // The runs other than skip, nearest box first, as long as their boxes
    // lie no farther than d2: leaf(run) for each.
    template <class Leaf>
    void walkRuns(const double* P, const double& d2, int skip, Leaf&& leaf);
    void build();

    nux_spline* bs_ = nullptr;
    double tol_ = 0;
    int dim_ = 0;
    // Spans as the kernel's search walks them; runs of kRun spans, and each
    // level of the tree halving the one below (lo then hi, dim each).
    std::vector<nux_cnode*> spans_;
    std::vector<std::vector<double>> levels_;
    SplineSpanLengths lengths_;
    std::vector<Queued> heap_;
    PowerSpan power_[kPowerSpans];
    int last_ = -1;
    Work work_;
};
