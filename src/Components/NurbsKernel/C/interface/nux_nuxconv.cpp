// Second procedural interface: conversions of loosely typed input to a
// curve, a B-spline, a surface, a face or a shell.
#include "NurbsKernel/C/interface/nux_nux.h"

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/topology/nux_lfpred.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/C/shells/nux_shbool.h"

namespace {

// A result that fails nux_check is deleted and the caller's pointer set to null, so -99 comes
// without an object to free. With the check switch off, or a null object, the status is 0.
int nuxconv_check(void **obj)
{
    if (Nux_get_check_status() && *obj && nux_check(*obj) != 0) {
        nux_delete(obj);
        *obj = nullptr;
        return -99;
    }
    return 0;
}

// The raw curve of an object (before the form is settled); status as for
// Nux_convert_to_crv, with a null result and 0 where nothing results.
int nuxconv_raw_crv(void *obj, NUX_CURVE **out);

// Unwraps a one-member list by going back into nuxconv_raw_crv, so nested lists work too. Longer
// lists are joined first and the joined object is converted; an empty list gives -3.
int nuxconv_list_crv(NUX_LIST *l, NUX_CURVE **out)
{
    if (l->length == 1 && l->link0)
        return nuxconv_raw_crv(l->link0->ob, out);
    if (l->length < 2)
        return -3;
    // The join works on a copy because Nux_join_list takes the list by address and may replace it;
    // the caller's list stays as it was. The joined object is only an intermediate:
    // nuxconv_raw_crv copies out of it, so it is deleted below on success and failure alike.
    void *copy = nux_copy(l);
    if (!copy)
        return -3;
    const int r = Nux_join_list(&copy);
    int res = -3;
    if (r == 0 && copy)
        res = nuxconv_raw_crv(copy, out);
    if (copy)
        nux_delete(&copy);
    return res;
}

// Copies the edge curve of one trimming edge, whether it is stored as a spline or as a curve, and
// returns null for another kind. The copy is what gets reversed when revedge is set, so the edge
// shared with a neighbour keeps its direction.
NUX_CURVE *nuxconv_te_crv(NUX_TEDGE *te)
{
    void *e = nux_edge_of_te(te);
    if (!e)
        return nullptr;
    NUX_CURVE *c = nullptr;
    if (nux_id_object(e) == NUX_SPLINE_ID)
        c = nux_crv_bs(nux_bs_copy(static_cast<NUX_SPLINE *>(e), nullptr, nullptr));
    else if (nux_id_object(e) == NUX_CURVE_ID)
        c = nux_crv_copy(static_cast<NUX_CURVE *>(e), nullptr);
    if (c && te->revedge)
        nux_crv_dir_rev(c);
    return c;
}

// Chains the edges of a boundary into one new curve, walking the ring from te0 until it closes or
// next is null. One edge that cannot be converted fails the whole boundary with -5, after the part
// built so far is deleted.
int nuxconv_bnd_crv(NUX_BOUNDARY *b, NUX_CURVE **out)
{
    if (!b->te0)
        return -6;
    NUX_CURVE *res = nullptr;
    NUX_TEDGE *te = b->te0;
    do {
        // An edge with a twin counts only when the twin has another owner; a seam, where both
        // sides have the same owner, is left out. Without a twin the edge counts if it has edge
        // geometry at all.
        const bool take = te->twin ? te->twin->owner != te->owner : nux_edge_of_te(te) != nullptr;
        if (take) {
            NUX_CURVE *c = nuxconv_te_crv(te);
            if (!c) {
                if (res)
                    nux_delete(&res);
                return -5;
            }
            if (!res) {
                res = c;
            } else {
                // The combined curve stays in res, and c is deleted right after, so c must not be
                // used past this step.
                nux_crv_combine(res, c);
                nux_delete(&c);
            }
        }
        te = te->next;
    } while (te && te != b->te0);
    if (!res)
        return -5;
    *out = res;
    return 0;
}

// Dispatches on the class of the object, and what it hands out is a new curve, not the caller's.
// Status 0 may still come with a null result, for instance when a copy fails; Nux_convert_to_crv
// turns that into -3.
int nuxconv_raw_crv(void *obj, NUX_CURVE **out)
{
    *out = nullptr;
    switch (nux_id_object(obj)) {
    case NUX_LIST_ID:
        return nuxconv_list_crv(static_cast<NUX_LIST *>(obj), out);
    case NUX_SPLINE_ID:
        *out = nux_crv_bs(nux_bs_copy(static_cast<NUX_SPLINE *>(obj), nullptr, nullptr));
        return 0;
    case NUX_CRVS_LIST_ID: {
        NUX_CRVS_LIST *l = static_cast<NUX_CRVS_LIST *>(obj);
        // A curve list is accepted only with exactly one member that is itself a curve. Otherwise
        // the result stays null although the status is 0.
        if (l->n == 1 && l->crvs0 && l->crvs0->crv && nux_id_object(l->crvs0->crv) == NUX_CURVE_ID)
            *out = nux_crv_copy(static_cast<NUX_CURVE *>(l->crvs0->crv), nullptr);
        return 0;
    }
    case NUX_CURVE_ID:
        *out = nux_crv_copy(static_cast<NUX_CURVE *>(obj), nullptr);
        return 0;
    case NUX_TEDGE_ID:
        *out = nuxconv_te_crv(static_cast<NUX_TEDGE *>(obj));
        return 0;
    case NUX_BOUNDARY_ID:
        return nuxconv_bnd_crv(static_cast<NUX_BOUNDARY *>(obj), out);
    default:
        return -3;
    }
}

// The single face of a one-member list, a face, or a shell of one face.
int nuxconv_face_of(void *obj, NUX_FACE **face, int notFace, int notOne)
{
    *face = nullptr;
    // The face handed back is borrowed from the input, so callers copy it before changing or
    // keeping it. Lists get -3 here; the converters unwrap them beforehand. notFace and notOne let
    // each converter report its own status codes.
    const int id = nux_id_object(obj);
    if (id == NUX_FACE_ID) {
        *face = static_cast<NUX_FACE *>(obj);
        return 0;
    }
    if (id == NUX_SHELL_ID) {
        NUX_SHELL *s = static_cast<NUX_SHELL *>(obj);
        // One face means a next pointer that is null or leads back to the same face; an empty
        // shell is refused with the same code as several faces.
        if (!s->face0 || (s->face0->next && s->face0->next != s->face0))
            return notOne;
        if (nux_id_object(s->face0) != NUX_FACE_ID)
            return notFace;
        *face = s->face0;
        return 0;
    }
    return -3;
}

} // namespace

extern "C" {

int Nux_convert_to_crv(void *obj, void **curve)
{
    if (!curve)
        return -1;
    *curve = nullptr;
    if (!obj)
        return -2;
    NUX_CURVE *c = nullptr;
    const int r = nuxconv_raw_crv(obj, &c);
    if (r != 0)
        return r;
    if (!c)
        return -3; // nothing to convert is a failure, never a success
    // The form flag carried over from the source or left by joining may not fit the new curve, so
    // it is dropped and worked out again. A negative form means failure, and the curve is deleted
    // before -9 is returned.
    nux_set_form_crv_invalid(c);
    if (nux_get_form_crv(c) < 0) {
        nux_delete(&c);
        return -9;
    }
    nux_crv_split_bs_G1(c);
    *curve = c;
    return nuxconv_check(curve);
}

// Splines are copied directly; everything else goes through Nux_convert_to_crv, whose various
// failures all become -3 here.
int Nux_convert_to_bs(void *obj, void **spline)
{
    if (!spline)
        return -1;
    *spline = nullptr;
    if (!obj)
        return -2;
    NUX_SPLINE *bs = nullptr;
    if (nux_id_object(obj) == NUX_SPLINE_ID) {
        bs = nux_bs_copy(static_cast<NUX_SPLINE *>(obj), nullptr, nullptr);
    } else {
        void *c = nullptr;
        if (Nux_convert_to_crv(obj, &c) != 0 || !c) {
            if (c)
                nux_delete(&c);
            return -3;
        }
        bs = nux_bs_crv(static_cast<NUX_CURVE *>(c));
        nux_delete(&c);
    }
    if (!bs)
        return -3;
    // The result stands alone, so links to neighbouring splines are cleared; c, which may have
    // held them, is already deleted.
    bs->next = bs->prev = nullptr;
    *spline = bs;
    if (!Nux_get_check_status())
        return 0;
    const int ck = nux_check(bs);
    if (ck == 0)
        return 0;
    // Check result 31 is tolerated: the spline is kept, belongs to the caller and the status is 1.
    // Callers must therefore take only negative values as failure.
    if (ck == 31)
        return 1;
    nux_delete(spline);
    *spline = nullptr;
    return -99;
}

int Nux_convert_to_srf(void *obj, void **surface)
{
    if (!surface)
        return -1;
    *surface = nullptr;
    if (!obj)
        return -2;
    if (nux_id_object(obj) == NUX_LIST_ID) {
        NUX_LIST *l = static_cast<NUX_LIST *>(obj);
        if (l->length != 1 || !l->link0)
            return -3;
        return Nux_convert_to_srf(l->link0->ob, surface);
    }
    NUX_SURFACE *s = nullptr;
    if (nux_id_object(obj) == NUX_SURFACE_ID) {
        s = nux_srf_copy(static_cast<NUX_SURFACE *>(obj), nullptr);
    } else {
        NUX_FACE *f = nullptr;
        const int r = nuxconv_face_of(obj, &f, -5, -4);
        if (r != 0)
            return r;
        // Only a face whose boundary is that of its whole surface can become a surface; for a
        // trimmed face the trimming would be lost, so it gives -3.
        if (!nux_q_f_bnd_eq_srf(f) || !f->srf || nux_id_object(f->srf) != NUX_SURFACE_ID)
            return -3;
        s = nux_srf_copy(static_cast<NUX_SURFACE *>(f->srf), nullptr);
        // The face's flipped normal has no flag on a bare surface, so it is carried into the copy
        // by nux_srf_trns.
        if (s && f->flipnorm)
            nux_srf_trns(s);
    }
    if (!s)
        return -3;
    nux_box(s);
    *surface = s;
    return nuxconv_check(surface);
}

int Nux_convert_to_face(void *obj, void **face)
{
    if (!face)
        return -1;
    *face = nullptr;
    if (!obj)
        return -2;
    const int id = nux_id_object(obj);
    NUX_FACE *res = nullptr;
    if (id == NUX_LIST_ID) {
        NUX_LIST *l = static_cast<NUX_LIST *>(obj);
        if (l->length != 1 || !l->link0)
            return -8;
        const int r = Nux_convert_to_face(l->link0->ob, face);
        // Success with no face from the member would mislead the caller, so it becomes -8.
        return (r == 0 && !*face) ? -8 : r;
    }
    if (id == NUX_SURFACE_ID) {
        NUX_SURFACE *cp = nux_srf_copy(static_cast<NUX_SURFACE *>(obj), nullptr);
        // On success the face takes over the surface copy, which is why cp is deleted only when no
        // face was made.
        res = cp ? nux_face_srf(cp) : nullptr;
        if (!res) {
            if (cp)
                nux_delete(&cp);
            return -4;
        }
    } else {
        NUX_FACE *f = nullptr;
        const int r = nuxconv_face_of(obj, &f, -6, -7);
        if (r != 0)
            return r;
        res = nux_face_copy(f, 0);
        if (!res)
            return -5;
    }
    *face = res;
    return nuxconv_check(face);
}

// Shells are copied, while surfaces and faces first pass through Nux_convert_to_face and are then
// wrapped. With the check switch on, such input is checked twice, once as a face and once as a
// shell.
int Nux_convert_to_sh(void *obj, void **shell)
{
    if (!shell)
        return -1;
    *shell = nullptr;
    if (!obj)
        return -2;
    const int id = nux_id_object(obj);
    if (id == NUX_LIST_ID) {
        NUX_LIST *l = static_cast<NUX_LIST *>(obj);
        if (l->length != 1 || !l->link0)
            return -3;
        return Nux_convert_to_sh(l->link0->ob, shell);
    }
    NUX_SHELL *res = nullptr;
    if (id == NUX_SHELL_ID) {
        res = nux_sh_copy(static_cast<NUX_SHELL *>(obj));
        if (!res)
            return -6;
    } else if (id == NUX_SURFACE_ID || id == NUX_FACE_ID) {
        void *f = nullptr;
        if (Nux_convert_to_face(obj, &f) != 0 || !f) {
            if (f)
                nux_delete(&f);
            return -4;
        }
        // The new face passes into the shell, so it is deleted here only if no shell was made.
        res = nux_sh_face(static_cast<NUX_FACE *>(f));
        if (!res) {
            nux_delete(&f);
            return -3;
        }
    } else {
        return -3;
    }
    *shell = res;
    return nuxconv_check(shell);
}

} // extern "C"
