/* Services of kernel subsystems that are not built yet.
 *
 * Each function here answers with the failure value its service defines
 * (null, 0 or -1 as noted) until the subsystem that owns it lands; it then
 * moves to its own file and leaves this one. C-compatible header. */
#ifndef NUX_PENDING_H
#define NUX_PENDING_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
/* Landed services that callers still reach through this header. */
#include "NurbsKernel/C/fitting/nux_fit.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfbez.h"
#include "NurbsKernel/C/surfaces/nux_srfbox.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/surfaces/nux_srfprc.h"
#include "NurbsKernel/C/surfaces/nux_srfprcoff.h"
#include "NurbsKernel/C/surfaces/nux_srfsub.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/ssxana/nux_ssxsing.h"
#include "NurbsKernel/C/tessellation/nux_tssmesh.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/queries/nux_bound.h"
#include "NurbsKernel/C/queries/nux_qgeo.h"
#include "NurbsKernel/C/queries/nux_ptonsrf.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/nearest/nux_rmaparam.h"
#include "NurbsKernel/C/nearest/nux_rmapull.h"
#include "NurbsKernel/C/shells/nux_shribs.h"
#include "NurbsKernel/C/topomap/nux_crvpair.h"
#include "NurbsKernel/C/topomap/nux_isoface.h"
#include "NurbsKernel/C/topomap/nux_tedit.h"
#include "NurbsKernel/C/topology/nux_topnav.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "NurbsKernel/C/topology/nux_lfpred.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/intersect/nux_csxdrv.h"
#include "NurbsKernel/C/intersect/nux_csxnbr.h"
#include "NurbsKernel/C/intersect/nux_sp2.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_tespre.h"
#include "NurbsKernel/C/topology/nux_tefxpred.h"
#include "NurbsKernel/C/faceops/nux_tefxd.h"
#include "NurbsKernel/C/faceops/nux_fsplit.h"
#include "NurbsKernel/C/faceops/nux_fsplitc.h"
#include "NurbsKernel/C/faceops/nux_fsplx.h"
#include "NurbsKernel/C/faceops/nux_ffint.h"
#include "NurbsKernel/C/ssxana/nux_ssxtyp.h"
#include "NurbsKernel/C/ssx/nux_ssxdrv.h"
#include "NurbsKernel/C/ssx/nux_ssxintf.h"
#include "NurbsKernel/C/ssxana/nux_ssxovlseg.h"

#ifdef __cplusplus
extern "C" {
#endif




/* Surface/surface intersection: frees the point segments, curve segments
 * and reference points of a header (not the header). Defined with the
 * surface/surface working records (ssx/nux_ssxrec.h). */
NUXKERNEL_API void nux_db_Hsegs_contents(NUX_XSS_HEADER *header);
/* Small surface service of the copy subsystem, built in full: copies
 * count control points of len doubles from the run of nodes at from onto
 * the run at to, stepping by unext (along_u nonzero) or vnext; nothing
 * when either node is null. */
NUXKERNEL_API void nux_srf_node_copy_Pws(NUX_SNODE *from, NUX_SNODE *to, int along_u, int count,
                                         int len);








#ifdef __cplusplus
}
#endif

#endif /* NUX_PENDING_H */
