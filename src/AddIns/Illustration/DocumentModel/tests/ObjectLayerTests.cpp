// Object layers: the stored rasterized image as the chain's source, objects
// shown through instances, and the whole canvas damaged after undo.
#include <gtest/gtest.h>

#include <vector>

#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "DocumentModelTestUtil.h"
#include "Kernel/DataModel/CloneContext.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using namespace epIllustration;

namespace {

class TestObjectLayer : public ObjectLayer {
public:
    // Does by hand the steps of bringing a layer into a document, and is called inside an open
    // transaction. The channel mode is set before the operator chain is created, so the chain is
    // built for a layer that already has its mode.
    static kr::Reference<TestObjectLayer> make(epKernel::Document* doc, int channelMode)
    {
        kr::Reference<TestObjectLayer> made(new TestObjectLayer());
        doc->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
        made->setTransactable(true);
        made->notifyEntityCreated();
        made->setChannelMode(channelMode);
        made->createOperatorChain(nullptr);
        return made;
    }
};

// Gives the same size for whatever entity asks, so a layer needs no illustration around it to have
// a canvas.
bool canvas30x20(epKernel::Entity&, int& w, int& h)
{
    w = 30;
    h = 20;
    return true;
}

struct ObjectDoc : dmtest::UndoDoc {
    // Keeps a reference to each layer made, so the raw pointers that layer() returns stay good as
    // long as this object. As a member of the derived struct it is released before the document in
    // the base.
    std::vector<kr::Reference<epKernel::Entity>> held;
    TestObjectLayer* layer(int channelMode = eChannelModeColor)
    {
        epKernel::Transaction* t = start("layer");
        kr::Reference<TestObjectLayer> l = TestObjectLayer::make(doc.get(), channelMode);
        end(t);
        held.push_back(kr::Reference<epKernel::Entity>(l.get()));
        return l.get();
    }
};

}  // namespace

TEST(ObjectLayers, RasterizedImageFeedsTheChainAndIsStored)
{
    ObjectDoc d;
    TestObjectLayer* colour = d.layer();
    TestObjectLayer* mask = d.layer(eChannelModeMask);
    ASSERT_NE(colour->getRasterizedImg(), nullptr);
    EXPECT_EQ(colour->getRasterizedImg()->getNumChannel(), 4);
    EXPECT_EQ(mask->getRasterizedImg()->getNumChannel(), 1);
    EXPECT_TRUE(colour->getRasterizedImg()->shouldPersistProxy());
    const epDC::Role in(names::roleInputImage(), 0, true);
    // Compares pointers: the chain's input must be the layer's own raster image, not a copy of it.
    EXPECT_EQ(colour->getProxyOperator()->getInputEntity(in), colour->getRasterizedImg());
    EXPECT_EQ(colour->getViewport(), nullptr);
    EXPECT_TRUE(colour->isObjectLayer());
    EXPECT_EQ(dmtest::utf8(colour->getDisplayBaseName()), "Object Layer");
    epKernel::CloneContext context(colour);
    // Cloning an object layer answers a null reference, so callers have to check the result.
    EXPECT_TRUE(colour->clone(context).isNull());
}

TEST(ObjectLayers, EmptyUntilTheRasterHasBounds)
{
    ObjectDoc d;
    TestObjectLayer* l = d.layer();
    EXPECT_TRUE(l->isEmpty());
    // The fill pixel is read as four one-byte channels, which these 32 bits supply.
    uint32_t zero = 0;
    kr::TempReference<ilWQMImage> pixels(new ilSmartImage(ilPixel(ilTypeUChar, 4, &zero)));
    ilSmartImage* smart = ilSmartImage::As_ilSmartImage(pixels.get());
    smart->EnableForcedBounds(1);
    // No pixel is written: the forced 5 x 5 bounds alone must be enough for the layer to stop
    // being empty.
    smart->SetForcedBounds(ilTile(0, 0, 0, 5, 5, 1));
    l->getRasterizedImg()->setWQMImage(pixels, false);
    EXPECT_FALSE(l->isEmpty());
}

TEST(ObjectLayers, EachRegistrationMakesAnInstance)
{
    ObjectDoc d;
    TestObjectLayer* l = d.layer();
    epKernel::Transaction* t = d.start("objects");
    kr::Reference<Object> object(new Object());
    d.doc->addEntity(kr::Reference<epKernel::Entity>(object.get()), true);
    epKernel::Instance* first = l->registerObject(object.get());
    epKernel::Instance* second = l->registerObject(object.get());
    d.end(t);
    ASSERT_NE(first, nullptr);
    // The same object registered twice gives two separate instances, and both must lead back to
    // the one object.
    EXPECT_NE(first, second);
    EXPECT_EQ(Object::getObject(first), object.get());
    EXPECT_EQ(Object::getObject(second), object.get());
    epKernel::CloneContext context(object.get());
    EXPECT_TRUE(object->clone(context).isNull());
}

TEST(ObjectLayers, BringingUpToDateDamagesTheWholeCanvas)
{
    // The resolver is shared by the whole process, so the old one is put back on the last line.
    // The checks here are EXPECTs, which go on after a failure; an ASSERT would return early and
    // leave this canvas to later tests.
    CanvasSizeResolver saved = setCanvasSizeResolver(&canvas30x20);
    ObjectDoc d;
    TestObjectLayer* l = d.layer();
    uint32_t zero = 0;
    l->getRasterizedImg()->setWQMImage(kr::TempReference<ilWQMImage>(new ilSmartImage(ilPixel(ilTypeUChar, 4, &zero))),
                                       false);
    // Setting the image may leave damage of its own; clearing it makes the damage measured below
    // that of the update alone.
    l->getRasterizedImg()->resetDamageTile();
    // What the kernel runs on a group it brings up to date after a restore
    // or a read.
    l->doPostRestoreUpdate();
    // The damage may be held as several tiles; their union must span the 30 x 20 canvas, though no
    // pixel was painted.
    const ilTile u = l->getRasterizedImg()->getViewableDamageTile().getUnionTile();
    EXPECT_EQ(u.nx, 30);
    EXPECT_EQ(u.ny, 20);
    setCanvasSizeResolver(saved);
}
