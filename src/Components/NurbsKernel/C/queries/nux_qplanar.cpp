// Planarity of a curve from the control points of all its splines.
#include "NurbsKernel/C/queries/nux_qplanar.h"

#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"

#include <array>
#include <cmath>
#include <vector>

namespace {

using Pt = std::array<double, 3>;

// Decides planarity in two passes over one list of control points gathered from the curve's
// splines. The first pass looks for three points S, M, E that are not collinear and takes their
// normal; the second measures the listed points against that plane. N is preset to (0, 0, 1) and
// overwritten only on the final success path, so answers 0 and -1 leave that default in it.
double qplanar_d2(const Pt &a, const Pt &b)
{
    double s = 0.0;
    for (int k = 0; k < 3; ++k)
        s += (a[k] - b[k]) * (a[k] - b[k]);
    return s;
}

// The control points in curve order; a later spline's first node repeats
// the previous spline's end and is left out.
std::vector<Pt> qplanar_points(NUX_CURVE *crv)
{
    std::vector<Pt> pts;
    NUX_SPLINE *s = crv->bs0;
    for (int i = 0; s && i < crv->nbs; ++i, s = s->next) {
        bool first = true;
        for (NUX_CNODE *n = s->node0; n && n->Pw; n = n->next) {
            if (first && i > 0) {
                first = false;
                continue;
            }
            first = false;
            const double w = s->rat && n->Pw[s->dim] != 0.0 ? n->Pw[s->dim] : 1.0;
            Pt p = {0.0, 0.0, 0.0};
            for (int k = 0; k < s->dim && k < 3; ++k)
                p[k] = n->Pw[k] / w;
            pts.push_back(p);
        }
        if (s->next == crv->bs0)
            break;
    }
    return pts;
}

} // namespace

extern "C" {

int nux_q_crv_planar(NUX_CURVE *crv, double *N)
{
    double n[3] = {0.0, 0.0, 1.0};
    if (N)
        for (int k = 0; k < 3; ++k)
            N[k] = n[k];
    if (!crv || !crv->bs0)
        return 0;
    if (crv->dim == 2)
        return 1;
    const std::vector<Pt> P = qplanar_points(crv);
    const double tol2 = NUX_tol_dist * NUX_tol_dist;
    size_t i = 1;
    // Leading points that repeat P[0] give no direction, so M is the first one farther than
    // NUX_tol_dist away.
    while (i < P.size() && qplanar_d2(P[i], P[0]) <= tol2)
        ++i;
    if (i >= P.size())
        return -1;
    Pt S = P[0], M = P[i++];
    while (i < P.size() && qplanar_d2(P[i], M) <= tol2)
        ++i;
    if (i >= P.size())
        return -1;
    Pt E = P[i];
    for (;;) {
        int same = 0;
        if (!nux_q_3pt_colin(S.data(), M.data(), E.data(), 3, &same))
            break;
        if (same) {
            // Back at S: the walk turned round at M.
            const Pt old = E;
            // With S = (0,0), M = (1,0), E = (0,0) and (0,1) next, the shift gives S = (1,0), M =
            // (0,0), and the next E completes a triangle. Without it S and E would stay the
            // reference pair for a turn that lies at M.
            S = M;
            M = old;
        }
        if (++i >= P.size())
            return -1;
        E = P[i];
    }
    if (nux_nrm_3pt(S.data(), M.data(), E.data(), 3, n) < 0)
        return -1;
    // n has unit length here, so s is a signed distance in model units and one point beyond the
    // tolerance settles the answer.
    for (const Pt &q : P) {
        double s = 0.0;
        for (int k = 0; k < 3; ++k)
            s += (q[k] - S[k]) * n[k];
        if (std::fabs(s) > NUX_tol_dist)
            return 0;
    }
    if (crv->form > 0 && nux_get_3D_planar_crv_dir(crv, n) == 1)
        for (double &c : n)
            c = -c;
    if (N)
        for (int k = 0; k < 3; ++k)
            N[k] = n[k];
    return 1;
}

} // extern "C"
