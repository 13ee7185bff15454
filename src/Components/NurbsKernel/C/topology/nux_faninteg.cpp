// Fan change of variables for integrals over planar regions.
#include "NurbsKernel/C/topology/nux_faninteg.h"

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_object.h"

namespace {

// X and the Jacobian at (t, s); false when the boundary does not evaluate.
bool fan_point(const double *ts, const NUX_FAN_CTX *c, double *X, double *J)
{
    // The boundary may carry more than its two plane coordinates.
    const int dim = nux_dim(c->boundary);
    if (dim < 2 || dim > 4)
        return false;
    double Q[4], D[4];
    if (nux_eval1_1(ts[0], c->boundary, Q, D) < 0)
        return false;
    const double s = ts[1];
    X[0] = (1.0 - s) * c->C[0] + s * Q[0];
    X[1] = (1.0 - s) * c->C[1] + s * Q[1];
    *J = s * ((Q[0] - c->C[0]) * D[1] - (Q[1] - c->C[1]) * D[0]);
    return true;
}

} // namespace

extern "C" {

double nux_integ_fan_val(const double *ts, void *ctx)
{
    const auto *c = static_cast<const NUX_FAN_CTX *>(ctx);
    double X[2], J;
    if (!c || !c->f || !fan_point(ts, c, X, &J))
        return 0.0;
    return c->f(X, c->user) * J;
}

int nux_integ_fan_vec(const double *ts, void *ctx, double *out)
{
    const auto *c = static_cast<const NUX_FAN_CTX *>(ctx);
    double X[2], J;
    if (!c || !c->F || !fan_point(ts, c, X, &J)) {
        for (int k = 0; c && k < c->dim; ++k)
            out[k] = 0.0;
        return -1;
    }
    c->F(X, c->user, out);
    for (int k = 0; k < c->dim; ++k)
        out[k] *= J;
    return 0;
}

} // extern "C"
