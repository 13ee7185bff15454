// The vector fill tool on a vector layer of three crossing lines: a click
// inside fills the triangle they enclose (its mask against PIL's polygon
// filler), the stored region and its names, the closing curve made for a
// gap, move and create modes, reversed names, the identifiers printed in
// full, and the end that renders once at full quality.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Contexts/ConstrainedCurveContext.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Display/DrawScene.h"
#include "AddIns/CommonModel/Display/World.h"
#include "AddIns/CommonModel/Fills/Contour.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/RegionOperators.h"
#include "AddIns/CommonModel/Fills/SegmentName.h"
#include "AddIns/DesignCapture/Graph/DCRole.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/VectorFillToMaskOperator.h"
#include "AddIns/Illustration/Tools/VectorFillContext.h"
#include "AddIns/Illustration/VectorContent/FillEntities.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "Base/Utility/Intern.h"
#include "FillToolsTestUtil.h"
#include "Kernel/DataModel/SceneGraph.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "ToolsTestUtil.h"

using epIllustration::FillInfo;
using epIllustration::VectorFillContext;
using krLinear::Point2;

namespace vectorfilltest {

using filltest::lineSpline;

struct Types {
    Types() { filltest::fillTypes(); }
};

constexpr int kSize = 64;
// Three lines that cross pairwise: a triangle between them.
constexpr double kLines[3][4] = {{2, 10, 62, 10}, {10, 4, 36, 58}, {54, 4, 28, 58}};

struct VectorPage : Types, tooltest::Page {
    epKernel::Instance* instance = nullptr;
    epIllustration::VectorLayer* layer = nullptr;
    filltest::LayerSegments segments;
    std::vector<epCommonModel::NurbsCurve*> curves;
    kr::Reference<VectorFillContext> tool = VectorFillContext::create();

    explicit VectorPage(bool fourth = false)
    {
        epKernel::Transaction* t = start("size");
        doc->setSize(kSize, kSize);
        end(t);
        t = start("vector");
        instance = root->createVectorLayer(-1, epIllustration::eChannelModeColor);
        end(t);
        layer = dynamic_cast<epIllustration::VectorLayer*>(item(instance));
        t = start("curves");
        for (const auto& l : kLines)
            curves.push_back(
                epCommonModel::NurbsCurve::create(lineSpline(l[0], l[1], l[2], l[3]), layer, 6).get());
        // A fourth line across the triangle splits it in two.
        if (fourth)
            curves.push_back(epCommonModel::NurbsCurve::create(lineSpline(2, 30, 62, 30), layer, 6).get());
        end(t);
        segments.enable(layer, kSize);
        settle();
        tool->initialize(layer);
        tool->getFillContext()->setFloodFillType(FillInfo::eFillSolid);
    }
    ~VectorPage()
    {
        if (tool->isActive())
            tool->end(true, true, false);
        layer->getCurveSegmentManager()->disable();
    }
    void settle()
    {
        for (int i = 0; i < 5 && layer->getCurveSegmentManager()->isDirty(); ++i)
            layer->getCurveSegmentManager()->update();
    }
    epKernel::Entity* maskInput() const
    {
        return tool->getVectorFillToMaskOperator()->getInputEntity(
            epDC::Role(krString::intern("RoleVector_Input_VectorFillRegion"), 0, true));
    }
    int regions() const
    {
        kr::vector<uint64_t> ids;
        return tool->getExistingVectorFillRegions(ids);
    }
    // The mask of the tool's current fill region, rendered.
    ilSmartImage* mask()
    {
        epIllustration::VectorFillToMaskOperator* op = tool->getVectorFillToMaskOperator().get();
        if (!op)
            return nullptr;
        op->evaluate(nullptr);
        kr::TempReference<ilWQMImage> raster = tool->getFillMaskImage()->getWQMImage(false);
        held = raster;
        return raster.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(raster.get());
    }
    kr::TempReference<ilWQMImage> held;
};

std::string runOracle(const std::string& input)
{
    const char* dir = std::getenv("KR_TEST_DATA_DIR");
    const std::string script = std::string(dir ? dir : ".") + "/fill_region_oracle.py";
    char name[] = "/tmp/vectorfillXXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0)
        return "";
    FILE* f = ::fdopen(fd, "w");
    std::fputs(input.c_str(), f);
    std::fclose(f);
    FILE* out = ::popen(("/usr/bin/python3 '" + script + "' < '" + name + "'").c_str(), "r");
    std::string text;
    char buffer[512];
    while (out && std::fgets(buffer, sizeof buffer, out))
        text += buffer;
    if (out)
        ::pclose(out);
    std::remove(name);
    return text;
}

// Reaches the region the tool fills, as a found region with a closed gap
// would give it.
struct Probe : VectorFillContext {
    static kr::Reference<Probe> make() { return kr::Reference<Probe>(new Probe()); }
    Contour& current() { return m_currentRegion; }
};

}  // namespace vectorfilltest

namespace vectorfilltest {

struct ProbePage : VectorPage {
    kr::Reference<Probe> probe = Probe::make();
    ProbePage()
    {
        probe->initialize(layer);
        probe->getFillContext()->setFloodFillType(FillInfo::eFillSolid);
    }
    ~ProbePage()
    {
        if (probe->isActive())
            probe->end(true, true, false);
    }
};

}  // namespace vectorfilltest

using vectorfilltest::VectorPage;

TEST(VectorFill, AClickInsideThreeCrossingLinesFillsTheTriangleTheyEnclose)
{
    VectorPage l;
    ASSERT_TRUE(l.tool->start(l.view.get()));
    EXPECT_EQ(krString::IString(l.tool->getOperationName()), krString::IString(u"VectorFillContext"));
    // A point off every loop finds nothing.
    VectorFillContext::SegmentList visited, whiskers;
    EXPECT_TRUE(l.tool->calculateRegionForPoint(krLinear::Point2Flt(5, 40), visited, whiskers).outer.segments.empty());
    EXPECT_EQ(l.tool->calculateRegionForPoint(krLinear::Point2Flt(30, 20), visited, whiskers).outer.segments.size(), 3u);
    EXPECT_TRUE(l.layer->getCurveSegmentManager()->isEnabled());
    // The click: the anchor moves into the triangle.
    l.tool->setAnchorPoint(Point2(30, 20), true);
    ASSERT_EQ(l.tool->getCurrentRegion().outer.segments.size(), 3u);
    EXPECT_EQ(l.regions(), 1);
    EXPECT_NE(l.tool->getRegionFromNUXRegion(l.tool->getCurrentRegion()), nullptr);
    // The region's outline by PIL's polygon filler against the mask, one
    // pixel of band either way.
    std::ostringstream in;
    in << vectorfilltest::kSize << " " << vectorfilltest::kSize;
    for (const auto& line : vectorfilltest::kLines)
        for (double v : line)
            in << " " << v;
    std::istringstream peer(vectorfilltest::runOracle(in.str() + "\n"));
    double corners[6] = {0, 0, 0, 0, 0, 0};
    for (double& c : corners)
        ASSERT_TRUE(peer >> c);
    std::vector<std::string> rows(vectorfilltest::kSize);
    for (std::string& row : rows)
        ASSERT_TRUE(peer >> row);
    ilSmartImage* mask = l.mask();
    ASSERT_NE(mask, nullptr);
    auto want = [&](int x, int y) { return x >= 0 && y >= 0 && x < 64 && y < 64 && rows[y][x] == '1'; };
    int checked = 0, wrong = 0, inside = 0;
    for (int y = 0; y < vectorfilltest::kSize; ++y)
        for (int x = 0; x < vectorfilltest::kSize; ++x) {
            const bool in0 = want(x, y);
            bool band = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    band = band || want(x + dx, y + dy) != in0;
            // Beyond its tile the mask holds nothing; the bound points place
            // the tile.
            const ilTile tb = mask->getBounds();
            if (band || x < tb.x || y < tb.y || x >= tb.x + tb.nx || y >= tb.y + tb.ny)
                continue;
            ++checked;
            inside += in0;
            const unsigned v = mask->GetPixel(x, y) & 0xffu;
            // Edge pixels carry partial coverage: the mask is clear
            // inside (below half) and opaque outside.
            wrong += in0 ? v >= 128u : v < 128u;
        }
    EXPECT_GT(inside, 200);
    EXPECT_GT(checked, 2000);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(mask->GetPixel(30, 20) & 0xffu, 0u);
}

TEST(VectorFill, TheContourDumpPrintsWholeIdentifiers)
{
    VectorPage l;
    ASSERT_TRUE(l.tool->start(l.view.get()));
    l.tool->setAnchorPoint(Point2(30, 20), true);
    const std::string text = l.tool->contourInfo();
    for (epCommonModel::NurbsCurve* c : l.curves) {
        // Appended, not concatenated: GCC 12's -Wrestrict misfires on
        // a literal plus a temporary string in Release.
        std::string tag("[");
        tag.append(std::to_string(c->getId())).append("] ");
        EXPECT_NE(text.find(tag), std::string::npos) << text;
    }
    EXPECT_EQ(text.find("???"), std::string::npos);
}

TEST(VectorFillModes, MoveModeRetargetsTheMaskAndRemovesTheRegionItLeft)
{
    VectorPage l(true);
    ASSERT_TRUE(l.tool->start(l.view.get()));
    l.tool->setAnchorPoint(Point2(30, 20), true);
    ASSERT_EQ(l.regions(), 1);
    epKernel::Entity* first = l.maskInput();
    ASSERT_NE(first, nullptr);
    const uint64_t firstId = first->getId();
    // Not applied yet: the same entities follow the anchor upwards.
    epIllustration::FillWarpOperator* op = l.tool->getOperator();
    l.tool->setAnchorPoint(Point2(31, 40), true);
    EXPECT_EQ(l.tool->getOperator(), op);
    ASSERT_EQ(l.tool->apply(krString::intern_dynamic(u"moved")), 1);
    EXPECT_EQ(l.regions(), 1);
    epKernel::Entity* second = l.maskInput();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->getId(), firstId);
    EXPECT_EQ(l.layer->getEntity(epKernel::EntityKey(firstId)), nullptr);
    // A move within the current region changes nothing.
    l.tool->setAnchorPoint(Point2(32, 38), true);
    EXPECT_EQ(l.maskInput(), second);
    EXPECT_EQ(l.regions(), 1);
}

TEST(VectorFillModes, CreateModeKeepsTheFillsMadeBefore)
{
    VectorPage l(true);
    l.tool->setCreateNewFill(true);
    ASSERT_TRUE(l.tool->start(l.view.get()));
    l.tool->setAnchorPoint(Point2(30, 20), true);
    ASSERT_EQ(l.regions(), 1);
    ASSERT_EQ(l.tool->apply(krString::intern_dynamic(u"first")), 1);
    epIllustration::FillWarpOperator* op = l.tool->getOperator();
    l.tool->setAnchorPoint(Point2(31, 40), true);
    EXPECT_EQ(l.regions(), 2);
    // The applied fill keeps its entities; the new one has its own.
    EXPECT_NE(l.tool->getOperator(), op);
    EXPECT_NE(op->getMembership(), nullptr);
}

TEST(VectorFillRegions, AStoredNameMatchesItsSegmentEitherWayRound)
{
    VectorPage l;
    ASSERT_TRUE(l.tool->start(l.view.get()));
    l.tool->setAnchorPoint(Point2(30, 20), true);
    epIllustration::VectorFillRegion* region = l.tool->getRegionFromNUXRegion(l.tool->getCurrentRegion());
    ASSERT_NE(region, nullptr);
    kr::vector<uint64_t> ids;
    ASSERT_EQ(l.tool->getExistingVectorFillRegions(ids), 1);
    EXPECT_EQ(ids[0], region->getId());
    for (const VectorFillContext::Segment& s : l.tool->getCurrentRegion().outer.segments) {
        epCommonModel::SegmentName* name = nullptr;
        for (int i = 0; i < 3 && !name; ++i)
            if (epCommonModel::SegmentName* n = l.tool->getRegionSegmentByIndex(ids[0], i))
                if (VectorFillContext::segAndNameMatch(s, n))
                    name = n;
        ASSERT_NE(name, nullptr);
        VectorFillContext::Segment reversed = s;
        std::swap(reversed.v0, reversed.v1);
        EXPECT_TRUE(VectorFillContext::segAndNameMatch(reversed, name));
        // Another curve's segment never matches.
        VectorFillContext::Segment other = s;
        other.baseCurve = epSupport::WeakReference<epCommonModel::NurbsCurve>(
            s.baseCurve.get() == l.curves[0] ? l.curves[1] : l.curves[0]);
        EXPECT_FALSE(VectorFillContext::segAndNameMatch(other, name));
    }
    EXPECT_EQ(l.tool->getRegionSegmentByIndex(ids[0], 3), nullptr);
    kr::vector<krNUX::nuxCompactSpline> pieces;
    EXPECT_EQ(l.tool->getRegionName(ids[0], 7, pieces), -1);
    EXPECT_EQ(l.tool->getRegionName(ids[0] + 999, 0, pieces), -1);
    EXPECT_EQ(l.tool->getNumRegionInnerBounds(ids[0] + 999), 0);
    // makeRegions for a region that has one already makes no second.
    l.tool->makeRegions(false);
    EXPECT_EQ(l.regions(), 1);
}

TEST(VectorFillRegions, AClosingSegmentWithoutACurveGetsOneWithTheStrokeScheme)
{
    vectorfilltest::ProbePage l;
    ASSERT_TRUE(l.probe->start(l.view.get()));
    VectorFillContext::SegmentList visited, whiskers;
    l.probe->current() = l.probe->calculateRegionForPoint(krLinear::Point2Flt(30, 20), visited, whiskers);
    ASSERT_EQ(l.probe->current().outer.segments.size(), 3u);
    // The first side as a closed gap: its piece of line, no curve.
    l.probe->current().outer.segments[0].baseCurve = epSupport::WeakReference<epCommonModel::NurbsCurve>();
    // Such a region matches no stored one until it has its curves.
    EXPECT_EQ(l.probe->getRegionFromNUXRegion(l.probe->current()), nullptr);
    l.probe->makeRegions(false);
    epCommonModel::NurbsCurve* made = l.probe->current().outer.segments[0].baseCurve.get();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getMembership(), l.layer);
    for (epCommonModel::NurbsCurve* c : l.curves)
        EXPECT_NE(made, c);
    ASSERT_NE(made->getShader(), nullptr);
    EXPECT_TRUE(made->getShader()->getColorScheme() == krString::CString("ui|epIllustration|VectorStrokeCurveDraw"));
    EXPECT_EQ(l.regions(), 1);
}

TEST(VectorFillEnd, EndingRendersTheFillOnceAtFullQualityAndKeepsIt)
{
    VectorPage l;
    ASSERT_TRUE(l.tool->start(l.view.get()));
    l.tool->setAnchorPoint(Point2(30, 20), true);
    epIllustration::FillWarpOperator* op = l.tool->getOperator();
    kr::Reference<epIllustration::FillWarpOperator> hold(op);
    l.tool->setInteractionMode(true);
    ASSERT_EQ(op->getResampleQuality(), 0);
    // The fill rendered once while dragging: the mask, then the fill.
    ASSERT_NE(l.mask(), nullptr);
    const ilTileManager page(ilTile(0, 0, 0, vectorfilltest::kSize, vectorfilltest::kSize, 1));
    l.tool->getFilledImage()->addDamageTile(page, page);
    op->evaluate(nullptr);
    ASSERT_EQ(l.tool->apply(krString::intern_dynamic(u"fill")), 1);
    l.tool->end(false, false, false);
    EXPECT_EQ(op->getResampleQuality(), 1);
    // The fill stays in the layer as a stored fill region.
    EXPECT_EQ(op->getMembership(), l.layer);
    EXPECT_EQ(l.regions(), 1);
}

TEST(VectorFill, TakesAParentLikeEveryToolAndCastsBackToItsClass)
{
    vectorfilltest::Types types;
    kr::Reference<epIllustration::FillWarpToolContext> parent = epIllustration::FillWarpToolContext::create(nullptr);
    kr::Reference<VectorFillContext> child = VectorFillContext::create(parent.get());
    EXPECT_EQ(child->getParent(), parent.get());
    EXPECT_EQ(VectorFillContext::create()->getParent(), nullptr);
    EXPECT_EQ(VectorFillContext::getAsVectorFillContext(child.get()), child.get());
    EXPECT_EQ(VectorFillContext::getAsVectorFillContext(parent.get()), nullptr);
    EXPECT_EQ(epIllustration::FillWarpToolContext::getAsFillWarpContext(child.get()), child.get());
    // Vector fills keep their corners and edges: nothing is made transient.
    EXPECT_FALSE(child->getEntityCreatedTransient());
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(child->getBoundaryContext(i)->getTransientEntities());
}
