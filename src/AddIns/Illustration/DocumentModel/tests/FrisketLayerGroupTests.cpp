// The mask folder: single-channel throughout, and a composite mask that is
// rebuilt from its visible layers, also while the folder is hidden.
#include <gtest/gtest.h>

#include <vector>

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "DocumentModelTestUtil.h"

using namespace epIllustration;

namespace {

// Checks a mask folder through one leaf layer whose extent the test sets by hand, so that no
// pixels need painting. MaskDoc builds the folder and the leaf in one transaction and links them;
// the tests then change the leaf's bounds or a visibility flag and ask the folder about its
// output. Visibility changes go through edit, while bounds is a plain member written directly.
class MaskLeaf : public Layer {
public:
    static kr::Reference<MaskLeaf> make(epKernel::Document* doc)
    {
        kr::Reference<MaskLeaf> made(new MaskLeaf());
        doc->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
        made->setTransactable(true);
        made->notifyEntityCreated();
        made->setChannelMode(eChannelModeMask);
        kr::Reference<Image> source = Image::create(made.get(), 6);
        // One channel, to match the mask mode set just above.
        source->setNumChannel(1);
        made->createOperatorChain(source.get());
        return made;
    }
    ilTile getBoundaryTile(bool) override { return bounds; }
    // Starts with zero width and height, so a new leaf counts as having no content.
    ilTile bounds{0, 0, 0, 0, 0, 1};
};

bool smallCanvas(epKernel::Entity&, int& w, int& h)
{
    w = 16;
    h = 8;
    return true;
}

struct MaskDoc : dmtest::UndoDoc {
    // The references made in the constructor are local to it, and mask and leaf are raw pointers.
    // This list keeps both entities alive, and as a member of the derived struct it is released
    // before the UndoDoc base is destroyed.
    std::vector<kr::Reference<epKernel::Entity>> held;
    FrisketLayerGroup* mask = nullptr;
    MaskLeaf* leaf = nullptr;
    MaskDoc()
    {
        epKernel::Transaction* t = start("mask");
        kr::Reference<FrisketLayerGroup> f = FrisketLayerGroup::create(doc.get(), 2);
        kr::Reference<MaskLeaf> l = MaskLeaf::make(doc.get());
        f->createStandardChainForLayerGroupItem(l.get(), -1);
        end(t);
        held.push_back(kr::Reference<epKernel::Entity>(f.get()));
        held.push_back(kr::Reference<epKernel::Entity>(l.get()));
        mask = f.get();
        leaf = l.get();
    }
    template <class F>
    void edit(F f)
    {
        epKernel::Transaction* t = start("edit");
        f();
        end(t);
    }
};

}  // namespace

TEST(MaskFolder, IsASingleChannelFolderWithAnUnstoredComposite)
{
    MaskDoc d;
    EXPECT_TRUE(d.mask->isFrisket());
    EXPECT_EQ(d.mask->getChannelMode(), eChannelModeMask);
    EXPECT_EQ(d.mask->getLayerGroupImg()->getNumChannel(), 1);
    EXPECT_EQ(d.mask->getOutputImage()->getNumChannel(), 1);
    EXPECT_EQ(dmtest::utf8(d.mask->getName().str()), "FrisketLayerFolder");
    EXPECT_EQ(dmtest::utf8(d.mask->getDisplayBaseName()), "Mask");
    MaskImage* composite = d.mask->getCompositedFrisket();
    ASSERT_NE(composite, nullptr);
    EXPECT_EQ(composite->getNumChannel(), 1);
    EXPECT_FALSE(composite->shouldPersistProxy());
    EXPECT_TRUE(d.leaf->isFrisketLayer());
    EXPECT_EQ(FrisketLayerGroup::getAsFrisketLayerGroup(d.leaf), nullptr);
}

TEST(MaskFolder, OnlyVisibleLayersWithContentCount)
{
    MaskDoc d;
    EXPECT_FALSE(d.mask->hasValidMaskOutput());
    d.leaf->bounds = ilTile(2, 2, 0, 4, 4, 1);
    EXPECT_TRUE(d.mask->hasValidMaskOutput());
    // The bounds stay 4 x 4, so visibility alone must turn the answer back to false.
    d.edit([&] { d.leaf->setVisibility(false); });
    EXPECT_FALSE(d.mask->hasValidMaskOutput());
}

TEST(MaskFolder, HiddenFolderStillRendersAndStaysHidden)
{
    // Installed before the document is built, so that the setup already sees the 16 x 8 canvas.
    CanvasSizeResolver saved = setCanvasSizeResolver(&smallCanvas);
    MaskDoc d;
    d.leaf->bounds = ilTile(2, 2, 0, 4, 4, 1);
    d.edit([&] { d.mask->setVisibility(false); });
    d.mask->updateCompositedFrisket();
    // Rendering a hidden folder must leave its own flag as it was.
    EXPECT_FALSE(d.mask->getVisibility());
    EXPECT_EQ(d.mask->getCompositedFrisket()->getWidth(), 16);
    EXPECT_EQ(d.mask->getCompositedFrisket()->getHeight(), 8);
    // The checks above are EXPECTs, which carry on after a failure, so this line is still reached.
    // An ASSERT would return early and leave smallCanvas installed for later tests.
    setCanvasSizeResolver(saved);
}
