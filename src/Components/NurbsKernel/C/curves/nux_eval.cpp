// Parametric evaluation interface: class-level tests, then the slots of the
// object's class; tangents, curvature vectors, limit normals, G1 tests,
// trimming and the iso-line display are worked out here.
#include "NurbsKernel/C/curves/nux_eval.h"

#include "NurbsKernel/C/curves/nux_bsclass.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/curves/nux_speval_cubic.h"
#include "NurbsKernel/C/interface/nux_eval2hook.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_classtab.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

// Scratch doubles: on the stack up to N, otherwise from the memory hooks,
// released when the routine returns.
template <int N>
class Scratch {
public:
    explicit Scratch(int n) : n_(n) {
        if (n > N)
            heap_ = nux_al_dbl(n);
    }
    ~Scratch() {
        if (heap_)
            nux_dal_dbl(&heap_, n_);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    double *data() { return heap_ ? heap_ : local_; }

private:
    int n_;
    double local_[N];
    double *heap_ = nullptr;
};

int display_density = 0;
nux_point_display_fn point_display = nullptr;

NUX_CLASS_RECORD *record_at(const void *obj, int level) {
    if (!obj)
        return nullptr;
    int id;
    std::memcpy(&id, obj, sizeof id);
    if (id == 0)
        return nullptr;
    NUX_CLASS_RECORD *rec = nux_class_at(static_cast<unsigned>(id));
    if (!rec)
        return nullptr;
    // Classes derived straight from the level (every curve and surface
    // class) need no walk up the table.
    if (id == level || (rec->parent == level && nux_class_at(static_cast<unsigned>(level))))
        return rec;
    return nux_child(static_cast<unsigned>(id), level) ? rec : nullptr;
}

void zero(double *v, int n) {
    if (v)
        for (int i = 0; i < n; ++i)
            v[i] = 0.0;
}

// Real coordinates of control point Pw of a spline (dim values into out).
void eval_real_point(const NUX_SPLINE *bs, const double *Pw, double *out) {
    if (bs->rat == -1 && Pw[bs->dim] != 0.0) {
        for (int i = 0; i < bs->dim; ++i)
            out[i] = Pw[i] / Pw[bs->dim];
    } else {
        for (int i = 0; i < bs->dim; ++i)
            out[i] = Pw[i];
    }
}

// Tangent from the control polygon at a clamped end of a spline whose first
// derivative vanishes there; falls back on the second derivative.
int spline_end_tangent(NUX_SPLINE *bs, double t, int side, double *T) {
    if (!bs || !bs->node0 || !bs->noden || !bs->node0->t || !bs->noden->t || bs->dim < 1)
        return -1;
    const int d = bs->dim;
    const double t0 = *bs->node0->t;
    const double t1 = *bs->noden->t;
    NUX_CNODE *cur = bs->node ? bs->node : bs->node0;
    Scratch<8> a(d), b(d);
    bool formed = false;

    const bool first_span = cur->t && *cur->t <= t0;
    const bool last_span = cur->next && cur->next->t && *cur->next->t >= t1;
    if (first_span && t <= t0 + NUX_tol_knot) {
        NUX_CNODE *left = bs->node0;
        while (left->prev)
            left = left->prev;
        if (!left->t || *left->t != t0)
            return -1;
        if (!bs->node0->Pw)
            return -1;
        eval_real_point(bs, bs->node0->Pw, a.data());
        const int count = bs->n + bs->m;
        NUX_CNODE *nd = bs->node0->next;
        for (int i = 1; i < count && nd && nd->Pw; ++i, nd = nd->next) {
            eval_real_point(bs, nd->Pw, b.data());
            if (!nux_q_V_equal(a.data(), b.data(), d)) {
                for (int k = 0; k < d; ++k)
                    T[k] = b.data()[k] - a.data()[k];
                formed = true;
                break;
            }
        }
    } else if (last_span && t >= t1 - NUX_tol_knot) {
        NUX_CNODE *right = bs->noden;
        while (right->next)
            right = right->next;
        if (!right->t || *right->t != t1 || !right->Pw)
            return -1;
        eval_real_point(bs, right->Pw, a.data());
        NUX_CNODE *nd = right->prev;
        for (; nd && nd->Pw; nd = nd->prev) {
            eval_real_point(bs, nd->Pw, b.data());
            if (!nux_q_V_equal(a.data(), b.data(), d) || nd == bs->node0)
                break;
        }
        if (nd && nd->Pw) {
            for (int k = 0; k < d; ++k)
                T[k] = a.data()[k] - b.data()[k];
            formed = true;
        }
    }
    if (formed && nux_V_norm(T, d))
        return 0;
    double *out[3] = {nullptr, nullptr, T};
    if (nux_eval1_n(t, bs, side, 2, out) < 0)
        return -1;
    return nux_V_norm(T, d) ? 0 : -1;
}

int end_tangent_fallback(void *obj, double t, int side, double *T) {
    switch (nux_id_object(obj)) {
    case NUX_SPLINE_ID:
        return spline_end_tangent(static_cast<NUX_SPLINE *>(obj), t, side, T);
    case NUX_CURVE_ID:
        return spline_end_tangent(static_cast<NUX_CURVE *>(obj)->bs, t, side, T);
    case NUX_TEDGE_ID: {
        if (!nux__te_revedge(obj))
            return -1;
        void *edge = nux_edge_of_te(obj);
        if (!edge)
            return -1;
        const int r = nux_eval1_0tk(-t, edge, -side, nullptr, T, nullptr);
        if (r < 0)
            return -1;
        const int d = nux_dim(edge);
        for (int i = 0; i < d; ++i)
            T[i] = -T[i];
        return 0;
    }
    default:
        return -1;
    }
}

double box_diagonal(void *obj, int d) {
    nux_mmbox *box = nux_box(obj);
    if (!box || !box->min || !box->max)
        return 1.0;
    double s = 0.0;
    for (int i = 0; i < d; ++i) {
        const double e = box->max[i] - box->min[i];
        s += e * e;
    }
    return std::sqrt(s);
}

double dot(const double *a, const double *b, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += a[i] * b[i];
    return s;
}

} // namespace

extern "C" {

namespace {

// The B-spline slot's roads for an open spline: sweeps to the span engine
// straight away, other parameters to the span search without the slot's
// checks again.
int spline_slot(double t, NUX_SPLINE *bs, int side, int k, double **out) {
    const int r = nux_bs_eval_in_span(t, k, bs, out);
    if (r == -3)
        return nux_bs_eval_open(t, bs, side, k, out);
    if (r != -2)
        return r;
    return nux_bs_eval1(t, bs, side, k, out);
}

// Any object of the one-parameter level: its class slot, the spline
// slot's roads taken as above.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
int eval1_general(double t, void *obj, int side, int nder, double **out) {
    NUX_CLASS_RECORD *rec = record_at(obj, NUX_POB1_ID);
    if (!rec || nder < 0 || !out)
        return -1;
    int k = nder;
    while (k >= 0 && !out[k])
        --k;
    if (k < 0)
        return 0;
    if (!rec->eval.eval1)
        return -1;
    if (rec->eval.eval1 == nux_bs_eval1)
        return spline_slot(t, static_cast<NUX_SPLINE *>(obj), side, k, out);
    return rec->eval.eval1(t, obj, side, k, out);
}

int class_id(const void *obj) {
    int id;
    std::memcpy(&id, obj, sizeof id);
    return id;
}

} // namespace

} // extern "C"

namespace {

// A spline asked for its highest output (top: that output is given): the
// record is looked up afresh (the table and the records may be changed
// between calls), and once it is the spline class's own, derived straight
// from the level, it answers as eval1_general would without the generic
// walk. An open cubic takes the slot's open-road checks here; its other
// roads and every other spline go as the slot would. Only the road is
// chosen here (with the engine's code and the knot tolerance e), so that a
// copy of the entry can jump to a sweep's engine before any output array
// of its own exists.
enum EntryRoad { ROAD_GENERAL, ROAD_SPLINE, ROAD_SLOT, ROAD_PROC, ROAD_JUMP, ROAD_SWEEP };
static_assert(ROAD_SWEEP < 8, "a road fits in three bits");

NUX_INLINE EntryRoad entry_road(double t, void *obj, int nder, bool top, const NUX_OPEN_CUBIC *cubics,
                                unsigned &code, double &e) {
    using namespace nux_spcubic;
    if (!obj || !top || nder < 0 || class_id(obj) != NUX_SPLINE_ID)
        return ROAD_GENERAL;
    const NUX_CLASS_RECORD *rec = nux_class_at(NUX_SPLINE_ID);
    if (!rec || rec->eval.eval1 != nux_bs_eval1 || rec->parent != NUX_POB1_ID ||
        !nux_class_at(NUX_POB1_ID))
        return ROAD_GENERAL;
    const NUX_SPLINE *bs = static_cast<const NUX_SPLINE *>(obj);
    if (bs->m != 3 || nder > 2 || !cubics)
        return ROAD_SPLINE;
    const int rat = bs->rat != 0;
    code = static_cast<unsigned>((bs->dim + rat) * 8 + rat * 4 + nder);
    if (code >= NUX_OPEN_CUBIC_CODES || !cubics[code].sweep)
        return ROAD_SPLINE;
    switch (open_road(t, bs, e)) {
    case OPEN_SLOT:
        return ROAD_SLOT;
    case OPEN_CURSOR:
        // Asking the definition itself is a call, left to the road.
        return procedural_entry(bs) ? ROAD_PROC : ROAD_SWEEP;
    default:
        return ROAD_JUMP;
    }
}

// The road taken, engines from cubics.
NUX_INLINE int take_road(EntryRoad road, double t, void *obj, int side, int nder, double **out,
                         const NUX_OPEN_CUBIC *cubics, unsigned code, double e) {
    NUX_SPLINE *bs = static_cast<NUX_SPLINE *>(obj);
    switch (road) {
    case ROAD_GENERAL:
        return eval1_general(t, obj, side, nder, out);
    case ROAD_SPLINE:
        return spline_slot(t, bs, side, nder, out);
    case ROAD_SLOT:
        return nux_bs_eval1(t, bs, side, nder, out);
    case ROAD_PROC: // the cursor's span, a procedural entry in the list
        if (nux_q_bs_prc(bs) != 0)
            return nux_eval_span_n(t, nder, bs, out) != 0 ? -1 : 0;
        return cubics[code].sweep(t, nder, bs, out);
    case ROAD_JUMP:
        return cubics[code].jump(t, bs, side, out, e);
    default:
        return cubics[code].sweep(t, nder, bs, out);
    }
}

#if defined(__GNUC__)
#define NUX_NOINLINE __attribute__((noinline))
#else
#define NUX_NOINLINE
#endif

// A sweep's engine with the caller's arguments as they came (the outputs
// themselves, or the caller's array): E holds the engine of each point
// size, rational kind and order K for one instruction set, each a leaf
// function that the entry jumps to, so a sweep makes no call at all (the
// non-rational ones keep nothing on the stack).
template <class E, int K, class... D>
NUX_INLINE int engine_jump(unsigned code, double t, const NUX_SPLINE *bs, D... d) {
    switch (code & ~3u) {
    case 2 * 8:
        return E::template sweep<2, false, K>(t, bs, d...);
    case 3 * 8:
        return E::template sweep<3, false, K>(t, bs, d...);
    case 3 * 8 + 4:
        return E::template sweep<3, true, K>(t, bs, d...);
    default:
        return E::template sweep<4, true, K>(t, bs, d...);
    }
}

// A sweep engine's outputs: the caller's array, or one made of the
// outputs given one by one.
#define NUX_SWEEP_OUTPUTS(CALL)                                                                   \
    if constexpr ((std::is_same_v<D, double **> && ...)) {                                      \
        return CALL(d...);                                                                      \
    } else {                                                                                    \
        double *out[] = {d...};                                                                 \
        return CALL(out);                                                                       \
    }

#if defined(__SSE2__)
struct PackedSweeps {
    template <int PD, bool RAT, int K, class... D>
    static NUX_NOINLINE int sweep(double t, const NUX_SPLINE *bs, D... d) {
        nux_spcubic::CubicSpan sp;
        nux_spcubic::gather_cubic_known(bs->node, sp);
#define NUX_RUN(out) nux_spcubic::cubic_sse2<PD, RAT, K>(t, sp, bs->rat, out)
        NUX_SWEEP_OUTPUTS(NUX_RUN)
#undef NUX_RUN
    }
};
#endif
#if defined(NUX_CUBIC_AVX2)
// The 256-bit engine with the branch on the span's nearer end: as a leaf
// it realigns its stack only where it keeps 32-byte scratch (the rational
// rows).
struct WideSweeps {
    template <int PD, bool RAT, int K, class... D>
    NUX_AVX2 static NUX_NOINLINE int sweep(double t, const NUX_SPLINE *bs, D... d) {
        nux_spcubic::CubicSpan sp;
        nux_spcubic::gather_cubic_known(bs->node, sp);
#define NUX_RUN(out) nux_spcubic::cubic_avx2<PD, RAT, K, false>(t, sp, bs->rat, out)
        NUX_SWEEP_OUTPUTS(NUX_RUN)
#undef NUX_RUN
    }
};
#endif

#if defined(NUX_CUBIC_AVX2)
#define NUX_IF_WIDE(...) __VA_ARGS__
#else
#define NUX_IF_WIDE(...)
#endif
#if defined(__SSE2__)
#define NUX_IF_PACKED(...) __VA_ARGS__
#else
#define NUX_IF_PACKED(...)
#endif
// On a sweep: the jump to the engine of the table in use, where it is the
// packed or the 256-bit engine's (with the branch on the span's nearer
// end); any other table's engine the entry calls.
#define NUX_ENGINE_JUMPS(K, ...)                                                                    \
    NUX_IF_WIDE(if (cubics == nux_open_cubics_wide.f) return engine_jump<WideSweeps, K>(__VA_ARGS__);)   \
    NUX_IF_PACKED(if (cubics == nux_open_cubics_packed.f) return engine_jump<PackedSweeps, K>(__VA_ARGS__);)

// Every road but a sweep's, out of line, so that an entry makes no call of
// its own (the engine and this are both tail jumps) and keeps neither
// saved registers nor a frame on a sweep. The road rides in the low three
// bits of the engine's code, which keeps every argument in a register.
// The output array is made only here: an array whose address other calls
// take would keep the engine jumps calls.
template <int SIDE, class... D>
NUX_NOINLINE int other_road(unsigned road, double t, void *obj, const NUX_OPEN_CUBIC *cubics, double e,
                            D... d) {
    double *out[] = {d...};
    return take_road(static_cast<EntryRoad>(road & 7u), t, obj, SIDE, static_cast<int>(sizeof...(D)) - 1, out,
                     cubics, road >> 3, e);
}

// A far jump's road, its own function so that it skips the road switch.
template <int SIDE, class... D>
NUX_NOINLINE int jump_road(unsigned code, double t, void *obj, const NUX_OPEN_CUBIC *cubics, double e, D... d) {
    double *out[] = {d...};
    return cubics[code].jump(t, static_cast<NUX_SPLINE *>(obj), SIDE, out, e);
}

NUX_NOINLINE int other_road_n(unsigned road, double t, void *obj, int side, int nder, double **out,
                              const NUX_OPEN_CUBIC *cubics, double e) {
    return take_road(static_cast<EntryRoad>(road & 7u), t, obj, side, nder, out, cubics, road >> 3, e);
}

// The entries, by the outputs given one by one (K + 1 of them) or as the
// caller's array.
template <int SIDE, class... D> NUX_INLINE int entry_k(double t, void *obj, D... d) {
    constexpr int K = static_cast<int>(sizeof...(D)) - 1;
    double *const given[] = {d...};
    const NUX_OPEN_CUBIC *cubics = nux_open_cubics;
    unsigned code = 0;
    double e = 0.0;
    const EntryRoad road = entry_road(t, obj, K, given[K] != nullptr, cubics, code, e);
    if (road == ROAD_SWEEP) {
        NUX_ENGINE_JUMPS(K, code, t, static_cast<const NUX_SPLINE *>(obj), d...)
    }
    if (road == ROAD_JUMP)
        return jump_road<SIDE>(code, t, obj, cubics, e, d...);
    return other_road<SIDE>(code << 3 | static_cast<unsigned>(road), t, obj, cubics, e, d...);
}

NUX_INLINE int entry_n(double t, void *obj, int side, int nder, double **out) {
    const NUX_OPEN_CUBIC *cubics = nux_open_cubics;
    unsigned code = 0;
    double e = 0.0;
    const EntryRoad road = entry_road(t, obj, nder, out && nder >= 0 && out[nder], cubics, code, e);
    if (road == ROAD_SWEEP) {
        const NUX_SPLINE *bs = static_cast<const NUX_SPLINE *>(obj);
        switch (nder) {
        case 0:
            NUX_ENGINE_JUMPS(0, code, t, bs, out)
            break;
        case 1:
            NUX_ENGINE_JUMPS(1, code, t, bs, out)
            break;
        default:
            NUX_ENGINE_JUMPS(2, code, t, bs, out)
            break;
        }
    }
    if (road == ROAD_JUMP)
        return cubics[code].jump(t, static_cast<NUX_SPLINE *>(obj), side, out, e);
    return other_road_n(code << 3 | static_cast<unsigned>(road), t, obj, side, nder, out, cubics, e);
}

} // namespace

extern "C" {

int nux_eval1_n(double t, void *obj, int side, int nder, double **out) {
    return entry_n(t, obj, side, nder, out);
}

int nux_eval1_0(double t, void *obj, double *P) { return entry_k<1>(t, obj, P); }

int nux_eval1_1(double t, void *obj, double *P, double *D1) { return entry_k<1>(t, obj, P, D1); }

int nux_eval1_2(double t, void *obj, double *P, double *D1, double *D2) {
    return entry_k<1>(t, obj, P, D1, D2);
}

int nux_evalb1_0(double t, void *obj, double *P) { return entry_k<-1>(t, obj, P); }

int nux_evalb1_1(double t, void *obj, double *P, double *D1) { return entry_k<-1>(t, obj, P, D1); }

int nux_evalb1_2(double t, void *obj, double *P, double *D1, double *D2) {
    return entry_k<-1>(t, obj, P, D1, D2);
}

int nux_eval1_0tk(double t, void *obj, int side, double *P, double *T, double *K) {
    if (!T && !K) {
        double *out[1] = {P};
        return nux_eval1_n(t, obj, side, 0, out);
    }
    if (!record_at(obj, NUX_POB1_ID))
        return -1;
    const int nder = K ? 2 : 1;
    const int d = nux_dim(obj);
    if (d <= 0)
        return -1;
    zero(T, d);
    zero(K, d);
    Scratch<12> work(2 * d);
    double *D1 = work.data();
    double *D2 = work.data() + d;
    double *out[3] = {P, D1, K ? D2 : nullptr};
    const int r = nux_eval1_n(t, obj, side, nder, out);
    if (r < 0)
        return r;

    double s = box_diagonal(obj, d);
    double dom[2];
    if (nux_domain(obj, dom) == 0 && dom[1] - dom[0] > 0.0)
        s /= dom[1] - dom[0];
    const double tol = s * NUX_tol_mach;

    switch (nux_tk_2der(D1, K ? D2 : nullptr, tol, d, T, K)) {
    case 0:
        return r;
    case 1:
        if (!T)
            return -1;
        return end_tangent_fallback(obj, t, side, T) < 0 ? -1 : r;
    default:
        return -1;
    }
}

int nux_eval1_t(double t, void *obj, double *T) { return nux_eval1_0tk(t, obj, 1, nullptr, T, nullptr); }
int nux_evalb1_t(double t, void *obj, double *T) { return nux_eval1_0tk(t, obj, -1, nullptr, T, nullptr); }
int nux_eval1_k(double t, void *obj, double *K) { return nux_eval1_0tk(t, obj, 1, nullptr, nullptr, K); }
int nux_evalb1_k(double t, void *obj, double *K) { return nux_eval1_0tk(t, obj, -1, nullptr, nullptr, K); }

int nux_tk_2der(const double *D1, const double *D2, double tol, int dim, double *T, double *K) {
    if (!D1 || (K && !D2) || dim < 1 || tol < 0.0)
        return -1;
    const double L = dot(D1, D1, dim);
    if (L <= tol * tol) {
        zero(T, dim);
        zero(K, dim);
        return 1;
    }
    Scratch<8> unit(T ? 0 : dim);
    double *U = T ? T : unit.data();
    const double len = std::sqrt(L);
    for (int i = 0; i < dim; ++i)
        U[i] = D1[i] / len;
    if (K) {
        const double c = dot(D2, U, dim);
        for (int i = 0; i < dim; ++i)
            K[i] = (D2[i] - c * U[i]) / L;
        const double klen = std::sqrt(dot(K, K, dim));
        if (dot(D1, K, dim) / len > klen * NUX_tol_machsqrt)
            zero(K, dim);
    }
    return 0;
}

int nux_span_count(void *obj) {
    NUX_CLASS_RECORD *rec = record_at(obj, NUX_POB1_ID);
    return (rec && rec->span_count.count1) ? rec->span_count.count1(obj) : -1;
}

int nux_span_vector(void *obj, double *t) {
    NUX_CLASS_RECORD *rec = record_at(obj, NUX_POB1_ID);
    if (!rec || !t || !rec->span_vector.vector1)
        return -1;
    return rec->span_vector.vector1(obj, t);
}

int nux_active1(void *obj, double t) {
    NUX_CLASS_RECORD *rec = record_at(obj, NUX_POB1_ID);
    return (rec && rec->active) ? rec->active(obj, t) : -1;
}

void *nux_divide1(void *obj, double t) {
    NUX_CLASS_RECORD *rec = record_at(obj, NUX_POB1_ID);
    double dom[2];
    if (!rec || nux_domain(obj, dom) != 0)
        return nullptr;
    const double b = std::fabs((dom[1] - dom[0]) * NUX_tol_knot);
    if (t <= dom[0] + b)
        return nullptr;
    if (t >= dom[1] - b)
        return obj;
    return rec->divide ? rec->divide(obj, t) : nullptr;
}

void *nux_trim1(void *obj, double a, double b) {
    double dom[2];
    if (!record_at(obj, NUX_POB1_ID) || nux_domain(obj, dom) != 0)
        return nullptr;
    const double c = std::fabs((dom[1] - dom[0]) * NUX_tol_knot);
    if (b - a <= c)
        return nullptr;
    void *copy = nux_copy(obj);
    if (!copy)
        return nullptr;
    if (a > dom[0] + c) {
        void *before = nux_divide1(copy, a);
        if (!before || before == copy) {
            nux_delete(&copy);
            return nullptr;
        }
        nux_delete(&before);
    }
    if (b < dom[1] - c) {
        void *kept = nux_divide1(copy, b);
        if (!kept || kept == copy) {
            nux_delete(&copy);
            return nullptr;
        }
        nux_delete(&copy);
        return kept;
    }
    return copy;
}

int nux_domain(void *obj, double *out) {
    NUX_CLASS_RECORD *rec = record_at(obj, NUX_POB_ID);
    if (!rec || !out || !rec->domain)
        return -1;
    return rec->domain(obj, out);
}

int nux_domain_dim(void *obj) {
    NUX_CLASS_RECORD *rec = record_at(obj, NUX_POB_ID);
    return rec ? rec->domain_dim : -1;
}

int nux_close_point(void *obj, const double *point, double *param) {
    NUX_CLASS_RECORD *rec = record_at(obj, NUX_POB_ID);
    if (!rec || !point || !param || !rec->close_point)
        return -1;
    return rec->close_point(obj, point, param);
}

int nux_point_on(void *obj, const double *point, double tol, double *param) {
    NUX_CLASS_RECORD *rec = record_at(obj, NUX_POB_ID);
    if (!rec || !point || !param || !rec->point_on)
        return -1;
    return rec->point_on(obj, point, tol, param);
}

int nux_eval2_n(double u, double v, void *obj, int quadrant, int nder, double **out) {
    // Compact surfaces are served from their own evaluation cache by the
    // programming interface; every kernel class goes to its eval slot.
    NUX_CLASS_RECORD *rec = record_at(obj, NUX_POB2_ID);
    if (!rec || nder < 0 || !out)
        return -1;
    int cached = 0;
    if (nux_eval2_hook && nux_eval2_hook(u, v, obj, quadrant, nder, out, &cached))
        return cached;
    if (!rec->eval.eval2)
        return -1;
    return rec->eval.eval2(u, v, obj, quadrant, nder, out);
}

int nux_eval2_0(double u, double v, void *obj, double *P) {
    double *out[1] = {P};
    return nux_eval2_n(u, v, obj, 1, 0, out);
}

int nux_eval2_1(double u, double v, void *obj, double *P, double *Pu, double *Pv) {
    double *out[3] = {P, Pu, Pv};
    return nux_eval2_n(u, v, obj, 1, 1, out);
}

int nux_eval2_2(double u, double v, void *obj, double *P, double *Pu, double *Pv, double *Puu,
                double *Puv, double *Pvv) {
    double *out[6] = {P, Pu, Pv, Puu, Puv, Pvv};
    return nux_eval2_n(u, v, obj, 1, 2, out);
}

int nux_eval2_3(double u, double v, void *obj, double *P, double *Pu, double *Pv, double *Puu,
                double *Puv, double *Pvv, double *Puuu, double *Puuv, double *Puvv, double *Pvvv) {
    double *out[10] = {P, Pu, Pv, Puu, Puv, Pvv, Puuu, Puuv, Puvv, Pvvv};
    return nux_eval2_n(u, v, obj, 1, 3, out);
}

int nux_eval2_1normal(double u, double v, void *obj, int quadrant, double *P, double *Pu, double *Pv,
                      double N[3]) {
    if (!record_at(obj, NUX_POB2_ID) || !N)
        return -1;
    if (quadrant < 1 || quadrant > 4)
        quadrant = 1;
    const int d = nux_dim(obj);
    if (d < 1)
        return -1;
    // Partials padded to three coordinates so that a planar surface gets
    // its normal along z.
    const int w = d < 3 ? 3 : d;
    Scratch<24> work(6 * w);
    double *p = work.data();
    for (int i = 0; i < 6 * w; ++i)
        p[i] = 0.0;
    double *S = p, *Su = p + w, *Sv = p + 2 * w, *Suu = p + 3 * w, *Suv = p + 4 * w, *Svv = p + 5 * w;
    double *out1[3] = {P ? P : S, Su, Sv};
    int r = nux_eval2_n(u, v, obj, quadrant, 1, out1);
    if (r < 0)
        return r;
    if (Pu)
        std::memcpy(Pu, Su, sizeof(double) * static_cast<size_t>(d));
    if (Pv)
        std::memcpy(Pv, Sv, sizeof(double) * static_cast<size_t>(d));

    int result = 0;
    int flags[4] = {0, 0, 0, 0};
    if (nux_q_ob_singular_pt(obj, u, v, flags) || nux_V_AxB_ok(Su, Sv, N) != 0) {
        double *out2[6] = {S, Su, Sv, Suu, Suv, Svv};
        r = nux_eval2_n(u, v, obj, quadrant, 2, out2);
        if (r < 0)
            return r;
        double dom[4];
        if (nux_domain(obj, dom) != 0)
            return -1;
        const bool at_u0 = std::fabs(u - dom[0]) <= NUX_tol_knot;
        const bool at_u1 = std::fabs(u - dom[2]) <= NUX_tol_knot;
        const bool at_v0 = std::fabs(v - dom[1]) <= NUX_tol_knot;
        const bool at_v1 = std::fabs(v - dom[3]) <= NUX_tol_knot;
        const double f = (at_u0 || (!at_u1 && (quadrant == 1 || quadrant == 4))) ? 1.0 : -1.0;
        const double g = (at_v0 || (!at_v1 && (quadrant == 1 || quadrant == 2))) ? 1.0 : -1.0;
        double A[3], B[3], C1[3], C2[3];
        for (int i = 0; i < 3; ++i) {
            A[i] = f * Suu[i] + g * Suv[i];
            B[i] = f * Suv[i] + g * Svv[i];
        }
        nux_V_AxB(A, Sv, C1);
        nux_V_AxB(Su, B, C2);
        for (int i = 0; i < 3; ++i)
            N[i] = C1[i] + C2[i];
        result = 1;
    }
    if (!nux_V_norm(N, 3))
        return -1;
    return result;
}

int nux_eval2_0normal(double u, double v, void *obj, int quadrant, double *P, double N[3]) {
    return nux_eval2_1normal(u, v, obj, quadrant, P, nullptr, nullptr, N);
}

int nux_eval2_normal(double u, double v, void *obj, int quadrant, double N[3]) {
    return nux_eval2_1normal(u, v, obj, quadrant, nullptr, nullptr, nullptr, N);
}

int nux_span2_count(void *obj, int *nu, int *nv) {
    NUX_CLASS_RECORD *rec = record_at(obj, NUX_POB2_ID);
    return (rec && rec->span_count.count2) ? rec->span_count.count2(obj, nu, nv) : -1;
}

int nux_span2_vector(void *obj, double *u, double *v) {
    NUX_CLASS_RECORD *rec = record_at(obj, NUX_POB2_ID);
    return (rec && rec->span_vector.vector2) ? rec->span_vector.vector2(obj, u, v) : -1;
}

void *nux_onetwo(void *obj, double x, int dir) {
    NUX_CLASS_RECORD *rec = record_at(obj, NUX_POB2_ID);
    double dom[4];
    if (!rec || (dir != 1 && dir != 2) || nux_domain(obj, dom) != 0)
        return nullptr;
    const double lo = dom[dir - 1];
    const double hi = dom[dir + 1];
    const double b = (hi - lo) * NUX_tol_knot;
    if (x < lo - b || x > hi + b)
        return nullptr;
    return rec->onetwo ? rec->onetwo(obj, x, dir) : nullptr;
}

int nux_q_G1(void *obj) {
    const double tol = NUX_tol_parall;
    if (record_at(obj, NUX_POB1_ID)) {
        const int n = nux_span_count(obj);
        if (n < 1)
            return 0;
        if (n == 1)
            return 1;
        const int d = nux_dim(obj);
        if (d < 1)
            return 0;
        Scratch<127> breaks(n + 1);
        if (nux_span_vector(obj, breaks.data()) < 0)
            return 0;
        Scratch<16> tangents(2 * d);
        double *Tr = tangents.data();
        double *Tl = tangents.data() + d;
        for (int i = 1; i < n; ++i) {
            const double t = breaks.data()[i];
            if (nux_eval1_t(t, obj, Tr) < 0 || nux_evalb1_t(t, obj, Tl) < 0)
                return 0;
            if (dot(Tr, Tl, d) < tol)
                return 0;
        }
        return 1;
    }
    if (record_at(obj, NUX_POB2_ID)) {
        if (nux_dim(obj) != 3)
            return 0;
        int nu = 0, nv = 0;
        if (nux_span2_count(obj, &nu, &nv) < 0 || nu < 1 || nv < 1)
            return 0;
        if (nu == 1 && nv == 1)
            return 1;
        Scratch<127> ub(nu + 1), vb(nv + 1);
        if (nux_span2_vector(obj, ub.data(), vb.data()) < 0)
            return 0;
        // Interior breaks, or the middle of the domain for a single span.
        double *us = ub.data();
        double *vs = vb.data();
        int nus = nu - 1, nvs = nv - 1;
        double umid = 0.5 * (us[0] + us[nu]);
        double vmid = 0.5 * (vs[0] + vs[nv]);
        const double *ulist = nu > 1 ? us + 1 : &umid;
        const double *vlist = nv > 1 ? vs + 1 : &vmid;
        if (nu == 1)
            nus = 1;
        if (nv == 1)
            nvs = 1;
        for (int i = 0; i < nus; ++i) {
            for (int j = 0; j < nvs; ++j) {
                double N[4][3];
                for (int q = 0; q < 4; ++q)
                    if (nux_eval2_normal(ulist[i], vlist[j], obj, q + 1, N[q]) < 0)
                        return 0;
                for (int q = 1; q < 4; ++q)
                    if (dot(N[0], N[q], 3) < tol)
                        return 0;
            }
        }
        return 1;
    }
    return 0;
}

int nux_q_G1_at_t(void *obj, double t, double tol) {
    const int d = nux_dim(obj);
    if (d < 1)
        return 0;
    Scratch<16> tangents(2 * d);
    double *Tr = tangents.data();
    double *Tl = tangents.data() + d;
    const int r = nux_eval1_t(t, obj, Tr);
    if (r < 0)
        return 0;
    if (r == 0)
        return 1;
    if (nux_evalb1_t(t, obj, Tl) < 0)
        return 0;
    return dot(Tr, Tl, d) >= tol ? 1 : 0;
}

int nux_display_density_set(int n) {
    display_density = n;
    return n;
}

int nux_display_density_get(void) { return display_density; }

int nux_display_pob2(void *obj) {
    int nu = 0, nv = 0;
    if (nux_span2_count(obj, &nu, &nv) < 0 || nu < 0 || nv < 0)
        return -1;
    const int k = display_density < 0 ? 0 : display_density;
    Scratch<128> ub(nu + 1), vb(nv + 1);
    if (nux_span2_vector(obj, ub.data(), vb.data()) < 0)
        return -1;
    int result = 0;
    for (int dir = 1; dir <= 2; ++dir) {
        const double *b = dir == 1 ? ub.data() : vb.data();
        const int n = dir == 1 ? nu : nv;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j <= k; ++j) {
                if (i == 0 && j == 0)
                    continue;
                const double x = b[i] + j * (b[i + 1] - b[i]) / (k + 1);
                void *iso = nux_onetwo(obj, x, dir);
                if (!iso || nux_display(iso) != 0)
                    result = -1;
                nux_delete(&iso);
            }
        }
    }
    return result;
}

int nux_q_V_equal(const double *a, const double *b, int k) {
    if (!a || !b || k < 1)
        return 0;
    double d2 = 0.0, s2 = 0.0;
    for (int i = 0; i < k; ++i) {
        const double d = a[i] - b[i];
        d2 += d * d;
        s2 += a[i] * a[i] + b[i] * b[i];
    }
    const double k2 = static_cast<double>(k) * static_cast<double>(k);
    return d2 <= NUX_tol_mach * (s2 > k2 ? s2 : k2) ? 1 : 0;
}

nux_point_display_fn nux_display_point_set(nux_point_display_fn f) {
    nux_point_display_fn old = point_display;
    point_display = f;
    return old;
}

int nux_display_point(int dim, const double *coords) {
    if (!point_display || dim <= 0 || !coords)
        return -1;
    double p[4] = {0.0, 0.0, 0.0, 1.0};
    for (int i = 0; i < dim && i < 3; ++i)
        p[i] = coords[i];
    return point_display(p);
}

} // extern "C"
