#include "NurbsKernel/C/ffx/nux_qdata.h"

namespace {

// The values of one end of src (0 start, 2 end) as end `to` of dst.
void qdata_take(const NUX_QDATA* src, int from, NUX_QDATA* dst, int to)
{
    dst->P[to] = src->P[from];
    dst->T[to] = src->T[from];
    dst->t[to] = src->t[from];
    for (int f = 0; f < 2; ++f) {
        dst->uv[f][to] = src->uv[f][from];
        dst->duv[f][to] = src->duv[f][from];
    }
}

} // namespace

extern "C" {

void nux_split_qdata(const NUX_QDATA* rec, NUX_QDATA* first, NUX_QDATA* second)
{
    if (!rec || !first || !second)
        return;
    const NUX_QDATA src = *rec; // rec may be one of the halves
    *first = NUX_QDATA{};
    *second = NUX_QDATA{};
    qdata_take(&src, 0, first, 0);
    qdata_take(&src, 1, first, 2);
    qdata_take(&src, 1, second, 0);
    qdata_take(&src, 2, second, 2);
}

void nux_set_Qm(double* P, double* T, double* uvA, double* duvA, double* uvB, double* duvB, double* t,
                NUX_QDATA* rec)
{
    if (!rec)
        return;
    rec->P[1] = P;
    rec->T[1] = T;
    rec->t[1] = t;
    rec->uv[0][1] = uvA;
    rec->duv[0][1] = duvA;
    rec->uv[1][1] = uvB;
    rec->duv[1][1] = duvB;
}

} // extern "C"
