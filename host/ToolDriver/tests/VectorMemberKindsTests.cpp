// The lists a vector layer keeps of its members of a kind (its regions,
// what its clean-up looks at) against the layer's members walked whole,
// after every step of seeded random histories: curves drawn apart and
// across others, regions filled, curves deleted, cut and pasted, undone
// and redone at any depth, the page saved and opened again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/Contour.h"
#include "AddIns/CommonModel/Fills/RegionOperators.h"
#include "AddIns/CommonModel/Fills/RegionRepairKit.h"
#include "AddIns/CommonModel/Fills/SegmentName.h"
#include "AddIns/Illustration/GraphOperators/VectorFillToMaskOperator.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "ToolDriver.h"

namespace {

using krHost::DriverPage;
using krHost::ToolDriver;

constexpr int kKindsW = 200, kKindsH = 160;

bool kindsTestIsCurve(const epKernel::Entity* e)
{
    return dynamic_cast<const epCommonModel::NurbsCurve*>(e) != nullptr;
}

bool kindsTestIsCleanedUp(const epKernel::Entity* e)
{
    return dynamic_cast<const epCommonModel::RegionOperator*>(e) ||
           dynamic_cast<const epCommonModel::SegmentName*>(e) ||
           dynamic_cast<const epIllustration::VectorFillToMaskOperator*>(e);
}

std::vector<uint64_t> kindsIds(const kr::vector<epKernel::Entity*>& entities)
{
    std::vector<uint64_t> ids;
    for (epKernel::Entity* e : entities)
        ids.push_back(e ? e->getId() : 0);
    return ids;
}

std::vector<uint64_t> kindsWalked(const kr::vector<epKernel::Entity*>& all, bool (*test)(const epKernel::Entity*))
{
    std::vector<uint64_t> ids;
    for (epKernel::Entity* e : all)
        if (e && test(e))
            ids.push_back(e->getId());
    std::sort(ids.begin(), ids.end());
    return ids;
}

struct KindsSeen {
    int regions = 0;
    int cleanedUp = 0;
};

// The kept lists against the layer walked whole; "" when they agree.
std::string kindsDiffer(epIllustration::VectorLayer* layer, KindsSeen& seen)
{
    kr::vector<epKernel::Entity*> members, roots, kept;
    layer->getAllMembers(members);
    layer->getAllEntities(roots);
    auto isRegion = [](const epKernel::Entity* e) { return dynamic_cast<const epCommonModel::Region*>(e) != nullptr; };
    std::string out;
    epCommonModel::RegionRepairKit::regionsOf(layer, kept);
    const std::vector<uint64_t> regions = kindsWalked(members, isRegion);
    if (kindsIds(kept) != regions)
        out += "regions: kept " + std::to_string(kept.size()) + ", walked " + std::to_string(regions.size()) + "; ";
    layer->getCleanupCandidates(kept);
    const std::vector<uint64_t> cleaned = kindsWalked(roots, &kindsTestIsCleanedUp);
    if (kindsIds(kept) != cleaned)
        out += "clean-up: kept " + std::to_string(kept.size()) + ", walked " + std::to_string(cleaned.size()) + "; ";
    layer->getMembersOfKind(&kindsTestIsCurve, kept);
    const std::vector<uint64_t> curves = kindsWalked(members, &kindsTestIsCurve);
    if (kindsIds(kept) != curves)
        out += "curves: kept " + std::to_string(kept.size()) + ", walked " + std::to_string(curves.size()) + "; ";
    seen.regions = std::max(seen.regions, int(regions.size()));
    seen.cleanedUp = std::max(seen.cleanedUp, int(cleaned.size()));
    return out;
}

// One step of a history on the layer "Curves": its lines.
std::vector<std::string> kindsStep(std::mt19937& rng, int& undone)
{
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    auto at = [&](double x, double y) {
        char s[48];
        std::snprintf(s, sizeof s, " %.1f %.1f", x, y);
        return std::string(s);
    };
    auto anywhere = [&] { return at(5 + pick(kKindsW - 10), 5 + pick(kKindsH - 10)); };
    const int what = pick(10);
    if (what < 3) {
        // Mostly across the page, so that curves cross and close regions.
        std::string line = "mouse";
        for (int i = 0, n = 2 + pick(3); i < n; ++i)
            line += anywhere();
        undone = 0;
        return {"tool curve", line};
    }
    if (what < 5) {
        const std::string click = anywhere();
        undone = 0;
        return {"tool fill", "mouse" + click + click, "finish"};
    }
    if (what == 5) {
        undone = 0;
        const std::string curve = "command select-curve " + std::to_string(pick(4));
        switch (pick(3)) {
        case 0:
            return {curve, "command delete", "command select-none"};
        case 1:
            return {curve, "command cut", "command paste", "command select-none"};
        default:
            return {curve, "command duplicate", "command select-none"};
        }
    }
    if (what < 9) {
        std::vector<std::string> lines;
        for (int i = 0, n = 1 + pick(3); i < n; ++i)
            lines.push_back("key Ctrl+Z");
        undone += int(lines.size());
        return lines;
    }
    std::vector<std::string> lines;
    for (int i = 0, n = 1 + pick(std::max(1, undone)); i < n; ++i)
        lines.push_back(pick(2) ? "key Ctrl+Y" : "key Ctrl+Shift+Z");
    undone = std::max(0, undone - int(lines.size()));
    return lines;
}

TEST(VectorMemberKinds, KeptListsEqualTheLayerWalkedWholeAfterEveryStep)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string file = std::string(tmp ? tmp : "/tmp") + "/vector-member-kinds.ils";
    KindsSeen seen;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        ToolDriver d;
        DriverPage p;
        p.width = kKindsW;
        p.height = kKindsH;
        std::string why;
        ASSERT_TRUE(ToolDriver::parseLayers("Paper", p.layers, why)) << why;
        ASSERT_TRUE(d.open(p, why)) << why;
        // A triangle, a line across it and its two parts filled: the
        // history starts with regions, names and masks.
        for (const char* line : {"command add-layer vector Curves", "tool pen", "mouse 30 140 100 20",
                                 "mouse 90 20 170 140", "mouse 180 130 20 130", "mouse 20 60 100 64 180 60",
                                 "tool fill", "mouse 100 100 100 100", "finish", "tool fill", "mouse 100 40 100 40",
                                 "finish"})
            ASSERT_TRUE(d.playLine(line, why)) << line << ": " << why;
        auto layer = [&] { return epIllustration::VectorLayer::getVectorLayer(d.layer("Curves")); };
        ASSERT_NE(layer(), nullptr);
        // Asked before the history, so that the lists are kept through it.
        ASSERT_EQ(kindsDiffer(layer(), seen), "");
        std::vector<std::string> log;
        int undone = 0;
        for (int step = 0; step < 24; ++step) {
            std::vector<std::string> lines;
            if (step % 8 == 7) {
                log.push_back("save and open");
                ASSERT_TRUE(d.saveTo(file, why)) << why;
                ASSERT_TRUE(d.openFile(file, why)) << why;
                ASSERT_NE(layer(), nullptr);
                ASSERT_EQ(kindsDiffer(layer(), seen), "") << "after opening the saved page";
                undone = 0;
                continue;
            }
            lines = kindsStep(rng, undone);
            for (const std::string& line : lines) {
                log.push_back(line);
                // Undo past the start or a pick past the last curve is
                // refused: the history goes on.
                d.playLine(line, why);
            }
            ASSERT_NE(layer(), nullptr);
            const std::string differ = kindsDiffer(layer(), seen);
            if (!differ.empty()) {
                std::string history;
                for (const std::string& line : log)
                    history += line + "\n";
                FAIL() << differ << "after step " << step << " of\n" << history;
            }
        }
    }
    std::remove(file.c_str());
    // The histories reached what the lists are for.
    EXPECT_GT(seen.regions, 0);
    EXPECT_GT(seen.cleanedUp, 0);
}

}  // namespace
