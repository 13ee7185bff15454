/* Reader of IGES files (fixed 80-column ASCII form) into kernel objects:
 * the entry Nux_read_iges, the directory records kept per entry, the
 * parameter token readers, the directory lookup, the check applied to
 * every converted object, the log and progress hooks, and the converters
 * of the entity types. The reader trusts nothing in the file: counts are
 * checked against what the file can hold before anything is allocated,
 * indices against the lists they index, and every read stops at the end
 * of its record or of the file. Reals are read in the C locale whatever
 * the process's locale. One reading at a time per thread.
 * C-compatible header. */
#ifndef NUX_IGES_H
#define NUX_IGES_H

#include <stdio.h>

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

/* Directory record, one per directory entry, in file order. */
typedef struct nux_iges_de {
    struct nux_iges_de *next;
    int Did;     /* sequence number of the entry's first line */
    int Pid;     /* parameter data pointer (logged only) */
    int Pcount;  /* parameter line count */
    int typ;
    int form;
    int trans;   /* DE pointer of the transformation matrix, 0 for none */
    int blank;
    int sub;
    int ent_use;
    void *object;
    int nvert;       /* vertex list (502): vertices, 3 doubles each */
    double *verts;
    int nedge;       /* edge list (504): one curve per edge or null */
    struct NUX_CURVE **edges;
    int trans_done;  /* the matrix has been applied to object */
} NUX_IGES_DE;

typedef void (*nux_iges_progress_fn)(int stage, int total, int done);

/* Reads the IGES file from its current position; *out receives one object,
 * a LIST of several, or null. The number of top-level objects, -1 for a
 * null file or out, -2 for a missing or damaged Terminate line. */
NUXKERNEL_API int Nux_read_iges(FILE *file, void **out);

/* Log stream and progress callback of the reader; null (the default)
 * logs and reports nothing. */
NUXKERNEL_API void nux_iges_set_log(FILE *stream);
NUXKERNEL_API void nux_iges_set_progress(nux_iges_progress_fn fn);
NUXKERNEL_API void nux_iges_log(const char *format, ...);
NUXKERNEL_API const char *nux_iges_type_name(int type);

/* Parameter tokens of the current record (0 / 0.0 / "" when empty or past
 * the record's end). The string form keeps at most size - 1 characters. */
NUXKERNEL_API int nux_iges_param_int(FILE *file);
NUXKERNEL_API double nux_iges_param_real(FILE *file);
NUXKERNEL_API int nux_iges_param_string(FILE *file, char *buffer, int size);
/* -1 pointer below 1, -2 past the directory, else 0 with *de set. */
NUXKERNEL_API int nux_iges_find_de(int pointer, NUX_IGES_DE **de);
/* Checks *obj: 0 clean, 99 kept with a warning, -98 / -99 deleted. */
NUXKERNEL_API int nux_iges_check_result(void **obj, int type);
/* 1 when n items of per values each can be present in the current
 * record; the converters test every count with it before allocating. */
NUXKERNEL_API int nux_iges_count_ok(int n, int per);

/* ---- Converters: 0 or positive success, negative failure ---- */
NUXKERNEL_API int nux_iges_circular_arc(FILE *f, void **out);
NUXKERNEL_API int nux_iges_composite_curve(FILE *f, void **out);
NUXKERNEL_API int nux_iges_conic_arc(FILE *f, void **out);
NUXKERNEL_API int nux_iges_copious_data(FILE *f, void **out, NUX_IGES_DE *de);
NUXKERNEL_API int nux_iges_plane(FILE *f, void **out);
NUXKERNEL_API int nux_iges_line(FILE *f, void **out);
NUXKERNEL_API int nux_iges_spline_curve(FILE *f, void **out);
NUXKERNEL_API int nux_iges_spline_surface(FILE *f, void **out);
NUXKERNEL_API int nux_iges_point(FILE *f, void **out);
NUXKERNEL_API int nux_iges_ruled_surface(FILE *f, void **out);
NUXKERNEL_API int nux_iges_revolution(FILE *f, void **out, int deferring);
NUXKERNEL_API int nux_iges_tabulated_cylinder(FILE *f, void **out);
NUXKERNEL_API int nux_iges_transformation(FILE *f, void **out, NUX_IGES_DE *de);
NUXKERNEL_API int nux_iges_bspline_curve(FILE *f, void **out);
NUXKERNEL_API int nux_iges_bspline_surface(FILE *f, void **out);
NUXKERNEL_API int nux_iges_offset_surface(FILE *f, void **out);
NUXKERNEL_API int nux_iges_subfigure(FILE *f, void **out);
NUXKERNEL_API int nux_iges_group(FILE *f, void **out);
NUXKERNEL_API int nux_iges_instance(FILE *f, void **out);
NUXKERNEL_API int nux_iges_boundary(FILE *f, void **out);
NUXKERNEL_API int nux_iges_curve_on_surface(FILE *f, void **out, int deferring);
NUXKERNEL_API int nux_iges_bounded_surface(FILE *f, void **out, int deferring);
NUXKERNEL_API int nux_iges_trimmed_surface(FILE *f, void **out, int deferring);
NUXKERNEL_API int nux_iges_brep_solid(FILE *f, void **out);
NUXKERNEL_API int nux_iges_vertex_list(FILE *f, NUX_IGES_DE *de);
NUXKERNEL_API int nux_iges_edge_list(FILE *f, NUX_IGES_DE *de);
NUXKERNEL_API int nux_iges_loop(FILE *f, void **out);
NUXKERNEL_API int nux_iges_face(FILE *f, void **out);
NUXKERNEL_API int nux_iges_shell(FILE *f, void **out);

/* ---- Loops, boundaries and faces ---- */
/* Boundary from a parameter-space loop, a model-space loop or both; takes
 * both loops over (the pointers are cleared). Null on failure. */
NUXKERNEL_API NUX_BOUNDARY *make_bnd(NUX_SURFACE *srf, struct NUX_CURVE **loop2D, struct NUX_CURVE **loop3D,
                                     int prefer_model);
NUXKERNEL_API int nux_iges_tune_loop(struct NUX_CURVE *loop, int make2D);
/* Face on srf (taken over) with the outer boundary (or the whole surface)
 * and the inner boundaries (a ring or null); null on failure. */
NUXKERNEL_API NUX_FACE *nux_iges_make_face(NUX_BOUNDARY *inner, NUX_BOUNDARY *outer, NUX_SURFACE *srf);
NUXKERNEL_API void nux_iges_reverse_bnd(NUX_BOUNDARY *bnd);

#ifdef __cplusplus
}
#endif

#endif /* NUX_IGES_H */
