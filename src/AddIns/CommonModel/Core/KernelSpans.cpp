/*
 * Copies a compact spline span by span onto a one-span kernel spline, and tests whether the
 * spline's knots are spaced well enough for that to match the whole. Callers test the knots first,
 * then construct the walk and call load per index, skipping those that return false.
 */
#include "AddIns/CommonModel/Core/KernelSpans.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_store.h"

namespace epCommonModel {

bool knotsKeptAsTheyAre(const krNUX::nuxCompactSpline& s)
{
    if (!s.block || s.numSpans < 1 || s.degree < 1)
        return false;
    // With degree 3 and 4 spans the knots run from -2 to 6, nine in all.
    const int first = 1 - s.degree, last = s.numSpans + s.degree - 1;
    if (s.knot(0) == s.knot(1) || s.knot(s.numSpans) == s.knot(s.numSpans - 1))
        return false;
    const double scale = std::fmax(1.0, std::fmax(std::fabs(s.knot(first)), std::fabs(s.knot(last))));
    const double gap = 1e-8 * scale;
    int run = 1;
    for (int i = first + 1; i <= last; ++i) {
        const double d = s.knot(i) - s.knot(i - 1);
        if (d == 0.0) {
            if (++run > s.degree)
                return false;
            continue;
        }
        // Written as a negation so that a NaN difference is refused along with decreasing and too
        // narrow steps.
        if (!(d >= gap))
            return false;
        run = 1;
    }
    return true;
}

KernelSpanWalk::KernelSpanWalk(const krNUX::nuxCompactSpline& s) : m_s(s)
{
    if (!s.block || s.numSpans < 1 || s.degree < 1)
        return;
    m_span = nux_bld_bs(s.dim, nullptr, nullptr, 0, s.degree, 1, s.rational ? 1 : 0, s.form);
    // A knot of its own at every node: one span's knots are loaded over
    // them, so none may be shared.
    if (m_span)
        for (NUX_CNODE* nd = NUXI_getFirstSplineNode(m_span); nd; nd = nd->next)
            nd->t = nux_al_dbl(1);
}

KernelSpanWalk::~KernelSpanWalk()
{
    if (m_span)
        nux_delete(&m_span);
}

bool KernelSpanWalk::load(int i)
{
    if (!m_span || i < 0 || i >= m_s.numSpans || m_s.knot(i) == m_s.knot(i + 1))
        return false;
    const int m = m_s.degree;
    NUX_CNODE* nd = NUXI_getFirstSplineNode(m_span);
    // For degree 3, span i takes the six knots i - 2 to i + 3, and below the four points i to i +
    // 3.
    for (int j = 1 - m; j <= m && nd; ++j, nd = nd->next)
        *nd->t = m_s.knot(i + j);
    const size_t bytes = sizeof(double) * static_cast<size_t>(m_s.dimh);
    nd = m_span->node0;
    for (int j = 0; j <= m && nd; ++j, nd = nd->next)
        std::memcpy(nd->Pw, m_s.CV(i + j), bytes);
    m_span->node = m_span->node0;
    return true;
}

}  // namespace epCommonModel
