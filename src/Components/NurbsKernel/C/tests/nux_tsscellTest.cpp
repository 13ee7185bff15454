// Cutting values of a cell: the first of 0.5, 0.45, 0.55, 0.475, 0.525 of
// the range that neither grazes a vertex nor touches the boundary without
// crossing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/tessellation/nux_tsscell.h"

namespace {

// A polygon over the given (u, v) corners, counter-clockwise.
struct TssCellPoly {
    NUX_TSS_MESH *m = nux_tss_fetch_mesh(4, 16, 4);
    NUX_TSS_POLY *p = nullptr;
    explicit TssCellPoly(const std::vector<std::array<double, 2>> &uv)
    {
        p = nux_tss_fetch_poly(m);
        nux_tss_mesh_add_poly(m, p);
        for (size_t i = 0; i < uv.size(); ++i) {
            NUX_TSS_EDGE *e = nux_tss_fetch_edge(m);
            nux_tss_mesh_add_edge(m, e);
            nux_tss_poly_add_edge(p, e, nullptr);
            const auto &a = uv[i], &b = uv[(i + 1) % uv.size()];
            e->end[0].uv[0] = a[0];
            e->end[0].uv[1] = a[1];
            e->end[1].uv[0] = b[0];
            e->end[1].uv[1] = b[1];
        }
    }
    ~TssCellPoly() { nux_tss_return_mesh(&m); }
};

} // namespace

TEST(NuxTssCell, SplitValuesStepAwayFromVerticesBesideTheLine)
{
    nux_init();
    // Vertices on the bottom side just beside each tried u in turn.
    const struct {
        std::vector<double> near;
        double want;
    } cases[] = {
        {{}, 0.5},
        {{0.5 + 5e-7}, 0.45},
        {{0.5 + 5e-7, 0.45 - 5e-7}, 0.55},
        {{0.5 + 5e-7, 0.45 - 5e-7, 0.55 + 2e-7}, 0.475},
        {{0.5 + 5e-7, 0.45 - 5e-7, 0.55 + 2e-7, 0.475 + 3e-7}, 0.525},
        {{0.5 + 5e-7, 0.45 - 5e-7, 0.55 + 2e-7, 0.475 + 3e-7, 0.525 - 4e-7}, 0.5},
    };
    for (const auto &c : cases) {
        std::vector<double> xs = c.near;
        std::sort(xs.begin(), xs.end());
        std::vector<std::array<double, 2>> uv = {{{0, 0}}};
        for (double x : xs)
            uv.push_back({{x, 0}});
        uv.insert(uv.end(), {{{1, 0}}, {{1, 1}}, {{0, 1}}});
        TssCellPoly poly(uv);
        double su, sv;
        nux_tss_split_values(poly.p, 0, 1, 2, 4, &su, &sv);
        EXPECT_DOUBLE_EQ(su, c.want) << c.near.size();
        EXPECT_DOUBLE_EQ(sv, 3.0); // nothing beside the v line
    }
}

TEST(NuxTssCell, SplitValuesAvoidLinesThatOnlyTouchTheBoundary)
{
    nux_init();
    // A spike whose tip lies on u = 0.5 and turns back: the line touches.
    TssCellPoly spike({{{0, 0}}, {{1, 0}}, {{1, 1}}, {{0.4, 1}}, {{0.5, 0.6}}, {{0.3, 1}}, {{0, 1}}});
    double su, sv;
    nux_tss_split_values(spike.p, 0, 1, 0, 1, &su, &sv);
    EXPECT_DOUBLE_EQ(su, 0.45);
    // A vertex on the line where the boundary crosses it is fine.
    TssCellPoly cross({{{0, 0}}, {{0.5, 0}}, {{1, 0}}, {{1, 1}}, {{0, 1}}});
    nux_tss_split_values(cross.p, 0, 1, 0, 1, &su, &sv);
    EXPECT_DOUBLE_EQ(su, 0.5);
}
