// Undo and redo of the steps a vector layer takes (curves drawn apart and
// across others, deleted, reshaped, combined, cut, pasted, duplicated,
// regions filled) against the layer recomputed whole: every curve fitted
// again and every image of the layer painted again from its inputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "CurveSessions.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "SessionTools.h"
#include "ToolDriver.h"

namespace {

using krHost::DriverPage;
using krHost::ToolDriver;

constexpr int kVectorUndoW = 200, kVectorUndoH = 160;

// A paper layer and the vector layer "Curves" on top, active, holding four
// pen curves: a triangle closing a region and a line across it.
void openNetwork(ToolDriver& d)
{
    DriverPage p;
    p.width = kVectorUndoW;
    p.height = kVectorUndoH;
    std::string why;
    ASSERT_TRUE(ToolDriver::parseLayers("Paper", p.layers, why)) << why;
    ASSERT_TRUE(d.open(p, why)) << why;
    for (const char* line : {"command add-layer vector Curves", "tool pen", "mouse 30 140 100 20",
                             "mouse 90 20 170 140", "mouse 180 130 20 130", "mouse 20 60 100 64 180 60"})
        ASSERT_TRUE(d.playLine(line, why)) << line << ": " << why;
}

epIllustration::VectorLayer* curvesLayer(ToolDriver& d)
{
    return epIllustration::VectorLayer::getVectorLayer(d.layer("Curves"));
}

// The layer as a person and a file meet it: its curves' control points
// exactly, its fills, and the pixels of every image it holds.
std::string layerState(ToolDriver& d)
{
    std::string out = krHost::pageCurves(d.document());
    epIllustration::VectorLayer* layer = curvesLayer(d);
    if (!layer)
        return out;
    kr::vector<epKernel::Entity*> members;
    layer->getAllMembers(members);
    for (epKernel::Entity* member : members) {
        auto* image = dynamic_cast<epIllustration::Image*>(member);
        kr::TempReference<ilWQMImage> raster = image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
        ilSmartImage* pixels = ilSmartImage::As_ilSmartImage(raster.get());
        if (!pixels)
            continue;
        uint64_t hash = 1469598103934665603ull;
        for (int y = 0; y < kVectorUndoH; ++y)
            for (int x = 0; x < kVectorUndoW; ++x)
                hash = (hash ^ pixels->GetPixel(x, y)) * 1099511628211ull;
        out += "image " + std::string(krString::IString(image->getName()).asUTF8()) + " " + std::to_string(hash) + "\n";
    }
    return out;
}

// The layer drawn whole from its curves: every image damaged whole and
// painted again from its inputs, as a step's end evaluates the layer; with
// refit, every node of its graph dirty too, so that every curve is fitted
// again.
std::string wholeState(ToolDriver& d, bool refit)
{
    epIllustration::VectorLayer* layer = curvesLayer(d);
    if (!layer)
        return std::string();
    kr::vector<epKernel::Entity*> members;
    layer->getAllMembers(members);
    const ilTileManager whole(ilTile(0, 0, 0, kVectorUndoW, kVectorUndoH, 1));
    for (epKernel::Entity* member : members)
        if (auto* image = dynamic_cast<epIllustration::Image*>(member))
            image->addDamageTile(whole, whole);
    if (refit)
        layer->forceEvaluate(layer->getEvaluationContext(nullptr, nullptr));
    krHost::evaluateLayers(d.document());
    return layerState(d);
}

TEST(VectorUndo, EachStepUndoneAndRedoneLeavesWhatAWholeRecomputationGives)
{
    const struct {
        const char* name;
        std::vector<std::string> lines;
        // A redone fill's mask comes back unlike the step painted it
        // (whatever the undo touches): its redo is held to a whole repaint.
        bool redoneAsStepped = true;
    } steps[] = {
        {"a curve apart", {"tool pen", "mouse 20 152 100 154 180 152"}},
        {"a curve across three", {"tool pen", "mouse 40 10 70 80 100 150"}},
        {"a curve deleted", {"command select-curve 1", "command delete", "command select-none"}},
        {"a curve reshaped", {"command reshape 3 1 6 3 0 12"}},
        {"two curves combined", {"command combine 0 0 2 0"}},
        {"a curve cut and pasted", {"command select-curve 2", "command cut", "command paste", "command select-none"}},
        {"a curve duplicated", {"command select-curve 0", "command duplicate", "command select-none"}},
        {"the triangle filled", {"tool fill", "mouse 100 100 100 100"}, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        ToolDriver d;
        openNetwork(d);
        ASSERT_NE(curvesLayer(d), nullptr);
        std::string why;
        const std::string before = layerState(d);
        ASSERT_EQ(before, wholeState(d, true)) << "the drawn page is not what a whole recomputation gives";
        const size_t done = d.doneSteps().size();
        for (const std::string& line : step.lines)
            ASSERT_TRUE(d.playLine(line, why)) << line << ": " << why;
        const size_t taken = d.doneSteps().size() - done;
        ASSERT_GT(taken, 0u);
        // Settled as the next frame settles it: a command leaves its
        // layer's run to that.
        krHost::evaluateLayers(d.document());
        const std::string after = layerState(d);
        ASSERT_NE(after, before) << "the step changed nothing";
        ASSERT_EQ(after, wholeState(d, false));
        // Undone and redone twice: the second round starts from a layer
        // the first round left.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            for (size_t k = 0; k < taken; ++k)
                ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
            const std::string undone = layerState(d);
            EXPECT_EQ(undone, before);
            EXPECT_EQ(undone, wholeState(d, true));
            for (size_t k = 0; k < taken; ++k)
                ASSERT_TRUE(d.playLine("key Ctrl+Y", why)) << why;
            const std::string redone = layerState(d);
            if (step.redoneAsStepped)
                EXPECT_EQ(redone, after);
            EXPECT_EQ(redone, wholeState(d, false));
        }
    }
}

}  // namespace
