/*
 * Reads the parameter data of IGES records as typed tokens, resolves directory pointers and checks
 * the objects built from them. Parsing works on one per-thread state: nux_iges_begin_record resets
 * the counters for a first line already in the buffer, the nux_iges_param functions then draw
 * tokens in file order through igesrec_token, and nux_iges_skip_record passes over what is left.
 * Each read moves the shared cursor, so parameters must be asked for in the order the record holds
 * them. The log stream and the progress callback sit outside that state and apply to every thread.
 */
#include "NurbsKernel/C/iges/nux_igesstate.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cmath>
#include <cstring>
#include <vector>

#include "NurbsKernel/C/interface/nux_nux.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"

namespace {

FILE *igesrec_log_stream = nullptr;
nux_iges_progress_fn igesrec_progress = nullptr;

struct IgesrecTypeName {
    int type;
    const char *name;
};

// Searched from the front by nux_iges_type_name, so the order is free, and a number that is not
// listed comes out as "unknown".
const IgesrecTypeName igesrec_names[] = {
    {100, "circular arc"},    {102, "composite curve"},   {104, "conic arc"},
    {106, "copius data(points)"}, {108, "plane"},         {110, "line"},
    {112, "polynomial spline"}, {114, "polnomial surface"}, {116, "point"},
    {118, "ruled surface"},   {120, "surface of revolution"}, {122, "tab cylinder"},
    {124, "transformation matrix"}, {126, "bspline curve"}, {128, "bspline surface"},
    {140, "offset surface"},  {141, "boundary"},          {142, "curve on surface"},
    {143, "bounded surface"}, {144, "trimmed surface"},   {186, "brep solid"},
    {308, "dimensioning"},    {402, "subfigure"},         {406, "perspective"},
    {408, "group"},           {410, "instance"},          {502, "vertex"},
    {504, "edge"},            {508, "loop"},              {510, "face"},
    {514, "shell"},           {999, "other"},
};

enum { IGESREC_INT = 0, IGESREC_REAL = 1, IGESREC_STRING = 2 };

// Moves to the next parameter line of the record; false (and an empty
// line) when the record or the file has no more.
bool igesrec_next_line(FILE *f)
{
    NuxIgesState &st = nux_iges_state();
    st.cursor = 0;
    // The line count is tested before the read, so a record that has used up its lines never takes
    // the first line of the next one.
    if (st.rec_lines >= st.rec_pcount || nux_iges_read_line(f, st.line, (int)sizeof st.line) != 0) {
        st.line[0] = '\0';
        return false;
    }
    ++st.rec_lines;
    return true;
}

// One token of the given kind into tok (at most size - 1 characters kept;
// the rest of a longer token is read and dropped).
int igesrec_token(FILE *f, char *tok, int size, int kind)
{
    NuxIgesState &st = nux_iges_state();
    int len = 0;
    for (;;) {
        // Parameter data fills columns 0 to 63; what follows on the line is not part of any value.
        if (st.cursor > 63 && !igesrec_next_line(f))
            break;
        const char c = st.line[st.cursor];
        // The record delimiter is left unread, so every later call stops here again and returns
        // length 0. With the default delimiters "12,,5;" gives 12, an empty token, 5, and then
        // only empty tokens.
        if (c == '\0' || c == st.rdelim)
            break;
        ++st.cursor;
        if (c == st.pdelim)
            break;
        char k = 0;
        if (kind == IGESREC_STRING) {
            if (c != ' ')
                k = c;
        } else if (c == '+' || c == '-' || (c >= '0' && c <= '9')) {
            k = c;
        } else if (kind == IGESREC_REAL) {
            // The Fortran exponent letter D becomes e, which from_chars understands: "1.5D3" is
            // kept as "1.5e3" and reads as 1500.
            if (c == '.' || c == 'e')
                k = c;
            else if (c == 'D' || c == 'E')
                k = 'e';
        }
        if (k && len < size - 1)
            tok[len++] = k;
    }
    tok[len] = '\0';
    return len;
}

} // namespace

NuxIgesState &nux_iges_state()
{
    // One state per thread: a file has to be read on the thread that set its state up.
    static thread_local NuxIgesState state;
    return state;
}

int nux_iges_read_line(FILE *f, char *buf, int n)
{
    if (!f || !buf || n < 2 || !std::fgets(buf, n, f)) {
        if (buf && n > 0)
            buf[0] = '\0';
        return -2;
    }
    // With an 82 byte buffer, 80 columns and CR fill the 81 places and the LF is still in the
    // stream; it is taken here. Any other character belongs to the next line and goes back.
    const int c = std::fgetc(f);
    if (c != EOF && c != '\r' && c != '\n')
        std::ungetc(c, f);
    return 0;
}

int nux_iges_scan_int(const char *text, int len)
{
    char digits[32];
    int n = 0;
    bool neg = false, any = false, overflow = false;
    for (int i = 0; i < len && text[i]; ++i) {
        const char c = text[i];
        // A sign counts only before the first digit; later ones are ignored.
        if ((c == '-' || c == '+') && !any && n == 0) {
            neg = c == '-';
        } else if (c >= '0' && c <= '9') {
            any = true;
            // Leading zeros mark the number as present but take no place in digits, so
            // "0000000000042" is not mistaken for an overflow.
            if (n == 0 && c == '0')
                continue;
            if (n < (int)sizeof digits - 1)
                digits[n++] = c;
            else
                overflow = true;
        }
    }
    if (!any)
        return 0;
    if (n == 0)
        return 0;
    long long v = 0;
    if (overflow || n > 10)
        v = (long long)INT_MAX + 1;
    else
        for (int i = 0; i < n; ++i)
            v = v * 10 + (digits[i] - '0');
    if (neg)
        return v > (long long)INT_MAX + 1 ? INT_MIN : (int)-v;
    return v > INT_MAX ? INT_MAX : (int)v;
}

void nux_iges_begin_record(int pcount, long long bytes)
{
    NuxIgesState &st = nux_iges_state();
    st.cursor = 0;
    st.rec_pcount = pcount < 1 ? 1 : pcount;
    // The caller has already read the first line, so it counts as one of pcount.
    st.rec_lines = 1;
    st.rec_bytes = bytes < 0 ? 0 : bytes;
}

void nux_iges_skip_record(NUX_IGES_DE *de)
{
    NuxIgesState &st = nux_iges_state();
    const int pcount = de ? de->Pcount : 0;
    // The sequence number starts at index 73. A line too short to have one gives 0, and the line
    // count alone then ends the loop.
    long long seq = (int)std::strlen(st.line) > 73 ? nux_iges_scan_int(st.line + 73, 8) : 0;
    // Never past the record's own lines, whatever the sequence numbers say.
    while (seq < st.consumed + pcount && st.rec_lines < pcount) {
        if (nux_iges_read_line(st.fp, st.line, (int)sizeof st.line) != 0)
            break;
        ++st.rec_lines;
        ++seq;
    }
    // Advances by the declared count even if reading stopped early, since the next record's
    // numbers are measured from here.
    st.consumed += pcount;
}

void nux_iges_free_lists(NUX_IGES_DE *de, bool verts, bool edges)
{
    if (verts && de->verts)
        nux_dal_dbl(&de->verts, 3 * de->nvert);
    if (verts)
        de->nvert = 0;
    if (edges && de->edges) {
        for (int i = 0; i < de->nedge; ++i)
            if (de->edges[i])
                nux_delete(&de->edges[i]);
        void *p = de->edges;
        nux_dal_mem(&p, (int)sizeof(struct NUX_CURVE *) * de->nedge);
        de->edges = nullptr;
    }
    if (edges)
        de->nedge = 0;
}

NUX_IGES_DE *nux_iges_de_at(int pointer)
{
    NUX_IGES_DE *de = nullptr;
    return nux_iges_find_de(pointer, &de) == 0 ? de : nullptr;
}

void *nux_iges_object_at(int pointer)
{
    NUX_IGES_DE *de = nux_iges_de_at(pointer);
    return de ? de->object : nullptr;
}

void nux_iges_progress(int stage, int total, int done)
{
    if (igesrec_progress)
        igesrec_progress(stage, total, done);
}

bool nux_iges_box_finite(void *obj)
{
    const int dim = obj ? nux_dim(obj) : -1;
    if (dim <= 0)
        return true;
    std::vector<double> mn((size_t)dim), mx((size_t)dim);
    if (nux_box_get(obj, mn.data(), mx.data()) != 0)
        return true;
    for (int i = 0; i < dim; ++i)
        if (!std::isfinite(mn[(size_t)i]) || !std::isfinite(mx[(size_t)i]))
            return false;
    return true;
}

extern "C" {

void nux_iges_set_log(FILE *stream)
{
    igesrec_log_stream = stream;
}

void nux_iges_set_progress(nux_iges_progress_fn fn)
{
    igesrec_progress = fn;
}

void nux_iges_log(const char *format, ...)
{
    if (!igesrec_log_stream || !format)
        return;
    // Longer messages are cut at 2047 characters.
    char buf[2048];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    std::fputs(buf, igesrec_log_stream);
}

const char *nux_iges_type_name(int type)
{
    for (const IgesrecTypeName &t : igesrec_names)
        if (t.type == type)
            return t.name;
    return "unknown";
}

int nux_iges_param_int(FILE *file)
{
    char tok[88];
    if (igesrec_token(file, tok, (int)sizeof tok, IGESREC_INT) == 0)
        return 0;
    return nux_iges_scan_int(tok, (int)sizeof tok);
}

double nux_iges_param_real(FILE *file)
{
    char tok[88];
    const int len = igesrec_token(file, tok, (int)sizeof tok, IGESREC_REAL);
    if (len == 0)
        return 0.0;
    // from_chars reads in the C locale and takes no leading plus.
    const char *p = tok;
    if (*p == '+')
        ++p;
    double v = 0.0;
    const auto r = std::from_chars(p, tok + len, v);
    // A value that cannot be parsed or is out of range reads as 0.0, the same as an omitted
    // parameter.
    if (r.ec != std::errc())
        return 0.0;
    return v;
}

int nux_iges_param_string(FILE *file, char *buffer, int size)
{
    char tok[88];
    const int len = igesrec_token(file, tok, (int)sizeof tok, IGESREC_STRING);
    if (buffer && size > 0) {
        const int k = len < size - 1 ? len : size - 1;
        std::memcpy(buffer, tok, (size_t)k);
        buffer[k] = '\0';
    }
    // Returns the token's length, not the copied one: "ABCDEFG" into a buffer of 5 stores "ABCD"
    // and returns 7. A null buffer just steps over the parameter.
    return len;
}

int nux_iges_find_de(int pointer, NUX_IGES_DE **de)
{
    if (de)
        *de = nullptr;
    if (pointer < 1)
        return -1;
    NuxIgesState &st = nux_iges_state();
    // Directory entries take two lines each, so the odd pointers 1, 3, 5 give the indices 0, 1, 2.
    const int k = pointer / 2;
    if (k >= st.nDE)
        return -2;
    NUX_IGES_DE *r = st.index ? st.index[k] : nullptr;
    if (!r)
        return -2;
    if (de)
        *de = r;
    return 0;
}

// Meant to be asked before allocating for a count taken from the file. With 2 lines and enough
// bytes the cap is 128, so 43 points of 3 values (129) pass and 44 (132) do not.
int nux_iges_count_ok(int n, int per)
{
    if (n < 0 || per < 1)
        return 0;
    const NuxIgesState &st = nux_iges_state();
    // Every value takes at least its delimiter: a record cannot hold more
    // values than it has characters, nor than its lines have columns.
    long long cap = (long long)st.rec_pcount * 64;
    if (st.rec_bytes < cap)
        cap = st.rec_bytes;
    // The extra one allows for a last value without a delimiter of its own; the product is formed
    // in long long so that a huge n cannot wrap.
    return (long long)n * per <= cap + 1;
}

// Returns 0 for a sound object and 99 for one kept despite a flaw. With -98 (missing or corrupt)
// and -99 (rejected) the object has been deleted and *obj is null, so the caller must not use an
// older copy of the pointer.
int nux_iges_check_result(void **obj, int type)
{
    if (!obj)
        return -98;
    const int code = *obj ? nux_check(*obj) : -1;
    if (!*obj || code < 0) {
        nux_iges_log("ERROR: (IGES type %d) Corrupt data structure ... nothing created.\n", type);
        if (*obj)
            nux_delete(obj);
        *obj = nullptr;
        return -98;
    }
    if (code == 0)
        return 0;
    // The type id is read as the first int of the object.
    const int id = *static_cast<int *>(*obj);
    if (id == NUX_LIST_ID && code == 6) {
        NUX_LIST *list = static_cast<NUX_LIST *>(*obj);
        NUX_LINK *l = list->link0;
        int guard = 0;
        do {
            if (!l)
                break;
            void *member = l->ob;
            if (member && nux_check(member) < 0) {
                nux_delete(obj);
                *obj = nullptr;
                return -99;
            }
            // The links form a ring that ends back at link0; the guard also ends the walk if the
            // ring does not close within the list's length.
            l = l->next;
        } while (l != list->link0 && ++guard <= list->length);
        return 99;
    }
    int c = code;
    // Code 50 gets one repair attempt: the points are welded and the surface is checked again. The
    // new code replaces the old one, so a result of 55 is handled as creases just below.
    if (id == NUX_SURFACE_ID && c == 50) {
        double tol = 0.0;
        Nux_get_object_tolerance(&tol);
        nux_weld_srf_pts(static_cast<NUX_SURFACE *>(*obj), tol);
        c = nux_check(*obj);
        if (c == 0)
            return 0;
        if (c < 0) {
            nux_iges_log("ERROR: (IGES type %d) Corrupt data structure ... nothing created.\n", type);
            nux_delete(obj);
            *obj = nullptr;
            return -98;
        }
    }
    if (id == NUX_SURFACE_ID && c == 55) {
        nux_iges_log("WARNING: (IGES type %d) Surface has creases ... continuing.\n", type);
        return 99;
    }
    const char *cname = nux_name((unsigned)id);
    const char *msg = nux_message(*obj, c);
    if (!cname)
        cname = "unknown";
    if (!msg)
        msg = "";
    // With checking on, a flawed object is deleted; with it off, the same flaw is only logged and
    // the object stays.
    if (Nux_get_check_status()) {
        nux_iges_log("ERROR: (IGES type %d) An \"%s\" was created with the following flaw:\n       %s\n       If "
                     "you disable checking, this error will be reduced\n       to a warning and the object will be "
                     "created.\n",
                     type, cname, msg);
        nux_delete(obj);
        *obj = nullptr;
        return -99;
    }
    nux_iges_log("WARNING: (IGES type %d) An \"%s\" was created with the following flaw:\n         %s\n         ... "
                 "continuing.\n",
                 type, cname, msg);
    return 99;
}

} // extern "C"
