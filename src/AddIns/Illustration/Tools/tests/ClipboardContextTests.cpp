// Cut, copy and paste of layers through the kernel's clipboard: what is
// copied in which order, what a paste adds, the checks that refuse, and
// the offsets of vector content pasted again and again.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/ItemCopiedData.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/Tools/ClipboardContexts.h"
#include "AddIns/Illustration/Tools/SelectionContexts.h"
#include "Kernel/DataModel/GroupCopiedData.h"
#include "ToolsTestUtil.h"

using epIllustration::CopyLayerContext;
using epIllustration::CutLayerContext;
using epIllustration::LassoContext;
using epIllustration::PasteLayerContext;
using tooltest::Page;

namespace cliptest {

// Runs the cut, copy and paste contexts on a 40 x 30 page and looks for the outcome in the
// clipboard's entries, the page's layers and their pixels. The clipboard is static and outlives a
// page, so the Clip fixture empties it at both ends of a test. A test selects layers, usually
// draws a pixel selection with selectSquare(), and runs a context through command(), which returns
// 1 when it went through and 0 when it was refused. clipboard() then gives the ids of the copied
// layers in the order they were stored.
constexpr int kW = 40, kH = 30;

struct Clip : Page {
    Clip()
    {
        // Entries left by an earlier test would make a paste possible here and upset the counts.
        epKernel::GroupCopiedData::clear();
        epKernel::Transaction* t = start("size");
        doc->setSize(kW, kH);
        end(t);
    }
    // Runs before the base page is destroyed, so the entries go while the layers they were copied
    // from still exist.
    ~Clip() { epKernel::GroupCopiedData::clear(); }
    void selectSquare()
    {
        // The square spans 5 to 15 both ways: (10, 10) is inside, (20, 20) and (30, 25) are
        // outside, which the pixel checks of the tests rely on.
        run(LassoContext::create(nullptr), [](LassoContext& c) {
            c.antiAliasFixed(false);
            for (krLinear::Point2 q : {krLinear::Point2(5, 5), krLinear::Point2(15, 5), krLinear::Point2(15, 15),
                                       krLinear::Point2(5, 15)})
                c.addPoint(q);
        });
        // The page's combined mask follows the selection.
        epKernel::Transaction* t = start("combine");
        root->getCompositeMask()->setWQMImage(root->getMask()->getWQMImage(false), false);
        end(t);
    }
    // Runs a context with its defaults: the empty callback sets no option, so the command works
    // from the page's selection and the clipboard.
    template <class Tool>
    int command()
    {
        return run(Tool::create(nullptr), [](Tool&) {});
    }
    std::vector<uint64_t> clipboard()
    {
        std::vector<uint64_t> ids;
        for (int i = 0; i < epKernel::GroupCopiedData::getCopiedDataNumber(); ++i) {
            epIllustration::ItemCopiedData entry;
            // An entry that can't be restored is left out, so a list shorter than expected also
            // shows a broken entry.
            if (entry.restore(i))
                ids.push_back(entry.m_groupId);
        }
        return ids;
    }
    bool painted(epKernel::Instance* layer, int x, int y) { return pixelsOf(layer)->GetPixel(x, y) != 0; }
};

}  // namespace cliptest

TEST(CopyLayers, TwoLayersGoInReverseStackingOrderAndPasteAddsThemAsOneStep)
{
    cliptest::Clip p;
    epKernel::Instance* lower = p.paint(p.root);
    epKernel::Instance* upper = p.paint(p.root);
    // The upper layer stays unpainted and must be copied all the same.
    p.fill(lower, cliptest::kW, cliptest::kH, nullptr, 0xff0000ffu);
    p.select({lower, upper});
    p.selectSquare();
    ASSERT_TRUE(CopyLayerContext::allowCopyLayer(p.view.get()));
    ASSERT_EQ(p.command<CopyLayerContext>(), 1);
    const std::vector<uint64_t> ids = p.clipboard();
    ASSERT_EQ(ids.size(), 2u);
    // The stacking sort lists the top first; the copy runs from its end.
    EXPECT_EQ(ids[0], Page::item(lower)->getId());
    EXPECT_EQ(ids[1], Page::item(upper)->getId());
    // A second copy starts the clipboard afresh.
    p.select({lower});
    // One id is expected, not three: the new copy replaces the two entries instead of adding to
    // them.
    ASSERT_EQ(p.command<CopyLayerContext>(), 1);
    EXPECT_EQ(p.clipboard(), std::vector<uint64_t>{Page::item(lower)->getId()});

    ASSERT_TRUE(PasteLayerContext::allowPasteLayer(p.view.get()));
    const size_t before = p.root->getChildren(false, false).size();
    ASSERT_EQ(p.command<PasteLayerContext>(), 1);
    const kr::vector<epKernel::Instance*> after = p.root->getChildren(false, false);
    // Two layers were copied before, but the last copy holds one, so the paste adds one child.
    ASSERT_EQ(after.size(), before + 1);
    epKernel::Instance* pasted = p.root->getActiveLayer();
    EXPECT_NE(pasted, lower);
    EXPECT_NE(pasted, upper);
    // (20, 20) lies outside the selected square, so the pixel selection permits the copy but
    // doesn't clip it.
    EXPECT_TRUE(p.painted(pasted, 20, 20));  // the whole layer came across

    // Undo takes the pasted layer away again, leaving nothing behind.
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(p.root->getChildren(false, false).size(), before);
}

TEST(PasteLayers, PastedLayersTakeNamesOfTheirOwnAndAreTheSelectionInOneStep)
{
    cliptest::Clip p;
    epKernel::Instance* lower = p.paint(p.root);
    epKernel::Instance* upper = p.paint(p.root);
    const auto name = [](epKernel::Instance* i) { return std::string(Page::item(i)->getDisplayName().asUTF8()); };
    epKernel::Transaction* t = p.start("names");
    Page::item(lower)->setDisplayName(krString::IString("Layer 1", krString::UTF8Encoding), -1, false);
    Page::item(upper)->setDisplayName(krString::IString("Sky", krString::UTF8Encoding), -1, false);
    p.end(t);
    p.fill(lower, cliptest::kW, cliptest::kH, nullptr, 0xff0000ffu);
    p.select({lower, upper});
    p.selectSquare();
    ASSERT_EQ(p.command<CopyLayerContext>(), 1);
    // The earlier layers are remembered by pointer, as names can't tell a pasted layer from its
    // source reliably.
    const kr::vector<epKernel::Instance*> before = p.root->getChildren(false, true);
    ASSERT_EQ(p.command<PasteLayerContext>(), 1);
    std::vector<epKernel::Instance*> added;
    // A multiset keeps duplicates, so a pasted layer that kept the name "Sky" would show up as a
    // second entry.
    std::multiset<std::string> names;
    for (epKernel::Instance* i : p.root->getChildren(false, true)) {
        names.insert(name(i));
        if (std::find(before.begin(), before.end(), i) == before.end())
            added.push_back(i);
    }
    ASSERT_EQ(added.size(), 2u);
    // A number past the ones taken; a name without one gets one.
    EXPECT_EQ(names, (std::multiset<std::string>{"Layer 1", "Layer 2", "Sky", "Sky 1"}));
    // The pasted layers are the selection, one of them active.
    const kr::vector<epKernel::Instance*>& selected = *p.root->getSelectedLayers();
    // Compared as sets, since the order within the selection doesn't matter here.
    EXPECT_EQ(std::set<epKernel::Instance*>(selected.begin(), selected.end()),
              std::set<epKernel::Instance*>(added.begin(), added.end()));
    EXPECT_TRUE(std::find(added.begin(), added.end(), p.root->getActiveLayer()) != added.end());
    // A second paste counts on; undo takes each back whole, names and all.
    ASSERT_EQ(p.command<PasteLayerContext>(), 1);
    names.clear();
    for (epKernel::Instance* i : p.root->getChildren(false, true))
        names.insert(name(i));
    EXPECT_EQ(names, (std::multiset<std::string>{"Layer 1", "Layer 2", "Layer 3", "Sky", "Sky 1", "Sky 2"}));
    // Two undos for two pastes; if the naming or the selecting were a step apart, some pasted
    // layer or name would remain.
    ASSERT_TRUE(p.undo());
    ASSERT_TRUE(p.undo());
    names.clear();
    for (epKernel::Instance* i : p.root->getChildren(false, true))
        names.insert(name(i));
    EXPECT_EQ(names, (std::multiset<std::string>{"Layer 1", "Sky"}));
}

TEST(CutLayers, OnlyTheSelectedPixelsGoAndWithoutSelectionNothingIsCleared)
{
    cliptest::Clip p;
    epKernel::Instance* layer = p.paint(p.root);
    p.fill(layer, cliptest::kW, cliptest::kH, nullptr, 0xff0000ffu);
    p.select({layer});
    // Nothing selected: refused, and the layer keeps every pixel.
    EXPECT_FALSE(CutLayerContext::allowCutLayer(p.view.get()));
    EXPECT_EQ(p.command<CutLayerContext>(), 0);
    EXPECT_TRUE(p.painted(layer, 10, 10));
    EXPECT_TRUE(p.painted(layer, 30, 25));
    EXPECT_FALSE(CopyLayerContext::allowCopyLayer(p.view.get()));
    EXPECT_EQ(p.command<CopyLayerContext>(), 0);
    // A refused copy must not write an entry.
    EXPECT_EQ(epKernel::GroupCopiedData::getCopiedDataNumber(), 0);

    p.selectSquare();
    ASSERT_TRUE(CutLayerContext::allowCutLayer(p.view.get()));
    ASSERT_EQ(p.command<CutLayerContext>(), 1);
    EXPECT_FALSE(p.painted(layer, 10, 10));
    EXPECT_TRUE(p.painted(layer, 30, 25));
    // A cut fills the clipboard as a copy does, besides clearing the selected pixels.
    EXPECT_EQ(p.clipboard(), std::vector<uint64_t>{Page::item(layer)->getId()});
    ASSERT_TRUE(p.undo());
    EXPECT_TRUE(p.painted(layer, 10, 10));

    epKernel::Transaction* t = p.start("lock");
    // The square is still selected, so the lock is what turns the cut from allowed to refused.
    Page::item(layer)->setLockState(true);
    p.end(t);
    EXPECT_FALSE(CutLayerContext::allowCutLayer(p.view.get()));
    EXPECT_EQ(p.command<CutLayerContext>(), 0);
    EXPECT_TRUE(p.painted(layer, 10, 10));
}

TEST(PasteLayers, NothingToPasteIsRefusedAndVectorOffsetsGrowWithEachPaste)
{
    cliptest::Clip p;
    epKernel::Instance* layer = p.paint(p.root);
    p.select({layer});
    // A layer is selected, but the fixture emptied the clipboard, so the refusal comes from having
    // nothing to paste.
    EXPECT_FALSE(PasteLayerContext::allowPasteLayer(p.view.get()));
    const size_t before = p.root->getChildren(false, false).size();
    EXPECT_EQ(p.command<PasteLayerContext>(), 0);
    EXPECT_EQ(p.root->getChildren(false, false).size(), before);
    // Three pastes into the source layer: 20, 40, 60; the first into
    // another layer lands in place.
    for (int d = 1; d <= 3; ++d)
        EXPECT_EQ(PasteLayerContext::pasteOffset(d, true), 20.0 * d);
    // Into another layer the offset lags one paste behind: paste 1 gives 0, paste 2 gives 20. A
    // count of 0 stays at 0 and doesn't go down to -20.
    EXPECT_EQ(PasteLayerContext::pasteOffset(1, false), 0.0);
    EXPECT_EQ(PasteLayerContext::pasteOffset(2, false), 20.0);
    EXPECT_EQ(PasteLayerContext::pasteOffset(0, false), 0.0);
}
