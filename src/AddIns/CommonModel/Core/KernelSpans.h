// A compact spline's spans walked one at a time on a kernel spline of one
// span, its knots and points loaded for each in turn: the kernel's
// per-span queries (a span's length) on the same numbers as its form of
// the whole spline, without a chain of nodes as long as the curve.
#pragma once

#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "curvewright_export.h"

struct nux_spline;

namespace epCommonModel {

// True when the kernel's form of the spline keeps every knot as it is: no
// two knots so close that the kernel joins or spreads them (it does within
// about 1e-10 of the largest), no run of equal knots beyond the degree, and
// no empty span at either end of the domain (the kernel moves its inner
// knot off the end's). Only then does a walk of the spans see what the
// kernel's whole-spline queries see.
CURVEWRIGHT_API bool knotsKeptAsTheyAre(const krNUX::nuxCompactSpline& s);

class CURVEWRIGHT_API KernelSpanWalk {
public:
    // The spline is only read and must outlive the walk.
    explicit KernelSpanWalk(const krNUX::nuxCompactSpline& s);
    KernelSpanWalk(const KernelSpanWalk&) = delete;
    KernelSpanWalk& operator=(const KernelSpanWalk&) = delete;
    ~KernelSpanWalk();

    // The kernel spline the spans are loaded onto; null when the spline
    // has no spans or the kernel could not make it.
    nux_spline* span() const { return m_span; }
    // Loads span i (0 to numSpans - 1) and puts the kernel spline's cursor
    // on it; false for an empty span, which is left out.
    bool load(int i);

private:
    const krNUX::nuxCompactSpline& m_s;
    nux_spline* m_span = nullptr;
};

}  // namespace epCommonModel
