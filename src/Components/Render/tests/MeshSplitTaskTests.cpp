/*
 * Steps MeshSplitTask through run() until isFinished() and checks the sub-meshes and subsets it
 * leaves behind. splitTestGrid builds the source mesh; splitRunToEnd does the stepping and returns
 * the number of runs, with the state before each run if asked. The tests then compare the runs,
 * the finish signal and the debug log with the pieces, whose count decides how many runs are
 * expected.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "Base/OS/AppOutput.h"
#include "Base/OS/DebugChannel.h"
#include "Base/Utility/String.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshElements.h"
#include "GeometryDefinitions/Remap.h"
#include "Render/MeshSplitTask.h"
#include "Render/RenderState.h"

using namespace krRen;

namespace {

// A grid of cols x rows vertices, two triangles per cell.
kr::Reference<krGeom::CompactMesh> splitTestGrid(int cols, int rows)
{
    std::vector<krGeom::MeshVertex> v;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            v.push_back({float(c), float(r), 0.0f});
    kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh(int32_t(v.size()), v.data()));
    std::vector<int32_t> t;
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < cols; ++c) {
            // Corners of the cell: with cols = 8, r = 1, c = 2 they are a = 10, b = 11, d = 18, e
            // = 19, giving triangles (10, 11, 19) and (10, 19, 18), both wound the same way.
            const int32_t a = r * cols + c, b = a + 1, d = a + cols, e = d + 1;
            t.insert(t.end(), {a, b, e, a, e, d});
        }
    mesh->copyTriangles(int32_t(t.size() / 3), t.data());
    return mesh;
}

struct SplitFinishCounter {
    int fired = 0;
    void onFinished() { ++fired; }
};

int splitRunToEnd(MeshSplitTask& task, std::vector<int>* states = nullptr)
{
    int runs = 0;
    // The cap turns a task that never finishes into a failed expectation rather than a hang, so a
    // caller that needs completion must still check isFinished().
    while (!task.isFinished() && runs < 100000) {
        // Read before run(), so the entry is the state that the coming run works in.
        if (states)
            states->push_back(task.getState());
        task.run();
        ++runs;
    }
    return runs;
}

}  // namespace

TEST(MeshSplitTask, LargeMeshSplitsWithinThePartitionSize)
{
    kr::Reference<krGeom::CompactMesh> grid = splitTestGrid(320, 313);  // 100,160 vertices
    struct Case {
        bool strips, remap;
        int32_t limit;
    };
    // 21845 is 65535 / 3, so a piece whose vertices tripled in renumbering would still fit 16
    // bits. With 100,160 vertices that limit means at least 5 pieces, against at least 2 for
    // 65535.
    for (const Case& c : {Case{true, true, 21845}, Case{false, false, 65535}}) {
        kr::Reference<MeshSplitTask> task(new MeshSplitTask(*grid, c.strips, c.remap, false));
        EXPECT_EQ(task->partitionSize(), c.limit);
        SplitFinishCounter counter;
        task->splitFinished.connect(&counter, &SplitFinishCounter::onFinished);
        const int runs = splitRunToEnd(*task);
        EXPECT_EQ(counter.fired, 1);
        const auto& subs = task->getSubMeshes();
        const int k = subs.size();
        ASSERT_GE(k, 2);
        ASSERT_EQ(task->getSubsets().size(), k);
        for (const auto& subset : task->getSubsets())
            EXPECT_LE(subset->getNumVertices(), c.limit);
        int triangles = 0;
        for (const auto& sub : subs) {
            // Renumbering may repeat vertices, but never past 16 bits.
            EXPECT_LE(sub->getNumVertices(), 65535);
            triangles += sub->getNumTriangles() + 0;
            if (c.strips) {
                EXPECT_GT(sub->getNumTriStrips(), 0);
            }
        }
        if (!c.strips) {
            EXPECT_EQ(triangles, grid->getNumTriangles());
        }
        // 1 + (k + 1) + k + (k or 1) + (k or 1) + 1 runs.
        const int stateRuns = c.strips ? k : 1;
        const int remapRuns = c.remap ? k : 1;
        // For k = 5 with strips and remap: 1 + 6 + 5 + 5 + 5 + 1 = 23. For k = 2 with neither: 1 +
        // 3 + 2 + 1 + 1 + 1 = 9, because a step that is switched off still takes one run.
        EXPECT_EQ(runs, 1 + (k + 1) + k + stateRuns + remapRuns + 1);
    }
}

TEST(MeshSplitTask, SequentialIndicesNeedRemapAndStateLinesRise)
{
    kr::Reference<krGeom::CompactMesh> grid = splitTestGrid(8, 8);
    // The last argument asks for sequential indices, but it takes effect only together with the
    // remap flag before it.
    kr::Reference<MeshSplitTask> plain(new MeshSplitTask(*grid, true, false, true));
    EXPECT_FALSE(plain->useSequentialIndices());
    kr::Reference<MeshSplitTask> seq(new MeshSplitTask(*grid, true, true, true));
    EXPECT_TRUE(seq->useSequentialIndices());

    char path[] = "/tmp/kr_split_outXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    krOS::AppOutput::getInstance().out.open(krString::IString(path, krString::UTF8Encoding), false);
    debugChannelVBO().enable(true);
    std::vector<int> states;
    splitRunToEnd(*seq, &states);
    debugChannelVBO().enable(false);
    krOS::AppOutput::getInstance().out.close();

    FILE* f = std::fopen(path, "r");
    ASSERT_NE(f, nullptr);
    std::vector<int> logged;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        const char* at = std::strstr(line, "state(");
        // "state(" is six characters long, so at + 6 is the number: "state(3)" gives 3, as atoi
        // stops at the bracket. Lines without it are skipped.
        if (at)
            logged.push_back(std::atoi(at + 6));
    }
    std::fclose(f);
    std::remove(path);
    EXPECT_EQ(logged, states);
    // One sub-mesh: states 0, 1 twice, 2, 3, 4, 5.
    EXPECT_EQ(states, (std::vector<int>{0, 1, 1, 2, 3, 4, 5}));
    // Sequential renumbering gives every strip point its own vertex.
    ASSERT_EQ(seq->getSubMeshes().size(), 1);
    const krGeom::CompactMesh& sub = *seq->getSubMeshes()[0];
    EXPECT_EQ(sub.getNumVertices(), sub.getNumTriStripPoints() + sub.getNumTriFanPoints());
}

TEST(MeshSplitTask, EmptyMeshEndsAtOnce)
{
    krGeom::CompactMesh empty;
    kr::Reference<MeshSplitTask> task(new MeshSplitTask(empty, true, true, false));
    SplitFinishCounter counter;
    task->splitFinished.connect(&counter, &SplitFinishCounter::onFinished);
    // One run is enough: with nothing to split the task goes straight to its end, yet still fires
    // splitFinished.
    EXPECT_EQ(splitRunToEnd(*task), 1);
    EXPECT_EQ(counter.fired, 1);
    EXPECT_EQ(task->getSubMeshes().size(), 0);
}

TEST(MeshSplitTask, ASubMeshRenumberedPastSixteenBitsIsSplitAgain)
{
    // Every cell's two triangles four times over: one subset of 4,900
    // vertices whose strip points, each its own vertex, pass 65,535.
    kr::Reference<krGeom::CompactMesh> grid = splitTestGrid(70, 70);
    const int32_t cellTriangles = grid->getNumTriangles();
    // Taken as a copy before copyTriangles replaces the mesh's list. 69 * 69 cells give 9,522
    // triangles here and 38,088 after the fourfold repeat.
    std::vector<int32_t> t(grid->getTrianglesRaw(), grid->getTrianglesRaw() + 3 * cellTriangles);
    std::vector<int32_t> repeated;
    for (int k = 0; k < 4; ++k)
        repeated.insert(repeated.end(), t.begin(), t.end());
    grid->copyTriangles(int32_t(repeated.size() / 3), repeated.data());
    const int32_t total = grid->getNumTriangles();

    kr::Reference<MeshSplitTask> task(new MeshSplitTask(*grid, true, true, true));
    splitRunToEnd(*task);
    ASSERT_TRUE(task->isFinished());
    const auto& subs = task->getSubMeshes();
    const auto& subsets = task->getSubsets();
    // The 4,900 vertices start as one subset, so a second piece can only come from splitting again
    // after renumbering.
    ASSERT_GT(subs.size(), 1);
    ASSERT_EQ(subs.size(), subsets.size());
    // Indexed by source triangle, so the four copies of a cell triangle count separately. A lost
    // triangle leaves 0 and a shared one 2, and both lower the count of ones below total.
    std::vector<int> seen(total, 0);
    int32_t triangles = 0;
    for (int i = 0; i < subs.size(); ++i) {
        EXPECT_LE(subs[i]->getNumVertices(), 65535) << i;
        EXPECT_GT(subs[i]->getNumVertices(), 0) << i;
        triangles += subs[i]->getNumTriangles();
        for (int32_t k = 0; k < subsets[i]->getNumTriangles(); ++k)
            ++seen[subsets[i]->getTriangleRefs()[k]];
    }
    // Every source triangle lands in exactly one piece.
    EXPECT_EQ(triangles, total);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), total);
}
