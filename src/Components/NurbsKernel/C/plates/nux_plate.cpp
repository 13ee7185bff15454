// Plates: frame queries, boundary curves, the shift along the normal and
// the class behaviour.
#include "NurbsKernel/C/plates/nux_plate.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_splint.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"

namespace {

// The position in the array is the message number, and entry 0 tells how many follow. The numbers
// passed to ck.fail in plate_run_checks and those returned by plate_compare index these two
// tables, so a new test needs its text at the same position and a new count in entry 0.
const char *const plate_check_msgs[] = {
    "0: 7 (number of valid NUX_PLATE nux_check() messages)",
    "1: The NUX_PLATE object class record is corrupt.",
    "2: (->P10 - ->P00) and (->P01 - ->P00) are not orthoganal",
    "3: ->thickness <= 0.0",
    "4: ->boundary_count <= 0",
    "5: ->boundary[] array has a NULL boundary",
    "6: ->boundary[] array has a bad boundary component",
    "7: ->nurbs_representation is bad",
};
const char *const plate_compare_msgs[] = {
    "0: 8 (number of valid NUX_PLATE nux_compare() messages)",
    "1: Different P00",
    "2: Different P01",
    "3: Different P10",
    "4: Different thickness",
    "5: Different boundary_count",
    "6: Unable to compare boundaries",
    "7: Different boundary components",
    "8: Different shift",
};
const char *const *const plate_messages[] = {plate_check_msgs, plate_compare_msgs};
NUX_CLASS_RECORD plate_record = {};

NUX_PLATE *as_plate(void *o) { return static_cast<NUX_PLATE *>(o); }

double plate_len(const double *A, const double *B)
{
    return nux_v_dist(A, B, 3);
}

// (x, y) in plate coordinates to space.
void plate_map(const NUX_PLATE *p, const double *N, double a, double b, const double *xy, double *out)
{
    // A plate coordinate is a length along an edge of the frame, so dividing by the edge length
    // gives the fraction of that edge. With a = 2, x = 1 gives u = 0.5, halfway from P00 to P10.
    // The caller must make sure a and b are not zero; nux_get_plate_boundary_curve does so by
    // asking for the normal first.
    const double u = xy[0] / a, v = xy[1] / b;
    for (int i = 0; i < 3; ++i) {
        out[i] = (1.0 - u - v) * p->P00[i] + u * p->P10[i] + v * p->P01[i];
        if (p->shift != 0.0)
            out[i] -= p->shift * N[i];
    }
}

// All three frame points move by the same vector, which leaves the edges, their lengths and the
// normal unchanged.
void plate_move(NUX_PLATE *p, const double *V)
{
    for (double *P : {p->P00, p->P10, p->P01})
        for (int i = 0; i < 3; ++i)
            P[i] += V[i];
}

// A segment's type is also the number of points it takes up: 1 for a line (its start), 2 for an
// arc (its start and a second point). Types 1, 2, 1 therefore sum to 4.
int plate_sum_types(const NUX_PLATE_BND *b)
{
    int s = 0;
    for (int k = 0; k < b->n; ++k)
        s += b->types[k];
    return s;
}

// Makes a component with zeroed types and points, and at least one slot of each so that neither
// array is null. The destroyer works out the size of the points array from the types, so points
// must agree with the types the caller fills in afterwards.
NUX_PLATE_BND *plate_bnd_new(int n, int points)
{
    NUX_PLATE_BND *b = static_cast<NUX_PLATE_BND *>(nux_al_mem(static_cast<int>(sizeof(NUX_PLATE_BND))));
    b->n = n;
    b->types = static_cast<unsigned char *>(nux_al_mem(n > 0 ? n : 1));
    std::memset(b->types, 0, static_cast<size_t>(n > 0 ? n : 1));
    const int doubles = 2 * (points > 0 ? points : 1);
    b->points = nux_al_dbl(doubles);
    std::memset(b->points, 0, sizeof(double) * static_cast<size_t>(doubles));
    return b;
}

// Bytes of the stored points array: the allocation size the destroyer
// frees, matching plate_bnd_new.
int plate_bnd_point_slots(const NUX_PLATE_BND *b)
{
    const int n = nux_get_plate_boundary_point_count(b);
    return n > 0 ? n : 1;
}

// Copies types before points so that the copy's own point count matches its allocation. If the
// source has no types, one point is allocated, and the zero types of the copy also count as one
// point.
NUX_PLATE_BND *plate_bnd_copy(const NUX_PLATE_BND *src)
{
    const int pts = plate_bnd_point_slots(src);
    NUX_PLATE_BND *b = plate_bnd_new(src->n, pts);
    if (src->n > 0 && src->types)
        std::memcpy(b->types, src->types, static_cast<size_t>(src->n));
    if (src->points)
        std::memcpy(b->points, src->points, sizeof(double) * 2 * static_cast<size_t>(nux_get_plate_boundary_point_count(src)));
    return b;
}

// ---- Check and compare ----

bool plate_bnd_bad(const NUX_PLATE_BND *b)
{
    // A type of 0 counts as bad at any position, so a component left open by a final 0 fails the
    // check as well.
    if (b->n < 2 || !b->types || !b->points)
        return true;
    for (int k = 0; k < b->n; ++k)
        if (b->types[k] == 0 || b->types[k] > 2)
            return true;
    return false;
}

// Runs the tests in the order of their message numbers. Where ck.fail returns true the run ends at
// once with the first failure; otherwise the later tests still run and ck.done gives the result.
int plate_run_checks(NUX_PLATE *p, bool verbose, int indent)
{
    nuxsp::Checker ck{p, verbose, indent};
    if (ck.bad_class_rec(NUX_PLATE_ID, NUX_GOB_ID, "NUX_PLATE"))
        return ck.first;
    double u[3], v[3], c[3];
    nux_V_AmB(p->P10, p->P00, u, 3);
    nux_V_AmB(p->P01, p->P00, v, 3);
    const double uu = nux_v_dot(u, u, 3), vv = nux_v_dot(v, v, 3), uv = nux_v_dot(u, v, 3);
    // The product test comes before the division and, being negated, also catches NaN. The
    // quotient is the squared cosine of the angle between the edges: (1,0,0) and (1,1,0) give 1 /
    // (1 * 2) = 0.5, while perpendicular edges give 0.
    if ((nux_V_AxB_ok(u, v, c) != 0 || !(uu * vv > 0.0) || uv * uv / (uu * vv) > NUX_tol_ortho2) && ck.fail(2))
        return ck.first;
    if (!(p->thickness > 0.0) && ck.fail(3))
        return ck.first;
    if (p->boundary_count <= 0 && ck.fail(4))
        return ck.first;
    for (int i = 0; p->boundary && i < p->boundary_count; ++i) {
        if (!p->boundary[i]) {
            if (ck.fail(5))
                return ck.first;
        } else if (plate_bnd_bad(p->boundary[i]) && ck.fail(6)) {
            return ck.first;
        }
    }
    if (p->nurbs_representation && nux_check(p->nurbs_representation) != 0 && ck.fail(7))
        return ck.first;
    return ck.done();
}

int plate_check(void *o) { return plate_run_checks(as_plate(o), false, 0); }
int plate_check_print(void *o, int indent) { return plate_run_checks(as_plate(o), true, indent); }

// Returns the number of the first difference found, or 0. The frame comes first, then thickness,
// boundaries and shift, so a difference in shift shows up only when everything before it agrees.
int plate_compare(void *pa, void *pb)
{
    NUX_PLATE *a = as_plate(pa), *b = as_plate(pb);
    if (!nux_q_V_equal(a->P00, b->P00, 3))
        return 1;
    if (!nux_q_V_equal(a->P01, b->P01, 3))
        return 2;
    if (!nux_q_V_equal(a->P10, b->P10, 3))
        return 3;
    // Scalars are passed as vectors of length 1, so they go through the same equality test as the
    // points.
    if (!nux_q_V_equal(&a->thickness, &b->thickness, 1))
        return 4;
    if (a->boundary_count != b->boundary_count)
        return 5;
    // Plates without boundaries give 6 and not 0, even when their frames and thickness agree.
    if (a->boundary_count < 1 || !a->boundary || !b->boundary)
        return 6;
    for (int i = a->boundary_count - 1; i >= 0; --i) {
        const NUX_PLATE_BND *x = a->boundary[i], *y = b->boundary[i];
        if (!x || !y)
            return 6;
        if (x->n != y->n)
            return 7;
        if (x->n < 2)
            return 6;
        // Equal types mean equal point counts, which is why np is taken from x alone and then used
        // to index both point arrays.
        if (std::memcmp(x->types, y->types, static_cast<size_t>(x->n)) != 0)
            return 7;
        const int np = nux_get_plate_boundary_point_count(x);
        // Fewer than three points counts as not comparable: two lines (types 1, 1) have 2 points
        // and give 6, while a line and an arc (types 1, 2) have 3 and are compared.
        if (!x->points || !y->points || np < 3)
            return 6;
        for (int k = 0; k < np; ++k)
            if (!nux_q_V_equal(x->points + 2 * k, y->points + 2 * k, 2))
                return 7;
    }
    return nux_q_V_equal(&a->shift, &b->shift, 1) ? 0 : 8;
}

// ---- Life cycle ----

void *plate_create(int)
{
    NUX_PLATE *p = static_cast<NUX_PLATE *>(nux_al_mem(static_cast<int>(sizeof(NUX_PLATE))));
    // The zero fill means no boundaries and no NURBS form, so plate_delete can take a plate at any
    // stage of filling, such as after a failed read.
    std::memset(p, 0, sizeof(NUX_PLATE));
    p->id = NUX_PLATE_ID;
    return p;
}

// Frees the plate with everything it owns: the NURBS form, each component and the pointer array.
// The array is released by size, so boundary_count must equal the number of slots allocated
// whenever a plate can be deleted. Empty slots are allowed, since nux_db_plate_boundary ignores
// null.
int plate_delete(void **o)
{
    NUX_PLATE *p = as_plate(*o);
    if (p->nurbs_representation)
        nux_delete(&p->nurbs_representation);
    if (p->boundary) {
        for (int i = p->boundary_count - 1; i >= 0; --i)
            nux_db_plate_boundary(&p->boundary[i]);
        void *arr = p->boundary;
        nux_dal_mem(&arr, static_cast<int>(sizeof(NUX_PLATE_BND *)) * (p->boundary_count > 0 ? p->boundary_count : 1));
    }
    nux_dal_mem(o, static_cast<int>(sizeof(NUX_PLATE)));
    return 0;
}

// Every slot starts as null, so a partly filled array can be destroyed. A count of 0 still gets
// one slot, the size plate_delete assumes for that case.
NUX_PLATE_BND **plate_array(int count)
{
    const int n = count > 0 ? count : 1;
    NUX_PLATE_BND **arr = static_cast<NUX_PLATE_BND **>(nux_al_mem(static_cast<int>(sizeof(NUX_PLATE_BND *)) * n));
    for (int i = 0; i < n; ++i)
        arr[i] = nullptr;
    return arr;
}

// Makes a deep copy of the frame and the boundaries. The NURBS form is not carried over and stays
// null in the copy, and an empty boundary slot stays empty.
void *plate_copy(void *o)
{
    NUX_PLATE *src = as_plate(o);
    NUX_PLATE *p = static_cast<NUX_PLATE *>(plate_create(NUX_PLATE_ID));
    std::memcpy(p->P00, src->P00, sizeof p->P00);
    std::memcpy(p->P10, src->P10, sizeof p->P10);
    std::memcpy(p->P01, src->P01, sizeof p->P01);
    p->shift = src->shift;
    p->thickness = src->thickness;
    if (src->boundary && src->boundary_count > 0) {
        p->boundary_count = src->boundary_count;
        p->boundary = plate_array(src->boundary_count);
        for (int i = 0; i < src->boundary_count; ++i)
            if (src->boundary[i])
                p->boundary[i] = plate_bnd_copy(src->boundary[i]);
    }
    return p;
}

// ---- Print ----

int plate_print(void *o, int level)
{
    // Level 0 prints nothing, level 1 the frame and scalars, and level 2 or more adds the
    // boundaries.
    if (level <= 0)
        return 0;
    NUX_PLATE *p = as_plate(o);
    nux_prstrf("  P00            %g %g %g\n", p->P00[0], p->P00[1], p->P00[2]);
    nux_prstrf("  P10            %g %g %g\n", p->P10[0], p->P10[1], p->P10[2]);
    nux_prstrf("  P01            %g %g %g\n", p->P01[0], p->P01[1], p->P01[2]);
    nux_prstrf("  thickness      %g\n", p->thickness);
    nux_prstrf("  shift          %g\n", p->shift);
    nux_prstrf("  boundary_count %d\n", p->boundary_count);
    nux_prstr("  nurbs_representation: ");
    nux_prstr(p->nurbs_representation ? nux_name(static_cast<unsigned>(nux_id_object(p->nurbs_representation)))
                                      : "NULL");
    nux_prstr("\n");
    if (level < 2 || !p->boundary)
        return 0;
    for (int i = 0; i < p->boundary_count; ++i) {
        const NUX_PLATE_BND *b = p->boundary[i];
        if (i == 0)
            nux_prstr("  OUTER PLATE BOUNDARY\n");
        else
            nux_prstrf("  INNER PLATE BOUNDARY %d\n", i);
        if (!b || !b->types || !b->points)
            continue;
        const int np = nux_get_plate_boundary_point_count(b);
        int at = 0;
        // k counts segments while at is the index of the segment's first point. For types 1, 2, 1
        // the segments start at points 0, 1 and 3.
        for (int k = 0; k < b->n && at < np; ++k) {
            nux_prstrf("    point %d:  %g %g\n", k, b->points[2 * at], b->points[2 * at + 1]);
            if (b->types[k] == 1) {
                nux_prstr("      line segment\n");
                at += 1;
            } else if (b->types[k] == 2 && at + 1 < np) {
                nux_prstrf("      arc segment through %g %g\n", b->points[2 * at + 2], b->points[2 * at + 3]);
                at += 2;
            } else {
                nux_prstrf("      unknown segment ( %d )\n", b->types[k]);
                // Moves on by at least one point, so at keeps pace even for a type of 0.
                at += b->types[k] ? b->types[k] : 1;
            }
        }
        nux_prstrf("    point 0:  %g %g\n", b->points[0], b->points[1]);
    }
    return 0;
}

// ---- Stored form ----

int plate_write(void *o, void *stream)
{
    NUX_PLATE *p = as_plate(o);
    if (nux_fwrite_doubles(p->P00, 3, stream) != 3 || nux_fwrite_doubles(p->P10, 3, stream) != 3 ||
        nux_fwrite_doubles(p->P01, 3, stream) != 3 || nux_fwrite_doubles(&p->thickness, 1, stream) != 1 ||
        nux_fwrite_doubles(&p->shift, 1, stream) != 1 || nux_fwrite_ints(&p->boundary_count, 1, stream) != 1)
        return -1;
    nux_fwrite_fn put = nux_init_fwrite(nullptr);
    for (int i = 0; i < p->boundary_count; ++i) {
        const NUX_PLATE_BND *b = p->boundary ? p->boundary[i] : nullptr;
        if (!b || b->n < 2 || !b->types || !b->points)
            return -1;
        // This number also follows from the types; the reader compares the two and rejects the
        // component when they differ.
        const int m = 2 * plate_sum_types(b);
        if (nux_fwrite_ints(&b->n, 1, stream) != 1 ||
            put(b->types, 1, static_cast<size_t>(b->n), stream) != static_cast<size_t>(b->n) ||
            nux_fwrite_ints(&m, 1, stream) != 1 || nux_fwrite_doubles(b->points, m, stream) != m)
            return -1;
    }
    return 0;
}

// Reads one component; its type bytes come in small pieces so that a
// large stored count costs memory only as the file delivers bytes.
NUX_PLATE_BND *plate_read_bnd(void *stream)
{
    int n = 0;
    // The lower limit of 2 is the same as in plate_write, so a component with fewer segments is
    // refused on both sides.
    if (!nux_fread_int_range(&n, 2, NUX_READ_MAX_SPANS, stream))
        return nullptr;
    nux_fread_fn get = nux_init_fread(nullptr);
    int cap = 64;
    unsigned char *types = static_cast<unsigned char *>(nux_al_mem(cap));
    int sum = 0;
    bool ok = true;
    for (int k = 0; ok && k < n; ++k) {
        // The buffer doubles from 64 bytes to 128, 256 and so on. The old block is released with
        // its old size, so cap may change only after that.
        if (k == cap) {
            unsigned char *more = static_cast<unsigned char *>(nux_al_mem(2 * cap));
            std::memcpy(more, types, static_cast<size_t>(cap));
            void *old = types;
            nux_dal_mem(&old, cap);
            types = more;
            cap *= 2;
        }
        // The read is tested first, so types[k] is looked at only once its byte has arrived.
        // Values above 2 end the loop and the component is dropped.
        ok = get(&types[k], 1, 1, stream) == 1 && types[k] <= 2;
        if (ok)
            sum += types[k];
    }
    int m = 0;
    ok = ok && nux_fread_int_range(&m, 0, 2 * NUX_READ_MAX_SPANS, stream) && m == 2 * sum;
    // The points arrive into a buffer that grows with what is read.
    int pcap = 0;
    double *pts = nullptr;
    for (int k = 0; ok && k < m; k += 2) {
        // pcap counts doubles and k advances by 2. The capacities 16, 32, 64 are all even, so k
        // meets pcap exactly and there is room for both coordinates.
        if (k == pcap) {
            const int ncap = pcap ? 2 * pcap : 16;
            double *more = nux_al_dbl(ncap);
            if (pts) {
                std::memcpy(more, pts, sizeof(double) * static_cast<size_t>(pcap));
                nux_dal_dbl(&pts, pcap);
            }
            pts = more;
            pcap = ncap;
        }
        ok = nux_fread_doubles(pts + k, 2, stream) == 2;
    }
    NUX_PLATE_BND *b = nullptr;
    if (ok) {
        // A temporary component on the stack lends the types to the point count; its null points
        // are not read there. The final arrays are then allocated at the exact sizes that
        // nux_db_plate_boundary will free, which the growing buffers do not have.
        NUX_PLATE_BND probe = {n, types, nullptr};
        b = plate_bnd_new(n, nux_get_plate_boundary_point_count(&probe));
        std::memcpy(b->types, types, static_cast<size_t>(n));
        if (m > 0)
            std::memcpy(b->points, pts, sizeof(double) * static_cast<size_t>(m));
    }
    // Both working buffers are released here on success and on failure, since the result holds
    // copies.
    if (pts)
        nux_dal_dbl(&pts, pcap);
    void *t = types;
    nux_dal_mem(&t, cap);
    return b;
}

// Fills a plate that must come zeroed from plate_create, as the growth below relies on a null
// boundary array. On -1 the plate may be partly filled and is left for the caller to delete.
int plate_read(void *stream, void *o)
{
    NUX_PLATE *p = as_plate(o);
    int count = 0;
    if (nux_fread_doubles(p->P00, 3, stream) != 3 || nux_fread_doubles(p->P10, 3, stream) != 3 ||
        nux_fread_doubles(p->P01, 3, stream) != 3 || nux_fread_doubles(&p->thickness, 1, stream) != 1 ||
        nux_fread_doubles(&p->shift, 1, stream) != 1 || !nux_fread_int_range(&count, 0, NUX_READ_MAX_SPANS, stream))
        return -1;
    // Components are read into a growing array; the plate holds only
    // what was read, so a failed read frees exactly that.
    int cap = 0;
    for (int i = 0; i < count; ++i) {
        if (i == cap) {
            const int ncap = cap ? 2 * cap : 4;
            NUX_PLATE_BND **arr = plate_array(ncap);
            if (p->boundary) {
                // Only the pointers move to the larger array; the components themselves stay where
                // they are.
                std::memcpy(arr, p->boundary, sizeof(NUX_PLATE_BND *) * static_cast<size_t>(cap));
                void *old = p->boundary;
                nux_dal_mem(&old, static_cast<int>(sizeof(NUX_PLATE_BND *)) * cap);
            }
            p->boundary = arr;
            cap = ncap;
        }
        // A failure in the next read leaves the plate to plate_delete, which frees boundary_count
        // slots. The count must therefore be the capacity and not the number read; the slots not
        // yet filled are null.
        p->boundary_count = cap; // the array's size while reading
        NUX_PLATE_BND *b = plate_read_bnd(stream);
        if (!b)
            return -1;
        p->boundary[i] = b;
    }
    // Trims the array to the exact size, because plate_delete will compute it from the final
    // count. With 5 components the capacity goes 4, 8 and the pointers then move to an array of 5.
    if (count > 0 && cap != count) {
        NUX_PLATE_BND **arr = plate_array(count);
        std::memcpy(arr, p->boundary, sizeof(NUX_PLATE_BND *) * static_cast<size_t>(count));
        void *old = p->boundary;
        nux_dal_mem(&old, static_cast<int>(sizeof(NUX_PLATE_BND *)) * cap);
        p->boundary = arr;
    }
    p->boundary_count = count;
    return 0;
}

// ---- Other slots ----

void *plate_zero(void *) { return nullptr; }
void *plate_zero_index(void *, int) { return nullptr; }
int plate_zero_int(void *) { return 0; }

// Adds up the plate, its pointer array, the components with their types and points, and the NURBS
// form.
int plate_size(void *o)
{
    NUX_PLATE *p = as_plate(o);
    int n = static_cast<int>(sizeof(NUX_PLATE)) + p->boundary_count * static_cast<int>(sizeof(NUX_PLATE_BND *));
    for (int i = 0; p->boundary && i < p->boundary_count; ++i)
        if (const NUX_PLATE_BND *b = p->boundary[i])
            n += static_cast<int>(sizeof(NUX_PLATE_BND)) + b->n +
                 2 * static_cast<int>(sizeof(double)) * nux_get_plate_boundary_point_count(b);
    if (p->nurbs_representation) {
        const int s = nux_size(p->nurbs_representation);
        // A zero or negative answer is left out, so a failed size query cannot reduce the total.
        if (s > 0)
            n += s;
    }
    return n;
}

// Shows the NURBS form if there is one. Otherwise each boundary is turned into a temporary curve,
// shown and deleted again.
int plate_display(void *o)
{
    NUX_PLATE *p = as_plate(o);
    if (p->nurbs_representation)
        return nux_display(p->nurbs_representation);
    int r = 0;
    for (int i = 0; i < p->boundary_count; ++i) {
        void *c = nux_get_plate_boundary_curve(p, i);
        // A boundary that fails is remembered in r, but the others are still shown.
        if (!c || nux_display(c) != 0)
            r = -1;
        if (c)
            nux_delete(&c);
    }
    return r;
}

// The plate stores no box, so there is none to hand out or delete; plate_box_get computes the
// limits on each call and plate_box_set refuses to set them.
nux_mmbox *plate_box(void *) { return nullptr; }

int plate_box_get(void *o, double *mn, double *mx)
{
    NUX_PLATE *p = as_plate(o);
    double N[3];
    if (nux_get_plate_normal(p, N) != 0)
        return -1;
    double corners[4][3];
    for (int i = 0; i < 3; ++i) {
        corners[0][i] = p->P00[i];
        corners[1][i] = p->P10[i];
        corners[2][i] = p->P01[i];
        // The fourth corner completes the parallelogram: with P00 = (0,0,0), P10 = (2,0,0) and P01
        // = (0,1,0) it is (2,1,0).
        corners[3][i] = p->P10[i] + p->P01[i] - p->P00[i];
    }
    double lo[3], hi[3];
    // k % 4 picks the corner and k >= 4 the second face, which lies one thickness further against
    // the normal. The case k = 0 sets the limits that the other seven points widen.
    for (int k = 0; k < 8; ++k) {
        const double off = p->shift + (k >= 4 ? p->thickness : 0.0);
        for (int i = 0; i < 3; ++i) {
            const double x = corners[k % 4][i] - off * N[i];
            if (k == 0 || x < lo[i])
                lo[i] = x;
            if (k == 0 || x > hi[i])
                hi[i] = x;
        }
    }
    // Either output may be null when only the other limit is wanted.
    if (mn)
        std::memcpy(mn, lo, sizeof lo);
    if (mx)
        std::memcpy(mx, hi, sizeof hi);
    return 0;
}

int plate_boxdel(void *) { return 0; }
int plate_box_set(void *, const double *, const double *) { return -1; }
int plate_dim(void *) { return 3; }

// Moves the frame back along the normal by the stored shift, which leaves shift at 0. The
// transformations below call this first and do not put the shift back. It fails when a shifted
// plate has no normal, and then nothing has moved.
int plate_unshift(NUX_PLATE *p) { return p->shift != 0.0 ? nux_shift_plate(-p->shift, p) : 0; }

int plate_mirror(void *o, const double *Q, const double *Nin)
{
    NUX_PLATE *p = as_plate(o);
    double n[3];
    if (plate_unshift(p) != 0)
        return -1;
    // The normal is copied because it is scaled to unit length below while the caller's vector
    // must stay as it is. A zero or NaN length gives -1, by which time the plate has already been
    // unshifted.
    std::memcpy(n, Nin, sizeof n);
    const double l = std::sqrt(nux_v_dot(n, n, 3));
    if (!(l > 0.0))
        return -1;
    for (double &c : n)
        c /= l;
    for (double *P : {p->P00, p->P10, p->P01}) {
        double d = 0.0;
        // d is the signed distance from the point to the plane along n, and moving by twice that
        // distance lands on the mirror image. With Q at the origin, n = (0,0,1) and a point at z =
        // 3, d is -3 and the new z is 3 - 6 = -3.
        for (int i = 0; i < 3; ++i)
            d += (Q[i] - P[i]) * n[i];
        for (int i = 0; i < 3; ++i)
            P[i] += 2.0 * d * n[i];
    }
    return p->nurbs_representation ? nux_mirror(p->nurbs_representation, Q, Nin) : 0;
}

int plate_scale(void *o, const double *C, double f)
{
    NUX_PLATE *p = as_plate(o);
    if (plate_unshift(p) != 0)
        return -1;
    p->thickness *= f;
    // Scales about C, which stays fixed: with f = 2, a coordinate 3 and C at 1 the result is 6 - 1
    // = 5, so the distance to C grows from 2 to 4.
    for (double *P : {p->P00, p->P10, p->P01})
        for (int i = 0; i < 3; ++i)
            P[i] = f * P[i] + (1.0 - f) * C[i];
    return p->nurbs_representation ? nux_scale(p->nurbs_representation, C, f) : 0;
}

int plate_transform(void *o, double **M)
{
    NUX_PLATE *p = as_plate(o);
    if (plate_unshift(p) != 0)
        return -1;
    // The new points are collected here and written back only after all three have succeeded, so a
    // zero homogeneous coordinate cannot leave a frame with some points moved and others not.
    double out[3][3];
    double *P[3] = {p->P00, p->P10, p->P01};
    for (int k = 0; k < 3; ++k) {
        double h[4];
        // M has four rows of four and acts on the column (x, y, z, 1); the division by h[3] below
        // allows for projective matrices.
        for (int r = 0; r < 4; ++r)
            h[r] = M[r][0] * P[k][0] + M[r][1] * P[k][1] + M[r][2] * P[k][2] + M[r][3];
        if (h[3] == 0.0)
            return -1;
        for (int i = 0; i < 3; ++i)
            out[k][i] = h[i] / h[3];
    }
    for (int k = 0; k < 3; ++k)
        std::memcpy(P[k], out[k], sizeof out[k]);
    return p->nurbs_representation ? nux_transform(p->nurbs_representation, M) : 0;
}

int plate_translate(void *o, const double *V)
{
    NUX_PLATE *p = as_plate(o);
    if (plate_unshift(p) != 0)
        return -1;
    // The three points move together, so one call does for the frame; the NURBS form, if present,
    // gets the same vector.
    plate_move(p, V);
    return p->nurbs_representation ? nux_translate(p->nurbs_representation, V) : 0;
}

} // namespace

extern "C" {

int nux_get_plate_normal(const NUX_PLATE *plate, double out[3])
{
    // The output is cleared first, so a caller gets the zero vector with every -1. On success it
    // is the unit vector along (P10 - P00) x (P01 - P00): edges along x and y give +z.
    out[0] = out[1] = out[2] = 0.0;
    if (!plate)
        return -1;
    double u[3], v[3], c[3];
    nux_V_AmB(plate->P10, plate->P00, u, 3);
    nux_V_AmB(plate->P01, plate->P00, v, 3);
    if (nux_V_AxB_ok(u, v, c) != 0)
        return -1;
    const double l = std::sqrt(nux_v_dot(c, c, 3));
    // Written as a negation so that NaN fails too; the finite test catches a cross product whose
    // length overflows. Parallel or zero edges have no normal and end here or at the test before.
    if (!(l > 0.0) || !std::isfinite(l))
        return -1;
    for (int i = 0; i < 3; ++i)
        out[i] = c[i] / l;
    return 0;
}

int nux_get_plate_points(const NUX_PLATE *plate, double *P00, double *P10, double *P01)
{
    if (!plate)
        return -1;
    std::memcpy(P00, plate->P00, sizeof plate->P00);
    std::memcpy(P10, plate->P10, sizeof plate->P10);
    std::memcpy(P01, plate->P01, sizeof plate->P01);
    return 0;
}

int nux_get_plate_boundary_count(const NUX_PLATE *plate) { return plate ? plate->boundary_count : 0; }

// Returns the plate's own component, not a copy, so the caller must not free it. Index 0 is the
// one plate_print calls the outer boundary.
NUX_PLATE_BND *nux_get_plate_boundary_component(const NUX_PLATE *plate, int index)
{
    if (!plate || !plate->boundary || index < 0 || index >= plate->boundary_count)
        return nullptr;
    return plate->boundary[index];
}

int nux_get_plate_boundary_point_count(const NUX_PLATE_BND *bnd)
{
    if (!bnd || bnd->n <= 0 || !bnd->types)
        return 0;
    // A closed component does not store its first point again at the end, so types 1, 2, 1 have 4
    // points. A final type of 0 marks an open component, whose last point starts no segment and is
    // added here: types 1, 1, 0 have 3.
    return plate_sum_types(bnd) + (bnd->types[bnd->n - 1] == 0 ? 1 : 0);
}

// Builds a new 3D curve from one component, segment by segment, and hands it to the caller, who
// must delete it. Points are taken from plate coordinates to space with plate_map. A bad type or
// an index past the stored points discards everything built so far and gives null.
NUX_CURVE *nux_get_plate_boundary_curve(const NUX_PLATE *plate, int index)
{
    const NUX_PLATE_BND *b = nux_get_plate_boundary_component(plate, index);
    double N[3];
    if (!b || b->n < 1 || !b->types || !b->points || nux_get_plate_normal(plate, N) != 0)
        return nullptr;
    const double a = plate_len(plate->P00, plate->P10), bb = plate_len(plate->P00, plate->P01);
    const int np = nux_get_plate_boundary_point_count(b);
    const bool closed = b->types[b->n - 1] != 0;
    // The final 0 of an open component is an end mark and not a segment, so it is left out of the
    // count.
    const int segs = closed ? b->n : b->n - 1;
    double start[3];
    plate_map(plate, N, a, bb, b->points, start);
    NUX_CURVE *crv = nux_bld_crv(3);
    int at = 0, appended = 0;
    // Deletes the curve with the pieces appended up to then; every exit after the curve has been
    // made and before it is complete goes through here.
    auto fail = [&]() {
        nux_delete(&crv);
        return static_cast<NUX_CURVE *>(nullptr);
    };
    // Piece number i gets the parameter interval from i to i + 1, so the pieces follow each other
    // without gaps: three pieces cover 0 to 3. A null piece is reported as false, which lets
    // callers pass a constructor's result straight in.
    auto append = [&](NUX_SPLINE *bs) {
        if (!bs)
            return false;
        nux_bs_chv_ln(bs, appended, appended + 1);
        nux_crv_app_bs(crv, bs);
        ++appended;
        return true;
    };
    double from[3];
    std::memcpy(from, start, sizeof from);
    for (int k = 0; k < segs; ++k) {
        const int type = b->types[k];
        const bool last_closed = closed && k == segs - 1;
        if (type == 1) {
            double to[3];
            // The closing segment ends on the saved start and not on a newly mapped point, so the
            // curve closes on identical coordinates.
            if (last_closed)
                std::memcpy(to, start, sizeof to);
            else if (at + 1 < np)
                plate_map(plate, N, a, bb, b->points + 2 * (at + 1), to);
            else
                return fail();
            if (!append(nux_bs_line_2pt(from, to, 3)))
                return fail();
            // The end of this piece becomes the start of the next, so neighbouring pieces share
            // exactly the same point.
            std::memcpy(from, to, sizeof from);
            at += 1;
        } else if (type == 2) {
            // An arc needs its second point at at + 1 and its end at at + 2. The closing arc ends
            // at point 0 and needs only the first of these.
            if (at + 1 >= np || (!last_closed && at + 2 >= np))
                return fail();
            const double *s2 = b->points + 2 * at;
            const double *e2 = last_closed ? b->points : b->points + 2 * (at + 2);
            // The second point goes into a local array because the call below may change it; the
            // plate's stored point must stay as it is. This happens in plate coordinates, before
            // anything is mapped to space.
            double mid2[2] = {b->points[2 * (at + 1)], b->points[2 * (at + 1) + 1]};
            if (nux_2d_arc_center_to_midpoint(s2, e2, mid2) != 0)
                return fail();
            double to[3], mid[3];
            plate_map(plate, N, a, bb, e2, to);
            plate_map(plate, N, a, bb, mid2, mid);
            int err = 0;
            NUX_SPLINE *arc = nux_bs_carc_3pt(from, mid, to, 3, &err);
            if (arc && !err) {
                if (!append(arc))
                    return fail();
            } else {
                // When no usable arc comes back, the segment becomes two lines through the middle
                // point. They count as two pieces and take two parameter intervals, so the curve's
                // range can be longer than the number of segments.
                if (arc)
                    nux_delete(&arc);
                if (!append(nux_bs_line_2pt(from, mid, 3)) || !append(nux_bs_line_2pt(mid, to, 3)))
                    return fail();
            }
            std::memcpy(from, to, sizeof from);
            at += 2;
        } else {
            return fail();
        }
    }
    // Reached with nothing appended when the component is a single end mark of type 0.
    if (appended == 0)
        return fail();
    crv->form = closed ? 1 : 0;
    return crv;
}

void nux_db_plate_boundary(NUX_PLATE_BND **bnd)
{
    if (!bnd || !*bnd)
        return;
    NUX_PLATE_BND *b = *bnd;
    // The size has to be worked out before the types are freed, since the point count is read from
    // them. Changing n or types after the allocation would make this size wrong.
    const int slots = plate_bnd_point_slots(b);
    if (b->points)
        nux_dal_dbl(&b->points, 2 * slots);
    if (b->types) {
        void *t = b->types;
        nux_dal_mem(&t, b->n > 0 ? b->n : 1);
    }
    void *p = b;
    nux_dal_mem(&p, static_cast<int>(sizeof(NUX_PLATE_BND)));
    *bnd = nullptr;
}

// Moves the frame by d against its normal and adds d to shift. With the frame at z = 0 and the
// normal +z, d = 2 moves it to z = -2. The normal is the same after the move, so a call with -d
// undoes it. Without a normal, or for a null plate, nothing changes and the result is -1.
int nux_shift_plate(double d, NUX_PLATE *plate)
{
    double N[3];
    if (nux_get_plate_normal(plate, N) != 0)
        return -1;
    const double V[3] = {-d * N[0], -d * N[1], -d * N[2]};
    plate_move(plate, V);
    plate->shift += d;
    return 0;
}

NUX_OPS_TABLE *nux__register_PLATE_ID(NUX_OPS_TABLE *table)
{
    // The table keeps a pointer to this record, so it has to be static. Slots not assigned below
    // stay zero from its initialisation, and registering again writes the same values.
    NUX_CLASS_RECORD &r = plate_record;
    r.parent = NUX_GOB_ID;
    r.name = "NUX_PLATE";
    r.obj_size = static_cast<int>(sizeof(NUX_PLATE));
    r.messages = plate_messages;
    r.check = plate_check;
    r.check_print = plate_check_print;
    r.compare = plate_compare;
    r.copy = plate_copy;
    r.create = plate_create;
    r.del = plate_delete;
    r.print = plate_print;
    r.read = plate_read;
    r.write = plate_write;
    // The plate offers no neighbours, owner or parts to walk through: these slots answer null and
    // the count is 0.
    r.next = plate_zero;
    r.prev = plate_zero;
    r.owner = plate_zero;
    r.index = plate_zero_index;
    r.count = plate_zero_int;
    r.size = plate_size;
    r.display = plate_display;
    r.box = plate_box;
    r.boxdel = plate_boxdel;
    r.box_get = plate_box_get;
    r.box_set = plate_box_set;
    r.dim = plate_dim;
    r.mirror = plate_mirror;
    r.scale = plate_scale;
    r.transform = plate_transform;
    r.translate = plate_translate;
    table[NUX_PLATE_ID] = &r;
    return table;
}

} // extern "C"
