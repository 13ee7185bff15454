/*
 * Reads an IGES file into kernel objects, working through one shared state that holds the
 * directory as a linked list plus an index. Nux_read_iges takes the section counts from the end of
 * the file, skips the first two sections, builds one record per directory entry, then runs over
 * the parameter section repeatedly until references between entries are resolved. Each pass hands
 * a record to nux_iges_convert, which picks the converter by type, and keeps the object in its
 * directory entry after moving it by the entry's matrix. Finally the directory is emptied into a
 * result list, so the objects outlive the records that held them.
 */
#include "NurbsKernel/C/iges/nux_igesstate.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_point.h"

namespace {

// Bound on the passes that wait for entities referred to ahead.
const int kIgesreadMaxDeferredPasses = 32;

// Reads a directory field of w - 1 columns as an integer.
int igesread_field(FILE *f, int w)
{
    // Callers must keep w within these 40 bytes; the widest read in this file is 33.
    char buf[40];
    nux_iges_read_line(f, buf, w);
    return nux_iges_scan_int(buf, (int)std::strlen(buf));
}

void igesread_skip(FILE *f, int w)
{
    char buf[40];
    nux_iges_read_line(f, buf, w);
}

// Terminate line: the four section counts, false when a letter is missing.
bool igesread_terminate(FILE *f, long start, long size, int counts[4])
{
    // Only the last 250 bytes are searched, and never anything before the position where the
    // caller's data starts.
    long from = size - 250;
    if (from < start)
        from = start;
    if (std::fseek(f, from, SEEK_SET) != 0)
        return false;
    long after_s = -1;
    for (long pos = from; pos < size; ++pos) {
        const int c = std::fgetc(f);
        if (c == EOF)
            break;
        // Later matches overwrite earlier ones, so the last S in the window wins and letters in
        // preceding parameter lines do not matter.
        if (c == 'S')
            after_s = pos + 1;
    }
    if (after_s < 0 || std::fseek(f, after_s, SEEK_SET) != 0)
        return false;
    // Each count takes seven columns after its letter. A line starting "S      1G      4D     12P
    // 6" gives counts 1, 4, 12 and 6.
    char buf[16];
    bool ok = true;
    size_t got = std::fread(buf, 1, 7, f);
    counts[0] = nux_iges_scan_int(buf, (int)got);
    const char letters[3] = {'G', 'D', 'P'};
    for (int k = 0; k < 3; ++k) {
        const int c = std::fgetc(f);
        if (c == letters[k]) {
            got = std::fread(buf, 1, 7, f);
            counts[k + 1] = nux_iges_scan_int(buf, (int)got);
        } else {
            // The character is put back so the next letter is still looked for at the same place;
            // the count of the missing letter keeps the caller's zero.
            ok = false;
            if (c != EOF)
                std::ungetc(c, f);
        }
    }
    return ok;
}

bool igesread_use_converted(int ent_use)
{
    // Both the passes and igesread_assemble ask this, so an entry with another use flag, say 2, is
    // neither converted nor returned, except that matrices are converted whatever their flag.
    return ent_use == 0 || ent_use == 3 || ent_use == 5;
}

// The entry's own matrix, when it is a 4 x 4 one.
const double *igesread_matrix(const NUX_IGES_DE *de)
{
    if (!de || de->trans == 0)
        return nullptr;
    // The matrix entry may not be converted yet; null then means "not now", and the caller can ask
    // again later. The pointer returned at the end belongs to that entry's object and is valid
    // only while the object lives.
    NUX_IGES_DE *m = nux_iges_de_at(de->trans);
    if (!m || !m->object || *static_cast<int *>(m->object) != NUX_POINT_ID)
        return nullptr;
    const NUX_POINT *p = static_cast<const NUX_POINT *>(m->object);
    return p->dim == 16 && p->array ? p->array : nullptr;
}

// Whether M takes every point of the object's box to finite coordinates:
// no coordinate of the image, nor any partial sum making it, exceeds
// sum |M_ij| max |x_j| + |t_i|.
bool igesread_maps_finite(void *obj, const double *M)
{
    double mn[3], mx[3];
    // Without a three-dimensional box there is nothing to bound, so the answer is true and the box
    // check after the transformation decides.
    if (nux_dim(obj) != 3 || nux_box_get(obj, mn, mx) != 0)
        return true;
    for (int r = 0; r < 3; ++r) {
        // Rows are stored one after another with the translation in column 3. A row 2, 0, 0, 5 and
        // x between -3 and 1 give 5 + 2 * 3 = 11.
        double bound = std::fabs(M[4 * r + 3]);
        for (int c = 0; c < 3; ++c)
            bound += std::fabs(M[4 * r + c]) * std::fmax(std::fabs(mn[c]), std::fabs(mx[c]));
        // This also catches a NaN in the matrix or the box, not just an overflow to infinity.
        if (!std::isfinite(bound))
            return false;
    }
    return true;
}

// Moves the entry's object by its matrix; an object the matrix takes past
// the largest number is refused, as its data would not be finite.
void igesread_apply_trans(NUX_IGES_DE *de)
{
    // Calling this again is harmless: trans_done stops a second move. Matrix entries are left
    // alone, as their object is the matrix data itself.
    if (!de->object || de->trans_done || de->typ == 124)
        return;
    const double *M = igesread_matrix(de);
    if (!M)
        return;
    nux_iges_log("Found de->trans %d\n", de->trans);
    // Set only once a matrix was found, so an entry whose matrix comes later in the file stays
    // open for the next call.
    de->trans_done = 1;
    bool finite = igesread_maps_finite(de->object, M);
    if (finite) {
        nux_transform_4x4(de->object, M);
        // The estimate runs before the move and this check after it, on the data actually
        // produced.
        finite = nux_iges_box_finite(de->object);
    }
    if (!finite) {
        nux_iges_log("ERROR: (IGES type %d) Its matrix (DE %d) takes it past the largest number ... nothing "
                     "created.\n",
                     de->typ, de->trans);
        // With the object gone the entry counts as unconverted, so a later pass may try it again,
        // and igesread_pass does not count it as stored.
        nux_delete(&de->object);
        de->object = nullptr;
    }
}

void igesread_free_de(NUX_IGES_DE *de)
{
    if (de->object)
        nux_delete(&de->object);
    // The object and the lists hang on the record, so they go before the record's own memory.
    nux_iges_free_lists(de, true, true);
    void *p = de;
    nux_dal_mem(&p, (int)sizeof(NUX_IGES_DE));
}

// Frees only the array of pointers, not the records. nDE is left as it is, because igesread_append
// calls this in the middle of growing and still needs the count.
void igesread_free_index()
{
    NuxIgesState &st = nux_iges_state();
    if (st.index) {
        void *p = st.index;
        nux_dal_mem(&p, (int)sizeof(NUX_IGES_DE *) * st.index_cap);
    }
    st.index = nullptr;
    st.index_cap = 0;
}

// Appends a record to the directory and its index.
void igesread_append(NUX_IGES_DE *de)
{
    NuxIgesState &st = nux_iges_state();
    // Capacity goes 64, 128, 256 and so on. The old pointers are copied before the old array is
    // freed, and the new one is installed after, since igesread_free_index clears both fields.
    if (st.nDE == st.index_cap) {
        const int cap = st.index_cap ? 2 * st.index_cap : 64;
        NUX_IGES_DE **grown = static_cast<NUX_IGES_DE **>(nux_al_mem((int)sizeof(NUX_IGES_DE *) * cap));
        if (st.index)
            std::memcpy(grown, st.index, sizeof(NUX_IGES_DE *) * (size_t)st.nDE);
        igesread_free_index();
        st.index = grown;
        st.index_cap = cap;
    }
    st.index[st.nDE++] = de;
    if (st.tail)
        st.tail->next = de;
    else
        st.head = de;
    st.tail = de;
}

void igesread_free_all()
{
    NuxIgesState &st = nux_iges_state();
    for (NUX_IGES_DE *de = st.head; de;) {
        // The successor is read first because the record holding it is freed next.
        NUX_IGES_DE *nx = de->next;
        igesread_free_de(de);
        de = nx;
    }
    st.head = st.tail = nullptr;
    st.nDE = 0;
    igesread_free_index();
}

// One pass over the parameter section; the number of objects stored.
int igesread_pass(FILE *f, int pass, long size, int deferring, bool final)
{
    int stored = 0;
    NuxIgesState &st = nux_iges_state();
    // Converters read this through the shared state as well as by argument; it is 0 in all passes
    // but the last.
    st.deferring = deferring;
    st.consumed = 0;
    st.rec_count = 0;
    // Progress codes are the base plus the entity type, so type 126 reports 10126 in the first
    // pass and 20126 in later ones.
    const int base = pass == 1 ? 10000 : 20000;
    nux_iges_progress(base, st.nDE - st.nnull, 0);
    for (int i = 0; i < st.nDE; ++i) {
        ++st.rec_count;
        const long at = std::ftell(f);
        // At the end of the file the pass ends: no stale line is read again.
        if (nux_iges_read_line(f, st.line, (int)sizeof st.line) != 0)
            break;
        st.cursor = 0;
        // The type is the text before the first comma, blank or semicolon: "110,0.,1." gives 110.
        const int type = nux_iges_scan_int(st.line, (int)std::strcspn(st.line, ", ;"));
        // Columns 65 to 72 name the directory entry the record belongs to. The length test keeps a
        // short line from being read past its end.
        const int back = (int)std::strlen(st.line) > 64 ? nux_iges_scan_int(st.line + 64, 8) : 0;
        nux_iges_log(pass == 1 ? "PASS 1 ID %5d TYPE %d %s\n" : "PASS 2 ID %5d TYPE %d %s\n", back, type,
                     nux_iges_type_name(type));
        NUX_IGES_DE *de = nullptr;
        if (nux_iges_find_de(back, &de) != 0)
            continue;
        // Passes on the entry's line count and the bytes left in the file from this record's
        // start, or 0 when the position is unknown.
        nux_iges_begin_record(de->Pcount, at >= 0 ? (long long)size - at : 0);
        nux_iges_progress(base + (type > 0 && type < 10000 ? type : 0), st.nDE - st.nnull, st.rec_count);
        bool convert = false;
        if (pass == 1)
            convert = de->typ == 124 || igesread_use_converted(de->ent_use);
        else
            convert = !de->object && igesread_use_converted(de->ent_use) && de->typ != 124 &&
                      !(type == 502 && de->verts) && !(type == 504 && de->edges) && (final || type != 402);
        if (convert) {
            if (pass == 1)
                nux_iges_log("  PASS 1 de->Did %d  de->typ %d  de->trans %d\n", de->Did, de->typ, de->trans);
            // Must start null: a converter that returns 1 without touching it means nothing was
            // made, which is not an error.
            void *obj = nullptr;
            const int r = nux_iges_convert(f, type, de, pass, deferring, &obj);
            if (r < 0) {
                nux_iges_log(pass == 1 ? "ERROR: PASS 1 ID %d TYPE %d %s\n" : "ERROR: PASS 2 ID %d TYPE %d %s\n",
                             back, type, nux_iges_type_name(type));
                if (obj)
                    nux_delete(&obj);
            } else if (obj) {
                // A second record for one entry keeps the first one's object.
                if (de->object) {
                    // Dropping the duplicate keeps the pointer already stored, which other entries
                    // may have used by now.
                    nux_delete(&obj);
                } else {
                    de->object = obj;
                    // A fresh object has not been moved yet, whatever happened to an earlier one
                    // of this entry.
                    de->trans_done = 0;
                    igesread_apply_trans(de);
                    if (de->object)
                        ++stored;
                }
            } else if (r >= 0 && ((type == 502 && de->verts) || (type == 504 && de->edges))) {
                // These lists produce no object but still count as progress, since entities
                // referring to them can now be converted in another pass.
                ++stored;
            }
        }
        // Runs for converted, failed and ignored records alike, because the next turn expects to
        // start on the first line of a record.
        nux_iges_skip_record(de);
    }
    return stored;
}

// Moves the objects of the directory into the result list and frees the
// directory.
NUX_LIST *igesread_assemble()
{
    NuxIgesState &st = nux_iges_state();
    NUX_LIST *result = static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID));
    st.rec_count = 0;
    for (NUX_IGES_DE *de = st.head; de;) {
        NUX_IGES_DE *nx = de->next;
        void *obj = de->object;
        // Taken out of the record first, otherwise igesread_free_de below would delete an object
        // that has moved to the result.
        de->object = nullptr;
        if (obj) {
            // Blanked entries, subordinate ones and matrices served only while others were
            // converted; they are deleted here and do not reach the caller.
            if (de->blank != 0 || de->sub != 0 || !igesread_use_converted(de->ent_use) || de->typ == 124) {
                nux_delete(&obj);
            } else if (*static_cast<int *>(obj) == NUX_LIST_ID) {
                NUX_LIST *src = static_cast<NUX_LIST *>(obj);
                NUX_LINK *l = src->link0;
                // Members of a list are moved into the result one by one, so a list of three adds
                // three objects. Only one level is opened: a list inside a list is added whole.
                for (int k = 0; l && k < src->length; ++k, l = l->next) {
                    if (!l->ob)
                        continue;
                    nux_add_link(result, l->ob, 1);
                    ++st.rec_count;
                    // The link gives up its object before the emptied list is deleted, so the
                    // object has a single owner.
                    l->ob = nullptr;
                    l->owned = 0;
                }
                nux_delete(&obj);
            } else {
                nux_add_link(result, obj, 1);
                ++st.rec_count;
            }
        }
        igesread_free_de(de);
        de = nx;
    }
    st.head = st.tail = nullptr;
    st.nDE = 0;
    igesread_free_index();
    return result;
}

} // namespace

// Result below 0 is a failure, and 1 with nothing in out means the type was not handled in this
// pass. The caller frees whatever is left in out after a failure.
int nux_iges_convert(FILE *f, int type, NUX_IGES_DE *de, int pass, int deferring, void **out)
{
    switch (type) {
    case 100: return nux_iges_circular_arc(f, out);
    case 102: return nux_iges_composite_curve(f, out);
    case 104: return nux_iges_conic_arc(f, out);
    case 106: return nux_iges_copious_data(f, out, de);
    case 108: return nux_iges_plane(f, out);
    case 110: return nux_iges_line(f, out);
    case 112: return nux_iges_spline_curve(f, out);
    case 114: return nux_iges_spline_surface(f, out);
    case 116: return nux_iges_point(f, out);
    case 118: return nux_iges_ruled_surface(f, out);
    case 120: return nux_iges_revolution(f, out, deferring);
    case 122: return nux_iges_tabulated_cylinder(f, out);
    // Matrices are read in the first pass only, so they are ready before the passes that repeat.
    case 124: return pass == 1 ? nux_iges_transformation(f, out, de) : 1;
    case 126: return nux_iges_bspline_curve(f, out);
    case 128: return nux_iges_bspline_surface(f, out);
    case 140: return nux_iges_offset_surface(f, out);
    case 141: return nux_iges_boundary(f, out);
    case 142: return nux_iges_curve_on_surface(f, out, deferring);
    case 143: return nux_iges_bounded_surface(f, out, deferring);
    case 144: return nux_iges_trimmed_surface(f, out, deferring);
    case 186: return nux_iges_brep_solid(f, out);
    case 308: return nux_iges_subfigure(f, out);
    case 402: return pass == 2 ? nux_iges_group(f, out) : 1;
    case 408: return nux_iges_instance(f, out);
    // Types 502 and 504 get no out: they leave their data in the directory entry, where
    // igesread_pass looks for it.
    case 502: return nux_iges_vertex_list(f, de);
    case 504: return nux_iges_edge_list(f, de);
    case 508: return nux_iges_loop(f, out);
    case 510: return nux_iges_face(f, out);
    case 514: return nux_iges_shell(f, out);
    default: return 1;
    }
}

// Returns -1 for a null argument, -2 for a file whose end or counts cannot be read, otherwise the
// number of objects. With one object, out receives the object itself; with several, a list; with
// none, null. What out receives belongs to the caller.
extern "C" int Nux_read_iges(FILE *file, void **out)
{
    if (!file || !out)
        return -1;
    *out = nullptr;
    NuxIgesState &st = nux_iges_state();
    // Must come before the state is reset, which would otherwise lose the pointers to records left
    // in it.
    igesread_free_all();
    st = NuxIgesState();
    st.fp = file;
    st.pdelim = ',';
    st.rdelim = ';';

    // Reading begins where the caller left the file, so offset 0 is not assumed.
    const long start = std::ftell(file);
    if (start < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return -2;
    const long size = std::ftell(file);
    int counts[4] = {0, 0, 0, 0};
    const bool ok = size > start && igesread_terminate(file, start, size, counts);
    std::fseek(file, start, SEEK_SET);
    if (!ok)
        return -2;
    // Counts the file cannot hold are a damaged Terminate line.
    for (int c : counts)
        if (c < 0 || (long long)c > (long long)(size - start))
            return -2;
    nux_iges_log("File has S %d  G %d  D %d  P %d\n", counts[0], counts[1], counts[2], counts[3]);
    // An entry takes two directory lines: 12 lines make 6 entries.
    const int nde = counts[2] / 2;
    st.rec_count = 0;
    nux_iges_progress(1, nde, 0);

    char buf[82];
    for (int i = 0; i < counts[0] && nux_iges_read_line(file, buf, 82) == 0; ++i) {
    }
    nux_iges_progress(2, nde, st.rec_count);
    nux_iges_log("Read S section\n");
    for (int i = 0; i < counts[1] && nux_iges_read_line(file, buf, 82) == 0; ++i) {
    }
    nux_iges_progress(3, nde, st.rec_count);
    nux_iges_log("Read G section\n");

    for (int i = 0; i < nde; ++i) {
        // Stop where the file ends: no record is made of nothing.
        const int c = std::fgetc(file);
        if (c == EOF)
            break;
        std::ungetc(c, file);
        NUX_IGES_DE *de = static_cast<NUX_IGES_DE *>(nux_al_mem((int)sizeof(NUX_IGES_DE)));
        // Zeroed before it joins the directory, so freeing it at any moment finds null pointers
        // rather than leftovers.
        std::memset(de, 0, sizeof *de);
        igesread_append(de);
        // Fields are taken by position, so every read, skipped ones included, must stay in order
        // and width. Before Did the first line uses 8 + 8 + 32 + 8 + 8 + 2 + 2 + 2 + 2 + 1 = 73
        // columns; the last read of each line has room for the line end.
        de->typ = igesread_field(file, 9);
        de->Pid = igesread_field(file, 9);
        igesread_skip(file, 33);
        de->trans = igesread_field(file, 9);
        igesread_skip(file, 9);
        de->blank = igesread_field(file, 3);
        de->sub = igesread_field(file, 3);
        de->ent_use = igesread_field(file, 3);
        igesread_skip(file, 3);
        std::fgetc(file);
        de->Did = igesread_field(file, 9);
        igesread_skip(file, 25);
        de->Pcount = igesread_field(file, 9);
        de->form = igesread_field(file, 9);
        igesread_skip(file, 17);
        igesread_skip(file, 17);
        igesread_skip(file, 10);
        // A record cannot have more lines than the parameter section.
        if (de->Pcount < 0)
            de->Pcount = 0;
        if (de->Pcount > counts[3])
            de->Pcount = counts[3];
        // Entries of type 0 are counted so the progress totals can leave them out.
        if (de->typ == 0)
            ++st.nnull;
        nux_iges_log("de->typ %d  Pid %d  trans %d  sub %d  ent_use %d\n  de->Did %d  Pcount %d  form %d\n", de->typ,
                     de->Pid, de->trans, de->sub, de->ent_use, de->Did, de->Pcount, de->form);
    }
    nux_iges_progress(4, st.nDE, st.rec_count);
    nux_iges_log("Read D section\n");

    // Each further pass returns to this position, the first line of the parameter section.
    const long pstart = std::ftell(file);
    igesread_pass(file, 1, size, 0, false);
    // A matrix that comes after the entity using it applies too.
    for (NUX_IGES_DE *de = st.head; de; de = de->next)
        igesread_apply_trans(de);
    // Writers often put an entity before the entities it refers to, several
    // levels deep (trimmed surface, curve on surface, composite curve,
    // lines): passes that still defer repeat while they convert something,
    // so the final pass sees every reference that can be resolved.
    for (int k = 0; k < kIgesreadMaxDeferredPasses && pstart >= 0; ++k) {
        std::fseek(file, pstart, SEEK_SET);
        // A stored object is not converted again, so each counted pass fills at least one more
        // entry. If 144, 142, 102 and 110 stand in that order and each waits for the next, the
        // first pass gives 110, three repeats give the others, and a fourth stores nothing and
        // ends the loop.
        if (igesread_pass(file, 2, size, 0, false) == 0)
            break;
    }
    if (pstart >= 0)
        std::fseek(file, pstart, SEEK_SET);
    // The last pass runs even when the repeats found nothing, as it alone converts groups and
    // passes 1 for deferring.
    igesread_pass(file, 2, size, 1, true);
    nux_iges_progress(5, st.nDE, st.rec_count);
    nux_iges_log("Read P section\n");
    nux_iges_progress(6, st.nDE, st.rec_count);

    NUX_LIST *result = igesread_assemble();
    if (result->length == 1) {
        NUX_LINK *l = result->link0;
        void *obj = l->ob;
        // Detached from its link, the object survives the deletion of the list around it.
        l->ob = nullptr;
        l->owned = 0;
        nux_delete(&result);
        *out = obj;
        return 1;
    }
    if (result->length > 1) {
        *out = result;
        return result->length;
    }
    nux_delete(&result);
    return 0;
}
