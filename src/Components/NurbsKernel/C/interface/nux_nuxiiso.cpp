// Procedural interface: the iso-line surface modifier, one symbolic
// least-squares solve at build and row-by-row moves at update.
#include "NurbsKernel/C/interface/nux_nuxiiso.h"

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/fitting/nux_lsq.h"
#include "NurbsKernel/C/interface/nux_nux.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_lssens.h"

#include <map>
#include <mutex>
#include <vector>

namespace {

// A tangent row: the knot it sits at (-1 the start, -2 the end, k >= 0 the
// k-th distinct interior knot) and the side of the derivative.
struct NuxiIsoTanRow {
    int knot;
    int side; // +1 from the right, -1 from the left
};

// The rows the build laid out for one line; the update replays them so
// that row numbers never shift, whatever the edited line's form.
struct NuxiIsoLineRows {
    int ends;     // position rows at the ends: 1 (start only) or 2
    int interior; // distinct interior knots
    std::vector<NuxiIsoTanRow> tangents;
};

// What an update has to know from the build, kept per modifier. Line i of an edited list is
// matched with lines[i], so the order of the list must stay the same.
struct NuxiIsoLayout {
    int direction;
    std::vector<NuxiIsoLineRows> lines;
};

// Guards the layout table. It is held just for one insert, lookup or erase; the update copies its
// layout out, so no spline is evaluated under the lock.
std::mutex nuxiiso_mutex;
std::map<const NUX_MVLS_MOD *, NuxiIsoLayout> &nuxiiso_layouts()
{
    // As a local static the table is created on the first call, whatever the order in which
    // globals are initialised. The reference is handed out without locking, so callers take
    // nuxiiso_mutex first.
    static std::map<const NUX_MVLS_MOD *, NuxiIsoLayout> table;
    return table;
}

// The domain knots of a spline: start, distinct interior values with their
// multiplicities, end.
struct NuxiIsoKnots {
    double start = 0.0, end = 0.0;
    std::vector<double> interior;
    std::vector<int> mult;
};

// Walks the node chain once and groups equal knots. Nodes at 0, 0, 0.5, 0.5, 0.8, 1 give interior
// {0.5, 0.8} and mult {2, 1}. Returns false when the spline, an end node or a knot pointer on the
// way is null; k may then be partly filled.
bool nuxiiso_knots(const NUX_SPLINE *bs, NuxiIsoKnots &k)
{
    if (!bs || !bs->node0 || !bs->noden || !bs->node0->t || !bs->noden->t)
        return false;
    k.start = *bs->node0->t;
    k.end = *bs->noden->t;
    for (const NUX_CNODE *n = bs->node0->next; n && n != bs->noden; n = n->next) {
        if (!n->t)
            return false;
        const double t = *n->t;
        // Repeats of the end knots are not interior knots and must not add rows.
        if (t <= k.start || t >= k.end)
            continue;
        // Comparing with the last stored value is enough because knots rise along the chain; the
        // test is exact, so nearly equal knots count as distinct.
        if (!k.interior.empty() && k.interior.back() == t)
            ++k.mult.back();
        else {
            k.interior.push_back(t);
            k.mult.push_back(1);
        }
    }
    return true;
}

// Tangent rows of a line: start from the right, a double knot once, a
// triple or higher knot from both sides, the end from the left.
std::vector<NuxiIsoTanRow> nuxiiso_tangent_rows(const NuxiIsoKnots &k)
{
    std::vector<NuxiIsoTanRow> rows;
    // Multiplicities {1, 2, 3} give the rows (-1, 1), (1, 1), (2, 1), (2, -1), (-2, -1): the
    // single knot gets none, the triple one gets two.
    rows.push_back({-1, 1});
    for (size_t i = 0; i < k.interior.size(); ++i) {
        if (k.mult[i] >= 2)
            rows.push_back({(int)i, 1});
        if (k.mult[i] >= 3)
            rows.push_back({(int)i, -1});
    }
    rows.push_back({-2, -1});
    return rows;
}

double nuxiiso_knot_at(const NuxiIsoKnots &k, int knot)
{
    return knot == -1 ? k.start : knot == -2 ? k.end : k.interior[(size_t)knot];
}

std::vector<NUX_SPLINE *> nuxiiso_members(NUX_LIST *l)
{
    // Stops at the list's length or at a null link, whichever comes first. The cast is unchecked,
    // so callers test the object id of each member before reading it as a spline.
    std::vector<NUX_SPLINE *> out;
    NUX_LINK *k = l->link0;
    for (int i = 0; k && i < l->length; ++i, k = k->next)
        out.push_back(static_cast<NUX_SPLINE *>(k->ob));
    return out;
}

// Room for a line's values and for a whole row of the record.
size_t nuxiiso_width(const NUX_MVLS_MOD *mod, const NUX_SPLINE *bs)
{
    // The larger of the two sizes plus one: dim 3 with w 4 gives 5 slots.
    return (size_t)(bs->dim > mod->w ? bs->dim : mod->w) + 1;
}

// One row: the surface's value (or derivative) at uv minus symbol row.
int nuxiiso_row(NUX_MVLS *s, int k, int row, const double *uv, const int *ord, bool soft)
{
    // Puts together the equation S(uv) - symbol[row] = 0: the symbol enters with -1, the surface
    // term with +1. Solving with symbols lets an update supply the numbers later without a new
    // solve. The codes -15, -16 and -17 tell which of the three steps failed.
    int st = 0;
    nux_mvls_peq_sym(s, -1.0, row, &st);
    if (st)
        return -15;
    nux_mvls_peq_dPi(s, 1.0, k, uv, ord, 0, &st);
    if (st)
        return -16;
    if (soft)
        nux_mvls_submit_sc(s, 100.0, &st);
    else
        nux_mvls_submit_hc(s, &st);
    return st ? -17 : 0;
}

int nuxiiso_build(NUX_MVLS *s, NUX_SURFACE *surface, const std::vector<NUX_SPLINE *> &lines,
                  const double *values, int direction, NuxiIsoLayout &layout, NUX_MVLS_MOD **out)
{
    // Lays out the rows, constrains the borders, submits one equation per row and solves for the
    // modifier record. The order matters: constraints come before nux_mvls_fix, the symbol count
    // before nux_mvls_sym, and the equations after both.
    const int nu = surface->nu + surface->mu, nv = surface->nv + surface->mv;
    const int nAcross = direction == 0 ? nu : nv, nRun = direction == 0 ? nv : nu;
    // The two border rows across the lines are constrained below, which leaves nAcross - 2 rows to
    // move. With nAcross 6, up to four lines are submitted as hard rows; from five on every row is
    // soft, since hard ones could ask for more than the surface can give.
    const bool soft = (int)lines.size() > nAcross - 2;
    const int k = nux_mvls_aob_index(s, surface);
    if (k < 0)
        return -11;
    const int runForm = direction == 0 ? surface->formv : surface->formu;
    const bool closed = runForm == 1 || runForm == 2;

    int st = 0, bad = 0;
    // Constrains the first and last control point row across the lines, at every position along
    // them. Errors are gathered in bad, and end the build only when the surface is open in the
    // running direction.
    for (int j = 0; j < nRun; ++j)
        for (int side = 0; side < 2; ++side) {
            const int i = side ? nAcross - 1 : 0;
            const int idx[2] = {direction == 0 ? i : j, direction == 0 ? j : i};
            nux_mvls_con_mx(s, k, idx, &st);
            bad |= st;
        }
    if (bad && !closed)
        return -12;
    // Ties the first and last control point along the lines together so the seam stays closed. The
    // border rows are left out, being constrained above.
    if (closed)
        for (int i = 1; i < nAcross - 1; ++i) {
            const int a[2] = {direction == 0 ? i : 0, direction == 0 ? 0 : i};
            const int b[2] = {direction == 0 ? i : nRun - 1, direction == 0 ? nRun - 1 : i};
            nux_mvls_eq_mxi(s, k, a, k, b, &st);
            if (st)
                return -23;
        }
    std::vector<NuxiIsoKnots> knots(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        if (!nuxiiso_knots(lines[i], knots[i]))
            return -16;
    layout.direction = direction;
    layout.lines.clear();
    int nrows = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        NuxiIsoLineRows rows;
        // On a closed surface the start and end of a line fall on the same seam point, so a second
        // position row would only repeat the first. An open line with one double interior knot
        // needs 2 + 1 + 3 = 6 rows.
        rows.ends = closed ? 1 : 2;
        rows.interior = (int)knots[i].interior.size();
        rows.tangents = nuxiiso_tangent_rows(knots[i]);
        nrows += rows.ends + rows.interior + (int)rows.tangents.size();
        layout.lines.push_back(rows);
    }
    nux_mvls_fix(s, &st);
    if (st)
        return -13;
    // one symbol per row: the symbolic row is sized by the symbol count
    s->nsym = nrows;
    nux_mvls_sym(s, &st);
    if (st)
        return -14;

    int row = 0;
    // Indices into uv: for direction 0 the line's value goes to uv[0] and the knot to uv[1], for
    // direction 1 the other way round.
    const int fix = direction == 0 ? 0 : 1, run = 1 - fix;
    // Position rows of all lines come first, then the tangent rows of all lines. Two open lines
    // without interior knots take rows 0 to 3 for positions and 4 to 7 for tangents. The update
    // gathers its values in this same order, so any change here must be made there too.
    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<double> at;
        at.push_back(knots[i].start);
        if (!closed)
            at.push_back(knots[i].end);
        at.insert(at.end(), knots[i].interior.begin(), knots[i].interior.end());
        const int ord[2] = {0, 0};
        for (double t : at) {
            double uv[2];
            uv[fix] = values[i];
            uv[run] = t;
            const int rc = nuxiiso_row(s, k, row++, uv, ord, soft);
            if (rc)
                return rc;
        }
    }
    for (size_t i = 0; i < lines.size(); ++i)
        for (const NuxiIsoTanRow &r : layout.lines[i].tangents) {
            double uv[2];
            uv[fix] = values[i];
            uv[run] = nuxiiso_knot_at(knots[i], r.knot);
            int ord[2] = {0, 0};
            // The sign carries the side of the derivative: 1 from the right, -1 from the left. The
            // other direction stays at order 0.
            ord[run] = r.side;
            const int rc = nuxiiso_row(s, k, row++, uv, ord, soft);
            if (rc)
                return rc;
        }
    nux_mvls_haze_same(s, k, 1.0, &st);
    if (st)
        return -18;
    nux_mvls_solve_sym(s, out, &st);
    if (st || !*out) {
        nux_mvls_mod_delete(out, nullptr);
        return -19;
    }
    nux_mvls_mod_init(*out, 0, &st);
    if (st) {
        nux_mvls_mod_delete(out, nullptr);
        return -19;
    }
    return 0;
}

} // namespace

int NUXI_InitSurfaceToInterpolateIsoLines(NUX_SURFACE *surface, void *lines, double *values, int count,
                                          int direction, NUX_MVLS_MOD **modifier)
{
    // Cleared ahead of the argument checks, so each error return leaves a null modifier behind if
    // the pointer was given.
    if (modifier)
        *modifier = nullptr;
    if (!surface || !lines || !values || !modifier)
        return -1;
    if (direction != 0 && direction != 1)
        return -4;
    if (nux_id_object(surface) != NUX_SURFACE_ID)
        return -2;
    if (nux_id_object(lines) != NUX_LIST_ID)
        return -3;
    NUX_LIST *list = static_cast<NUX_LIST *>(lines);
    if (list->length <= 0 || !list->link0)
        return -5;
    if (count != list->length)
        return -6;
    const bool check = Nux_get_check_status() != 0;
    if (check && nux_check(surface) < 0)
        return -8;
    const std::vector<NUX_SPLINE *> members = nuxiiso_members(list);
    for (NUX_SPLINE *bs : members) {
        if (nux_id_object(bs) != NUX_SPLINE_ID)
            return -7;
        if (check && nux_check(bs) < 0)
            return -9;
    }
    int st = 0;
    NUX_MVLS *s = nux_mvls_ob(surface, 1, &st);
    if (!s || st) {
        nux_mvls_db(&s, nullptr);
        return -10;
    }
    NuxiIsoLayout layout;
    NUX_MVLS_MOD *mod = nullptr;
    const int rc = nuxiiso_build(s, surface, members, values, direction, layout, &mod);
    // The system is needed for the build alone and is freed before rc is looked at, so success and
    // failure both release it. The status of the freeing counts only when the build itself
    // succeeded.
    nux_mvls_db(&s, &st);
    if (rc) {
        nux_mvls_mod_delete(&mod, nullptr);
        return rc;
    }
    if (st) {
        nux_mvls_mod_delete(&mod, nullptr);
        return -20;
    }
    {
        // Registered last, after every step that can fail, so the table holds no entry for a
        // record deleted on an error path.
        std::lock_guard<std::mutex> lock(nuxiiso_mutex);
        nuxiiso_layouts()[mod] = layout;
    }
    *modifier = mod;
    return 0;
}

int NUXI_UpdateSurfaceToInterpolateIsoLines(NUX_MVLS_MOD *modifier, void *lines)
{
    if (!modifier || !lines)
        return -1;
    if (nux_id_object(lines) != NUX_LIST_ID)
        return -2;
    // A private copy: the lock is released before the evaluations, and they need nothing more from
    // the table.
    NuxiIsoLayout layout;
    {
        std::lock_guard<std::mutex> lock(nuxiiso_mutex);
        auto it = nuxiiso_layouts().find(modifier);
        if (it == nuxiiso_layouts().end())
            return -5;
        layout = it->second;
    }
    const std::vector<NUX_SPLINE *> members = nuxiiso_members(static_cast<NUX_LIST *>(lines));
    if (members.size() != layout.lines.size())
        return -5;
    std::vector<NuxiIsoKnots> knots(members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        if (nux_id_object(members[i]) != NUX_SPLINE_ID || !nuxiiso_knots(members[i], knots[i]))
            return -5;
        // Only the number of distinct interior knots has to match. Their values may differ,
        // because each row is evaluated at the edited line's own knot with the same index.
        if ((int)knots[i].interior.size() != layout.lines[i].interior)
            return -5;
    }
    // Every value first, so a failed evaluation applies nothing.
    std::vector<std::vector<double>> vals;
    for (size_t i = 0; i < members.size(); ++i) {
        const NuxiIsoLineRows &rows = layout.lines[i];
        std::vector<double> at;
        at.push_back(knots[i].start);
        if (rows.ends == 2)
            at.push_back(knots[i].end);
        at.insert(at.end(), knots[i].interior.begin(), knots[i].interior.end());
        for (double t : at) {
            // Zero-filled to the full width, so coordinates the line does not have are passed on
            // as 0.
            std::vector<double> P(nuxiiso_width(modifier, members[i]), 0.0);
            if (nux_eval1_0(t, members[i], P.data()) < 0)
                return -3;
            vals.push_back(P);
        }
    }
    for (size_t i = 0; i < members.size(); ++i)
        for (const NuxiIsoTanRow &r : layout.lines[i].tangents) {
            std::vector<double> P(nuxiiso_width(modifier, members[i]), 0.0), D(P.size(), 0.0);
            // The evaluator writes the point to P and the first derivative to D; only the
            // derivative belongs to a tangent row.
            double *out[2] = {P.data(), D.data()};
            if (nux_eval1_n(nuxiiso_knot_at(knots[i], r.knot), members[i], r.side, 1, out) < 0)
                return -3;
            vals.push_back(D);
        }
    for (size_t row = 0; row < vals.size(); ++row) {
        int st = 0;
        // The position in vals is the symbol number the build gave the row.
        nux_mvls_mod_set(modifier, (int)row, vals[row].data(), &st);
        if (st)
            return -4;
    }
    return 0;
}

int NUXI_DeleteModifier(NUX_MVLS_MOD *modifier)
{
    if (!modifier)
        return 0;
    {
        // The entry goes before the record is freed. Once freed, the address could be given to a
        // modifier built on another thread, and a later erase would drop that one's layout.
        std::lock_guard<std::mutex> lock(nuxiiso_mutex);
        nuxiiso_layouts().erase(modifier);
    }
    int st = 0;
    nux_mvls_mod_delete(&modifier, &st);
    return st ? -1 : 0;
}
