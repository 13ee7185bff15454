/* Fillet lists: the strips of a rolling-ball blend, each with its surface,
 * its rails in 3D and the rails in the two base surfaces' parameter
 * spaces, in a null-terminated chain. C-compatible header. */
#ifndef NUX_FILLIST_H
#define NUX_FILLIST_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Owns its five objects. key: strips of one piece of the ball-centre
 * curve share it; only equal keys merge. u runs along the fillet, v across
 * (rail1 at v = 0 on the first surface, rail2 at v = 1 on the second). */
typedef struct as_fillet {
    int key;
    NUX_SURFACE *srf;
    NUX_SPLINE *rail1;
    NUX_SPLINE *rail2;
    NUX_SPLINE *pcrv1;
    NUX_SPLINE *pcrv2;
} as_fillet;

typedef struct as_fillets_list_entry {
    struct as_fillets_list_entry *next; /* null at the end */
    struct as_fillets_list_entry *prev; /* null at the start */
    as_fillet *fil;
} as_fillets_list_entry;

typedef struct as_fillets_list {
    int n;
    as_fillets_list_entry *first;
} as_fillets_list;

/* Appends a fillet taking the five objects; creates the list when *list
 * is null. The new fillet. */
NUXKERNEL_API as_fillet *as_fillets_list_add_fillet(as_fillets_list **list, NUX_SURFACE *srf, NUX_SPLINE *rail1,
                                                    NUX_SPLINE *rail2, NUX_SPLINE *pcrv1, NUX_SPLINE *pcrv2,
                                                    int key);
/* Joins each entry with its successors while keys agree and the surfaces
 * meet along u (nux_srf_srf_chku): one surface, one B-spline per curve. */
NUXKERNEL_API void as_fillets_list_merge(as_fillets_list *list);
/* Frees the entries, fillets and list and clears *list; keep 0 deletes the
 * fillets' objects, keep non-zero leaves them to whoever took them. */
NUXKERNEL_API void as_db_fillets_list(as_fillets_list **list, int keep);

#ifdef __cplusplus
}
#endif

#endif /* NUX_FILLIST_H */
