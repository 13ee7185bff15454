/* Point (NUX_POINT, class 7) and general object list (NUX_LIST, class 6).
 * A list is a ring of links, each holding a kernel object that the list
 * owns (deleted with its link) or only refers to (never changed: the affine
 * operations first replace it by an owned copy). C-compatible header. */
#ifndef NUX_POINT_H
#define NUX_POINT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* New point of dimension dim with the coordinates copied (zeroed when
 * coords is null); null for a negative dim. */
NUXKERNEL_API NUX_POINT *nux_bld_pt(int dim, const double *coords);

/* Adds obj after the current link (after the last one when there is no
 * current link) and makes the new link current; own is the owner flag (its
 * lowest bit counts). Null for a null list. */
NUXKERNEL_API NUX_LINK *nux_add_link(NUX_LIST *list, void *obj, int own);
/* Removes the current link (deleting an owned object); the next link becomes
 * current. 0 on success or for an empty or null list; -1 when the list has
 * links but no current link. */
NUXKERNEL_API int nux_del_link(NUX_LIST *list);
/* The current link's object, moving the cursor to the next link. */
NUXKERNEL_API void *nux_ob_list(NUX_LIST *list);

#ifdef __cplusplus
}
#endif

#endif /* NUX_POINT_H */
