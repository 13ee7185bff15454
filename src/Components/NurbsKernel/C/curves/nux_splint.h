/* Internal helpers shared by the spline and curve routines of the C layer.
 * Not part of the exported interface. */
#ifndef NUX_SPLINT_H
#define NUX_SPLINT_H

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_types.h"

namespace nuxsp {

/* The node i places after nd (before it for i < 0); null past either end. */
inline NUX_CNODE *step(NUX_CNODE *nd, int i)
{
    for (; nd && i > 0; --i)
        nd = nd->next;
    for (; nd && i < 0; ++i)
        nd = nd->prev;
    return nd;
}

/* The bookkeeping of the check slots: the first failure number is kept;
 * verbose prints every failure and goes on, otherwise the first stops. */
struct Checker {
    const void *obj;
    bool verbose;
    int indent;
    int first = 0;

    bool fail(int k)
    {
        if (!first)
            first = k;
        if (verbose)
            nux_print_message(obj, k, indent);
        return !verbose;
    }
    int done() const { return verbose ? (first ? 100 : 0) : first; }
    /* Failure 1, the class record; true when the check stops there. */
    bool bad_class_rec(int id, int parent, const char *name)
    {
        const NUX_CLASS_RECORD *rec = nux_get_class_record(id);
        return (!rec || nux_check_class_rec(id, parent, name, rec->obj_size) != 0) && fail(1);
    }
};

/* Box of a stored form: dim 0 means none; another dimension is refused. */
inline int read_box(void *stream, int dim, nux_mmbox **box)
{
    int stored = 0;
    if (!nux_fread_int_range(&stored, 0, NUX_READ_MAX_DIM, stream))
        return -1;
    if (stored == 0)
        return 0;
    if (stored != dim)
        return -1;
    nux_mmbox *b = nux_bld_mmbox(dim);
    if (!b)
        return -1;
    if (nux_fread_doubles(b->min, dim, stream) != dim || nux_fread_doubles(b->max, dim, stream) != dim) {
        nux_db_mmbox(&b, dim);
        return -1;
    }
    *box = b;
    return 0;
}

} // namespace nuxsp

/* C(n, k) from the binomial table, computed by the multiplicative formula
 * past its last row so that no caller recurses. */
static inline double nux_binom_tab(int n, int k)
{
    if (k < 0 || k > n)
        return 0.0;
    if (n < NUX_BINOM_ROWS && NUX_binom[n])
        return NUX_binom[n][k];
    if (k > n - k)
        k = n - k;
    double r = 1.0;
    for (int i = 1; i <= k; ++i)
        r = r * (double)(n - k + i) / (double)i;
    return r;
}

/* The classic split: the new front part, obj itself when all of it lies
 * before t, null otherwise. split is nux_bs_split or nux_crv_split. */
template <class T> T *nux_div_by_split(T *obj, double t, int (*split)(T *, double, T **))
{
    T *front = nullptr;
    const int r = split(obj, t, &front);
    if (r == NUX_SPLIT_DONE)
        return front;
    if (r == NUX_SPLIT_ALL_BEFORE)
        return obj;
    return nullptr;
}

/* The part of cp (a copy, consumed) between a and b: split at a and drop
 * the front, then split at b and keep the front. split is nux_bs_split or
 * nux_crv_split. Null when nothing lies between. */
template <class T> T *nux_keep_between(T *cp, double a, double b, int (*split)(T *, double, T **))
{
    T *front = nullptr;
    int r = split(cp, a, &front);
    if (r == NUX_SPLIT_ALL_BEFORE || r < 0) {
        nux_delete(&cp);
        return nullptr;
    }
    if (front)
        nux_delete(&front);
    r = split(cp, b, &front);
    if (r == NUX_SPLIT_ALL_BEFORE)
        return cp;
    nux_delete(&cp);
    return front; /* null when b lay at or before the start */
}

#endif /* NUX_SPLINT_H */
