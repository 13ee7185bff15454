/* Plain records of the NURBS kernel's C layer.
 *
 * Every kernel object is a C struct whose first field is its int class id.
 * Field order follows the data model exactly; sizes come from sizeof (the
 * byte counts quoted for a 32-bit layout hold only there). The header is
 * C-compatible: no C++ types, nothing but declarations. Struct tags are the
 * lower-case record names (struct nux_spline), typedefs the class names. */
#ifndef NUX_TYPES_H
#define NUX_TYPES_H

#ifdef __cplusplus
extern "C" {
#endif

/* Class ids of the class table (entry 0 of the table is never used). */
enum {
    NUX_OB_ID = 1,
    NUX_GOB_ID = 2,
    NUX_POB_ID = 3,
    NUX_POB1_ID = 4,
    NUX_POB2_ID = 5,
    NUX_LIST_ID = 6,
    NUX_POINT_ID = 7,
    NUX_CP_LIST_ID = 8,
    NUX_CPL_LIST_ID = 9,
    NUX_SP_ARRAY_ID = 10,
    NUX_SPLINE_ID = 11,
    NUX_CURVE_ID = 12,
    NUX_CRVS_LIST_ID = 13,
    NUX_XCC_HEADER_ID = 14,
    NUX_MESH_ID = 15,
    NUX_MESHVERTEX_ID = 16,
    NUX_MESHEDGE_ID = 17,
    NUX_MESHFACE_ID = 18,
    NUX_TRIBEZIER_ID = 19,
    NUX_SURFACE_ID = 20,
    NUX_SRFS_LIST_ID = 21,
    NUX_XCS_HEADER_ID = 22,
    NUX_XSS_3D_HEADER_ID = 23,
    NUX_XSS_HEADER_ID = 24,
    NUX_TEDGE_ID = 25,
    NUX_BOUNDARY_ID = 26,
    NUX_FACE_ID = 27,
    NUX_SHELL_ID = 28,
    NUX_PART_ID = 29,
    NUX_ASSEMBLY_ID = 30,
    NUX_XFF_HEADER_ID = 31,
    NUX_PLATE_ID = 32,
    NUX_TSS_MESH_ID = 33,
    NUX_COMPACT_SURFACE_ID = 34,
    NUX_COMPACT_SPLINE_ID = 35,
    NUX_MAX_CLASSES = 64
};

/* Curve types (ctype of splines) and surface types (stype) shared by both. */
enum {
    NUX_C2_CUBIC = 10,
    NUX_POWER = 101,
    NUX_POWER01 = 102,
    NUX_BEZIER = 103,
    NUX_BEZIER01 = 104,
    NUX_POWER_STD = 105
};

/* Kinds of derived data on a sub-structure list. */
enum {
    NUX_SUB_STR_LBS = 21,    /* arc-length cache of a spline */
    NUX_SUB_STR_PRC_BS = 23, /* procedural definition of a spline */
    NUX_SUB_STR_PRC_SRF = 38 /* procedural definition of a surface */
};

/* Min-max box: two arrays of dim doubles; the dimension is not stored.
 * Defined with the box operations in nux_box.h. */
typedef struct nux_mmbox nux_mmbox;

/* Entry of a sub-structure list: derived data cached on an object and
 * dropped whenever the object's geometry changes. */
typedef struct nux_sub_str {
    struct nux_sub_str *next;
    int kind;
    int size;   /* bytes of data */
    void *data;
} NUX_SUB_STR;

/* Node of a spline's chain. Equal consecutive knots share one double. */
typedef struct nux_cnode {
    struct nux_cnode *next;
    struct nux_cnode *prev;
    double *Pw; /* dim (+1 when rational) doubles; null left of node0 */
    double *t;  /* the knot */
} NUX_CNODE;

/* B-spline curve, class 11. */
typedef struct nux_spline {
    int id;
    struct nux_spline *next;
    struct nux_spline *prev;
    int ctype;
    int dim;
    int m;      /* degree */
    int n;      /* spans, zero-length ones included */
    int rat;    /* 0, 1 (x..., w) or -1 (w*x..., w) */
    int form;   /* 0 open, 1 closed, 2 periodic, -2 not yet known */
    NUX_CNODE *node0;
    NUX_CNODE *noden;
    NUX_CNODE *node; /* cursor */
    nux_mmbox *box;
    NUX_SUB_STR *sub_str;
} NUX_SPLINE;

/* Arc-length span record (ring) and cache of a spline (sub_str kind 21). */
typedef struct nux_lsp {
    struct nux_lsp *next;
    struct nux_lsp *prev;
    NUX_CNODE *node;
    double length;
} NUX_LSP;

typedef struct nux_lbs {
    double tol;
    double length;
    NUX_LSP *lsp;
} NUX_LBS;

/* Surface node: one of a full grid linked in four directions. */
typedef struct nux_snode {
    struct nux_snode *unext;
    struct nux_snode *uprev;
    struct nux_snode *vnext;
    struct nux_snode *vprev;
    double *Pw;
    double *u;
    double *v;
} NUX_SNODE;

/* Tensor-product surface, class 20. */
typedef struct nux_surface {
    int id;
    int dim;
    int stype;
    int mu, mv;
    int nu, nv;
    int ratu, ratv;
    int formu, formv;
    int poleu, polev;
    NUX_SNODE *node0;
    NUX_SNODE *noden;
    NUX_SNODE *node; /* cursor */
    nux_mmbox *box;
    NUX_SUB_STR *sub_str;
} NUX_SURFACE;

/* Single point of any dimension, class 7. The box, once made, shares the
 * point's own coordinates as both min and max. */
typedef struct nux_point {
    int id;
    int dim;
    nux_mmbox *box;
    double *array;
} NUX_POINT;

/* Link of a list's ring. */
typedef struct nux_link {
    struct nux_link *next;
    struct nux_link *prev;
    void *ob;
    int owned;
} NUX_LINK;

/* Ring of links holding arbitrary kernel objects, class 6. */
typedef struct nux_list {
    int id;
    int dim;
    nux_mmbox *box;
    NUX_LINK *link0;
    NUX_LINK *link; /* cursor */
    int length;
} NUX_LIST;

/* One stored object in memory (object file form). */
typedef struct nux_databuffer {
    int length; /* bytes of stored data */
    void *data; /* block of length rounded up to whole kilobytes */
} NUX_DATABUFFER;

#ifdef __cplusplus
}
#endif

#endif /* NUX_TYPES_H */
