#include "NurbsKernel/C/interface/nux_nuxbool.h"

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/interface/nux_nux.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "NurbsKernel/C/topology/nux_shpred.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/C/shells/nux_shbool.h"

namespace {

enum { NUXBOOL_UNION = 0, NUXBOOL_INTERSECTION = 1, NUXBOOL_DIFFERENCE = 2 };

void nuxbool_drop(NUX_SHELL **s)
{
    if (*s)
        nux_delete(s);
    *s = nullptr;
}

int nuxbool_checked(void **result, void *obj, int code)
{
    *result = obj;
    if (obj && Nux_get_check_status() && nux_check(obj) != 0) {
        nux_delete(result);
        *result = nullptr;
        return -99;
    }
    return code;
}

// Whether shell s lies inside or on shell t, judged at a point well inside
// each face of s. The shell boolean cut nothing, so each face lies wholly
// inside, outside or on t; a corner test point, as the containment test
// takes, lies on t wherever the solids share walls.
bool nuxbool_faces_in(NUX_SHELL *s, NUX_SHELL *t, double x)
{
    for (NUX_FACE *f = s->face0; f;) {
        double u = 0.0, v = 0.0, X[4];
        int doubt = 0;
        if (!f->srf || !nux_uv_f_act(f, &u, &v, 100.0 * NUX_tol_knot2, &doubt) || nux_eval2_0(u, v, f->srf, X) < 0 ||
            nux_q_pt_in_sh(X, t, x) == 0)
            return false;
        f = f->next == s->face0 ? nullptr : f->next;
    }
    return true;
}

int nuxbool_run(void *a, void *b, void **result, int op)
{
    if (!result)
        return -1;
    *result = nullptr;
    if (!a || !b)
        return -2;
    // Same object, or one whose copy was passed: nothing to combine.
    if (a == b || nux_compare(a, b) == 0)
        return -3;
    double fit = 0.01;
    Nux_get_fitting_tolerance(&fit);
    // A result the shell boolean refuses at the fitting tolerance (a
    // parameter curve fitted across a seam the circle runs a thousandth of
    // the radius beside) may come right with its curves fitted closer: up
    // to four tries more, each at a tenth of the last tolerance (a circle a
    // millionth beside the seam takes 1e-6), each within the tolerance
    // asked for.
    const int kTries = 5;
    NUX_SHELL *sa = nullptr, *sb = nullptr, *res = nullptr;
    for (int attempt = 0;; ++attempt, fit *= 0.1) {
        void *pa = nullptr, *pb = nullptr;
        if (Nux_convert_to_sh(a, &pa) != 0 || !pa) {
            if (pa)
                nux_delete(&pa);
            return -4;
        }
        if (Nux_convert_to_sh(b, &pb) != 0 || !pb) {
            if (pb)
                nux_delete(&pb);
            nux_delete(&pa);
            return -5;
        }
        sa = static_cast<NUX_SHELL *>(pa);
        sb = static_cast<NUX_SHELL *>(pb);
        int err = 0;
        res = op == NUXBOOL_UNION          ? nux_sh_union(sa, sb, fit, &err)
              : op == NUXBOOL_INTERSECTION ? nux_sh_intsect(sa, sb, fit, &err)
                                           : nux_sh_diff(sa, sb, fit, &err);
        if (!err)
            break;
        // The operands may be half cut: they are our copies, drop them.
        if (res)
            nux_delete(&res);
        nuxbool_drop(&sa);
        nuxbool_drop(&sb);
        if (attempt + 1 == kTries)
            return -6;
    }
    if (res) {
        nuxbool_drop(&sa);
        nuxbool_drop(&sb);
        return nuxbool_checked(result, res, 0);
    }
    // No intersection: which shell holds the other decides.
    double tol = 0.001;
    Nux_get_object_tolerance(&tol);
    int in = nux_q_sh_in_sh(sa, sb, 2.0 * tol); // 2: a inside b, 1: b inside a
    if (in != 1 && in != 2)
        in = nuxbool_faces_in(sa, sb, 2.0 * tol) ? 2 : nuxbool_faces_in(sb, sa, 2.0 * tol) ? 1 : 0;
    if (op == NUXBOOL_DIFFERENCE) {
        if (in == 1) {
            // a bounds the solid, b the cavity: b's normals must point into it
            sa->outer = 1;
            nux_sh_flipnrm(sb);
            sb->outer = -1;
            sa->next = sa->prev = sb;
            sb->next = sb->prev = sa;
            NUX_PART *part = nux_part_sh(sa);
            if (!part) {
                sa->next = sa->prev = sa;
                sb->next = sb->prev = sb;
                nuxbool_drop(&sa);
                nuxbool_drop(&sb);
                return -9;
            }
            return nuxbool_checked(result, part, 1);
        }
        nuxbool_drop(&sa);
        nuxbool_drop(&sb);
        return in == 2 ? -7 : -8;
    }
    if (in != 1 && in != 2) {
        nuxbool_drop(&sa);
        nuxbool_drop(&sb);
        return -7;
    }
    // Union keeps the outer shell, intersection the inner one.
    const bool keep_a = (op == NUXBOOL_UNION) == (in == 1);
    NUX_SHELL *kept = keep_a ? sa : sb;
    if (keep_a)
        nuxbool_drop(&sb);
    else
        nuxbool_drop(&sa);
    return nuxbool_checked(result, kept, in);
}

} // namespace

extern "C" {

int Nux_bool_union(void *a, void *b, void **result)
{
    return nuxbool_run(a, b, result, NUXBOOL_UNION);
}

int Nux_bool_intersection(void *a, void *b, void **result)
{
    return nuxbool_run(a, b, result, NUXBOOL_INTERSECTION);
}

int Nux_bool_difference(void *a, void *b, void **result)
{
    return nuxbool_run(a, b, result, NUXBOOL_DIFFERENCE);
}

} // extern "C"
