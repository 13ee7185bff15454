// The layer effect tools on a real page: a shadow edited through its tool
// as one step, the background layer refused, and baking the effects of a
// paint layer onto a new layer above it or into itself.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"
#include "AddIns/Illustration/EffectFilters/ColorCorrectionEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/EffectFilter.h"
#include "AddIns/Illustration/EffectFilters/EffectOperator.h"
#include "AddIns/Illustration/Tools/EffectContexts.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "ToolsTestUtil.h"

using namespace epIllustration;

namespace {

// Turns the program's string into a std::string, which gtest can compare with a literal and print
// when a check fails.
std::string effectText(const krString::IString& s) { return std::string(s.asUTF8()); }

// A 64 by 64 page with one selected paint layer that holds an opaque square. The square covers 256
// pixels, and the bake tests measure against that count: more covered pixels mean that a shadow
// has entered the layer's own image.
struct ShadowPage : tooltest::Page {
    epKernel::Instance* layer = nullptr;
    ShadowPage()
    {
        // The page size and the default layers belong to one transaction, which is closed before
        // the paint layer is added.
        epKernel::Transaction* t = start("page");
        doc->setSize(64, 64);
        root->createDefaultLayers(false, false);
        end(t);
        layer = paint(root);
        select({layer});
        // An opaque square in the middle.
        std::vector<uint8_t> square(64 * 64, 0);
        // Both loops run from 24 to 39, so 16 by 16 pixels are marked. The 24 empty pixels on each
        // side leave room for the shadow, which dropShadow() moves by 6.
        for (int y = 24; y < 40; ++y)
            for (int x = 24; x < 40; ++x)
                square[size_t(y * 64 + x)] = 1;
        // The top byte 0xFF is the one covered() tests, so each marked pixel counts and the rest
        // of the layer does not.
        fill(layer, 64, 64, square.data(), 0xFF0000FFu);
    }
    LayerGroupItem* item() const { return Page::item(layer); }
    // Pixels with any coverage.
    static int covered(epKernel::Instance* i)
    {
        // Reads the layer's own image, not the page as displayed. A shadow that is still a filter
        // is therefore not counted; a baked one is.
        ilSmartImage* px = pixelsOf(i);
        int n = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                n += (px->GetPixel(x, y) >> 24) != 0;
        // A faint pixel counts as much as an opaque one, so the number tells how far the paint
        // reaches, not how strong it is.
        return n;
    }
    // Gives the layer an enabled shadow as one committed step. A failed ASSERT leaves only this
    // method, not the test that called it, so the test would go on without a shadow.
    void dropShadow()
    {
        ASSERT_EQ(run(DropShadowEffectContext::create(item(), nullptr),
                      [](DropShadowEffectContext& c) {
                          c.setEnabled(true);
                          c.setOffsetDistance(6);
                          c.setOffsetSize(2);
                          c.setOpacity(100);
                      }),
                  1);
    }
    // Counts the filters that are switched on. A layer without an effect operator and one whose
    // filters are all off both give 0.
    int enabledEffects(epKernel::Instance* i) const
    {
        EffectOperator* op = Page::item(i)->getEffectOperator();
        return op ? int(op->getEnabledFilters().size()) : 0;
    }
};

}  // namespace

// Drives start, apply and end by hand instead of through run(), so that the same tool can be read
// before the edit, after it and after the undo.
TEST(ShadowEffectTool, EditsTheLayersShadowAsOneUndoStep)
{
    ShadowPage p;
    kr::Reference<DropShadowEffectContext> tool = DropShadowEffectContext::create(p.item(), nullptr);
    EXPECT_EQ(effectText(krString::IString(tool->getOperationName())), "Drop Shadow Effect Operation");
    ASSERT_TRUE(tool->start(p.view.get()));
    // The shadow starts switched off. The undo below must bring back this state, not merely the
    // old numbers.
    EXPECT_FALSE(tool->enabled());
    tool->setEnabled(true);
    tool->setLightDirection(45);
    tool->setOffsetDistance(9);
    tool->setColor(PaintColor(0.f, 0.f, 1.f, 1.f));
    tool->setBlendMode(3);
    // The five setters above become a single step here, so the one undo() further down takes back
    // the switch and the distance together.
    EXPECT_EQ(tool->apply(tool->getOperationName()), 1);
    tool->end(false, true, false);
    // The getters still answer after end() and later follow the undo, so they report the layer's
    // present state and not values kept from the session.
    EXPECT_TRUE(tool->enabled());
    EXPECT_EQ(tool->getLightDirection(), 45);
    EXPECT_EQ(tool->getOffsetDistance(), 9);
    EXPECT_FLOAT_EQ(tool->getColor().b, 1.f);
    EXPECT_EQ(tool->getBlendMode(), 3);
    ASSERT_TRUE(p.undo());
    EXPECT_FALSE(tool->enabled());
    // The distance before the edit is not pinned down here; the check only demands that the 9 is
    // gone.
    EXPECT_NE(tool->getOffsetDistance(), 9);
    // The inner shadow is a filter of its own.
    kr::Reference<InnerShadowEffectContext> inner = InnerShadowEffectContext::create(p.item(), nullptr);
    ASSERT_NE(inner->getEffectFilter(), nullptr);
    // Both tools sit on the same layer, yet each must find its own filter. If they shared one,
    // editing one shadow would change the other.
    EXPECT_NE(inner->getEffectFilter(), tool->getEffectFilter());
    EXPECT_EQ(effectText(krString::IString(inner->getOperationName())), "Inner Shadow Effect Operation");
}

// The background layer and a null item are treated alike: the tool holds no item, setters are
// dropped and getters answer with fixed fallbacks.
TEST(ShadowEffectTool, TheBackgroundLayerOrNoItemGetsNothing)
{
    ShadowPage p;
    LayerGroupItem* background = p.root->getBackgroundLayer();
    ASSERT_NE(background, nullptr);
    // The cast is needed because a braced list must have elements of one type; a bare nullptr
    // beside a LayerGroupItem pointer would not compile.
    for (LayerGroupItem* item : {background, static_cast<LayerGroupItem*>(nullptr)}) {
        kr::Reference<DropShadowEffectContext> tool = DropShadowEffectContext::create(item, nullptr);
        EXPECT_EQ(tool->getLayerGroupItem(), nullptr);
        // Written before it is read: a tool that merely stored the value would answer 12, while
        // the expected 0 shows that it was dropped.
        tool->setOffsetDistance(12);
        EXPECT_EQ(tool->getOffsetDistance(), 0);
        EXPECT_EQ(tool->getBlendMode(), 16);
        EXPECT_FLOAT_EQ(tool->getColor().a, 0.f);
        EXPECT_FALSE(tool->enabled());
        // Starting succeeds even without an item. The refusal shows only in apply(), which returns
        // 0, and end() is still called to close the session.
        ASSERT_TRUE(tool->start(p.view.get()));
        EXPECT_EQ(tool->apply(tool->getOperationName()), 0) << "aborted";
        tool->end(false, true, false);
    }
    kr::Reference<DropShadowEffectContext> tool = DropShadowEffectContext::create(p.item(), nullptr);
    // Here the tool already has a valid layer. Handing it the background must clear that layer,
    // not leave the old one in place.
    tool->setLayerGroupItem(background);
    EXPECT_EQ(tool->getLayerGroupItem(), nullptr);
}

TEST(BakeEffectTool, OntoANewLayerAboveNamedWithTheSuffix)
{
    ShadowPage p;
    // Counted before the shadow is added, so it is the bare square: 256.
    const int square = ShadowPage::covered(p.layer);
    p.dropShadow();
    const std::string name = effectText(p.item()->getDisplayName());
    // The tool is given no layer. The one that gets baked is the layer the fixture has selected.
    kr::Reference<BakeEffectContext> bake = BakeEffectContext::create(nullptr);
    EXPECT_EQ(effectText(krString::IString(bake->getOperationName())), "Bake Effect Operation");
    bake->setBakeOnNewLayer(true);
    // The empty function is enough because baking has no values to edit; the work happens when
    // run() applies the tool.
    ASSERT_EQ(p.run(bake, [](BakeEffectContext&) {}), 1);
    // Baking makes the new layer the active one, which is how the test finds it.
    epKernel::Instance* made = p.root->getActiveLayer();
    ASSERT_NE(made, p.layer);
    ASSERT_NE(PaintLayer::getPaintLayer(made), nullptr);
    EXPECT_EQ(effectText(tooltest::Page::item(made)->getDisplayName()), name + " Baked");
    // Order values grow upwards, so a difference of exactly 1 means that no other layer lies
    // between the two.
    EXPECT_EQ(p.root->getOrderValue(made), p.root->getOrderValue(p.layer) + 1) << "just above";
    EXPECT_GT(ShadowPage::covered(made), square) << "the shadow is in the pixels";
    // The shadow is now part of the pixels. A filter still enabled here would draw a second shadow
    // around the first.
    EXPECT_EQ(p.enabledEffects(made), 0);
    EXPECT_EQ(p.enabledEffects(p.layer), 0) << "the source loses its effects";
    EXPECT_EQ(ShadowPage::covered(p.layer), square) << "and keeps its pixels";
    // One undo brings back both the source's effect and the active layer, so the whole bake is a
    // single step. The shadow's own step, made before it, stays: the count is 1, not 0.
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(p.enabledEffects(p.layer), 1);
    EXPECT_EQ(p.root->getActiveLayer(), p.layer);
}

// setBakeOnNewLayer() is not called here, so this also fixes the default: without it the layer is
// baked into itself.
TEST(BakeEffectTool, InPlaceThePixelsTakeTheEffectsAndTheFiltersReset)
{
    ShadowPage p;
    const int square = ShadowPage::covered(p.layer);
    // Taken before the bake and compared with a second call using the same arguments, so a layer
    // added by mistake would show.
    const size_t layers = p.root->getChildren(false, true).size();
    p.dropShadow();
    kr::Reference<BakeEffectContext> bake = BakeEffectContext::create(nullptr);
    ASSERT_EQ(p.run(bake, [](BakeEffectContext&) {}), 1);
    EXPECT_EQ(p.root->getChildren(false, true).size(), layers);
    EXPECT_EQ(p.root->getActiveLayer(), p.layer);
    EXPECT_GT(ShadowPage::covered(p.layer), square);
    EXPECT_EQ(p.enabledEffects(p.layer), 0);
}

TEST(ColorReplaceTool, ForwardsToTheLayersFilterAndTellsItsMode)
{
    ShadowPage p;
    kr::Reference<ColorReplaceContext> tool = ColorReplaceContext::create(p.item(), true, nullptr);
    EXPECT_EQ(effectText(krString::IString(tool->getOperationName())), "Color Replace Effect");
    EXPECT_EQ(ColorReplaceContext::getAsColorReplaceContext(tool.get()), tool.get());
    EXPECT_EQ(tool->getSourceTarget(), eColorReplaceTarget);
    ASSERT_NE(tool->getColorReplaceFilter(), nullptr);
    // Written through the tool and read back from the filter itself, which proves that the tool
    // passes the range on and does not just keep a copy.
    tool->setSourceRangeH(10, 30);
    float lo = 0, hi = 0;
    tool->getColorReplaceFilter()->getSourceRangeH(lo, hi);
    EXPECT_FLOAT_EQ(lo, 10);
    EXPECT_FLOAT_EQ(hi, 30);
    tool->setTargetShiftL(0.25f);
    EXPECT_FLOAT_EQ(tool->getTargetShiftL(), 0.25f);
    // Records each mode the signal carries, so the test can check how often it was raised as well
    // as the value.
    struct Modes : krRTB::SignalClient {
        std::vector<int> seen;
        void on(int m) { seen.push_back(m); }
    } modes;
    tool->modeChangedSignal.connect(&modes, &Modes::on);
    tool->setColorReplaceMode(2);
    // The repeated 2 must stay silent: the list ends as {2}, not {2, 2}.
    tool->setColorReplaceMode(2);
    EXPECT_EQ(modes.seen, std::vector<int>{2});
    tool->reset();
    EXPECT_FLOAT_EQ(tool->getTargetShiftL(), 0.f);
    // Without a filter the forwarders are inert.
    kr::Reference<ColorReplaceContext> none = ColorReplaceContext::create(nullptr, false, nullptr);
    // lo and hi still hold 10 and 30 from the check above. The zeros expected below therefore show
    // that the getter writes both outputs even without a filter, instead of leaving them
    // untouched.
    none->setSourceRangeH(10, 30);
    none->getSourceRangeH(lo, hi);
    EXPECT_FLOAT_EQ(lo, 0);
    EXPECT_FLOAT_EQ(hi, 0);
}

// A colour replacement is a filter of the layer: neither the step nor its
// undo may change the pixels the layer stores, whether they cover only part
// of their bounds or the layer was never painted.
TEST(ColorReplaceTool, AStepAndItsUndoLeaveTheStoredPixels)
{
    ShadowPage p;
    // Gives the raster image the layer stores, or null for a layer that was never painted.
    const auto stored = [](epKernel::Instance* i) {
        return PaintLayer::getPaintLayer(i)->getPaintImg()->rasterImage();
    };
    epKernel::Instance* blank = p.paint(p.root);
    ASSERT_EQ(stored(blank), nullptr);
    // Kept as a copy, so the comparisons below are against the bounds from before the step.
    const ilTile bounds = stored(p.layer)->getBounds();
    // The image is 64 wide while the square is only 16, which sets up the case of pixels that
    // cover just part of their bounds.
    ASSERT_EQ(bounds.nx, 64) << "the square's layer keeps transparent pixels about it";
    const int square = ShadowPage::covered(p.layer);
    for (epKernel::Instance* layer : {p.layer, blank}) {
        ASSERT_EQ(p.run(ColorReplaceContext::create(tooltest::Page::item(layer), false, nullptr),
                        [](ColorReplaceContext& c) {
                            c.setEnabled(true);
                            c.setColorReplaceMode(1);
                            c.setSourceRangeH(0, 60);
                            // A shift other than 0 makes this a real step, so run() returns 1;
                            // with a shift of 0 the tool would abort.
                            c.setTargetShiftL(0.25f);
                        }),
                  1);
        // For the painted layer, pass 0 checks the applied state and ends by undoing it, and pass
        // 1 repeats the same checks on the undone state.
        for (int undone = 0; undone < 2; ++undone) {
            SCOPED_TRACE(undone ? "undone" : "applied");
            if (layer == blank) {
                EXPECT_EQ(stored(blank), nullptr);
                continue;
            }
            const ilTile now = stored(p.layer)->getBounds();
            EXPECT_EQ(now.x, bounds.x);
            EXPECT_EQ(now.y, bounds.y);
            EXPECT_EQ(now.nx, bounds.nx);
            EXPECT_EQ(now.ny, bounds.ny);
            EXPECT_EQ(ShadowPage::covered(p.layer), square);
            // Only the first pass may undo. A second undo would take back an earlier step of the
            // page.
            if (!undone) {
                ASSERT_TRUE(p.undo());
            }
        }
    }
}

namespace {

// The layer's colour correction, edited as the effects panel edits it.
class CorrectionContext : public LayerEffectContext {
public:
    // Creation has two parts: the object is built, then notifyContextCreated() is called on it.
    // Going through create() keeps the second part from being forgotten.
    static kr::Reference<CorrectionContext> create(LayerGroupItem* item)
    {
        kr::Reference<CorrectionContext> made(new CorrectionContext(item));
        made->notifyContextCreated();
        return made;
    }
    krString::DynamicIString getOperationName() const override
    {
        return krString::intern_dynamic(u"Color Correction Effect");
    }
    // Searches the layer's filters on each call and keeps no pointer, so the answer follows the
    // layer's present state. It is null when there is no item, no operator or no colour correction
    // among the filters.
    EffectFilter* getEffectFilter() const override
    {
        EffectOperator* op = getLayerGroupItem() ? getLayerGroupItem()->getEffectOperator() : nullptr;
        if (op)
            for (EffectFilter* f : op->getFilters())
                if (auto* c = dynamic_cast<ColorCorrectionEffectFilter*>(f))
                    return c;
        return nullptr;
    }
    // Null whenever getEffectFilter() is null. The edits below use the result directly, so they
    // need a layer that has this filter.
    ColorCorrectionEffectFilter* correction() const
    {
        return dynamic_cast<ColorCorrectionEffectFilter*>(getEffectFilter());
    }

private:
    using LayerEffectContext::LayerEffectContext;
    // Being private, the destructor rules out objects on the stack and a plain delete from
    // outside; the kr::Reference from create() holds the object.
    ~CorrectionContext() override = default;
};

// Only the count is of interest. The list is there because the call wants somewhere to put the
// transactions.
int doneSteps(epKernel::OccurrenceRoot* view)
{
    kr::vector<kr::Reference<epKernel::Transaction>> list;
    return epKernel::getDoneTransactions(view, list);
}

}  // namespace

// An effect switched on at settings that change nothing, or set back to
// them before Apply, is no step: the tool aborts and the filter stays off.
// Settings that take a shown effect back to nothing are a step of their own.
TEST(EffectApply, SettingsThatChangeNothingMakeNoStep)
{
    ShadowPage p;
    // Each row is one complete tool session. Its name labels a failure, and its function returns
    // the result of run(), where 0 means aborted.
    const struct {
        const char* name;
        std::function<int(ShadowPage&)> edit;
    } nothing[] = {
        {"correction at 0",
         [](ShadowPage& page) {
             return page.run(CorrectionContext::create(page.item()), [](CorrectionContext& c) {
                 c.setEnabled(true);
                 c.correction()->setBrightness(0);
             });
         }},
        {"correction shifted and set back",
         [](ShadowPage& page) {
             return page.run(CorrectionContext::create(page.item()), [](CorrectionContext& c) {
                 c.setEnabled(true);
                 c.correction()->setShiftHue(40);
                 // The hue goes to 40 and back to 0, so a setter did change something on the way.
                 // What counts is the state at apply.
                 c.correction()->setShiftHue(0);
             });
         }},
        {"replacement at its first settings",
         [](ShadowPage& page) {
             return page.run(ColorReplaceContext::create(page.item(), false, nullptr),
                             [](ColorReplaceContext& c) { c.setEnabled(true); });
         }},
        {"replacement by a shift of 0",
         [](ShadowPage& page) {
             return page.run(ColorReplaceContext::create(page.item(), false, nullptr), [](ColorReplaceContext& c) {
                 c.setEnabled(true);
                 c.setTargetReplaceModeH(kReplaceShift, kChannelHue);
                 c.setSourceToleranceRange(1);
                 // A mode and a tolerance are set as well, but with a shift of 0 no colour moves,
                 // so the session still counts as changing nothing.
                 c.setTargetShiftH(0);
             });
         }},
    };
    // The fixture may have left steps of its own, so the checks compare with this number and not
    // with 0.
    const int before = doneSteps(p.view.get());
    // The rows share one page, so a row that left a step or an enabled filter behind would upset
    // the ones after it.
    for (const auto& k : nothing) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.edit(p), 0);
        EXPECT_EQ(doneSteps(p.view.get()), before);
        // Each row switched its effect on. An abort has to take that back too, or the filter would
        // stay enabled without a step to undo.
        EXPECT_EQ(p.enabledEffects(p.layer), 0);
    }
    // Shown, then set back to nothing: both are steps.
    ASSERT_EQ(p.run(CorrectionContext::create(p.item()),
                    [](CorrectionContext& c) {
                        c.setEnabled(true);
                        c.correction()->setBrightness(50);
                    }),
              1);
    EXPECT_EQ(doneSteps(p.view.get()), before + 1);
    // The filter is still on from the step before, so setEnabled() is not needed. Brightness 0
    // made no step in the first row, but here it takes a visible 50 away, and that is a change.
    ASSERT_EQ(p.run(CorrectionContext::create(p.item()), [](CorrectionContext& c) { c.correction()->setBrightness(0); }),
              1);
    EXPECT_EQ(doneSteps(p.view.get()), before + 2);
    ASSERT_TRUE(p.undo());
    // Only the second step is undone. A new tool on the same layer reads 50 again, so the value
    // lives in the layer's filter.
    EXPECT_EQ(CorrectionContext::create(p.item())->correction()->getBrightness(), 50);
}
