// Class registry, messages and the generic dispatchers of the kernel's
// object model, with the five abstract base classes.
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_classtab.h"

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_mat.h"
#include "NurbsKernel/C/objects/nux_pending.h"

#include <cstdio>
#include <cstring>

NUX_CLASS_RECORD *nux_ops_table[NUX_MAX_CLASSES];

namespace {

// ---- Abstract base classes: objects only carry their id ----

int base_parent(int id) {
    switch (id) {
    case NUX_GOB_ID: return NUX_OB_ID;
    case NUX_POB_ID: return NUX_GOB_ID;
    case NUX_POB1_ID:
    case NUX_POB2_ID: return NUX_POB_ID;
    default: return 0;
    }
}

int base_check(void *obj) {
    const int id = nux_id_object(obj);
    return nux_check_class_rec(id, base_parent(id), nux_name(static_cast<unsigned>(id)),
                               static_cast<int>(sizeof(int))) ? 1 : 0;
}

int base_check_print(void *obj, int indent) {
    const int r = base_check(obj);
    if (r)
        nux_print_message(obj, r, indent);
    return r ? 100 : 0;
}

int base_compare(void *, void *) { return 0; }

void *base_create(int id) {
    int *obj = static_cast<int *>(nux_al_mem(static_cast<int>(sizeof(int))));
    if (obj)
        *obj = id;
    return obj;
}

void *base_copy(void *obj) { return nux_create(nux_id_object(obj)); }

int base_delete(void **obj) {
    nux_dal_mem(obj, static_cast<int>(sizeof(int)));
    return 0;
}

int base_print(void *, int) { return 0; }
int base_read(void *, void *) { return 0; }  // nothing stored beyond the name
int base_write(void *, void *) { return 0; }
void *base_null(void *) { return nullptr; }
void *base_index(void *, int) { return nullptr; }
int base_count(void *) { return 0; }
int base_size(void *) { return static_cast<int>(sizeof(int)); }
int base_display(void *) { return -1; }

nux_mmbox *base_box(void *) { return nullptr; }
int base_boxdel(void *) { return 0; }
int base_box_get(void *, double *, double *) { return -1; }
int base_box_set(void *, const double *, const double *) { return -1; }
int base_dim(void *) { return 0; }
int base_mirror(void *, const double *, const double *) { return -1; }
int base_scale(void *, const double *, double) { return -1; }
int base_transform(void *, double **) { return -1; }
int base_translate(void *, const double *) { return -1; }

int base_close_point(void *, const double *, double *) { return -1; }
int base_domain(void *, double *) { return -1; }
int base_point_on(void *, const double *, double, double *) { return -1; }

int base_active(void *, double) { return 0; }
int base_eval1(double, void *, int, int, double **) { return -1; }
int base_eval2(double, double, void *, int, int, double **) { return -1; }
int base_span_count1(void *) { return -1; }
int base_span_count2(void *, int *, int *) { return -1; }
int base_span_vector1(void *, double *) { return -1; }
int base_span_vector2(void *, double *, double *) { return -1; }
void *base_divide(void *, double) { return nullptr; }
void *base_onetwo(void *, double, int) { return nullptr; }

#define NUX_BASE_MESSAGES(NAME, CORRUPT)                                                      \
    const char *const NAME##_check_msgs[] = {"0: 1 (number of valid " #NAME " nux_check() messages)", \
                                             "1: The " #NAME " " CORRUPT};                      \
    const char *const NAME##_compare_msgs[] = {"0: 0 (number of valid " #NAME " nux_compare() messages)"}; \
    const char *const *const NAME##_messages[] = {NAME##_check_msgs, NAME##_compare_msgs};

NUX_BASE_MESSAGES(NUX_OB, "object class record is corrupt.")
NUX_BASE_MESSAGES(NUX_GOB, "object class record is corrupt.")
NUX_BASE_MESSAGES(NUX_POB, "object class record is corrupt.")
NUX_BASE_MESSAGES(NUX_POB1, "class record has been corrupted.")
NUX_BASE_MESSAGES(NUX_POB2, "class record has been corrupted.")

NUX_CLASS_RECORD ob_record = {};
NUX_CLASS_RECORD gob_record = {};
NUX_CLASS_RECORD pob_record = {};
NUX_CLASS_RECORD pob1_record = {};
NUX_CLASS_RECORD pob2_record = {};

// The base records are filled here at registration: every level a class
// reaches gets the default slots of that level.
NUX_OPS_TABLE *register_base(NUX_OPS_TABLE *table, int id, NUX_CLASS_RECORD *rec, const char *name,
                             const char *const *const *messages) {
    rec->parent = base_parent(id);
    rec->name = name;
    rec->obj_size = static_cast<int>(sizeof(int));
    rec->messages = messages;
    rec->check = base_check;
    rec->check_print = base_check_print;
    rec->compare = base_compare;
    rec->copy = base_copy;
    rec->create = base_create;
    rec->del = base_delete;
    rec->print = base_print;
    rec->read = base_read;
    rec->write = base_write;
    rec->next = base_null;
    rec->prev = base_null;
    rec->owner = base_null;
    rec->index = base_index;
    rec->count = base_count;
    rec->size = base_size;
    rec->display = id == NUX_POB2_ID ? nux_display_pob2 : base_display;
    if (id >= NUX_GOB_ID) {
        rec->box = base_box;
        rec->boxdel = base_boxdel;
        rec->box_get = base_box_get;
        rec->box_set = base_box_set;
        rec->dim = base_dim;
        rec->mirror = base_mirror;
        rec->scale = base_scale;
        rec->transform = base_transform;
        rec->translate = base_translate;
    }
    if (id >= NUX_POB_ID) {
        rec->close_point = base_close_point;
        rec->domain = base_domain;
        rec->domain_dim = id == NUX_POB1_ID ? 1 : id == NUX_POB2_ID ? 2 : 0;
        rec->point_on = base_point_on;
    }
    if (id == NUX_POB1_ID) {
        rec->active = base_active;
        rec->eval.eval1 = base_eval1;
        rec->span_count.count1 = base_span_count1;
        rec->span_vector.vector1 = base_span_vector1;
        rec->divide = base_divide;
    } else if (id == NUX_POB2_ID) {
        rec->eval.eval2 = base_eval2;
        rec->span_count.count2 = base_span_count2;
        rec->span_vector.vector2 = base_span_vector2;
        rec->onetwo = base_onetwo;
    }
    table[id] = rec;
    return table;
}

// ---- Messages ----

thread_local char message_buffer[1024];

int message_count(const char *const *table) {
    int n = 0;
    if (!table || !table[0] || std::sscanf(table[0], "0: %d ", &n) != 1)
        return 0;
    return n;
}

// ---- Check options ----

struct CheckOptions {
    int srf_kinks = 0;
    int edge_kinks = 0;
    int pedge_kinks = 0;
    int edge_srf_tolerance = 1;
    int empty_face_boundaries = 0;
    int bad_normals = 0;
    int bad_boundary_orientation = 0;
    int pedge_outside_test = 1;
};
CheckOptions options;
int bs_kinks_forbidden = 1;

int nest(int &counter, int flag) {
    if (flag)
        ++counter;
    else if (counter > 0)
        --counter; // an unbalanced forbid must not read as "allowed"
    return counter;
}

nux_check_before_fn check_before = nullptr;
nux_check_after_fn check_after = nullptr;

// ---- Transform workspace: a (d+1)-square matrix reused by rotate and
// project; scratch, so each thread has its own. ----

class TransformWorkspace {
public:
    ~TransformWorkspace() { release(); }

    double **get(int size) {
        if (size <= kBuiltIn) {
            release();
            for (int i = 0; i < size; ++i)
                builtin_rows_[i] = builtin_ + i * kBuiltIn;
            return builtin_rows_;
        }
        if (size != heap_size_) {
            release();
            int cells = 0;
            if (!nux_mul_ok_int(size, size, &cells))
                return nullptr;
            heap_block_ = nux_al_dbl(cells);
            heap_rows_ = static_cast<double **>(
                nux_al_mem(size * static_cast<int>(sizeof(double *))));
            for (int i = 0; i < size; ++i)
                heap_rows_[i] = heap_block_ + i * size;
            heap_size_ = size;
        }
        return heap_rows_;
    }

private:
    static bool nux_mul_ok_int(int a, int b, int *out) {
        const long long p = static_cast<long long>(a) * b;
        if (p > 0x7fffffff / 8)
            return false;
        *out = static_cast<int>(p);
        return true;
    }

    void release() {
        if (heap_size_ > 0) {
            nux_dal_dbl(&heap_block_, heap_size_ * heap_size_);
            void *rows = heap_rows_;
            nux_dal_mem(&rows, heap_size_ * static_cast<int>(sizeof(double *)));
            heap_rows_ = nullptr;
            heap_size_ = 0;
        }
    }

    static constexpr int kBuiltIn = 5;
    double builtin_[kBuiltIn * kBuiltIn] = {};
    double *builtin_rows_[kBuiltIn] = {};
    double *heap_block_ = nullptr;
    double **heap_rows_ = nullptr;
    int heap_size_ = 0;
};

thread_local TransformWorkspace workspace;

NUX_CLASS_RECORD *record_of(const void *obj) {
    return obj ? nux_class_at(static_cast<unsigned>(nux_id_object(obj))) : nullptr;
}

// Record of an object whose class derives from the given level, else null.
NUX_CLASS_RECORD *record_at_level(const void *obj, int level) {
    if (!obj)
        return nullptr;
    const int id = nux_id_object(obj);
    if (!nux_child(static_cast<unsigned>(id), level))
        return nullptr;
    return nux_class_at(static_cast<unsigned>(id));
}

void report_members(void *obj, int indent, const char *label, FILE *out) {
    const int n = nux_count(obj);
    void *member = nux_index(obj, 0);
    for (int i = 0; i < n && member; ++i) {
        nux_check_report(member, indent, label, i, out);
        member = nux_next(member);
    }
}

} // namespace

extern "C" {

NUX_OPS_TABLE *nux__init_object(void) {
    for (auto &entry : nux_ops_table)
        entry = nullptr;
    NUX_OPS_TABLE *t = nux_ops_table;
    t = nux__register_OB_ID(t);
    t = nux__register_GOB_ID(t);
    t = nux__register_POB_ID(t);
    t = nux__register_POB1_ID(t);
    return nux__register_POB2_ID(t);
}

NUX_OPS_TABLE *nux__register_OB_ID(NUX_OPS_TABLE *t) {
    return register_base(t, NUX_OB_ID, &ob_record, "NUX_OB", NUX_OB_messages);
}
NUX_OPS_TABLE *nux__register_GOB_ID(NUX_OPS_TABLE *t) {
    return register_base(t, NUX_GOB_ID, &gob_record, "NUX_GOB", NUX_GOB_messages);
}
NUX_OPS_TABLE *nux__register_POB_ID(NUX_OPS_TABLE *t) {
    return register_base(t, NUX_POB_ID, &pob_record, "NUX_POB", NUX_POB_messages);
}
NUX_OPS_TABLE *nux__register_POB1_ID(NUX_OPS_TABLE *t) {
    return register_base(t, NUX_POB1_ID, &pob1_record, "NUX_POB1", NUX_POB1_messages);
}
NUX_OPS_TABLE *nux__register_POB2_ID(NUX_OPS_TABLE *t) {
    return register_base(t, NUX_POB2_ID, &pob2_record, "NUX_POB2", NUX_POB2_messages);
}

NUX_CLASS_RECORD *nux_get_class_record(unsigned id) {
    return nux_class_at(id);
}

int nux_id(const char *name) {
    if (!name)
        return 0;
    for (int id = 1; id < NUX_MAX_CLASSES; ++id) {
        const NUX_CLASS_RECORD *rec = nux_ops_table[id];
        if (rec && rec->name && std::strcmp(rec->name, name) == 0)
            return id;
    }
    return 0;
}

const char *nux_name(unsigned id) {
    if (id == 0 || id >= NUX_MAX_CLASSES || !nux_ops_table[id])
        return nullptr;
    return nux_ops_table[id]->name;
}

int nux_child(unsigned id, int ancestor) {
    if (ancestor == 0 || id == 0 || id >= NUX_MAX_CLASSES)
        return 0;
    // The walk is bounded by the table size so that a corrupt parent cycle
    // cannot hang it.
    for (int steps = 0; steps < NUX_MAX_CLASSES && id != 0; ++steps) {
        if (id >= NUX_MAX_CLASSES || !nux_ops_table[id])
            return 0;
        if (static_cast<int>(id) == ancestor)
            return 1;
        id = static_cast<unsigned>(nux_ops_table[id]->parent);
    }
    return 0;
}

int nux_id_object(const void *obj) {
    if (!obj)
        return 0;
    int id;
    std::memcpy(&id, obj, sizeof id);
    return id;
}

int nux_check_class_rec(int id, int parent, const char *name, int size) {
    const NUX_CLASS_RECORD *rec = nux_class_at(static_cast<unsigned>(id));
    if (!rec)
        return 4;
    if (rec->parent != parent)
        return 1;
    if (rec->obj_size != size)
        return 3;
    if (!name || !rec->name || std::strcmp(rec->name, name) != 0)
        return 2;
    return 0;
}

const char *nux_message(const void *obj, int number) {
    const int id = nux_id_object(obj);
    const NUX_CLASS_RECORD *rec = nux_class_at(static_cast<unsigned>(id));
    if (id == 0 || !rec)
        return "Unknown object ID.\n";
    const char *name = rec->name ? rec->name : "";
    if (number == 0 || number == 500) {
        std::snprintf(message_buffer, sizeof message_buffer,
                      "No errors or differences detected in %s object.\n", name);
        return message_buffer;
    }
    int k = number;
    if (number >= 0) {
        const bool compare = number >= 500;
        k = compare ? number - 500 : number;
        const char *const *table = rec->messages ? rec->messages[compare ? 1 : 0] : nullptr;
        if (table && k >= 1 && k <= message_count(table) && table[k])
            return table[k];
    }
    std::snprintf(message_buffer, sizeof message_buffer, "No %s message for number %d.\n", name, k);
    return message_buffer;
}

int nux_print_message(const void *obj, int number, int indent) {
    for (int i = 0; i < indent; ++i)
        std::fputs("  ", stdout);
    const char *text = nux_message(obj, number);
    const int n = std::printf("\t%s", text);
    const size_t len = std::strlen(text);
    if (len > 0 && text[len - 1] == '\n')
        return n < 0 ? n : static_cast<int>(len);
    return std::printf("\n");
}

int nux_check(void *obj) {
    if (check_before)
        check_before(obj);
    int r;
    const int id = nux_id_object(obj);
    if (!obj) {
        r = -1;
    } else if (id == 0) {
        r = -2;
    } else if (nux_id(nux_name(static_cast<unsigned>(id))) != id) {
        r = -3;
    } else {
        NUX_CLASS_RECORD *rec = nux_class_at(static_cast<unsigned>(id));
        r = (rec && rec->check) ? rec->check(obj) : -4;
    }
    if (check_after)
        check_after(obj, r);
    return r;
}

int nux_check_debug(void *obj, int indent) {
    if (!obj) {
        nux_print_message(obj, -1, indent);
        return 100;
    }
    const int id = nux_id_object(obj);
    if (id == 0)
        nux_print_message(obj, -2, indent);
    if (nux_id(nux_name(static_cast<unsigned>(id))) != id)
        nux_print_message(obj, -3, indent);
    NUX_CLASS_RECORD *rec = nux_class_at(static_cast<unsigned>(id));
    if (rec && rec->check_print)
        return rec->check_print(obj, indent);
    nux_print_message(obj, -4, indent);
    return 100;
}

int nux_compare(void *a, void *b) {
    if (!a && !b)
        return 0;
    if (!a)
        return -1;
    if (!b)
        return -2;
    NUX_CLASS_RECORD *rec = record_of(a);
    if (!rec || !rec->compare)
        return -3;
    if (nux_id_object(a) != nux_id_object(b))
        return -4;
    const int r = rec->compare(a, b);
    return r > 0 ? r + 500 : r;
}

void *nux_copy(void *obj) {
    NUX_CLASS_RECORD *rec = record_of(obj);
    return (rec && rec->copy) ? rec->copy(obj) : nullptr;
}

void *nux_create(int id) {
    NUX_CLASS_RECORD *rec = nux_class_at(static_cast<unsigned>(id));
    return (rec && rec->create) ? rec->create(id) : nullptr;
}

int nux_delete(void *address) {
    void **pp = static_cast<void **>(address);
    if (!pp || !*pp)
        return 0;
    NUX_CLASS_RECORD *rec = record_of(*pp);
    if (!rec || !rec->del)
        return 0;
    rec->del(pp);
    *pp = nullptr;
    return 0;
}

void *nux_next(void *obj) {
    NUX_CLASS_RECORD *rec = record_of(obj);
    return (rec && rec->next) ? rec->next(obj) : nullptr;
}

void *nux_prev(void *obj) {
    NUX_CLASS_RECORD *rec = record_of(obj);
    return (rec && rec->prev) ? rec->prev(obj) : nullptr;
}

void *nux_owner(void *obj) {
    NUX_CLASS_RECORD *rec = record_of(obj);
    return (rec && rec->owner) ? rec->owner(obj) : nullptr;
}

void *nux_index(void *obj, int i) {
    NUX_CLASS_RECORD *rec = record_of(obj);
    return (rec && rec->index) ? rec->index(obj, i) : nullptr;
}

int nux_count(void *obj) {
    NUX_CLASS_RECORD *rec = record_of(obj);
    return (rec && rec->count) ? rec->count(obj) : 0;
}

int nux_size(void *obj) {
    NUX_CLASS_RECORD *rec = record_of(obj);
    return (rec && rec->size) ? rec->size(obj) : 0;
}

int nux_display(void *obj) {
    NUX_CLASS_RECORD *rec = record_of(obj);
    return (rec && rec->display) ? rec->display(obj) : 0;
}

nux_mmbox *nux_box(void *obj) {
    NUX_CLASS_RECORD *rec = record_at_level(obj, NUX_GOB_ID);
    return (rec && rec->box) ? rec->box(obj) : nullptr;
}

int nux_boxdel(void *obj) {
    NUX_CLASS_RECORD *rec = record_at_level(obj, NUX_GOB_ID);
    return (rec && rec->boxdel) ? rec->boxdel(obj) : -1;
}

int nux_box_get(void *obj, double *min, double *max) {
    NUX_CLASS_RECORD *rec = record_at_level(obj, NUX_GOB_ID);
    return (rec && rec->box_get) ? rec->box_get(obj, min, max) : -1;
}

int nux_box_set(void *obj, const double *min, const double *max) {
    NUX_CLASS_RECORD *rec = record_at_level(obj, NUX_GOB_ID);
    return (rec && rec->box_set) ? rec->box_set(obj, min, max) : -1;
}

int nux_dim(void *obj) {
    NUX_CLASS_RECORD *rec = record_at_level(obj, NUX_GOB_ID);
    return (rec && rec->dim) ? rec->dim(obj) : -1;
}

int nux_mirror(void *obj, const double *point, const double *normal) {
    if (nux_dim(obj) <= 1 || !point || !normal)
        return -1;
    NUX_CLASS_RECORD *rec = record_of(obj);
    return rec->mirror ? rec->mirror(obj, point, normal) : -1;
}

int nux_scale(void *obj, const double *point, double factor) {
    if (nux_dim(obj) <= 0 || !point)
        return -1;
    NUX_CLASS_RECORD *rec = record_of(obj);
    return rec->scale ? rec->scale(obj, point, factor) : -1;
}

int nux_translate(void *obj, const double *vector) {
    if (nux_dim(obj) <= 0 || !vector)
        return -1;
    NUX_CLASS_RECORD *rec = record_of(obj);
    return rec->translate ? rec->translate(obj, vector) : -1;
}

int nux_transform(void *obj, double **rows) {
    const int d = nux_dim(obj);
    if (d <= 0 || !rows)
        return -1;
    for (int i = 0; i <= d; ++i)
        if (!rows[i])
            return -1;
    NUX_CLASS_RECORD *rec = record_of(obj);
    return rec->transform ? rec->transform(obj, rows) : -1;
}

int nux_transform_member(void *member, double **rows, int dim) {
    return nux_dim(member) == dim ? nux_transform(member, rows) : -1;
}

int nux_mirror_member(void *member, const double *point, const double *normal, int dim) {
    return nux_dim(member) <= dim ? nux_mirror(member, point, normal) : -1;
}

int nux_scale_member(void *member, const double *point, double factor, int dim) {
    return nux_dim(member) <= dim ? nux_scale(member, point, factor) : -1;
}

int nux_translate_member(void *member, const double *vector, int dim) {
    return nux_dim(member) <= dim ? nux_translate(member, vector) : -1;
}

int nux_transform_4x4(void *obj, const double m[16]) {
    const int d = nux_dim(obj);
    if (d < 1 || d > 3 || !m)
        return -1;
    double cells[4][4];
    double *rows[4] = {cells[0], cells[1], cells[2], cells[3]};
    for (int i = 0; i < d; ++i) {
        for (int j = 0; j < d; ++j)
            cells[i][j] = m[4 * i + j];
        cells[i][d] = m[4 * i + 3];
    }
    for (int j = 0; j < d; ++j)
        cells[d][j] = m[12 + j];
    cells[d][d] = m[15];
    return nux_transform(obj, rows);
}

int nux_rotate(void *obj, const double point[3], const double axis[3], double angle_degrees) {
    if (angle_degrees == 0.0)
        return 0;
    const int d = nux_dim(obj);
    if ((d != 2 && d != 3) || !point || !axis)
        return -1;
    NUX_CLASS_RECORD *rec = record_of(obj);
    if (!rec->transform)
        return -1;
    double **H = workspace.get(4);
    if (!H)
        return -1;
    nux_H_rot_pt(point, axis, angle_degrees * 0.017453292519943295, H);
    return rec->transform(obj, H);
}

int nux_project(void *obj, const double *point, const double *normal) {
    const int d = nux_dim(obj);
    if (d < 2 || !point || !normal)
        return -1;
    NUX_CLASS_RECORD *rec = record_of(obj);
    if (!rec->transform)
        return -1;
    double **M = workspace.get(d + 1);
    if (!M)
        return -1;
    double pn = 0.0;
    for (int i = 0; i < d; ++i)
        pn += point[i] * normal[i];
    for (int i = 0; i < d; ++i) {
        for (int j = 0; j < d; ++j)
            M[i][j] = -normal[j] * normal[i] + (i == j ? 1.0 : 0.0);
        M[i][d] = pn * normal[i];
    }
    for (int j = 0; j < d; ++j)
        M[d][j] = 0.0;
    M[d][d] = 1.0;
    return rec->transform(obj, M);
}

int rma_check(void *obj, void *out) {
    return nux_check_report(obj, 0, nullptr, -1, out);
}

int nux_check_report(void *obj, int indent, const char *label, int index, void *out) {
    FILE *f = out ? static_cast<FILE *>(out) : stdout;
    if (indent > 40)
        indent = 40;
    if (indent < 0)
        indent = 0;
    const int r = nux_check(obj);
    if (r == 0)
        return 0;
    const char *text = nux_message(obj, r);
    if (indent == 0) {
        const char *name = nux_name(static_cast<unsigned>(nux_id_object(obj)));
        std::fprintf(f, "\nERROR IN %s DATA: %s\n", name ? name : "UNKNOWN", text);
    } else if (index < 0) {
        std::fprintf(f, "%*s%s: %s\n", indent, "", label ? label : "", text);
    } else {
        std::fprintf(f, "%*s%s %d: %s\n", indent, "", label ? label : "", index, text);
    }
    const int sub = indent + 2;
    switch (nux_id_object(obj)) {
    case NUX_CURVE_ID:
        if (r >= 8 && r <= 10)
            report_members(obj, sub, "Bspline", f);
        break;
    case NUX_TEDGE_ID:
        if (r == 13)
            nux_check_report(nux__te_edge(obj), sub, "3D Edge", -1, f);
        else if (r == 16)
            nux_check_report(nux_pedge_of_te(obj), sub, "2D Edge", -1, f);
        break;
    case NUX_BOUNDARY_ID:
        if (r == 2)
            report_members(obj, sub, "Tedge", f);
        break;
    case NUX_FACE_ID:
        if (r == 2) {
            nux_check_report(nux__face_srf(obj), sub, "Surface", -1, f);
            report_members(obj, sub, "Boundary", f);
        } else if (r == 11) {
            nux_check_report(nux__face_srf(obj), sub, "Surface", -1, f);
        }
        break;
    case NUX_SHELL_ID:
        if ((r >= 2 && r <= 6) || (r >= 15 && r <= 17))
            report_members(obj, sub, "Face", f);
        break;
    case NUX_PART_ID:
        if (r == 2)
            report_members(obj, sub, "Shell", f);
        break;
    case NUX_ASSEMBLY_ID:
        if (r == 2)
            report_members(obj, sub, "Part", f);
        break;
    default:
        break;
    }
    return 1;
}

int nux_o_check_allow_srf_kinks(int flag) { return nest(options.srf_kinks, flag); }
int nux_o_check_srf_kinks_allowed(void) { return options.srf_kinks; }
int nux_o_check_allow_edge_kinks(int flag) { return nest(options.edge_kinks, flag); }
int nux_o_check_edge_kinks_allowed(void) { return options.edge_kinks; }
int nux_o_check_allow_pedge_kinks(int flag) { return nest(options.pedge_kinks, flag); }
int nux_o_check_pedge_kinks_allowed(void) { return options.pedge_kinks; }
int nux_o_check_allow_edge_srf_tolerance(int flag) { return nest(options.edge_srf_tolerance, flag); }
int nux_o_check_edge_srf_tolerance_allowed(void) { return options.edge_srf_tolerance; }
int nux_o_check_allow_empty_face_boundaries(int flag) { return nest(options.empty_face_boundaries, flag); }
int nux_o_check_empty_face_boundaries_allowed(void) { return options.empty_face_boundaries; }
int nux_o_check_allow_bad_normals(int flag) { return nest(options.bad_normals, flag); }
int nux_o_check_bad_normals_allowed(void) { return options.bad_normals; }
int nux_o_check_allow_bad_boundary_orientation(int flag) { return nest(options.bad_boundary_orientation, flag); }
int nux_o_check_bad_boundary_orientation_allowed(void) { return options.bad_boundary_orientation; }
int nux_o_check_allow_pedge_outside_test(int flag) { return nest(options.pedge_outside_test, flag); }
int nux_o_check_pedge_outside_test(void) { return options.pedge_outside_test; }

void nux_bs_check_kinks_allow(void) { bs_kinks_forbidden = 0; }
void nux_bs_check_kinks_forbid(void) { bs_kinks_forbidden = 1; }
int nux_bs_check_kinks_forbidden(void) { return bs_kinks_forbidden; }

nux_check_before_fn nux_check_set_callbacks(nux_check_before_fn before, nux_check_after_fn after) {
    check_before = before;
    check_after = after;
    return before;
}

} // extern "C"
