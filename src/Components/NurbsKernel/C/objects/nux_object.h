/* Object model of the NURBS kernel: class records, the class registry and
 * the generic operations that dispatch on an object's class id.
 *
 * Every object begins with its int class id. The class record of that id
 * holds the slots; a dispatcher tests the class level that owns a slot
 * (nux_child) and calls it. Slots of classes whose behaviour is not built
 * yet are left null, and every dispatcher answers a null slot with its
 * failure value. C-compatible header. */
#ifndef NUX_OBJECT_H
#define NUX_OBJECT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*nux_reserved_slot)(void);

/* Class record: parent, name, a reserved word, the object record size, the
 * pair of message tables and the slots in their fixed order. */
typedef struct nux_class_record {
    int parent;
    const char *name;
    int reserved;
    int obj_size; /* bytes of the object record */
    const char *const *const *messages; /* [0] check table, [1] compare table */

    /* level 1 (every class) */
    int (*check)(void *obj);                                   /* 1 */
    int (*check_print)(void *obj, int indent);                 /* 2 */
    int (*compare)(void *a, void *b);                          /* 3 */
    void *(*copy)(void *obj);                                  /* 4 */
    void *(*create)(int id);                                   /* 5 */
    int (*del)(void **obj);                                    /* 6 */
    int (*print)(void *obj, int level);                        /* 7 */
    int (*read)(void *stream, void *obj);                      /* 8 */
    int (*write)(void *obj, void *stream);                     /* 9 */
    void *(*next)(void *obj);                                  /* 10 */
    void *(*prev)(void *obj);                                  /* 11 */
    void *(*owner)(void *obj);                                 /* 12 */
    void *(*index)(void *obj, int i);                          /* 13 */
    int (*count)(void *obj);                                   /* 14 */
    int (*size)(void *obj);                                    /* 15 */
    int (*display)(void *obj);                                 /* 16 */
    nux_reserved_slot reserved17, reserved18;

    /* level 2 (NUX_GOB and below) */
    nux_mmbox *(*box)(void *obj);                              /* 19 */
    int (*boxdel)(void *obj);                                  /* 20 */
    int (*box_get)(void *obj, double *min, double *max);       /* 21 */
    int (*box_set)(void *obj, const double *min, const double *max); /* 22 */
    int (*dim)(void *obj);                                     /* 23 */
    int (*mirror)(void *obj, const double *point, const double *normal); /* 24 */
    int (*scale)(void *obj, const double *point, double factor);         /* 25 */
    int (*transform)(void *obj, double **rows);                /* 26 */
    int (*translate)(void *obj, const double *vector);         /* 27 */
    nux_reserved_slot reserved28, reserved29, reserved30, reserved31;

    /* level 3 (NUX_POB and below) */
    int (*close_point)(void *obj, const double *point, double *param);   /* 32 */
    int (*domain)(void *obj, double *out);                     /* 33 */
    int domain_dim;                                            /* 34 */
    int (*point_on)(void *obj, const double *point, double tol, double *param); /* 35 */
    nux_reserved_slot reserved36, reserved37, reserved38;

    /* one and two parameters (NUX_POB1 / NUX_POB2 and below) */
    union {
        int (*active)(void *obj, double t);                    /* one parameter */
        int (*active2)(void *obj, double u, double v);         /* two parameters */
    };                                                         /* 39 */
    union {
        int (*eval1)(double t, void *obj, int side, int nder, double **out);
        int (*eval2)(double u, double v, void *obj, int quadrant, int nder, double **out);
    } eval;                                                    /* 40 */
    union {
        int (*count1)(void *obj);
        int (*count2)(void *obj, int *nu, int *nv);
    } span_count;                                              /* 41 */
    union {
        int (*vector1)(void *obj, double *t);
        int (*vector2)(void *obj, double *u, double *v);
    } span_vector;                                             /* 42 */
    nux_reserved_slot reserved43;
    void *(*divide)(void *obj, double t);                      /* 44 */
    void *(*onetwo)(void *obj, double x, int dir);             /* 45 */
} NUX_CLASS_RECORD;

/* ops_table: 64 entries, entry 0 unused. Registration functions take the
 * table and return it. */
typedef NUX_CLASS_RECORD *NUX_OPS_TABLE;

NUXKERNEL_API NUX_OPS_TABLE *nux__init_object(void);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_OB_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_GOB_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_POB_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_POB1_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_POB2_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_LIST_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_POINT_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_CP_LIST_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_CPL_LIST_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_SP_ARRAY_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_SPLINE_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_CURVE_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_CRVS_LIST_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_XCC_HEADER_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_MESH_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_MESHVERTEX_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_MESHEDGE_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_MESHFACE_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_TRIANGLE_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_SURFACE_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_SRFS_LIST_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_XCS_HEADER_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_XSS_3D_HEADER_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_XSS_HEADER_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_TEDGE_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_BOUNDARY_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_FACE_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_SHELL_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_PART_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_ASSEMBLY_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_XFF_HEADER_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_PLATE_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_TSS_MESH_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_COMPACT_SURFACE_ID(NUX_OPS_TABLE *table);
NUXKERNEL_API NUX_OPS_TABLE *nux__register_COMPACT_SPLINE_ID(NUX_OPS_TABLE *table);

/* ---- Lookup ---- */
NUXKERNEL_API NUX_CLASS_RECORD *nux_get_class_record(unsigned id);
NUXKERNEL_API int nux_id(const char *name);
NUXKERNEL_API const char *nux_name(unsigned id);
NUXKERNEL_API int nux_child(unsigned id, int ancestor);
NUXKERNEL_API int nux_id_object(const void *obj);
NUXKERNEL_API int nux_check_class_rec(int id, int parent, const char *name, int size);

/* ---- Messages ---- */
NUXKERNEL_API const char *nux_message(const void *obj, int number);
NUXKERNEL_API int nux_print_message(const void *obj, int number, int indent);

/* ---- Generic operations, slots 1 to 16 ---- */
NUXKERNEL_API int nux_check(void *obj);
NUXKERNEL_API int nux_check_debug(void *obj, int indent);
NUXKERNEL_API int nux_compare(void *a, void *b);
NUXKERNEL_API void *nux_copy(void *obj);
NUXKERNEL_API void *nux_create(int id);
/* obj is the address of an object pointer (any record type). */
NUXKERNEL_API int nux_delete(void *obj);
NUXKERNEL_API void *nux_next(void *obj);
NUXKERNEL_API void *nux_prev(void *obj);
NUXKERNEL_API void *nux_owner(void *obj);
NUXKERNEL_API void *nux_index(void *obj, int i);
NUXKERNEL_API int nux_count(void *obj);
NUXKERNEL_API int nux_size(void *obj);
NUXKERNEL_API int nux_display(void *obj);

/* ---- Generic operations, slots 19 to 27 ---- */
NUXKERNEL_API nux_mmbox *nux_box(void *obj);
NUXKERNEL_API int nux_boxdel(void *obj);
NUXKERNEL_API int nux_box_get(void *obj, double *min, double *max);
NUXKERNEL_API int nux_box_set(void *obj, const double *min, const double *max);
NUXKERNEL_API int nux_dim(void *obj);
NUXKERNEL_API int nux_mirror(void *obj, const double *point, const double *normal);
NUXKERNEL_API int nux_scale(void *obj, const double *point, double factor);
NUXKERNEL_API int nux_translate(void *obj, const double *vector);
NUXKERNEL_API int nux_transform(void *obj, double **rows);
/* A compound passes its own (dim + 1)-row matrix on to a member: a member of
 * another dimension would read past it or misread it, and is refused (-1). */
NUXKERNEL_API int nux_transform_member(void *member, double **rows, int dim);
/* Likewise for the compound's point, normal and vector, which hold dim
 * coordinates: a member with more would read past them, and is refused
 * (-1); one with fewer moves by the leading coordinates. */
NUXKERNEL_API int nux_mirror_member(void *member, const double *point, const double *normal, int dim);
NUXKERNEL_API int nux_scale_member(void *member, const double *point, double factor, int dim);
NUXKERNEL_API int nux_translate_member(void *member, const double *vector, int dim);
NUXKERNEL_API int nux_transform_4x4(void *obj, const double m[16]);
NUXKERNEL_API int nux_rotate(void *obj, const double point[3], const double axis[3], double angle_degrees);
NUXKERNEL_API int nux_project(void *obj, const double *point, const double *normal);

/* ---- Check report (out is a FILE *; null means standard output) ---- */
NUXKERNEL_API int rma_check(void *obj, void *out);
NUXKERNEL_API int nux_check_report(void *obj, int indent, const char *label, int index, void *out);

/* ---- Check options: setters nest (non-zero allows, zero forbids); a
 * counter never drops below zero, so an unbalanced forbid keeps forbidding. */
NUXKERNEL_API int nux_o_check_allow_srf_kinks(int flag);
NUXKERNEL_API int nux_o_check_srf_kinks_allowed(void);
NUXKERNEL_API int nux_o_check_allow_edge_kinks(int flag);
NUXKERNEL_API int nux_o_check_edge_kinks_allowed(void);
NUXKERNEL_API int nux_o_check_allow_pedge_kinks(int flag);
NUXKERNEL_API int nux_o_check_pedge_kinks_allowed(void);
NUXKERNEL_API int nux_o_check_allow_edge_srf_tolerance(int flag);
NUXKERNEL_API int nux_o_check_edge_srf_tolerance_allowed(void);
NUXKERNEL_API int nux_o_check_allow_empty_face_boundaries(int flag);
NUXKERNEL_API int nux_o_check_empty_face_boundaries_allowed(void);
NUXKERNEL_API int nux_o_check_allow_bad_normals(int flag);
NUXKERNEL_API int nux_o_check_bad_normals_allowed(void);
NUXKERNEL_API int nux_o_check_allow_bad_boundary_orientation(int flag);
NUXKERNEL_API int nux_o_check_bad_boundary_orientation_allowed(void);
NUXKERNEL_API int nux_o_check_allow_pedge_outside_test(int flag);
NUXKERNEL_API int nux_o_check_pedge_outside_test(void);

/* B-spline kink switch: 1 (initial) makes the spline check reject a non-G1
 * spline of degree 2 or more. */
NUXKERNEL_API void nux_bs_check_kinks_allow(void);
NUXKERNEL_API void nux_bs_check_kinks_forbid(void);
NUXKERNEL_API int nux_bs_check_kinks_forbidden(void);

/* ---- Check callbacks ---- */
typedef void (*nux_check_before_fn)(void *obj);
typedef void (*nux_check_after_fn)(void *obj, int result);
NUXKERNEL_API nux_check_before_fn nux_check_set_callbacks(nux_check_before_fn before, nux_check_after_fn after);

#ifdef __cplusplus
}
#endif

#endif /* NUX_OBJECT_H */
