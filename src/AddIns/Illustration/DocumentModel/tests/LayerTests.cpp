// Leaf layers: the proxy stage in front of the item's stages, kind answers,
// names stored in the old "Layer#" form, and the background layer's name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "DocumentModelTestUtil.h"
#include "Kernel/DataModel/CloneContext.h"

using namespace epIllustration;

namespace {

// Leaf layer that opens up protected behaviour for the tests: resolve forwards to resolveName, and
// doSelected logs what the base class reports.
class TestLayer : public Layer {
public:
    static kr::Reference<TestLayer> make(epKernel::Document* doc, int channelMode)
    {
        kr::Reference<TestLayer> made(new TestLayer());
        doc->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
        made->setTransactable(true);
        made->notifyEntityCreated();
        // The mode is set before the chain is built, and a mask source is cut to one channel, so
        // that the stages are created for the right channel count.
        made->setChannelMode(channelMode);
        kr::Reference<Image> source = Image::create(made.get(), 6);
        if (channelMode == eChannelModeMask)
            source->setNumChannel(1);
        made->m_source = source.get();
        made->createOperatorChain(source.get());
        return made;
    }
    Image* source() const { return m_source; }
    bool resolve() { return resolveName(); }
    // Values passed to doSelected, oldest first, so a test can check the order as well as the
    // number of calls.
    std::vector<bool> told;

protected:
    void doSelected(bool on) override { told.push_back(on); }

private:
    // Plain pointer that does not own the image; it stays null until make has created the source.
    Image* m_source = nullptr;
};

struct LayerDoc : dmtest::UndoDoc {
    std::vector<kr::Reference<TestLayer>> layers;
    // Wraps creation in a transaction of its own, so it is called with none open. The returned
    // pointer stays good when layers grows, because it points at the layer and not into the
    // vector.
    TestLayer* layer(int channelMode = eChannelModeColor)
    {
        epKernel::Transaction* t = start("make");
        layers.push_back(TestLayer::make(doc.get(), channelMode));
        end(t);
        return layers.back().get();
    }
};


}  // namespace

TEST(LayerChain, ProxyStageSitsBetweenSourceAndEffect)
{
    LayerDoc d;
    TestLayer* layer = d.layer();
    ASSERT_NE(layer->getProxyOperator(), nullptr);
    ASSERT_NE(layer->getProxyOutputImg(), nullptr);
    const epDC::Role in(names::roleInputImage(), 0, true);
    const epDC::Role out(names::roleOutputImage(), 0, true);
    // Follows the images along the chain: source into the proxy stage, proxy output into the
    // effect stage, and the opacity stage's output as the layer's output image. A stage reading
    // the source directly would bypass the proxy.
    EXPECT_EQ(layer->getProxyOperator()->getInputEntity(in), layer->source());
    EXPECT_EQ(layer->getProxyOperator()->getOutputEntity(out), layer->getProxyOutputImg());
    EXPECT_EQ(layer->getEffectOperator()->getInputEntity(in), layer->getProxyOutputImg());
    EXPECT_EQ(layer->getOpacityOperator()->getOutputEntity(out), layer->getOutputImage());
    EXPECT_EQ(layer->getProxyOutputImg()->getNumChannel(), 4);
}

TEST(LayerChain, MaskLayerHasOneChannelThroughout)
{
    LayerDoc d;
    TestLayer* layer = d.layer(eChannelModeMask);
    // One channel is expected at the proxy, effect and output images, against the 4 that a colour
    // layer's proxy output has.
    EXPECT_EQ(layer->getProxyOutputImg()->getNumChannel(), 1);
    EXPECT_EQ(layer->getEffectOutputImg()->getNumChannel(), 1);
    EXPECT_EQ(layer->getOutputImage()->getNumChannel(), 1);
}

TEST(LayerNames, OldStoredNamesSplitAtTheFirstMarker)
{
    struct Case {
        const char* text;
        bool found;
        const char* prefix;
        int number;
    } cases[] = {
        {"PaintLayer#12", true, "Paint", 12}, {"Layer#3", true, "", 3},
        {"PaintLayer#", true, "Paint", 0},    {"ALayer#4Layer#9", true, "A", 4},
        {"Layer# 5", true, "", 5},            {"Sketch", false, "", 0},
        {"Layer 2", false, "", 0},
    };
    for (const Case& c : cases) {
        krString::IString prefix;
        // Starts at -1 so that the 0 expected for "PaintLayer#" proves the function wrote it.
        int number = -1;
        EXPECT_EQ(splitLegacyLayerName(dmtest::wide(c.text), prefix, number), c.found) << c.text;
        // When no marker is found only the return value is checked, not the two outputs.
        if (!c.found)
            continue;
        EXPECT_EQ(dmtest::utf8(prefix), c.prefix) << c.text;
        EXPECT_EQ(number, c.number) << c.text;
    }
}

TEST(LayerNames, ResolvingRenamesOnlyOldNames)
{
    LayerDoc d;
    TestLayer* layer = d.layer();
    layer->setName(krString::intern_dynamic(dmtest::wide("Sketch")), 0);
    EXPECT_FALSE(layer->resolve());
    EXPECT_EQ(dmtest::utf8(layer->getName().str()), "Sketch");
    layer->setName(krString::intern_dynamic(dmtest::wide("PaintLayer#12")), 0);
    // True means the name was changed: "PaintLayer#12" keeps just its prefix, "Paint". An ordinary
    // name gives false and is left as it was.
    EXPECT_TRUE(layer->resolve());
    EXPECT_EQ(dmtest::utf8(layer->getName().str()), "Paint");
}

TEST(LayerNames, BackgroundNameDefaultsToCanvasAndStays)
{
    initBackgroundLayerDisplayName();
    EXPECT_EQ(dmtest::utf8(backgroundLayerDisplayName()), "Canvas");
    // Repeating the initialisation must leave the name as it is.
    initBackgroundLayerDisplayName();
    EXPECT_EQ(dmtest::utf8(backgroundLayerDisplayName()), "Canvas");
}

TEST(LayerKinds, DefaultsAndLookups)
{
    LayerDoc d;
    TestLayer* layer = d.layer();
    EXPECT_FALSE(layer->isPaintLayer() || layer->isBackgroundLayer() || layer->isVectorLayer() ||
                 layer->isComponentLayer() || layer->isObjectLayer() || layer->isUnderlayLayer() ||
                 layer->isVectorUnderlayLayer());
    EXPECT_EQ(dmtest::utf8(layer->getDisplayBaseName()), "Layer");
    EXPECT_FALSE(layer->isFrisketLayer());
    EXPECT_EQ(Layer::getAsLayer(layer->getOutputImage()), nullptr);
    // A null argument is allowed and gives null. Given an instance, as further down, getLayer
    // returns the layer that the instance shows.
    EXPECT_EQ(Layer::getLayer(nullptr), nullptr);

    kr::Reference<LayerGroupItemInstance> shown = LayerGroupItemInstance::create(d.group.get(), 2);
    shown->setGroup(layer);
    EXPECT_EQ(Layer::getLayer(shown.get()), layer);

    epKernel::CloneContext context(layer);
    // Cloning a bare Layer yields a null reference, so a caller has to check the result.
    EXPECT_TRUE(layer->clone(context).isNull());
    kr::Reference<epKernel::Entity> plain = Layer::createEntity(nullptr, 2);
    ASSERT_FALSE(plain.isNull());
    // Layer::createEntity returns a plain DCGroup and not a Layer, so the layer lookup fails while
    // the group lookup succeeds.
    EXPECT_EQ(Layer::getAsLayer(plain.get()), nullptr);
    EXPECT_NE(epDC::DCGroup::getAsDCGroup(static_cast<epKernel::Group*>(plain.get())), nullptr);
}

TEST(LayerKinds, SelectionFlagTellsTheSubclass)
{
    LayerDoc d;
    TestLayer* layer = d.layer();
    EXPECT_FALSE(layer->selected());
    layer->selected(true);
    layer->selected(false);
    EXPECT_FALSE(layer->selected());
    // The subclass hears of both changes in order; reading the flag with selected() adds no entry.
    EXPECT_EQ(layer->told, (std::vector<bool>{true, false}));
}
