// The spans of a long kernel spline kept for many look-ups: the point
// nearest a given point, found among the spans whose control boxes may hold
// it through a tree of boxes over runs of spans, and the arc length from the
// start to a parameter, from the span lengths summed once. Both answer what
// the kernel's whole-spline queries answer, in work that does not grow with
// the spline's length.
#pragma once

#include <cstdint>
#include <vector>

#include "pixelforge_export.h"

struct nux_cnode;
struct nux_spline;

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
    // arc-length record at tol (nux_len_bs) is made if missing.
    SplineSpanSearch(nux_spline* bs, double tol);
    SplineSpanSearch(const SplineSpanSearch&) = delete;
    SplineSpanSearch& operator=(const SplineSpanSearch&) = delete;
    ~SplineSpanSearch();

    // The spline's parameter nearest P (dim coordinates), as nux_cls_pt_bs
    // answers it; the span of the last answer is searched first. 1 found,
    // the spline's cursor then on the span that holds it; 0 none.
    int nearest(const double* P, double* t);
    // nux_crvd_fs_bs(bs, t, tol) for the cursor the spline has: the span is
    // found from the cursor, the lengths before it read from the sums.
    double arcLengthTo(double t);

    const Work& work() const { return work_; }
    int spanCount() const { return int(spans_.size()); }

private:
    struct Queued {
        double d2;
        int level, index;
    };

    double boxD2(const double* box, const double* P) const;
    bool spanBox(int i, double* box) const;
    void searchRun(int run, const double* P, double* d2, double* t, int* best);
    void build();

    nux_spline* bs_ = nullptr;
    double tol_ = 0;
    int dim_ = 0;
    // Spans as the kernel's search walks them; runs of kRun spans, and each
    // level of the tree halving the one below (lo then hi, dim each).
    std::vector<nux_cnode*> spans_;
    std::vector<std::vector<double>> levels_;
    // The arc-length record's spans in its order, with the length before each.
    std::vector<nux_cnode*> lengthNodes_;
    std::vector<double> lengthBefore_;
    double lengthTotal_ = 0;
    std::vector<Queued> heap_;
    int last_ = -1;
    Work work_;
};
