// The page's selection operators in a real illustration: the outline kept
// from the selection mask (clipped to the canvas, outside undo) and the
// composite of the selection with the add-on mask.
#include <gtest/gtest.h>

#include <vector>

#include "OperatorTestUtil.h"

#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/LineSegments.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/GraphOperators/PageMaskOperators.h"
#include "Kernel/DataModel/EntityKey.h"

using epIllustration::AddOnMaskOperator;
using epIllustration::LineSeg;
using epIllustration::MaskImage;
using epIllustration::MaskToLineSegmentOperator;
using epIllustration::RootLayerGroup;
using epIllustration::SequencePoint;

namespace pagemasktest {

// The canvas size the expectations rest on: the last column is 199 and the last row 149. Only the
// lasso test selects past it, up to x = 260; the other rectangles lie wholly inside.
constexpr int kW = 200, kH = 150;

// An illustration with its root layer group and a view for transactions. The root is a plain
// pointer taken from the document, so it must not be used once the Page is gone.
struct Page {
    kr::Reference<epIllustration::Illustration> doc;
    kr::Reference<epKernel::OccurrenceRoot> view;
    RootLayerGroup* root = nullptr;
    Page()
    {
        // The types have to be registered before the illustration is created on the next line.
        optest::addIn();
        doc = epIllustration::Illustration::create(2);
        doc->setSize(kW, kH);
        root = doc->getRootLayerGroup();
        view = epKernel::OccurrenceRoot::create(nullptr);
    }
    // This runs before the members are released, so the active root is cleared while the view
    // still exists.
    ~Page() { epKernel::resetActiveOccurrenceRoot(nullptr); }
    template <class Op>
    Op* op(const krString::ConstantCString& name)
    {
        const krString::IString key(name.asChar(), krString::UTF8Encoding);
        // The cast gives null both when the root has no entity of that name and when the entity is
        // of another type. Callers therefore assert on the result before they use it.
        return dynamic_cast<Op*>(root->getEntity(epKernel::EntityKey(krString::intern_dynamic(key))));
    }
    MaskToLineSegmentOperator* outlineOp() { return op<MaskToLineSegmentOperator>(epIllustration::names::maskToLineSegmentOp()); }
    AddOnMaskOperator* addOnOp() { return op<AddOnMaskOperator>(epIllustration::names::addOnMaskOp()); }
    epKernel::Transaction* start(const char* name)
    {
        return epKernel::startTransaction(view.get(),
                                          krString::intern_dynamic(krString::IString(name, krString::UTF8Encoding)));
    }
    void end(epKernel::Transaction* t) { epKernel::endTransaction(view.get(), t); }
    bool undo() { return epKernel::undoTransaction(view.get(), nullptr); }
};

// Builds a closed outline: each point carries a corner and the vector to the next corner, and the
// modulo leads the last one back to the first. For rect(10, 10, 40, 30) the points are (10, 10)
// with (30, 0), (40, 10) with (0, 20), (40, 30) with (-30, 0) and (10, 30) with (0, -20).
kr::vector<SequencePoint> rect(double x0, double y0, double x1, double y1)
{
    const double v[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    kr::vector<SequencePoint> out;
    for (int i = 0; i < 4; ++i)
        out.push_back(SequencePoint{v[i][0], v[i][1], v[(i + 1) % 4][0] - v[i][0], v[(i + 1) % 4][1] - v[i][1]});
    return out;
}

// Reads the low byte of the pixel as the mask value. A mask without a smart image reads as 0, so
// an expected 0 alone does not prove that pixels exist.
uint8_t at(MaskImage* m, int x, int y)
{
    ilSmartImage* s = ilSmartImage::As_ilSmartImage(m->getWQMImage(false).get());
    return s ? uint8_t(s->GetPixel(x, y) & 0xFFu) : 0;
}

TEST(MaskToLineSegmentOperator, OutlineOfTheSelectionInsideTheCanvasOutsideUndo)
{
    Page page;
    MaskToLineSegmentOperator* op = page.outlineOp();
    ASSERT_NE(op, nullptr);
    epIllustration::LineSegments* segments = page.root->getMaskLineSegments();
    ASSERT_NE(segments, nullptr);

    // The mask edit and the evaluation share one transaction. Had the outline been recorded, the
    // undo below would take it back together with the mask.
    epKernel::Transaction* t = page.start("lasso");
    // A selection reaching past the right edge of the canvas.
    page.root->getMask()->applySequence(rect(150, 20, 260, 60), MaskImage::eReplace, false);
    // Column 199 is the last one on the canvas, so the selection really reaches the border that
    // the outline has to stop at.
    EXPECT_EQ(at(page.root->getMask(), 199, 40), 255);
    ASSERT_TRUE(op->evaluate(nullptr));
    page.end(t);

    const kr::vector<kr::vector<LineSeg>>& lists = segments->getLineSegsList();
    ASSERT_EQ(lists.size(), 1);
    int rightEdge = 0;
    for (const LineSeg& s : lists[0]) {
        EXPECT_LT(s.x, kW);
        EXPECT_GE(s.x, 150);
        // The selection goes on to x = 260, so a right edge at column 199 can only come from
        // clipping to the canvas.
        if (s.x == kW - 1 && (s.edgeFlags & LineSeg::eRight))
            ++rightEdge;
    }
    // Rows 20 to 60 both count, which gives 60 - 20 + 1 = 41 edges.
    EXPECT_EQ(rightEdge, 41);
    EXPECT_EQ(lists[0].front(), LineSeg(150, 20, 9));

    // Undo takes the mask back but not the outline: it was never recorded.
    const size_t count = size_t(lists[0].size());
    ASSERT_TRUE(page.undo());
    EXPECT_EQ(at(page.root->getMask(), 170, 40), 0);
    ASSERT_EQ(segments->getLineSegsList().size(), 1);
    EXPECT_EQ(size_t(segments->getLineSegsList()[0].size()), count);
    // The outline follows the mask only when the operator is evaluated. This run sees the mask
    // emptied by the undo and clears the list.
    ASSERT_TRUE(op->evaluate(nullptr));
    EXPECT_TRUE(segments->getLineSegsList().empty());
}

TEST(MaskToLineSegmentOperator, DisabledSelectionClearsTheOutline)
{
    Page page;
    page.root->getMask()->applySequence(rect(10, 10, 40, 30), MaskImage::eReplace, false);
    MaskToLineSegmentOperator* op = page.outlineOp();
    ASSERT_NE(op, nullptr);
    // The first evaluation shows that there is an outline to lose; without it the empty list at
    // the end would prove nothing.
    ASSERT_TRUE(op->evaluate(nullptr));
    EXPECT_EQ(page.root->getMaskLineSegments()->getLineSegsList().size(), 1);
    page.root->getMask()->enable(false);
    ASSERT_TRUE(op->evaluate(nullptr));
    EXPECT_TRUE(page.root->getMaskLineSegments()->getLineSegsList().empty());
}

void countChange(RootLayerGroup*);
// The signal is connected to a plain function that receives only the root, so the count lives in a
// static. It carries over between cases and has to be set to zero before each use.
int& changes()
{
    static int n = 0;
    return n;
}
void countChange(RootLayerGroup*) { ++changes(); }

TEST(AddOnMaskOperator, CompositeOfSelectionAndAddOnMask)
{
    struct Case {
        const char* what;
        bool selection, addOn, addOnEnabled;
        // Expected composite at x = 20 (selection only), 70 (both), 120 (add-on only).
        uint8_t at20, at70, at120;
        int shares;  // 0 none, 1 the selection's pixels, 2 the add-on mask's
    };
    // With both masks in use the composite is their product, so x = 20 gives 255 x 0 = 0, x = 70
    // gives 255 and x = 120 gives 0 x 255 = 0. With one mask in use the composite is that mask
    // unchanged.
    const Case cases[] = {
        {"neither in use", false, false, true, 0, 0, 0, 0},
        {"only the selection", true, false, true, 255, 255, 0, 1},
        {"only the add-on mask", false, true, true, 0, 255, 255, 2},
        {"enabled but empty add-on counts as unused", true, false, true, 255, 255, 0, 1},
        {"a disabled add-on counts as unused", true, true, false, 255, 255, 0, 1},
        {"both: their product, 255 x 255 stays 255", true, true, true, 0, 255, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page page;
        MaskImage* m = page.root->getMask();
        MaskImage* a = page.root->getAddOnMask();
        if (c.selection)
            m->applySequence(rect(10, 10, 100, 50), MaskImage::eReplace, false);
        if (c.addOn)
            a->applySequence(rect(60, 10, 150, 50), MaskImage::eReplace, false);
        a->enable(c.addOnEnabled);
        AddOnMaskOperator* op = page.addOnOp();
        ASSERT_NE(op, nullptr);
        changes() = 0;
        // Connected only around the evaluation, so signals sent while the masks were being painted
        // are not counted. One evaluation must send exactly one signal, even when neither mask is
        // in use.
        krRTB::Connection* link = page.root->getMaskChangedSignal().connect(&countChange);
        ASSERT_TRUE(op->evaluate(nullptr));
        page.root->getMaskChangedSignal().disconnect(link);
        EXPECT_EQ(changes(), 1);
        MaskImage* composite = page.root->getCompositeMask();
        // Row 30 crosses both rectangles, the selection spanning x 10 to 100 and the add-on 60 to
        // 150. Row 5 lies above both and must stay 0 in every case.
        EXPECT_EQ(at(composite, 20, 30), c.at20);
        EXPECT_EQ(at(composite, 70, 30), c.at70);
        EXPECT_EQ(at(composite, 120, 30), c.at120);
        EXPECT_EQ(at(composite, 70, 5), 0);
        ilWQMImage* pixels = composite->getWQMImage(false).get();
        // Compares image objects, not pixel values: a single mask in use lends its own image to
        // the composite. In the other cases the composite must hold an image of its own, or
        // writing to it would change an input.
        if (c.shares == 1)
            EXPECT_EQ(pixels, m->getWQMImage(false).get());
        else if (c.shares == 2)
            EXPECT_EQ(pixels, a->getWQMImage(false).get());
        else
            EXPECT_TRUE(pixels != m->getWQMImage(false).get() && pixels != a->getWQMImage(false).get());
    }
}

TEST(AddOnMaskOperator, GreyMasksMultiplyRounded)
{
    Page page;
    MaskImage* m = page.root->getMask();
    MaskImage* a = page.root->getAddOnMask();
    // Both masks need content first, since an empty add-on counts as unused and no product would
    // be formed. The test pixels, x 12 to 17 on row 12, lie inside these rectangles.
    m->applySequence(rect(10, 10, 30, 30), MaskImage::eReplace, false);
    a->applySequence(rect(10, 10, 30, 30), MaskImage::eReplace, false);
    // value pairs and round(s * a / 255): a faint selection over a full
    // add-on keeps its value, where truncating by 256 gave 0
    const int pairs[][3] = {{128, 128, 64}, {255, 77, 77}, {200, 100, 78}, {1, 255, 1}, {255, 255, 255}, {254, 254, 253}};
    constexpr int n = int(sizeof pairs / sizeof pairs[0]);
    for (int i = 0; i < n; ++i) {
        ilSmartImage::As_ilSmartImage(m->getWQMImage(false).get())->SetPixelExp(12 + i, 12, unsigned(pairs[i][0]));
        ilSmartImage::As_ilSmartImage(a->getWQMImage(false).get())->SetPixelExp(12 + i, 12, unsigned(pairs[i][1]));
    }
    AddOnMaskOperator* op = page.addOnOp();
    ASSERT_NE(op, nullptr);
    ASSERT_TRUE(op->evaluate(nullptr));
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(int(at(page.root->getCompositeMask(), 12 + i, 12)), pairs[i][2]) << pairs[i][0] << " x " << pairs[i][1];
}

TEST(AddOnMaskOperator, SharedAddOnShowsLaterPaintWithoutEvaluation)
{
    Page page;
    MaskImage* a = page.root->getAddOnMask();
    a->applySequence(rect(60, 10, 150, 50), MaskImage::eReplace, false);
    AddOnMaskOperator* op = page.addOnOp();
    ASSERT_NE(op, nullptr);
    ASSERT_TRUE(op->evaluate(nullptr));
    ilSmartImage* pixels = ilSmartImage::As_ilSmartImage(a->getWQMImage(false).get());
    ASSERT_NE(pixels, nullptr);
    // The point lies outside the painted rectangle and nothing is evaluated after it. The
    // composite can show 255 here only because it holds the add-on's image itself rather than a
    // copy.
    pixels->SetPixelExp(5, 100, 255);
    EXPECT_EQ(at(page.root->getCompositeMask(), 5, 100), 255);
}

}  // namespace pagemasktest
