// Tessellation setups: defaults, setters, forced isoparameters, and the
// setup text file. The file is read from disk, so the reader checks every
// value and leaves the setup as it was on any failing line.
#include "NurbsKernel/C/tessellation/nux_tsssetup.h"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <climits>
#include <locale.h>
#include <string>
#include <vector>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/tessellation/nux_tssgrid.h"
#include "NurbsKernel/C/tessellation/nux_tssmesh.h"

namespace {

void tsssetup_defaults(NUX_TSS_SETUP *s)
{
    std::memset(s, 0, sizeof *s);
    s->imesh_type = 1;
    s->utype = s->vtype = 2;
    s->unum = s->vnum = 5;
    s->ftol = 0.001;
    s->chord_height_ratio = 0.1;
    s->max_num_poly = 100;
    s->max_subd_level = 5;
    s->norm_dev_cos = 0.99;
}

void tsssetup_free_isos(NUX_TSS_SETUP *s)
{
    if (s->num_forced_u_isos > 0 && s->u_isos)
        nux_dal_dbl(&s->u_isos, s->num_forced_u_isos);
    if (s->num_forced_v_isos > 0 && s->v_isos)
        nux_dal_dbl(&s->v_isos, s->num_forced_v_isos);
    s->u_isos = s->v_isos = nullptr;
    s->num_forced_u_isos = s->num_forced_v_isos = 0;
}

double tsssetup_smooth_factor(double w)
{
    w = w < 0.0 ? 0.0 : (w > 1.0 ? 1.0 : w);
    return (1.0 - w) * 0.5 + w * 0.01;
}

void tsssetup_forced(NUX_TSS_SETUP *s, int *count, double **values, int n, const double *add)
{
    if (n <= 0 || !add || s->imesh_type != 1)
        return;
    if (*count <= 0 || !*values) {
        *values = nux_al_dbl(n);
        std::memcpy(*values, add, sizeof(double) * static_cast<size_t>(n));
        *count = n;
        return;
    }
    std::vector<double> merged(*values, *values + *count);
    for (int i = 0; i < n; ++i) {
        bool near = false;
        for (int j = 0; j < *count && !near; ++j)
            near = std::fabs(add[i] - (*values)[j]) <= NUX_tol_knot;
        if (!near)
            merged.push_back(add[i]);
    }
    const int m = static_cast<int>(merged.size());
    nux_heap_sort_d(merged.data(), m);
    nux_dal_dbl(values, *count);
    *values = nux_al_dbl(m);
    std::memcpy(*values, merged.data(), sizeof(double) * merged.size());
    *count = m;
}

// Text of the setup file in the C locale whatever the process uses, so a
// file written under one locale reads under another.
struct TssSetupCLocale {
    locale_t c = nullptr;
    locale_t old = nullptr;
    TssSetupCLocale()
    {
        c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        if (c)
            old = uselocale(c);
    }
    ~TssSetupCLocale()
    {
        if (c) {
            uselocale(old);
            freelocale(c);
        }
    }
    TssSetupCLocale(const TssSetupCLocale &) = delete;
    TssSetupCLocale &operator=(const TssSetupCLocale &) = delete;
};

// The shortest of %.15g..%.17g that reads back to the same double.
std::string tsssetup_num(double x)
{
    char buf[64];
    for (int prec = 15; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, x);
        if (std::strtod(buf, nullptr) == x || std::isnan(x))
            break;
    }
    return buf;
}

void tsssetup_put_i(FILE *f, const char *key, int x) { std::fprintf(f, "%-30s %d\n", key, x); }
void tsssetup_put_d(FILE *f, const char *key, double x)
{
    std::fprintf(f, "%-30s %s\n", key, tsssetup_num(x).c_str());
}
void tsssetup_put_dd(FILE *f, const char *key, double x, double y)
{
    std::fprintf(f, "%-30s %s %s\n", key, tsssetup_num(x).c_str(), tsssetup_num(y).c_str());
}
void tsssetup_put_p(FILE *f, const char *key, const void *p)
{
    std::fprintf(f, "%-30s 0x%llx\n", key,
                 static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
}

int tsssetup_grid_code(nux_tss_grid_eval_fn fn)
{
    if (fn == nux_tss_grid_eval_bs_srf)
        return 1;
    if (fn == nux_tss_grid_eval_bs_srf_u)
        return 2;
    if (fn == nux_tss_grid_eval_bs_srf_v)
        return 3;
    if (fn == nux_tss_grid_eval_fdiff)
        return 4;
    return 999;
}

double tsssetup_weight(double stored) { return (stored - 0.5) / -0.49; }

// ---- reading ----

enum TssSetupKey {
    kTssOutputType,
    kTssImeshType,
    kTssNumEquiTri,
    kTssLenEquiEdge,
    kTssUtype,
    kTssUnum,
    kTssUdist,
    kTssVtype,
    kTssVnum,
    kTssVdist,
    kTssNumForcedU,
    kTssNumForcedV,
    kTssFtol,
    kTssChordHeightRatio,
    kTssMinEdgeLength,
    kTssMaxEdgeLength,
    kTssMaxNumPoly,
    kTssMaxSubdLevel,
    kTssMinScreenSize,
    kTssMaxUvSize,
    kTssMinUvSize,
    kTssTriangleEdgeSwapping,
    kTssGridEval,
    kTssTtype,
    kTssTnum,
    kTssTdist,
    kTssFsrfEdgeFtol,
    kTssTrimEdgeSmooth,
    kTssNurbsEdgeSmooth,
    kTssUseNuxpp,
    kTssKeyCount
};

const char *const kTssSetupKeys[kTssKeyCount] = {
    "output_type",      "imesh_type",         "num_equi_tri",    "len_equi_edge",
    "utype",            "unum",               "udist",           "vtype",
    "vnum",             "vdist",              "num_forced_u_isos", "num_forced_v_isos",
    "ftol",             "chord_height_ratio", "min_edge_length", "max_edge_length",
    "max_num_poly",     "max_subd_level",     "min_screen_size", "max_uv_size",
    "min_uv_size",      "use_triangle_edge_swapping", "grid_eval", "ttype",
    "tnum",             "tdist",              "fsrf_edge_ftol",  "trim_edge_smooth",
    "nurbs_edge_smooth", "use_nuxpp"};

struct TssSetupParse {
    int output_type = 0, imesh_type = 1, num_equi_tri = 0;
    double len_equi_edge = 0;
    int utype = 2, unum = 5, vtype = 2, vnum = 5;
    double udist = 0, vdist = 0;
    std::vector<double> uiso, viso;
    double ftol = 0.001, chr = 0.1, min_len = 0, max_len = 0;
    int max_poly = 100, max_level = 5;
    double max_u = 0, max_v = 0, min_u = 0, min_v = 0;
    int swap = 0, grid = 0, ttype = 0, tnum = 0;
    double tdist = 0, fsrf_ftol = 0, trim_w = 0, nurbs_w = 0;
    int nuxpp = 0;
    bool seen[kTssKeyCount] = {};
    bool seen_fsrf = false, seen_fsrf_ftol = false;
};

bool tsssetup_blank(const std::string &line)
{
    for (char c : line)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return false;
    return true;
}

// Reads one line of any length; false at the end of the stream.
bool tsssetup_line(FILE *f, std::string &line)
{
    line.clear();
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        line.push_back(static_cast<char>(c));
        if (c == '\n')
            break;
    }
    return !line.empty();
}

bool tsssetup_to_int(const char *text, int *out)
{
    char *end = nullptr;
    errno = 0;
    const long long x = std::strtoll(text, &end, 10);
    if (end == text)
        return false;
    if (errno == ERANGE || x < INT_MIN || x > INT_MAX)
        return false;
    *out = static_cast<int>(x);
    return true;
}

bool tsssetup_to_double(const char *text, double *out, const char **rest)
{
    char *end = nullptr;
    const double x = std::strtod(text, &end);
    if (end == text || !std::isfinite(x))
        return false;
    *out = x;
    if (rest)
        *rest = end;
    return true;
}

int tsssetup_fail(const char *fmt, const char *arg)
{
    std::fprintf(stderr, fmt, arg);
    return -1;
}

// Message for a value that converts but lies outside what the key allows.
int tsssetup_out_of_range(const char *name, const char *value)
{
    std::fprintf(stderr, "nux_tss_read_setup: Error--value `%s' out of range for `%s'.\n", value, name);
    return -1;
}

// Reads count doubles straight from the stream, then drops the rest of
// the line of the last one.
int tsssetup_read_isos(FILE *f, const char *value, std::vector<double> &out)
{
    int n = 0;
    if (!tsssetup_to_int(value, &n))
        return tsssetup_fail("nux_tss_read_setup: Error--could not convert `%s' to integer.\n", value);
    if (n < 0)
        return tsssetup_out_of_range("num_forced_isos", value);
    out.clear();
    for (int i = 0; i < n; ++i) {
        double x = 0;
        if (std::fscanf(f, "%lf", &x) != 1 || !std::isfinite(x)) {
            std::fprintf(stderr, "nux_tss_read_setup: Error--could not read forced iso %d.\n", i);
            out.clear();
            return -1;
        }
        out.push_back(x);
    }
    if (n > 0) {
        int c;
        while ((c = std::fgetc(f)) != EOF && c != '\n') {
        }
    }
    return 0;
}

int tsssetup_parse_value(FILE *f, int key, const char *name, const char *value, TssSetupParse &p)
{
    int iv = 0;
    double dv = 0, dv2 = 0;
    const bool is_int = key == kTssOutputType || key == kTssImeshType || key == kTssNumEquiTri ||
                        key == kTssUtype || key == kTssUnum || key == kTssVtype || key == kTssVnum ||
                        key == kTssMaxNumPoly || key == kTssMaxSubdLevel ||
                        key == kTssTriangleEdgeSwapping || key == kTssGridEval || key == kTssTtype ||
                        key == kTssTnum || key == kTssUseNuxpp;
    const bool is_pair = key == kTssMaxUvSize || key == kTssMinUvSize;
    if (key == kTssMinScreenSize) {
        std::fputs("nux_tss_read_setup: Error--reading world-to-screen transform not yet implemented.\n", stderr);
        return -1;
    }
    if (key == kTssNumForcedU || key == kTssNumForcedV)
        return tsssetup_read_isos(f, value, key == kTssNumForcedU ? p.uiso : p.viso);
    if (is_int) {
        if (!tsssetup_to_int(value, &iv))
            return tsssetup_fail("nux_tss_read_setup: Error--could not convert `%s' to integer.\n", value);
    } else if (is_pair) {
        const char *rest = nullptr;
        if (!tsssetup_to_double(value, &dv, &rest) || !tsssetup_to_double(rest, &dv2, nullptr))
            return tsssetup_fail("nux_tss_read_setup: Error--could not convert `%s' to two doubles.\n", value);
        if (dv < 0 || dv2 < 0)
            return tsssetup_out_of_range(name, value);
    } else {
        if (!tsssetup_to_double(value, &dv, nullptr))
            return tsssetup_fail("nux_tss_read_setup: Error--could not convert `%s' to double.\n", value);
        // Smoothing weights are clamped by their setters; every other
        // double is a tolerance, length or size.
        if (dv < 0 && key != kTssTrimEdgeSmooth && key != kTssNurbsEdgeSmooth)
            return tsssetup_out_of_range(name, value);
        // The setup keeps the square of the longest edge.
        if (key == kTssMaxEdgeLength && !std::isfinite(dv * dv))
            return tsssetup_out_of_range(name, value);
    }
    switch (key) {
    case kTssImeshType:
    case kTssUtype:
    case kTssVtype:
    case kTssTtype:
        if (iv < 0 || iv > (key == kTssImeshType ? 1 : 3))
            return tsssetup_out_of_range(name, value);
        break;
    case kTssGridEval:
        if ((iv < 1 || iv > 4) && iv != 999)
            return tsssetup_out_of_range(name, value);
        break;
    case kTssNumEquiTri:
    case kTssUnum:
    case kTssVnum:
    case kTssMaxNumPoly:
    case kTssMaxSubdLevel:
    case kTssTnum:
        if (iv < 0)
            return tsssetup_out_of_range(name, value);
        break;
    default:
        break;
    }
    switch (key) {
    case kTssOutputType: p.output_type = iv; break;
    case kTssImeshType: p.imesh_type = iv; break;
    case kTssNumEquiTri: p.num_equi_tri = iv; break;
    case kTssLenEquiEdge: p.len_equi_edge = dv; break;
    case kTssUtype: p.utype = iv; break;
    case kTssUnum: p.unum = iv; break;
    case kTssUdist: p.udist = dv; break;
    case kTssVtype: p.vtype = iv; break;
    case kTssVnum: p.vnum = iv; break;
    case kTssVdist: p.vdist = dv; break;
    case kTssFtol: p.ftol = dv; break;
    case kTssChordHeightRatio: p.chr = dv; break;
    case kTssMinEdgeLength: p.min_len = dv; break;
    case kTssMaxEdgeLength: p.max_len = dv; break;
    case kTssMaxNumPoly: p.max_poly = iv; break;
    case kTssMaxSubdLevel: p.max_level = iv; break;
    case kTssMaxUvSize: p.max_u = dv; p.max_v = dv2; break;
    case kTssMinUvSize: p.min_u = dv; p.min_v = dv2; break;
    case kTssTriangleEdgeSwapping: p.swap = iv; break;
    case kTssGridEval: p.grid = iv; break;
    case kTssTtype: p.ttype = iv; p.seen_fsrf = true; break;
    case kTssTnum: p.tnum = iv; p.seen_fsrf = true; break;
    case kTssTdist: p.tdist = dv; p.seen_fsrf = true; break;
    case kTssFsrfEdgeFtol: p.fsrf_ftol = dv; p.seen_fsrf = p.seen_fsrf_ftol = true; break;
    case kTssTrimEdgeSmooth: p.trim_w = dv; break;
    case kTssNurbsEdgeSmooth: p.nurbs_w = dv; break;
    case kTssUseNuxpp: p.nuxpp = iv; break;
    default: break;
    }
    p.seen[key] = true;
    return 0;
}

void tsssetup_apply(const TssSetupParse &p, NUX_TSS_SETUP *s)
{
    tsssetup_free_isos(s);
    tsssetup_defaults(s);
    nux_tss_setup_output_type(s, p.output_type);
    if (p.imesh_type != 0) {
        nux_tss_setup_ini_mesh_isoparam(s, p.utype, p.unum, p.udist, p.vtype, p.vnum, p.vdist);
        nux_tss_setup_forced_u_isos(s, static_cast<int>(p.uiso.size()), p.uiso.data());
        nux_tss_setup_forced_v_isos(s, static_cast<int>(p.viso.size()), p.viso.data());
    } else {
        nux_tss_setup_ini_mesh_equil(s, p.num_equi_tri, p.len_equi_edge);
    }
    if (p.seen[kTssFtol])
        nux_tss_setup_subd_crit_ftol(s, p.ftol);
    if (p.seen[kTssChordHeightRatio])
        nux_tss_setup_subd_crit_chord_height_ratio(s, p.chr);
    if (p.seen[kTssMinEdgeLength])
        nux_tss_setup_subd_crit_min_edge_length(s, p.min_len);
    if (p.seen[kTssMaxEdgeLength])
        nux_tss_setup_subd_crit_max_edge_length(s, p.max_len);
    if (p.seen[kTssMaxNumPoly])
        nux_tss_setup_subd_crit_max_num_poly(s, p.max_poly);
    if (p.seen[kTssMaxSubdLevel])
        nux_tss_setup_subd_crit_max_subd_level(s, p.max_level);
    if (p.seen[kTssMaxUvSize])
        nux_tss_setup_subd_crit_max_uv_size(s, p.max_u, p.max_v);
    if (p.seen[kTssMinUvSize])
        nux_tss_setup_subd_crit_min_uv_size(s, p.min_u, p.min_v);
    if (p.swap != 0)
        nux_tss_setup_triangle_edge_swapping(s);
    if (p.seen[kTssGridEval]) {
        switch (p.grid) {
        case 1: nux_tss_setup_subd_crit_grid_eval_iso(s); break;
        case 2: nux_tss_setup_subd_crit_grid_eval_iso_u(s); break;
        case 3: nux_tss_setup_subd_crit_grid_eval_iso_v(s); break;
        case 4: nux_tss_setup_subd_crit_grid_eval_fdiff(s); break;
        default: break;
        }
    }
    if (p.seen_fsrf)
        nux_tss_setup_subd_crit_fsrf_edge_as_crv(s, p.ttype, p.tnum, p.tdist, p.seen_fsrf_ftol ? 1 : 0,
                                                 p.fsrf_ftol, p.seen[kTssTrimEdgeSmooth] ? 1 : 0, p.trim_w);
    if (p.seen[kTssTrimEdgeSmooth])
        nux_tss_setup_subd_crit_trim_edge_smooth(s, p.trim_w);
    if (p.seen[kTssNurbsEdgeSmooth])
        nux_tss_setup_subd_crit_nurbs_edge_smooth(s, p.nurbs_w);
    if (p.nuxpp != 0)
        nux_tss_setup_subd_crit_use_nuxpp(s, p.nuxpp);
}

// Mean length of the control polygons of the net's rows (along u) or
// columns (along v), in Euclidean points.
double tsssetup_mean_polygon(const NUX_SURFACE *srf, bool along_u)
{
    const int cu = srf->nu + srf->mu, cv = srf->nv + srf->mv, dim = srf->dim;
    const int lines = along_u ? cv : cu, points = along_u ? cu : cv;
    const bool hom = srf->ratu == -1 || srf->ratv == -1;
    auto pt = [&](const NUX_SNODE *n, double *P) {
        const double w = hom && n->Pw[dim] != 0 ? n->Pw[dim] : 1.0;
        for (int k = 0; k < 3; ++k)
            P[k] = k < dim ? n->Pw[k] / w : 0.0;
    };
    double sum = 0;
    const NUX_SNODE *line = srf->node0;
    for (int j = 0; j < lines && line; ++j, line = along_u ? line->vnext : line->unext) {
        double P[3], Q[3];
        const NUX_SNODE *n = line;
        pt(n, P);
        for (int i = 1; i < points && (along_u ? n->unext : n->vnext); ++i) {
            n = along_u ? n->unext : n->vnext;
            pt(n, Q);
            sum += std::sqrt((Q[0] - P[0]) * (Q[0] - P[0]) + (Q[1] - P[1]) * (Q[1] - P[1]) +
                             (Q[2] - P[2]) * (Q[2] - P[2]));
            std::memcpy(P, Q, sizeof P);
        }
    }
    return sum / lines;
}

} // namespace

extern "C" {

NUX_TSS_SETUP *nux_tss_fetch_setup(void)
{
    auto *s = static_cast<NUX_TSS_SETUP *>(nux_al_mem(static_cast<int>(sizeof(NUX_TSS_SETUP))));
    tsssetup_defaults(s);
    return s;
}

void nux_tss_return_setup(NUX_TSS_SETUP **setup)
{
    if (!setup || !*setup)
        return;
    tsssetup_free_isos(*setup);
    void *p = *setup;
    nux_dal_mem(&p, static_cast<int>(sizeof(NUX_TSS_SETUP)));
    *setup = nullptr;
}

int nux_tss_setup_output_type(NUX_TSS_SETUP *setup, int type) { return setup->output_type = type; }

void nux_tss_setup_ini_mesh_equil(NUX_TSS_SETUP *setup, int num, double len)
{
    setup->imesh_type = 0;
    setup->num_equi_tri = num;
    setup->len_equi_edge = len;
}

void nux_tss_setup_ini_mesh_isoparam(NUX_TSS_SETUP *setup, int utype, int unum, double udist, int vtype,
                                     int vnum, double vdist)
{
    setup->imesh_type = 1;
    setup->utype = utype;
    if (utype != 0)
        setup->unum = unum;
    else
        setup->udist = udist;
    setup->vtype = vtype;
    if (vtype != 0)
        setup->vnum = vnum;
    else
        setup->vdist = vdist;
}

void nux_tss_setup_subd_crit_grid_eval(NUX_TSS_SETUP *setup, nux_tss_grid_eval_fn fn)
{
    setup->use_grid_evaluator = 1;
    setup->grid_eval = fn;
}
void nux_tss_setup_subd_crit_grid_eval_iso(NUX_TSS_SETUP *setup)
{
    nux_tss_setup_subd_crit_grid_eval(setup, nux_tss_grid_eval_bs_srf);
}
void nux_tss_setup_subd_crit_grid_eval_iso_u(NUX_TSS_SETUP *setup)
{
    nux_tss_setup_subd_crit_grid_eval(setup, nux_tss_grid_eval_bs_srf_u);
}
void nux_tss_setup_subd_crit_grid_eval_iso_v(NUX_TSS_SETUP *setup)
{
    nux_tss_setup_subd_crit_grid_eval(setup, nux_tss_grid_eval_bs_srf_v);
}
void nux_tss_setup_subd_crit_grid_eval_fdiff(NUX_TSS_SETUP *setup)
{
    nux_tss_setup_subd_crit_grid_eval(setup, nux_tss_grid_eval_fdiff);
}

int nux_tss_setup_subd_crit_use_nuxpp(NUX_TSS_SETUP *setup, int value) { return setup->use_nuxpp = value; }

void nux_tss_setup_subd_crit_ftol(NUX_TSS_SETUP *setup, double tol)
{
    setup->ftol = tol;
    setup->use_ftol = 1;
}

void nux_tss_setup_subd_crit_rtol(NUX_TSS_SETUP *setup, void *obj, double rtol)
{
    nux_mmbox *box = obj ? nux_box(obj) : nullptr;
    if (!box)
        return;
    double d2 = 0;
    for (int i = 0; i < 3; ++i)
        d2 += (box->max[i] - box->min[i]) * (box->max[i] - box->min[i]);
    const double d = std::sqrt(d2);
    if (!(d >= NUX_tol_dist))
        return;
    setup->use_ftol = 1;
    void *face = nullptr, *srfp = nullptr;
    nux_tss_get_srf_face(obj, &face, &srfp);
    auto *srf = static_cast<NUX_SURFACE *>(srfp);
    double c = 0;
    if (srf && srf->node0) {
        const double a = tsssetup_mean_polygon(srf, true), b = tsssetup_mean_polygon(srf, false);
        c = a > b ? a : b;
    }
    double tol = d > c ? rtol * d : rtol * d * d / c;
    if (tol < NUX_tol_dist)
        tol = NUX_tol_dist;
    setup->ftol = tol;
}

void nux_tss_setup_subd_crit_norm_dev(NUX_TSS_SETUP *setup, double angle)
{
    setup->use_norm_dev = 1;
    setup->norm_dev_cos = std::cos(angle);
}

void nux_tss_setup_subd_crit_chord_height_ratio(NUX_TSS_SETUP *setup, double r)
{
    setup->chord_height_ratio = r;
    setup->use_chord_height_ratio = 1;
}

void nux_tss_setup_subd_crit_nurbs_edge_smooth(NUX_TSS_SETUP *setup, double w)
{
    setup->use_nurbs_edge_smooth = 1;
    setup->nurbs_edge_smooth = tsssetup_smooth_factor(w);
}

void nux_tss_setup_subd_crit_trim_edge_smooth(NUX_TSS_SETUP *setup, double w)
{
    setup->use_trim_edge_smooth = 1;
    setup->trim_edge_smooth = tsssetup_smooth_factor(w);
}

void nux_tss_setup_subd_crit_min_edge_length(NUX_TSS_SETUP *setup, double len)
{
    setup->min_edge_length = len;
    setup->use_min_edge_length = 1;
}

void nux_tss_setup_subd_crit_max_edge_length(NUX_TSS_SETUP *setup, double len)
{
    setup->use_max_edge_length = 1;
    setup->max_edge_length = len * len;
}

void nux_tss_setup_subd_crit_max_num_poly(NUX_TSS_SETUP *setup, int n)
{
    setup->max_num_poly = n;
    setup->use_max_num_poly = 1;
}

void nux_tss_setup_subd_crit_max_subd_level(NUX_TSS_SETUP *setup, int n)
{
    setup->max_subd_level = n;
    setup->use_max_subd_level = 1;
}

void nux_tss_setup_subd_crit_min_screen_size(NUX_TSS_SETUP *setup, double dx, double dy, void *trans)
{
    setup->dx = dx;
    setup->dy = dy;
    setup->trans_ws_to_screen = trans;
    setup->use_min_screen_size = 1;
}

void nux_tss_setup_subd_crit_max_uv_size(NUX_TSS_SETUP *setup, double du, double dv)
{
    setup->max_u_size = du;
    setup->max_v_size = dv;
    setup->use_max_uv_size = 1;
}

void nux_tss_setup_subd_crit_min_uv_size(NUX_TSS_SETUP *setup, double du, double dv)
{
    setup->min_u_size = du;
    setup->min_v_size = dv;
    setup->use_min_uv_size = 1;
}

void nux_tss_setup_triangle_edge_swapping(NUX_TSS_SETUP *setup) { setup->use_triangle_edge_swapping = 1; }

void nux_tss_setup_zero_flags(NUX_TSS_SETUP *setup)
{
    setup->use_triangle_edge_swapping = 0;
    setup->use_min_uv_size = 0;
    setup->use_max_uv_size = 0;
    setup->use_min_screen_size = 0;
    setup->use_max_subd_level = 0;
    setup->use_max_num_poly = 0;
    setup->use_max_edge_length = 0;
    setup->use_min_edge_length = 0;
    setup->use_chord_height_ratio = 0;
    setup->use_ftol = 0;
    setup->screen_check = nullptr;
    setup->vertexCallBack = nullptr;
}

void nux_tss_setup_subd_crit_fsrf_edge_as_crv(NUX_TSS_SETUP *setup, int ttype, int tnum, double tdist,
                                              int use_ftol, double ftol, int smooth, double w)
{
    setup->ttype = ttype;
    setup->tnum = tnum;
    setup->tdist = tdist;
    setup->use_fsrf_edge_as_crv = 1;
    setup->use_fsrf_edge_ftol = use_ftol;
    if (use_ftol)
        setup->fsrf_edge_ftol = ftol;
    if (smooth) {
        nux_tss_setup_subd_crit_trim_edge_smooth(setup, w);
        nux_tss_setup_subd_crit_nurbs_edge_smooth(setup, w);
    } else {
        setup->use_trim_edge_smooth = 0;
        setup->use_nurbs_edge_smooth = 0;
    }
}

void nux_tss_setup_forced_u_isos(NUX_TSS_SETUP *setup, int n, const double *values)
{
    tsssetup_forced(setup, &setup->num_forced_u_isos, &setup->u_isos, n, values);
}

void nux_tss_setup_forced_v_isos(NUX_TSS_SETUP *setup, int n, const double *values)
{
    tsssetup_forced(setup, &setup->num_forced_v_isos, &setup->v_isos, n, values);
}

int nux_tss_write_setup(FILE *f, const NUX_TSS_SETUP *s)
{
    if (!f || !s)
        return -1;
    TssSetupCLocale c_numbers;
    tsssetup_put_i(f, "output_type:", s->output_type);
    tsssetup_put_i(f, "imesh_type:", s->imesh_type);
    if (s->imesh_type != 0) {
        tsssetup_put_i(f, "utype:", s->utype);
        tsssetup_put_i(f, "unum:", s->unum);
        tsssetup_put_d(f, "udist:", s->udist);
        tsssetup_put_i(f, "vtype:", s->vtype);
        tsssetup_put_i(f, "vnum:", s->vnum);
        tsssetup_put_d(f, "vdist:", s->vdist);
        if (s->num_forced_u_isos > 0 && s->u_isos) {
            tsssetup_put_i(f, "num_forced_u_isos:", s->num_forced_u_isos);
            for (int i = 0; i < s->num_forced_u_isos; ++i)
                tsssetup_put_d(f, " ", s->u_isos[i]);
        }
        if (s->num_forced_v_isos > 0 && s->v_isos) {
            tsssetup_put_i(f, "num_forced_v_isos:", s->num_forced_v_isos);
            for (int i = 0; i < s->num_forced_v_isos; ++i)
                tsssetup_put_d(f, " ", s->v_isos[i]);
        }
    } else {
        tsssetup_put_i(f, "num_equi_tri:", s->num_equi_tri);
        tsssetup_put_d(f, "len_equi_edge:", s->len_equi_edge);
    }
    if (s->use_ftol)
        tsssetup_put_d(f, "ftol:", s->ftol);
    if (s->use_chord_height_ratio)
        tsssetup_put_d(f, "chord_height_ratio:", s->chord_height_ratio);
    if (s->use_min_edge_length)
        tsssetup_put_d(f, "min_edge_length:", s->min_edge_length);
    if (s->use_max_edge_length)
        tsssetup_put_d(f, "max_edge_length:", std::sqrt(s->max_edge_length));
    if (s->use_max_num_poly)
        tsssetup_put_i(f, "max_num_poly:", s->max_num_poly);
    if (s->use_max_subd_level)
        tsssetup_put_i(f, "max_subd_level:", s->max_subd_level);
    if (s->use_min_screen_size)
        tsssetup_put_dd(f, "min_screen_size:", s->dx, s->dy);
    if (s->use_max_uv_size)
        tsssetup_put_dd(f, "max_uv_size:", s->max_u_size, s->max_v_size);
    if (s->use_min_uv_size)
        tsssetup_put_dd(f, "min_uv_size:", s->min_u_size, s->min_v_size);
    if (s->use_triangle_edge_swapping)
        tsssetup_put_i(f, "use_triangle_edge_swapping:", 1);
    if (s->use_grid_evaluator && s->grid_eval) {
        const int code = tsssetup_grid_code(s->grid_eval);
        if (code == 999)
            std::fputs("Error--unknown grid evaluator.\n", f);
        tsssetup_put_i(f, "grid_eval:", code);
    }
    if (s->use_fsrf_edge_as_crv) {
        tsssetup_put_i(f, "ttype:", s->ttype);
        tsssetup_put_i(f, "tnum:", s->tnum);
        tsssetup_put_d(f, "tdist:", s->tdist);
        if (s->use_fsrf_edge_ftol)
            tsssetup_put_d(f, "fsrf_edge_ftol:", s->fsrf_edge_ftol);
    }
    if (s->use_trim_edge_smooth)
        tsssetup_put_d(f, "trim_edge_smooth:", tsssetup_weight(s->trim_edge_smooth));
    if (s->use_nurbs_edge_smooth)
        tsssetup_put_d(f, "nurbs_edge_smooth:", tsssetup_weight(s->nurbs_edge_smooth));
    if (s->use_nuxpp)
        tsssetup_put_i(f, "use_nuxpp:", s->use_nuxpp);

    std::fputs("--- raw dump of setup structure follows ---\n", f);
    tsssetup_put_i(f, "output_type:", s->output_type);
    tsssetup_put_i(f, "imesh_type:", s->imesh_type);
    tsssetup_put_i(f, "num_equi_tri:", s->num_equi_tri);
    tsssetup_put_d(f, "len_equi_edge:", s->len_equi_edge);
    tsssetup_put_i(f, "utype:", s->utype);
    tsssetup_put_i(f, "unum:", s->unum);
    tsssetup_put_d(f, "udist:", s->udist);
    tsssetup_put_i(f, "vtype:", s->vtype);
    tsssetup_put_i(f, "vnum:", s->vnum);
    tsssetup_put_d(f, "vdist:", s->vdist);
    tsssetup_put_i(f, "use_ftol:", s->use_ftol);
    tsssetup_put_d(f, "ftol:", s->ftol);
    tsssetup_put_i(f, "use_chord_height_ratio", s->use_chord_height_ratio);
    tsssetup_put_d(f, "chord_height_ratio", s->chord_height_ratio);
    tsssetup_put_i(f, "use_min_edge_length:", s->use_min_edge_length);
    tsssetup_put_d(f, "min_edge_length:", s->min_edge_length);
    tsssetup_put_i(f, "use_max_edge_length:", s->use_max_edge_length);
    tsssetup_put_d(f, "max_edge_length:", std::sqrt(s->max_edge_length));
    tsssetup_put_i(f, "use_max_num_poly:", s->use_max_num_poly);
    tsssetup_put_i(f, "max_num_poly:", s->max_num_poly);
    tsssetup_put_i(f, "use_max_subd_level:", s->use_max_subd_level);
    tsssetup_put_i(f, "max_subd_level:", s->max_subd_level);
    tsssetup_put_i(f, "use_min_screen_size:", s->use_min_screen_size);
    tsssetup_put_d(f, "dx:", s->dx);
    tsssetup_put_d(f, "dy:", s->dy);
    tsssetup_put_p(f, "trans_ws_to_screen:", s->trans_ws_to_screen);
    tsssetup_put_i(f, "use_max_uv_size", s->use_max_uv_size);
    tsssetup_put_d(f, "max_u_size:", s->max_u_size);
    tsssetup_put_d(f, "max_v_size:", s->max_v_size);
    tsssetup_put_i(f, "use_min_uv_size", s->use_min_uv_size);
    tsssetup_put_d(f, "min_u_size:", s->min_u_size);
    tsssetup_put_d(f, "min_v_size:", s->min_v_size);
    tsssetup_put_i(f, "use_triangle_edge_swapping", s->use_triangle_edge_swapping);
    tsssetup_put_i(f, "use_grid_evaluator:", s->use_grid_evaluator);
    tsssetup_put_p(f, "grid_eval:", reinterpret_cast<const void *>(s->grid_eval));
    tsssetup_put_i(f, "use_fsrf_edge_as_crv", s->use_fsrf_edge_as_crv);
    tsssetup_put_i(f, "ttype:", s->ttype);
    tsssetup_put_i(f, "tnum:", s->tnum);
    tsssetup_put_d(f, "tdist:", s->tdist);
    tsssetup_put_i(f, "use_fsrf_edge_ftol:", s->use_fsrf_edge_ftol);
    tsssetup_put_d(f, "fsrf_edge_ftol:", s->fsrf_edge_ftol);
    tsssetup_put_i(f, "use_trim_edge_smooth", s->use_trim_edge_smooth);
    tsssetup_put_d(f, "trim_edge_smooth:", s->trim_edge_smooth);
    tsssetup_put_i(f, "use_nurbs_edge_smooth", s->use_nurbs_edge_smooth);
    tsssetup_put_d(f, "nurbs_edge_smooth:", s->nurbs_edge_smooth);
    tsssetup_put_i(f, "use_nuxpp:", s->use_nuxpp);
    tsssetup_put_i(f, "num_forced_u_isos:", s->num_forced_u_isos);
    for (int i = 0; i < s->num_forced_u_isos && s->u_isos; ++i)
        std::fprintf(f, "u_isos[%d]%-21s %s\n", i, ":", tsssetup_num(s->u_isos[i]).c_str());
    tsssetup_put_i(f, "num_forced_v_isos:", s->num_forced_v_isos);
    for (int i = 0; i < s->num_forced_v_isos && s->v_isos; ++i)
        std::fprintf(f, "v_isos[%d]%-21s %s\n", i, ":", tsssetup_num(s->v_isos[i]).c_str());
    tsssetup_put_p(f, "screen_check:", s->screen_check);
    tsssetup_put_p(f, "vertexCallBack:", s->vertexCallBack);
    tsssetup_put_p(f, "pInst:", s->pInst);
    return 0;
}

int nux_tss_read_setup(FILE *f, NUX_TSS_SETUP *setup)
{
    if (!f || !setup)
        return -1;
    TssSetupCLocale c_numbers;
    TssSetupParse p;
    std::string line;
    while (tsssetup_line(f, line)) {
        if (tsssetup_blank(line))
            continue;
        if (line.size() >= 3 && line.compare(0, 3, "---") == 0)
            break;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            std::fprintf(stderr, "nux_tss_read_setup: Warning--skipping line without a colon:\n%s", line.c_str());
            continue;
        }
        const std::string name = line.substr(0, colon);
        const std::string value = line.substr(colon + 1);
        int key = 0;
        while (key < kTssKeyCount && name != kTssSetupKeys[key])
            ++key;
        if (key == kTssKeyCount)
            return tsssetup_fail("nux_tss_read_setup: Error--unrecognized setting name `%s'.\n", name.c_str());
        if (tsssetup_parse_value(f, key, name.c_str(), value.c_str(), p) != 0)
            return -1;
    }
    tsssetup_apply(p, setup);
    return 0;
}

} // extern "C"
