// Triangular Bezier patches: the class, conversion to a tensor-product
// surface, iso-curves, evaluation, G0 and G1 patches from corner data, and
// the rational derivative conversions they evaluate with.
#include "NurbsKernel/C/tripatch/nux_tri.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_splint.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/objects/nux_vec.h"

namespace {

// Implements a triangular Bezier patch as an object class: a net of points stored row by row in
// one array, whose length follows from the degree, dimension and rational flag packed into one
// word. The callbacks reach the library through tribezier_record, which nux__register_TRIANGLE_ID
// fills and puts in the operations table. Evaluation and iso-curves work on scratch copies that
// tri_step reduces degree by degree, so the patch's own points stay unchanged. The G0 constructor
// fills a cubic net; the G1 constructor blends such a net with edge corrections into a rational
// net of degree 6. That net has zero weights at its corners, so the rational conversions can also
// take a position from derivatives.
const char *const tribezier_check_msgs[] = {
    "0: 1 (number of valid NUX_TRIBEZIER nux_check() messages)",
    "1: The NUX_TRIBEZIER class record has been corrupted.",
};
// The code tri_compare returns is the index of its text here, so this list and those return values
// must change together.
const char *const tribezier_compare_msgs[] = {
    "0: 5 (number of valid NUX_TRIBEZIER nux_compare() messages)",
    "1: Different ->degree values",
    "2: Different ->dim values",
    "3: Different ->rat values",
    "4: Different ->type values",
    "5: Different control point values",
};
const char *const *const tribezier_messages[] = {tribezier_check_msgs, tribezier_compare_msgs};
// Static because the operations table keeps this record's address after registration returns.
NUX_CLASS_RECORD tribezier_record = {};

NUX_TRIBEZIER *as_tri(void *o) { return static_cast<NUX_TRIBEZIER *>(o); }

// Row R holds R + 1 points, so degree 3 has 4 * 5 / 2 = 10 points.
int tri_npts(int d) { return (d + 1) * (d + 2) / 2; }
// The rows above come first: (2, 1) is at 2 * 3 / 2 + 1 = 4, the centre of a cubic net. The result
// counts points, so callers multiply it by the stride.
int tri_idx(int R, int C) { return R * (R + 1) / 2 + C; }
// Doubles per point. A rational point carries its weight after the dim coordinates, at index dim.
int tri_stride(const NUX_TRIBEZIER *t) { return nux_tri_dim(t) + nux_tri_rat(t); }
// Length of P in doubles. It is also the size given back on release, so the packed fields must not
// change while P is held.
int tri_ndbl(const NUX_TRIBEZIER *t) { return tri_npts(nux_tri_degree(t)) * tri_stride(t); }

void tri_pack(NUX_TRIBEZIER *t, int degree, int dim, int rat)
{
    // Degree takes bits 0 to 7, dim bits 8 to 11, the rational flag bit 12. Larger values would be
    // cut by the masks, so callers check the ranges first. Degree 3, dim 3, rational gives 3 + 768
    // + 4096 = 4867.
    t->packed = (static_cast<uint32_t>(degree) & 0xffu) | ((static_cast<uint32_t>(dim) & 0xfu) << 8) |
                (rat ? (1u << 12) : 0u);
}

void *tri_create(int)
{
    NUX_TRIBEZIER *t = static_cast<NUX_TRIBEZIER *>(nux_al_mem(static_cast<int>(sizeof(NUX_TRIBEZIER))));
    // Zeroing leaves P null, so a patch deleted before it gets a net skips the release of P.
    std::memset(t, 0, sizeof(NUX_TRIBEZIER));
    t->id = NUX_TRIBEZIER_ID;
    // A min above max marks the box as not yet computed; tri_box_get looks for this on the first
    // axis.
    for (int i = 0; i < 3; ++i) {
        t->min[i] = 1.0;
        t->max[i] = -1.0;
    }
    return t;
}

int tri_delete(void **o)
{
    // The net must go first: its length is worked out from the record that is released after it.
    NUX_TRIBEZIER *t = as_tri(*o);
    if (t->P)
        nux_dal_dbl(&t->P, tri_ndbl(t));
    nux_dal_mem(o, static_cast<int>(sizeof(NUX_TRIBEZIER)));
    return 0;
}

int tri_run_checks(NUX_TRIBEZIER *t, bool verbose, int indent)
{
    nuxsp::Checker ck{t, verbose, indent};
    if (ck.bad_class_rec(NUX_TRIBEZIER_ID, NUX_POB2_ID, "NUX_TRIBEZIER"))
        return ck.first;
    return ck.done();
}
int tri_check(void *o) { return tri_run_checks(as_tri(o), false, 0); }
int tri_check_print(void *o, int indent) { return tri_run_checks(as_tri(o), true, indent); }

// The size fields must be compared before the net, because the loop applies a's point count and
// stride to both arrays.
int tri_compare(void *pa, void *pb)
{
    NUX_TRIBEZIER *a = as_tri(pa), *b = as_tri(pb);
    if (nux_tri_degree(a) != nux_tri_degree(b))
        return 1;
    if (nux_tri_dim(a) != nux_tri_dim(b))
        return 2;
    if (nux_tri_rat(a) != nux_tri_rat(b))
        return 3;
    if (a->type != b->type)
        return 4;
    const int k = tri_stride(a), n = tri_npts(nux_tri_degree(a));
    // Two patches without a net count as equal; one with and one without differ with code 5.
    if (!a->P || !b->P)
        return a->P == b->P ? 0 : 5;
    for (int i = 0; i < n; ++i)
        if (!nux_q_V_equal(a->P + i * k, b->P + i * k, k))
            return 5;
    return 0;
}

// The copy gets its own net array. The cached box is taken over as it stands, which holds because
// the points are the same.
void *tri_copy(void *o)
{
    NUX_TRIBEZIER *src = as_tri(o);
    NUX_TRIBEZIER *t = static_cast<NUX_TRIBEZIER *>(tri_create(NUX_TRIBEZIER_ID));
    t->packed = src->packed;
    t->type = src->type;
    std::memcpy(t->min, src->min, sizeof t->min);
    std::memcpy(t->max, src->max, sizeof t->max);
    if (src->P) {
        const int n = tri_ndbl(src);
        t->P = nux_al_dbl(n);
        std::memcpy(t->P, src->P, sizeof(double) * static_cast<size_t>(n));
    }
    return t;
}

// Level 0 or less prints nothing, 1 the fields, 2 or more also the net, one line per row.
int tri_print(void *o, int level)
{
    if (level <= 0)
        return 0;
    NUX_TRIBEZIER *t = as_tri(o);
    nux_prstrf("triangle pointer: %p\n", o);
    nux_prstrf("->dim             %d\n", nux_tri_dim(t));
    nux_prstrf("->type            %d\n", t->type);
    nux_prstrf("->degree          %d\n", nux_tri_degree(t));
    nux_prstrf("->rat             %d", nux_tri_rat(t));
    nux_prstr(nux_tri_rat(t) ? "  (homogeneous rational)\n" : "  (not rational)\n");
    nux_prstrf("->P              %p\n", static_cast<void *>(t->P));
    if (level < 2 || !t->P)
        return 0;
    const int d = nux_tri_degree(t), k = tri_stride(t);
    for (int R = 0; R <= d; ++R) {
        for (int C = 0; C <= R; ++C) {
            nux_prstr("[");
            for (int i = 0; i < k; ++i)
                nux_prstrf(" %g", t->P[tri_idx(R, C) * k + i]);
            nux_prstr(" ]");
        }
        nux_prstr("\n");
    }
    return 0;
}

// The order dim, degree, rat, type, then the net is the one tri_read expects. A patch without a
// net and a short write both give -1; after a short write part of the data may already be in the
// stream.
int tri_write(void *o, void *stream)
{
    NUX_TRIBEZIER *t = as_tri(o);
    const int head[4] = {nux_tri_dim(t), nux_tri_degree(t), nux_tri_rat(t), t->type};
    if (head[0] == 0 || head[1] == 0 || !t->P || nux_fwrite_ints(head, 4, stream) != 4)
        return -1;
    const int n = tri_ndbl(t);
    return nux_fwrite_doubles(t->P, n, stream) == n ? 0 : -1;
}

// The patch is changed only after every number has arrived, so a failed read returns -1 and leaves
// it as it was.
int tri_read(void *stream, void *o)
{
    NUX_TRIBEZIER *t = as_tri(o);
    int dim = 0, degree = 0, rat = 0, type = 0;
    // Every value must fit its packed field.
    if (!nux_fread_int_range(&dim, 1, 15, stream) || !nux_fread_int_range(&degree, 1, 255, stream) ||
        !nux_fread_int_range(&rat, 0, 1, stream) || !nux_fread_int_range(&type, 0, 255, stream))
        return -1;
    // At most 32896 points of 16 doubles, 526336 in all, so the int product cannot overflow.
    const int n = tri_npts(degree) * (dim + rat);
    // The net comes into a buffer that grows with what the file delivers.
    int cap = 0;
    double *buf = nullptr;
    bool ok = true;
    for (int i = 0; ok && i < n; ++i) {
        if (i == cap) {
            // Doubling stops at n: degree 20 with 4 doubles per point needs 924, and the capacity
            // goes 64, 128, 256, 512, 924.
            const int ncap = cap ? (2 * cap < n ? 2 * cap : n) : (n < 64 ? n : 64);
            double *more = nux_al_dbl(ncap);
            if (buf) {
                std::memcpy(more, buf, sizeof(double) * static_cast<size_t>(cap));
                nux_dal_dbl(&buf, cap);
            }
            buf = more;
            cap = ncap;
        }
        ok = nux_fread_doubles(buf + i, 1, stream) == 1;
    }
    if (!ok) {
        // The buffer may be shorter than n at this point, so it is released with cap.
        if (buf)
            nux_dal_dbl(&buf, cap);
        return -1;
    }
    tri_pack(t, degree, dim, rat);
    t->type = static_cast<unsigned char>(type);
    t->P = buf; // cap == n once every value was read
    return 0;
}

// A patch is not linked to neighbours, an owner or parts, so these callbacks answer null or 0.
void *tri_zero(void *) { return nullptr; }
void *tri_zero_index(void *, int) { return nullptr; }
int tri_zero_int(void *) { return 0; }
int tri_size(void *o)
{
    NUX_TRIBEZIER *t = as_tri(o);
    return static_cast<int>(sizeof(NUX_TRIBEZIER)) + static_cast<int>(sizeof(double)) * tri_ndbl(t);
}
nux_mmbox *tri_box(void *) { return nullptr; }
int tri_boxdel(void *o)
{
    // Emptying the first axis is enough: tri_box_get tests just that one and sets its other limits
    // afresh from point 0. Code that moves control points has to call this, or the cached box
    // stays old.
    as_tri(o)->min[0] = 1.0;
    as_tri(o)->max[0] = -1.0;
    return 0;
}

// The box of the projected control points, computed on first request and kept in the patch. It
// covers at most the first three coordinates. Without a net the stored limits are returned as they
// stand.
int tri_box_get(void *o, double *mn, double *mx)
{
    NUX_TRIBEZIER *t = as_tri(o);
    const int dim = nux_tri_dim(t), k = dim < 3 ? dim : 3, s = tri_stride(t);
    if (t->max[0] < t->min[0] && t->P) {
        const int n = tri_npts(nux_tri_degree(t));
        for (int i = 0; i < n; ++i) {
            const double *p = t->P + i * s;
            double w = nux_tri_rat(t) ? p[dim] : 1.0;
            // A point of weight zero has no projection; its raw coordinates are used so that
            // nothing is divided by zero.
            if (w == 0.0)
                w = 1.0;
            for (int c = 0; c < k; ++c) {
                const double x = p[c] / w;
                if (i == 0 || x < t->min[c])
                    t->min[c] = x;
                if (i == 0 || x > t->max[c])
                    t->max[c] = x;
            }
        }
    }
    if (mn)
        std::memcpy(mn, t->min, sizeof(double) * static_cast<size_t>(k));
    if (mx)
        std::memcpy(mx, t->max, sizeof(double) * static_cast<size_t>(k));
    return 0;
}

// A null argument leaves that side unchanged. If the result has max[0] below min[0], the next
// tri_box_get computes the box again.
int tri_box_set(void *o, const double *mn, const double *mx)
{
    NUX_TRIBEZIER *t = as_tri(o);
    const int dim = nux_tri_dim(t), k = dim < 3 ? dim : 3;
    if (mn)
        std::memcpy(t->min, mn, sizeof(double) * static_cast<size_t>(k));
    if (mx)
        std::memcpy(t->max, mx, sizeof(double) * static_cast<size_t>(k));
    return 0;
}

int tri_dim(void *o) { return nux_tri_dim(as_tri(o)); }
int tri_mirror(void *, const double *, const double *) { return 0; }
int tri_scale(void *, const double *, double) { return 0; }
int tri_transform(void *, double **) { return 0; }
int tri_translate(void *, const double *) { return 0; }
int tri_close_point(void *, const double *, double *) { return -1; }
// This is the square around the parameter triangle, low corner first. Points with u + v above 1
// lie in it but outside the patch; tri_active tells them apart.
int tri_domain(void *, double *out)
{
    out[0] = out[1] = 0.0;
    out[2] = out[3] = 1.0;
    return 0;
}
int tri_point_on(void *, const double *, double, double *) { return -1; }

// Returns 1 inside, 2 on the border, 3 outside by no more than the tolerance, 0 further out. (0.2,
// 0.3) has w = 0.5 and gives 1; (0.5, 0.5) has w = 0 and gives 2; (0.7, 0.7) has w = -0.4 and
// gives 0.
int tri_active(void *, double u, double v)
{
    const double w = 1.0 - u - v, tol = NUX_tol_knot;
    if (u > tol && v > tol && w > tol)
        return 1;
    for (double x : {u, v, w})
        if (x < -tol || x > 1.0 + tol)
            return 0;
    // Larger overshoots have already returned 0, so a negative coordinate here lies within the
    // tolerance.
    if (u < 0.0 || v < 0.0 || w < 0.0)
        return 3;
    return 2;
}

int tri_span_count(void *, int *nu, int *nv)
{
    *nu = *nv = 1;
    return 0;
}
// A patch is one polynomial piece, so the limits 0 and 1 of a single span go with the count of 1
// in each direction.
int tri_span_vector(void *, double *u, double *v)
{
    u[0] = v[0] = 0.0;
    u[1] = v[1] = 1.0;
    return 0;
}

// One de Casteljau step on a net of degree m (stride k) in place.
void tri_step(double *net, int m, int k, double u, double v)
{
    const double w = 1.0 - u - v;
    // R and C must rise: point (R, C) is overwritten from two points of row R + 1, which come
    // later in the array and still hold their old values. Afterwards the first m(m + 1) / 2 points
    // are the net of degree m - 1, and row m is left over.
    for (int R = 0; R < m; ++R)
        for (int C = 0; C <= R; ++C) {
            double *p = net + tri_idx(R, C) * k;
            const double *a = net + tri_idx(R + 1, C) * k, *b = net + tri_idx(R + 1, C + 1) * k;
            // u weighs the point below in the same column, v the one in the next column. Repeated
            // steps at (1, 0) therefore end at point (d, 0), and at (0, 1) at point (d, d).
            for (int i = 0; i < k; ++i)
                p[i] = w * p[i] + u * a[i] + v * b[i];
        }
}

// out needs 1, 3 or 6 entries for nder 0, 1 or 2; a null entry is skipped. The net is reduced to a
// single point, and differences are read off on the way, before the next tri_step overwrites the
// points they need. Returns -1 without a net, for another nder, or when the rational conversion
// gets less far than nder.
int tri_eval(double u, double v, void *o, int, int nder, double **out)
{
    NUX_TRIBEZIER *t = as_tri(o);
    if (nder < 0 || nder > 2 || !t->P)
        return -1;
    const int d = nux_tri_degree(t), dim = nux_tri_dim(t), k = tri_stride(t), n = tri_ndbl(t);
    void *list = nullptr;
    // One block holds the copy of the net and, behind it, six results of k doubles each.
    double *net = static_cast<double *>(nux_alloca(&list, static_cast<int>(sizeof(double)) * (n + 6 * k)));
    std::memcpy(net, t->P, sizeof(double) * static_cast<size_t>(n));
    double *H = net + n; // S, Su, Sv, Suu, Suv, Svv in homogeneous form
    // A degree 1 patch has no degree 2 net to take differences from, so its second order entries
    // must already be zero.
    std::memset(H, 0, sizeof(double) * 6 * static_cast<size_t>(k));
    int m = d;
    while (m > 2) {
        tri_step(net, m, k, u, v);
        --m;
    }
    auto at = [&](int R, int C) { return net + tri_idx(R, C) * k; };
    if (m == 2) {
        for (int i = 0; i < k; ++i) {
            H[3 * k + i] = at(2, 0)[i] - 2.0 * at(1, 0)[i] + at(0, 0)[i];
            H[5 * k + i] = at(2, 2)[i] - 2.0 * at(1, 1)[i] + at(0, 0)[i];
        }
        tri_step(net, 2, k, u, v);
        m = 1;
    }
    for (int i = 0; i < k; ++i) {
        H[k + i] = at(1, 0)[i] - at(0, 0)[i];
        H[2 * k + i] = at(1, 1)[i] - at(0, 0)[i];
    }
    tri_step(net, 1, k, u, v);
    std::memcpy(H, net, sizeof(double) * static_cast<size_t>(k));
    int r = 0;
    const int count = nder == 0 ? 1 : nder == 1 ? 3 : 6;
    if (!nux_tri_rat(t)) {
        for (int j = 0; j < count; ++j)
            if (out[j])
                std::memcpy(out[j], H + j * k, sizeof(double) * static_cast<size_t>(dim));
    } else {
        // Only the first count entries of out may be read. The rest stay null, which makes the
        // conversion skip them.
        double *o6[6] = {};
        for (int j = 0; j < count; ++j)
            o6[j] = out[j];
        r = nux_conv_2par_rat_der(dim, H, H + k, H + 2 * k, H + 3 * k, H + 4 * k, H + 5 * k, o6[0], o6[1], o6[2],
                                  o6[3], o6[4], o6[5]);
        // The conversion returns the order it reached. At a point of zero weight that is at most
        // 1, so nder 2 fails there, although the position may have been written.
        r = r < nder ? -1 : 0;
    }
    nux_alloca_end(&list);
    return r;
}

int tri_display(void *o)
{
    NUX_TRIBEZIER *t = as_tri(o);
    NUX_SPLINE *bs = nullptr;
    int r = 0;
    // The same spline is handed back to nux_bs_tri and refilled for each curve, then deleted once
    // at the end. A failed curve sets r to -1 and the others are still drawn.
    auto show = [&](double x, int n) {
        if (!nux_bs_tri(t, x, n, &bs) || nux_display(bs) != 0)
            r = -1;
    };
    // At x = 0 the three curves are the patch's border.
    for (int n : {2, 1, 0})
        show(0.0, n);
    const int k = nux_display_density_get();
    // A density of 3 gives h = 0.25 and curves at 0.25, 0.5 and 0.75. x = 1 is left out because
    // the curve shrinks to a corner there.
    const double h = 1.0 / (k + 1);
    double x = 0.0;
    for (int i = 0; i < k; ++i) {
        x += h;
        for (int n : {2, 1, 0})
            show(x, n);
    }
    if (bs)
        nux_delete(&bs);
    return r;
}

void *tri_onetwo(void *o, double x, int dir) { return nux_bs_tri(as_tri(o), x, dir, nullptr); }

// Product of two triangular Bernstein polynomials of degrees m1, m2 with
// stride-k coefficients (b scalar): out has degree m1 + m2.
void tri_product(const double *a, int m1, int k, const double *b, int m2, double *out)
{
    const int m = m1 + m2;
    // The terms below accumulate, so out starts at zero and must not overlap a or b.
    std::memset(out, 0, sizeof(double) * static_cast<size_t>(tri_npts(m) * k));
    auto fact = [](int n) {
        double f = 1.0;
        for (int i = 2; i <= n; ++i)
            f *= i;
        return f;
    };
    // Multi-index (a0, a1, a2) of point (R, C): (d - R, R - C, C).
    for (int R1 = 0; R1 <= m1; ++R1)
        for (int C1 = 0; C1 <= R1; ++C1)
            for (int R2 = 0; R2 <= m2; ++R2)
                for (int C2 = 0; C2 <= R2; ++C2) {
                    const int J[3] = {m1 - R1, R1 - C1, C1}, K[3] = {m2 - R2, R2 - C2, C2};
                    const int I[3] = {J[0] + K[0], J[1] + K[1], J[2] + K[2]};
                    const double c1 = fact(m1) / (fact(J[0]) * fact(J[1]) * fact(J[2]));
                    const double c2 = fact(m2) / (fact(K[0]) * fact(K[1]) * fact(K[2]));
                    const double c = fact(m) / (fact(I[0]) * fact(I[1]) * fact(I[2]));
                    // Turns the product of two basis functions into a multiple of one of degree m.
                    // For m1 = m2 = 1, J = (1, 0, 0) and K = (0, 1, 0), c1 = c2 = 1 and c = 2, so
                    // point (1, 0) gets half the product; the swapped pair adds its own half.
                    const double f = c1 * c2 / c * b[tri_idx(R2, C2)];
                    double *p = out + tri_idx(I[1] + I[2], I[2]) * k;
                    const double *q = a + tri_idx(R1, C1) * k;
                    for (int i = 0; i < k; ++i)
                        p[i] += f * q[i];
                }
}

// The cubic net of the G0 patch, stride 4 with weight 1.
void tri_g0_net(const double *P0, const double *T01, const double *T02, const double *P1, const double *T12,
                const double *T10, const double *P2, const double *T20, const double *T21, double *net)
{
    double D[6][3];
    // T10 stands before T12 here although the parameters come the other way round; from, to and D
    // share this order. A null tangent is replaced by the chord to the corner it points at.
    const double *T[6] = {T01, T02, T10, T12, T20, T21};
    const double *from[6] = {P0, P0, P1, P1, P2, P2}, *to[6] = {P1, P2, P0, P2, P0, P1};
    for (int e = 0; e < 6; ++e)
        for (int i = 0; i < 3; ++i)
            D[e][i] = T[e] ? T[e][i] : to[e][i] - from[e][i];
    // A cubic's end derivative is three times its first control leg, hence a third of the tangent.
    auto set = [&](int R, int C, const double *base, const double *tan) {
        double *p = net + tri_idx(R, C) * 4;
        for (int i = 0; i < 3; ++i)
            p[i] = base[i] + (tan ? tan[i] / 3.0 : 0.0);
        p[3] = 1.0;
    };
    set(0, 0, P0, nullptr);
    set(3, 0, P1, nullptr);
    set(3, 3, P2, nullptr);
    set(1, 0, P0, D[0]);
    set(1, 1, P0, D[1]);
    set(2, 0, P1, D[2]);
    set(3, 1, P1, D[3]);
    set(2, 2, P2, D[4]);
    set(3, 2, P2, D[5]);
    double *c = net + tri_idx(2, 1) * 4;
    const int edges[6][2] = {{1, 0}, {1, 1}, {2, 0}, {3, 1}, {2, 2}, {3, 2}};
    for (int i = 0; i < 3; ++i) {
        double s = 0.0;
        for (const auto &e : edges)
            s += net[tri_idx(e[0], e[1]) * 4 + i];
        // The factors 6/3 - 3/3 add to 1, so the centre moves with the patch. With chord tangents
        // the two inner points of an edge add up to its two corners, so s = 2(P0 + P1 + P2) and
        // the centre is the centroid of a flat triangle.
        c[i] = (s - P0[i] - P1[i] - P2[i]) / 3.0;
    }
    c[3] = 1.0;
}

// The two correction values of one edge (see the G1 construction).
void tri_edge_values(const double *Q0, const double *Q1, const double *Ta, const double *Tb, const double *Tc,
                     const double *Td, double *e0, double *e1)
{
    // Splits each cross tangent into a multiple of the edge tangent (rho, alpha) and a
    // perpendicular rest. Ta and Tb must not be zero, since their squared lengths are divisors.
    const double rho = nux_v_dot(Tc, Ta, 3) / nux_v_dot(Ta, Ta, 3);
    const double alpha = nux_v_dot(Td, Tb, 3) / nux_v_dot(Tb, Tb, 3);
    double cp[3], dp[3];
    for (int i = 0; i < 3; ++i) {
        cp[i] = Tc[i] - rho * Ta[i];
        dp[i] = Td[i] - alpha * Tb[i];
    }
    const double t = std::sqrt(nux_v_dot(cp, cp, 3)), s = std::sqrt(nux_v_dot(dp, dp, 3));
    double ch[3], dh[3];
    for (int i = 0; i < 3; ++i) {
        // A cross tangent parallel to the edge leaves no rest; its direction becomes zero so that
        // nothing is divided by zero.
        ch[i] = t > 0.0 ? cp[i] / t : 0.0;
        dh[i] = s > 0.0 ? dp[i] / s : 0.0;
    }
    // E + rho + alpha = 1, so G + I0 = -1 and E3 + F2 = -1. Q0 and Q1 therefore enter e0, and
    // likewise e1, with factors that add to 4/3, which nux_G1_tri balances with the 0.75 in W1.
    const double E = 1.0 - alpha - rho;
    const double G = E / 3.0 + rho - 1.0, I0 = 2.0 * E / 3.0 + alpha - 1.0;
    const double E3 = 2.0 * E / 3.0 + rho - 1.0, F2 = E / 3.0 + alpha - 1.0;
    for (int i = 0; i < 3; ++i) {
        e0[i] = (s / 9 + 2 * t / 9) * dh[i] + (2 * s / 9 + 4 * t / 9) * ch[i] - 4.0 / 3 * G * Q0[i] -
                4.0 / 3 * I0 * Q1[i] - 4.0 / 9 * Tc[i] - 1.0 / 9 * Td[i] - 4.0 / 9 * (I0 + G) * Ta[i] -
                (4.0 / 9 * I0 + 1.0 / 9 * G) * Tb[i];
        // The mirror of e0 with the ends of the edge exchanged: Q0 with Q1, Ta with Tb, Tc with
        // Td, t with s, G with F2, I0 with E3. A change to one needs the mirrored change to the
        // other.
        e1[i] = (4 * s / 9 + 2 * t / 9) * dh[i] + (2 * s / 9 + t / 9) * ch[i] - 4.0 / 3 * E3 * Q0[i] -
                4.0 / 3 * F2 * Q1[i] - 1.0 / 9 * Tc[i] - 4.0 / 9 * Td[i] - (4.0 / 9 * E3 + 1.0 / 9 * F2) * Ta[i] -
                4.0 / 9 * (E3 + F2) * Tb[i];
    }
}

} // namespace

extern "C" {

// The three accessors undo tri_pack and do not test for null, so tri must be a real patch.
int nux_tri_degree(const NUX_TRIBEZIER *tri) { return static_cast<int>(tri->packed & 0xffu); }
int nux_tri_dim(const NUX_TRIBEZIER *tri) { return static_cast<int>((tri->packed >> 8) & 0xfu); }
int nux_tri_rat(const NUX_TRIBEZIER *tri) { return static_cast<int>((tri->packed >> 12) & 1u); }

NUX_TRIBEZIER *nux_bld_tri(int degree, int dim, int rat)
{
    // These are the limits of the packed fields. The net allocated below is not filled here; the
    // caller writes its points.
    if (degree < 1 || degree > 255 || dim < 1 || dim > 15)
        return nullptr;
    NUX_TRIBEZIER *t = static_cast<NUX_TRIBEZIER *>(nux_create(NUX_TRIBEZIER_ID));
    tri_pack(t, degree, dim, rat);
    t->type = 0;
    t->P = nux_al_dbl(tri_ndbl(t));
    return t;
}

// Rewrites the patch in products of degree d Bernstein polynomials in the same u and v. The
// surface agrees with the patch where u + v <= 1 and continues its polynomial over the rest of the
// unit square.
NUX_SURFACE *nux_srf_of_tri(NUX_TRIBEZIER *tri)
{
    if (!tri || !tri->P)
        return nullptr;
    const int d = nux_tri_degree(tri), dim = nux_tri_dim(tri), rat = nux_tri_rat(tri), k = dim + rat;
    NUX_SURFACE *s = nux_get_bi_Bez(d, d, rat ? -1 : 0, rat ? -1 : 0, dim);
    if (!s)
        return nullptr;
    void *list = nullptr;
    double **cp = static_cast<double **>(nux_alloca(&list, static_cast<int>(sizeof(double *)) * (d + 1) * (d + 1)));
    NUX_SNODE *row = s->node0;
    for (int j = 0; j <= d; ++j, row = row->vnext) {
        NUX_SNODE *nd = row;
        for (int i = 0; i <= d; ++i, nd = nd->unext) {
            // The table gives direct access to point (i, j), u running fastest. Each point is
            // cleared because the loops below add to it.
            cp[j * (d + 1) + i] = nd->Pw;
            std::memset(nd->Pw, 0, sizeof(double) * static_cast<size_t>(k));
        }
    }
    for (int R = 0; R <= d; ++R)
        for (int C = 0; C <= R; ++C) {
            // Point (R, C) belongs to the term u^a v^C w^kk with w = 1 - u - v, which makes a = R
            // - C.
            const int kk = d - R, b = C + kk, a = d - b;
            const double *P = tri->P + tri_idx(R, C) * k;
            // m and p expand w^kk into powers of u and v; q and r raise these to degree d in each
            // direction. For d = 1, w is 1, 0, 0 and -1 at the corners of the square, so the
            // corner (1, 1) gets P1 + P2 - P0.
            for (int m = 0; m <= kk; ++m)
                for (int p = 0; p <= m; ++p)
                    for (int q = 0; q <= C + m; ++q)
                        for (int r = 0; r <= d - C - m + p; ++r) {
                            const int i = a + kk - m + q, j = C + m - p + r;
                            if (i > d || j > d)
                                continue;
                            const double sign = ((kk - p) & 1) ? -1.0 : 1.0;
                            const double f = sign * nux_binom(d, a) * nux_binom(b, kk) * nux_binom(m, p) *
                                             nux_binom(kk, m) * nux_binom(C + m, q) * nux_binom(d - C - m + p, r) /
                                             (nux_binom(d, i) * nux_binom(d, j));
                            double *Q = cp[j * (d + 1) + i];
                            for (int c = 0; c < k; ++c)
                                Q[c] += f * P[c];
                        }
        }
    nux_alloca_end(&list);
    return s;
}

// n names the barycentric coordinate held at x: 0 for w, 1 for u, 2 for v. Values of x near 1 are
// refused because the curve shrinks to a corner there.
NUX_SPLINE *nux_bs_tri(NUX_TRIBEZIER *tri, double x, int n, NUX_SPLINE **bsp)
{
    if (!tri || !tri->P || n < 0 || n > 2 || x < -NUX_tol_knot || x > 1.0 - NUX_tol_knot)
        return nullptr;
    const int d = nux_tri_degree(tri), dim = nux_tri_dim(tri), rat = nux_tri_rat(tri), k = dim + rat;
    const int nd = tri_ndbl(tri);
    void *list = nullptr;
    double *net = static_cast<double *>(nux_alloca(&list, static_cast<int>(sizeof(double)) * nd));
    std::memcpy(net, tri->P, sizeof(double) * static_cast<size_t>(nd));
    // Within the tolerance of 0 the wanted curve is an edge of the patch itself, and the copied
    // net serves as it is.
    if (x > NUX_tol_knot) {
        // The sub-patch with corner V_n and the two points at ratio x
        // along the edges from the other corners towards V_n: its edge
        // opposite V_n lies on lambda_n = x. Point (R, C) of its net is
        // the blossom at d - R, R - C and C copies of its three corners.
        double *out = static_cast<double *>(nux_alloca(&list, static_cast<int>(sizeof(double)) * nd));
        double *work = static_cast<double *>(nux_alloca(&list, static_cast<int>(sizeof(double)) * nd));
        double corner[3][3]; // barycentric (l0, l1, l2)
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 3; ++i)
                corner[c][i] = (c == i) ? 1.0 : 0.0;
        // For n = 0 and x = 0.25 the corners become (1, 0, 0), (0.25, 0.75, 0) and (0.25, 0,
        // 0.75).
        for (int c = 0; c < 3; ++c)
            if (c != n)
                for (int i = 0; i < 3; ++i)
                    corner[c][i] = x * (i == n ? 1.0 : 0.0) + (1.0 - x) * (c == i ? 1.0 : 0.0);
        for (int R = 0; R <= d; ++R)
            for (int C = 0; C <= R; ++C) {
                // tri_step overwrites work, so each point needs the full net again. The three
                // counts add to d, so the steps end with one point at the front of work.
                std::memcpy(work, tri->P, sizeof(double) * static_cast<size_t>(nd));
                int m = d;
                const int counts[3] = {d - R, R - C, C};
                for (int c = 0; c < 3; ++c)
                    for (int s = 0; s < counts[c]; ++s, --m)
                        tri_step(work, m, k, corner[c][1], corner[c][2]);
                std::memcpy(out + tri_idx(R, C) * k, work, sizeof(double) * static_cast<size_t>(k));
            }
        std::memcpy(net, out, sizeof(double) * static_cast<size_t>(nd));
    }
    // A spline passed in is refilled when degree, dimension and rationality match. Otherwise it is
    // deleted and replaced, so the caller must not keep another pointer to it.
    NUX_SPLINE *bs = bsp ? *bsp : nullptr;
    if (bs && (bs->m != d || bs->dim != dim || (bs->rat != 0) != (rat != 0))) {
        nux_delete(&bs);
        bs = nullptr;
    }
    if (!bs)
        bs = nux_Bez_get(d, rat ? -1 : 0, 103, dim);
    if (!bs) {
        nux_alloca_end(&list);
        return nullptr;
    }
    if (bsp)
        *bsp = bs;
    bs->ctype = 103;
    bs->form = 0;
    NUX_CNODE *node = bs->node0;
    // Reads the edge opposite V_n: the last row for n = 0, the diagonal for 1, the first column
    // for 2. With knots 0 and 1 - x the curve's parameter equals v for n = 0 and 1, and u for n =
    // 2; x = 0.25 gives the range 0 to 0.75.
    for (int c = 0; c <= d && node; ++c, node = node->next) {
        int R, C;
        if (n == 0) {
            R = d;
            C = c;
        } else if (n == 1) {
            R = c;
            C = c;
        } else {
            R = c;
            C = 0;
        }
        std::memcpy(node->Pw, net + tri_idx(R, C) * k, sizeof(double) * static_cast<size_t>(k));
    }
    *bs->node0->t = 0.0;
    *bs->noden->t = 1.0 - x;
    bs->node = bs->node0;
    nux_alloca_end(&list);
    return bs;
}

// The patch is flagged rational although its weights are 1. Tangents may be null, corners may not.
NUX_TRIBEZIER *nux_G0_tri(const double *P0, const double *T01, const double *T02, const double *P1,
                          const double *T12, const double *T10, const double *P2, const double *T20, const double *T21)
{
    if (!P0 || !P1 || !P2)
        return nullptr;
    NUX_TRIBEZIER *t = nux_bld_tri(3, 3, 1);
    tri_g0_net(P0, T01, T02, P1, T12, T10, P2, T20, T21, t->P);
    return t;
}

// The coordinates are W2 * Cn + W1 * D and the weight is W2, with cubic factors, hence degree 6.
// W2 is zero at the corners, so the net's corner points are zero in all four numbers, and the
// position there comes from the first derivatives in nux_conv_2par_rat_der.
NUX_TRIBEZIER *nux_G1_tri(const double *P0, const double *T01, const double *T02, const double *P1,
                          const double *T12, const double *T10, const double *P2, const double *T20, const double *T21)
{
    if (!P0 || !P1 || !P2)
        return nullptr;
    double Cn[10 * 4];
    tri_g0_net(P0, T01, T02, P1, T12, T10, P2, T20, T21, Cn);
    double *centre = Cn + tri_idx(2, 1) * 4;
    // W1 * D supplies the middle of the patch instead, so the centre is taken out, weight
    // included.
    centre[0] = centre[1] = centre[2] = centre[3] = 0.0;
    // Tangent defaults as the G0 net uses them.
    double T[6][3];
    const double *Tin[6] = {T01, T02, T10, T12, T20, T21};
    const double *from[6] = {P0, P0, P1, P1, P2, P2}, *to[6] = {P1, P2, P0, P2, P0, P1};
    for (int e = 0; e < 6; ++e)
        for (int i = 0; i < 3; ++i)
            T[e][i] = Tin[e] ? Tin[e][i] : to[e][i] - from[e][i];
    // T indices: 0 T01, 1 T02, 2 T10, 3 T12, 4 T20, 5 T21.
    double W1[10] = {}, W2[10] = {};
    // W1 is a multiple of the centre basis function, which vanishes on the border, so the border
    // curves stay those of Cn. The factor 0.75 times the 4/3 from tri_edge_values is 1, so the
    // patch moves with its corners.
    W1[tri_idx(2, 1)] = 0.75;
    const int edge_pos[6][2] = {{1, 0}, {1, 1}, {2, 0}, {3, 1}, {2, 2}, {3, 2}};
    for (const auto &e : edge_pos)
        W2[tri_idx(e[0], e[1])] = 1.0 / 3.0;
    W2[tri_idx(2, 1)] = 0.5;
    double D[10 * 4] = {};
    double e0[3], e1[3], sum[3] = {0, 0, 0};
    // Makes D / W2 equal a at the third of the edge next to a's end. The two inner points weigh
    // 4/9 and 2/9 there, so D = 4/9 (2/3 a - 1/3 b) + 2/9 (2/3 b - 1/3 a) = 2/9 a, and W2 = 2/9
    // too.
    auto put = [&](int R, int C, const double *a, const double *b) {
        double *p = D + tri_idx(R, C) * 4;
        for (int i = 0; i < 3; ++i)
            p[i] = 2.0 / 3.0 * a[i] - 1.0 / 3.0 * b[i];
    };
    auto acc = [&]() {
        for (int i = 0; i < 3; ++i)
            sum[i] += e0[i] + e1[i];
    };
    // V0V1: Q0 = P0 (Ta T01, Tc T02), Q1 = P1 (Tb T10, Td T12).
    tri_edge_values(P0, P1, T[0], T[2], T[1], T[3], e0, e1);
    put(1, 0, e0, e1);
    put(2, 0, e1, e0);
    acc();
    // V0V2: Q0 = P2 (Ta T20, Tc T21), Q1 = P0 (Tb T02, Td T01); e1 next to P0.
    tri_edge_values(P2, P0, T[4], T[1], T[5], T[0], e0, e1);
    put(1, 1, e1, e0);
    put(2, 2, e0, e1);
    acc();
    // V1V2: Q0 = P1 (Ta T12, Tc T10), Q1 = P2 (Tb T21, Td T20).
    tri_edge_values(P1, P2, T[3], T[5], T[2], T[4], e0, e1);
    put(3, 1, e0, e1);
    put(3, 2, e1, e0);
    acc();
    double *dc = D + tri_idx(2, 1) * 4;
    // The mean of the six edge values times W2's centre value 0.5: 1/6 * 1/2 = 1/12.
    for (int i = 0; i < 3; ++i)
        dc[i] = sum[i] / 12.0;
    NUX_TRIBEZIER *t = nux_bld_tri(6, 3, 1);
    double part[28 * 4];
    tri_product(Cn, 3, 4, W2, 3, t->P);
    tri_product(D, 3, 4, W1, 3, part);
    for (int i = 0; i < 28 * 4; ++i)
        t->P[i] += part[i];
    // The weights: W2 raised to degree 6.
    double one[10];
    // Bernstein polynomials add up to 1, so multiplying by a net of ones raises the degree of W2
    // without changing its values.
    for (double &x : one)
        x = 1.0;
    double W6[28];
    tri_product(W2, 3, 1, one, 3, W6);
    // Replaces the weights left by the products, which lack the share of Cn's cleared centre.
    for (int i = 0; i < 28; ++i)
        t->P[i * 4 + 3] = W6[i];
    return t;
}

// Each input holds n coordinates and then the weight. Where a point vanishes together with its
// weight, the position comes from the next derivative, as in l'Hopital's rule. Returns -2 for
// nonzero coordinates over a zero weight, -1 when no usable derivative is left, otherwise the
// order reached, or 0 when a requested derivative lacks its input.
int nux_conv_1par_rat_der(int n, const double *P, const double *P1, const double *P2, double *C, double *C1,
                          double *C2)
{
    auto coords_vanish = [&](const double *V) { return nux_v_dot(V, V, n) <= n * NUX_tol_mach; };
    const double w = P[n];
    int mode;
    if (w * w > NUX_tol_mach) {
        mode = 0;
    } else {
        if (!coords_vanish(P))
            return -2;
        if (!P1)
            return -1;
        if (P1[n] * P1[n] > NUX_tol_mach) {
            mode = 1;
        } else {
            if (!coords_vanish(P1))
                return -2;
            if (!P2 || P2[n] * P2[n] <= NUX_tol_mach)
                return -1;
            mode = 2;
        }
    }
    const double *src = mode == 0 ? P : mode == 1 ? P1 : P2;
    const double h = src[n];
    if (C)
        for (int i = 0; i < n; ++i)
            C[i] = src[i] / h;
    // Point and first derivative are both used up here, so only the position can be given.
    if (mode == 2)
        return 0;
    if (mode == 1) {
        if (!C1)
            return 1;
        if (!P2)
            return 0;
        // With n = 1, P = (0, 0), P1 = (6, 2) and P2 = (4, 0) the curve is (6t + 2t^2) / 2t = 3 +
        // t: C is 6/2 = 3 and C1 is 4/4 - 0 = 1. C2 is not written in this mode.
        const double w1 = P1[n], w2 = P2[n];
        for (int i = 0; i < n; ++i)
            C1[i] = P2[i] / (2.0 * w1) - w2 / (2.0 * w1 * w1) * P1[i];
        return 1;
    }
    // Quotient rule for a usable weight. One missing input turns the result to 0 even if the other
    // derivative was made.
    int r = 2;
    const double w1 = P1 ? P1[n] : 0.0, w2 = P2 ? P2[n] : 0.0;
    if (C1) {
        if (!P1)
            r = 0;
        else
            for (int i = 0; i < n; ++i)
                C1[i] = P1[i] / w - w1 / (w * w) * P[i];
    }
    if (C2) {
        if (!P1 || !P2)
            r = 0;
        else
            for (int i = 0; i < n; ++i)
                C2[i] = P2[i] / w - 2.0 * w1 / (w * w) * P1[i] + (2.0 * w1 * w1 - w2 * w) / (w * w * w) * P[i];
    }
    return r;
}

int nux_conv_2par_rat_der(int n, const double *P, const double *Pu, const double *Pv, const double *Puu,
                          const double *Puv, const double *Pvv, double *S, double *Su, double *Sv, double *Suu,
                          double *Suv, double *Svv)
{
    const double w = P[n];
    int mode = 0;
    double h = w;
    if (w * w <= NUX_tol_mach) {
        if (nux_v_dot(P, P, n) > n * NUX_tol_mach)
            return -2;
        // Divides by the first derivative with the larger weight; equal weights go to v.
        if (Pu && (!Pv || std::fabs(Pv[n]) < std::fabs(Pu[n]))) {
            mode = 1;
            h = Pu[n];
        } else if (Pv) {
            mode = 2;
            h = Pv[n];
        } else {
            h = 0.0;
        }
        if (h * h <= NUX_tol_mach)
            return -1;
    }
    const double r = 1.0 / h, q = 1.0 / (h * h);
    int res = mode == 0 ? 2 : 1;
    const double wu = Pu ? Pu[n] : 0.0, wv = Pv ? Pv[n] : 0.0;
    const double wuu = Puu ? Puu[n] : 0.0, wuv = Puv ? Puv[n] : 0.0, wvv = Pvv ? Pvv[n] : 0.0;
    const double *src = mode == 0 ? P : mode == 1 ? Pu : Pv;
    if (S)
        for (int i = 0; i < n; ++i)
            S[i] = src[i] / h;
    if (Su) {
        if (mode == 0 && Pu) {
            for (int i = 0; i < n; ++i)
                Su[i] = r * Pu[i] - q * wu * P[i];
        } else if (mode == 1 && Puu) {
            for (int i = 0; i < n; ++i)
                Su[i] = r / 2 * Puu[i] - q * wuu / 2 * Pu[i];
        } else if (mode == 2 && Pu && Puv && Pvv) {
            // The limit runs along v, so the u derivative also needs Puv and Pvv. The formula
            // relies on Pu / wu and Pv / wv being the same point.
            for (int i = 0; i < n; ++i)
                Su[i] = q * (wvv / 2 * Pu[i] - wuv * Pv[i]) + r * Puv[i] - q * wu / 2 * Pvv[i];
        } else {
            res = 0;
        }
    }
    // With a zero weight every path from here returns, so the second derivatives below are made
    // only in mode 0, where h is w.
    if (!Sv) {
        if (mode != 0)
            return res;
    } else if (mode == 0) {
        if (Pv)
            for (int i = 0; i < n; ++i)
                Sv[i] = r * Pv[i] - q * wv * P[i];
        else
            res = 0;
    } else if (mode == 1) {
        if (!Pv || !Puv || !Puu)
            return 0;
        // The mode 2 formula for Su with u and v exchanged.
        for (int i = 0; i < n; ++i)
            Sv[i] = q * (wuu / 2 * Pv[i] - wuv * Pu[i]) + r * Puv[i] - q * wv / 2 * Puu[i];
        return res;
    } else {
        if (!Pvv)
            return 0;
        for (int i = 0; i < n; ++i)
            Sv[i] = r / 2 * Pvv[i] - q * wvv / 2 * Pv[i];
        return res;
    }
    if (Suu) {
        if (Pu && Puu)
            for (int i = 0; i < n; ++i)
                Suu[i] = r * Puu[i] - 2 * q * wu * Pu[i] + q * r * (2 * wu * wu - wuu * w) * P[i];
        else
            res = 0;
    }
    if (Suv) {
        if (Pu && Pv && Puv)
            for (int i = 0; i < n; ++i)
                Suv[i] = r * Puv[i] - q * wv * Pu[i] - q * wu * Pv[i] + q * (2 * r * wu * wv - wuv) * P[i];
        else
            res = 0;
    }
    if (Svv) {
        if (Pv && Pvv)
            for (int i = 0; i < n; ++i)
                Svv[i] = r * Pvv[i] - 2 * q * wv * Pv[i] + q * r * (2 * wv * wv - wvv * w) * P[i];
        else
            res = 0;
    }
    return res;
}

// Fills the static record and stores its address in the class's own slot, leaving the other slots
// alone; a second call writes the same values. The table must reach index NUX_TRIBEZIER_ID.
NUX_OPS_TABLE *nux__register_TRIANGLE_ID(NUX_OPS_TABLE *table)
{
    NUX_CLASS_RECORD &r = tribezier_record;
    r.parent = NUX_POB2_ID;
    r.name = "NUX_TRIBEZIER";
    r.obj_size = static_cast<int>(sizeof(NUX_TRIBEZIER));
    r.messages = tribezier_messages;
    r.check = tri_check;
    r.check_print = tri_check_print;
    r.compare = tri_compare;
    r.copy = tri_copy;
    r.create = tri_create;
    r.del = tri_delete;
    r.print = tri_print;
    r.read = tri_read;
    r.write = tri_write;
    r.next = tri_zero;
    r.prev = tri_zero;
    r.owner = tri_zero;
    r.index = tri_zero_index;
    r.count = tri_zero_int;
    r.size = tri_size;
    r.display = tri_display;
    r.box = tri_box;
    r.boxdel = tri_boxdel;
    r.box_get = tri_box_get;
    r.box_set = tri_box_set;
    r.dim = tri_dim;
    r.mirror = tri_mirror;
    r.scale = tri_scale;
    r.transform = tri_transform;
    r.translate = tri_translate;
    r.close_point = tri_close_point;
    r.domain = tri_domain;
    r.domain_dim = 2;
    r.point_on = tri_point_on;
    r.active2 = tri_active;
    r.eval.eval2 = tri_eval;
    r.span_count.count2 = tri_span_count;
    r.span_vector.vector2 = tri_span_vector;
    r.onetwo = tri_onetwo;
    table[NUX_TRIBEZIER_ID] = &r;
    return table;
}

} // extern "C"
