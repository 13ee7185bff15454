// Min-max boxes: building, joining, tests, distances, checks and the stored
// form of kernel object files.
#include "NurbsKernel/C/objects/nux_box.h"

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <cmath>
#include <cstdio>

namespace {

inline double sq(double x) { return x * x; }

// 1 when the 1-norm of A - B stays within d; stops as soon as it exceeds d.
int q_dist1(const double *A, const double *B, double d, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        s += std::fabs(A[i] - B[i]);
        if (s > d) return 0;
    }
    return 1;
}

// 1 when the squared distance of A and B stays within d2; stops early.
int q_dist2(const double *A, const double *B, double d2, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        s += sq(A[i] - B[i]);
        if (s > d2) return 0;
    }
    return 1;
}

inline bool whole(const nux_mmbox *b) { return b && b->min && b->max; }

} // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Building, freeing, copying

nux_mmbox *nux_bld_mmbox(int dim) {
    if (dim <= 0) return nullptr;
    nux_mmbox *box = static_cast<nux_mmbox *>(nux_al_mem(static_cast<int>(sizeof(nux_mmbox))));
    box->min = nux_al_dbl(dim);
    box->max = nux_al_dbl(dim);
    for (int i = 0; i < dim; ++i) {
        box->min[i] = 1.0;
        box->max[i] = -1.0;
    }
    return box;
}

nux_mmbox *nux_db_mmbox(nux_mmbox **box, int dim) {
    if (box == nullptr || *box == nullptr) return nullptr;
    int n = dim > 0 ? dim : 0;
    if ((*box)->min) nux_dal_dbl(&(*box)->min, n);
    if ((*box)->max) nux_dal_dbl(&(*box)->max, n);
    void *rec = *box;
    nux_dal_mem(&rec, static_cast<int>(sizeof(nux_mmbox)));
    *box = nullptr;
    return nullptr;
}

void nux_box_copy(const nux_mmbox *A, nux_mmbox *B, int dim) {
    if (A == nullptr || B == nullptr || A == B) return;
    for (int i = 0; i < dim; ++i) {
        if (A->min && B->min) B->min[i] = A->min[i];
        if (A->max && B->max) B->max[i] = A->max[i];
    }
}

void nux_set_box_init(void) {
    std::fputs("Should NOT be calling nux_set_box_init\n", stdout);
}

int nux_box_size(const nux_mmbox *box, int dim) {
    if (box == nullptr) return 0;
    int n = dim > 0 ? dim : 0;
    int size = static_cast<int>(sizeof(nux_mmbox));
    if (box->min) size += n * static_cast<int>(sizeof(double));
    if (box->max) size += n * static_cast<int>(sizeof(double));
    return size;
}

// ---------------------------------------------------------------------------
// Joining, meeting, moving

void nux_box_box_join(const nux_mmbox *A, const nux_mmbox *B, nux_mmbox *C, int dim) {
    if (C == nullptr || (A == nullptr && B == nullptr)) return;
    if (A == nullptr) {
        nux_box_copy(B, C, dim);
        return;
    }
    if (B == nullptr) {
        nux_box_copy(A, C, dim);
        return;
    }
    for (int i = 0; i < dim; ++i) {
        double lo = A->min[i] < B->min[i] ? A->min[i] : B->min[i];
        double hi = A->max[i] > B->max[i] ? A->max[i] : B->max[i];
        C->min[i] = lo;
        C->max[i] = hi;
    }
}

void nux_set_box_assy(NUX_ASSEMBLY *assy) {
    if (assy == nullptr || assy->part0 == nullptr) return;
    if (assy->box == nullptr) assy->box = nux_bld_mmbox(3);
    nux_mmbox *out = assy->box;
    out->min[0] = 1.0; // empty until a shell box joins
    out->max[0] = -1.0;
    bool any = false;
    NUX_PART *p = assy->part0;
    do {
        NUX_SHELL *sh = p->oshell;
        nux_mmbox *b = sh ? nux_box(sh) : nullptr;
        if (b == nullptr && sh) b = sh->box;
        if (b && b->min && b->max && !(b->max[0] < b->min[0])) {
            nux_box_box_join(any ? out : nullptr, b, out, 3);
            any = true;
        }
        p = p->next;
    } while (p && p != assy->part0);
}

void nux_box_V_join(const nux_mmbox *A, const double *P, nux_mmbox *C, int dim) {
    if (C == nullptr) return;
    if (A == nullptr) {
        if (P == nullptr) return;
        for (int i = 0; i < dim; ++i) C->min[i] = C->max[i] = P[i];
        return;
    }
    if (P == nullptr) {
        nux_box_copy(A, C, dim);
        return;
    }
    auto join = [&](int i) {
        double lo = A->min[i], hi = A->max[i];
        C->min[i] = P[i] < lo ? P[i] : lo;
        C->max[i] = P[i] > hi ? P[i] : hi;
    };
    switch (dim) {
    case 2:
        join(0);
        join(1);
        break;
    case 3:
        join(0);
        join(1);
        join(2);
        break;
    default:
        for (int i = 0; i < dim; ++i) join(i);
        break;
    }
}

int nux_box_box_meet(const nux_mmbox *A, const nux_mmbox *B, nux_mmbox *C, int dim) {
    if (A == nullptr || B == nullptr) return 0;
    for (int i = 0; i < dim; ++i) {
        double lo = A->min[i] > B->min[i] ? A->min[i] : B->min[i];
        double hi = A->max[i] < B->max[i] ? A->max[i] : B->max[i];
        if (hi < lo) return 0;
        if (C) {
            C->min[i] = lo;
            C->max[i] = hi;
        }
    }
    return 1;
}

void nux_pt_mid_box(const nux_mmbox *box, double *M, int dim) {
    for (int i = 0; i < dim; ++i) M[i] = (box->min[i] + box->max[i]) * 0.5;
}

int nux_tr_box_trn(nux_mmbox *box, const double *V, int dim) {
    if (!whole(box) || V == nullptr || dim <= 0) return -1;
    for (int i = 0; i < dim; ++i) {
        box->min[i] += V[i];
        box->max[i] += V[i];
    }
    return 0;
}

int nux_tr_box_scl(nux_mmbox *box, const double *C, double s, int dim) {
    if (!whole(box) || C == nullptr || dim <= 0) return -1;
    double r = 1.0 - s;
    for (int i = 0; i < dim; ++i) {
        box->min[i] = s * box->min[i] + r * C[i];
        box->max[i] = s * box->max[i] + r * C[i];
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Tests

int nux_box_Vin(const double *P, const nux_mmbox *box, int dim) {
    for (int i = dim - 1; i >= 0; --i)
        if (P[i] < box->min[i] || P[i] > box->max[i]) return 0;
    return 1;
}

int nux_box_Xin(const nux_mmbox *A, const nux_mmbox *B, int dim) {
    for (int i = 0; i < dim; ++i)
        if (A->min[i] < B->min[i] || A->max[i] > B->max[i]) return 0;
    return 1;
}

int nux_box_Xover(const nux_mmbox *A, const nux_mmbox *B, double tol, int dim) {
    for (int i = 0; i < dim; ++i)
        if (B->min[i] - A->max[i] > tol || A->min[i] - B->max[i] > tol) return 0;
    return 1;
}

int nux_box_Xeq(const nux_mmbox *A, const nux_mmbox *B, double tol, int dim) {
    return q_dist1(A->min, B->min, tol, dim) && q_dist1(A->max, B->max, tol, dim);
}

int nux_box_pt_eps2(const nux_mmbox *box, const double *P, double eps2, int dim) {
    double s = 0.0;
    for (int i = 0; i < dim; ++i) {
        if (P[i] < box->min[i])
            s += sq(box->min[i] - P[i]);
        else if (P[i] > box->max[i])
            s += sq(P[i] - box->max[i]);
        if (s > eps2) return 0;
    }
    return 1;
}

int nux_q_box_valid(const nux_mmbox *box) {
    return whole(box) && box->max[0] >= box->min[0];
}

int nux_q_box_x_pln(const double *P, const double *N, const nux_mmbox *box, double tol) {
    double d = 0.0, r = tol;
    for (int i = 0; i < 3; ++i) {
        double c = (box->min[i] + box->max[i]) * 0.5;
        double h = box->max[i] - c;
        d += (P[i] - c) * N[i];
        r += std::fabs(N[i]) * h;
    }
    return -r <= d && d <= r;
}

int nux_q_box_line(const nux_mmbox *box, const double *P, const double *Q, int dim, double tol) {
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < dim; ++i) {
        double bmin = box->min[i] - tol, bmax = box->max[i] + tol;
        if (P[i] <= bmin && Q[i] <= bmin) return 0;
        if (P[i] >= bmax && Q[i] >= bmax) return 0;
        double d = Q[i] - P[i];
        if (std::fabs(d) < NUX_tol_machsqrt) continue;
        double t1 = (bmin - P[i]) / d, t2 = (bmax - P[i]) / d;
        if (d < 0.0) {
            double x = t1;
            t1 = t2;
            t2 = x;
        }
        if (t1 > hi || t2 < lo) return 0;
        if (t1 > lo) lo = t1;
        if (t2 < hi) hi = t2;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Squared distances

double nux_box_Vld2(const nux_mmbox *box, const double *P, int dim) {
    double s = 0.0;
    for (int i = 0; i < dim; ++i) {
        if (P[i] < box->min[i])
            s += sq(box->min[i] - P[i]);
        else if (P[i] > box->max[i])
            s += sq(P[i] - box->max[i]);
    }
    return s;
}

double nux_box_Xld2(const nux_mmbox *A, const nux_mmbox *B, int dim) {
    double s = 0.0;
    for (int i = 0; i < dim; ++i) {
        if (B->min[i] > A->max[i])
            s += sq(B->min[i] - A->max[i]);
        else if (A->min[i] > B->max[i])
            s += sq(A->min[i] - B->max[i]);
    }
    return s;
}

double nux_box_Xgd2(const nux_mmbox *A, const nux_mmbox *B, int dim) {
    double s = 0.0;
    for (int i = 0; i < dim; ++i) {
        double g1 = B->max[i] - A->min[i], g2 = A->max[i] - B->min[i];
        s += sq(g1 > g2 ? g1 : g2);
    }
    return s;
}

void nux_box_vtx_pt_max(const nux_mmbox *box, const double *P, double *V, int dim) {
    if (dim < 1 || dim > 3) return;
    const double *ends[2] = {box->max, box->min};
    double best = 0.0;
    int n1 = dim >= 2 ? 2 : 1, n2 = dim >= 3 ? 2 : 1;
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < n1; ++b)
            for (int c = 0; c < n2; ++c) {
                double X[3] = {ends[a][0], dim >= 2 ? ends[b][1] : 0.0,
                               dim >= 3 ? ends[c][2] : 0.0};
                double d = 0.0;
                for (int i = 0; i < dim; ++i) d += sq(X[i] - P[i]);
                if (d > best) {
                    best = d;
                    for (int i = 0; i < dim; ++i) V[i] = X[i];
                }
            }
}

// ---------------------------------------------------------------------------
// Checking, comparing, printing, storing

int nux_box_check(const nux_mmbox *box, int dim) {
    if (box == nullptr) return 0;
    if (dim < 0) return 1;
    if (dim == 0) {
        if (box->min) return 2;
        if (box->max) return 3;
        return 0;
    }
    if (box->min == nullptr) return 4;
    if (box->max == nullptr) return 5;
    for (int i = dim - 1; i >= 0; --i)
        if (box->max[i] < box->min[i]) return 6;
    return 0;
}

int nux_box_compare(const nux_mmbox *A, const nux_mmbox *B, int dim) {
    if (A == nullptr || B == nullptr || dim == 0) return 0;
    if (dim < 0) return 3;
    double diag2 = 0.0;
    for (int i = 0; i < dim; ++i) diag2 += sq(A->max[i] - A->min[i]);
    double tol2 = 1e-4 * diag2;
    if (!q_dist2(A->min, B->min, tol2, dim)) return 4;
    if (!q_dist2(A->max, B->max, tol2, dim)) return 5;
    return 0;
}

int nux_box_print(const nux_mmbox *box, int dim) {
    if (box == nullptr) {
        nux_prstr("bounding box is NULL\n");
        return 0;
    }
    const double *rows[2] = {box->min, box->max};
    const char *labels[2] = {"bounding box min", "             max"};
    for (int r = 0; r < 2; ++r) {
        nux_prstr(labels[r]);
        if (rows[r] == nullptr)
            nux_prstr(" is NULL");
        else
            for (int i = 0; i < dim; ++i) nux_prstrf(" %10g", rows[r][i]);
        nux_prstr("\n");
    }
    return 0;
}

int nux_box_write(const nux_mmbox *box, int dim, void *file) {
    if (file == nullptr) return -1;
    int d = (dim < 0 || !whole(box)) ? 0 : dim;
    if (nux_fwrite_ints(&d, 1, file) != 1) return -1;
    if (d == 0) return 0;
    if (nux_fwrite_doubles(box->min, d, file) != d) return -1;
    if (nux_fwrite_doubles(box->max, d, file) != d) return -1;
    return 0;
}

nux_mmbox *nux_box_read(void *file) {
    if (file == nullptr) return nullptr;
    int dim = 0;
    if (nux_fread_ints(&dim, 1, file) != 1) return nullptr;
    // A dimension beyond what any stored object uses is a damaged file, not a
    // request for a huge allocation.
    if (dim <= 0 || dim > NUX_READ_MAX_DIM) return nullptr;
    nux_mmbox *box = nux_bld_mmbox(dim);
    if (nux_fread_doubles(box->min, dim, file) != dim ||
        nux_fread_doubles(box->max, dim, file) != dim) {
        nux_db_mmbox(&box, dim);
        return nullptr;
    }
    return box;
}

} // extern "C"
