// The exported handles over documents, folders, layers and instances:
// pixels in and out through handle images, children by index, polygon
// selections, composites and the refusals of the wrong kinds.
#include <gtest/gtest.h>

#include <cstring>

#include "AddIns/Illustration/DocumentModel/DocumentHandles.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "RasterEngine/ImageGraph/ilImage.h"
#include "EditedPage.h"

using namespace epIllustration;

namespace dochandletest {

// A 4-channel handle image of 5 x 3 whose pixel (x, y) holds the bytes
// (10x + y, 20 + y, 30 + x, 200 + x).
kr::Reference<epIllustrationImage> patterned(ilColorModel model)
{
    // The image has to have its colour model before setTile, so that the bytes go in under the
    // model being tested.
    kr::Reference<epIllustrationImage> image = epIllustrationImage::create(5, 3, 4, 0);
    static_cast<ilImage*>(image->getWQMImage())->setColorModel(model);
    unsigned char bytes[5 * 3 * 4];
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // Rows are packed without padding: pixel (4, 2) starts at (2 * 5 + 4) * 4 = 56 and
            // fills the last four of the 60 bytes.
            unsigned char* p = bytes + (y * 5 + x) * 4;
            // Pixel (4, 2) holds 42, 22, 34, 204. All values fit a byte, and pixel (0, 0) has four
            // different ones, so swapped channels cannot go unnoticed.
            p[0] = static_cast<unsigned char>(10 * x + y);
            p[1] = static_cast<unsigned char>(20 + y);
            p[2] = static_cast<unsigned char>(30 + x);
            p[3] = static_cast<unsigned char>(200 + x);
        }
    // EXPECT_TRUE, because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(image->setTile(bytes, 0, 0, 5, 3, 0, 0, 5, 3));
    return image;
}

// Repeats the formula in patterned, so the two must change together. It takes no colour model: the
// expected word is the same for both.
uint32_t expectedWord(int x, int y)
{
    return editedpage::rgba(10 * x + y, 20 + y, 30 + x, 200 + x);
}

}  // namespace dochandletest

// Checks the way in and the way out separately. The layer's pixels are first read through the
// kernel instance, so an error that setTile and getTile both make, and that would cancel out in a
// round trip, is still seen.
TEST(DocumentHandles, ImageBytesGoInAndComeOutUnchanged)
{
    // The other tests begin with an editedpage::Page; this one has none and calls addIn itself
    // before it creates any handle.
    dmtest::addIn();
    for (ilColorModel model : {ilModelRGBA, ilModelABGR}) {
        kr::Reference<epIllustrationImage> image = dochandletest::patterned(model);
        // The document takes its size from the image and holds the pixels in its active layer, as
        // the checks below expect.
        kr::Reference<epIllustrationDoc> handle = epIllustrationDoc::create(image.get());
        ASSERT_FALSE(handle.isNull());
        kr::Reference<epRootLayerFolder> root = handle->getActiveRootLayerGroup();
        int w = 0, h = 0;
        root->getSize(w, h);
        EXPECT_EQ(w, 5);
        EXPECT_EQ(h, 3);
        kr::Reference<epLayerInstance> active = root->getActive();
        ASSERT_FALSE(active.isNull());
        auto* instance = static_cast<epKernel::Instance*>(active->getKernelInstance());
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(editedpage::Page::pixel(instance, x, y), dochandletest::expectedWord(x, y)) << model;

        // Read back through the layer's own handle image.
        kr::Reference<epIllustrationImage> out = active->getLayer()->getImage();
        ASSERT_FALSE(out.isNull());
        // Zeroed first, so a byte that getTile failed to write would differ from the pattern,
        // which has no zero in its last three channels.
        unsigned char bytes[5 * 3 * 4] = {};
        ASSERT_TRUE(out->getTile(bytes, 0, 0, 5, 3, 0, 0, 5, 3));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                uint32_t word;
                // Copied with memcpy because a byte array need not be aligned for a 32-bit read.
                std::memcpy(&word, bytes + (y * 5 + x) * 4, 4);
                EXPECT_EQ(word, dochandletest::expectedWord(x, y)) << model << " " << x << "," << y;
            }
    }
}

// The layer added last lies on top and has index 0.
TEST(DocumentHandles, ChildrenByIndexTopFirst)
{
    editedpage::Page p;
    epKernel::Instance* fi = p.folder(p.root, "F");
    LayerGroup* f = editedpage::Page::asFolder(fi);
    p.paint(f, "Bottom");
    epKernel::Instance* top = p.paint(f, "Top");
    kr::Reference<epLayerFolder> folder = epLayerFolder::create(f);
    EXPECT_EQ(folder->getLayerCount(), 2);
    // One below the range, one just past the end of two children, and one far outside: all give a
    // null handle instead of a failure.
    for (int i : {-1, 2, 1000})
        EXPECT_TRUE(folder->getLayerInstanceByIndex(i).isNull()) << i;
    kr::Reference<epLayerInstance> first = folder->getLayerInstanceByIndex(0);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->getKernelInstance(), top);
    EXPECT_EQ(dmtest::utf8(first->getName()), "Top");
    // An instance handle answers for one kind only. Over a paint layer it gives a layer and no
    // folder; over a folder, below, the reverse.
    EXPECT_FALSE(first->getLayer().isNull());
    EXPECT_TRUE(first->getLayerFolder().isNull());
    kr::Reference<epLayerInstance> asFolder = epLayerInstance::create(fi);
    EXPECT_FALSE(asFolder->getLayerFolder().isNull());
    EXPECT_TRUE(asFolder->getLayer().isNull());
    // Handles of one class are not handles of another.
    kr::Reference<epLayerGeneralData> general = epLayerGeneralData::create(f);
    // The general handle wraps the very folder that the folder handle wraps. The cast still gives
    // null, so the class of the handle decides and not the object behind it.
    EXPECT_EQ(epLayer::getAsLayer(general.get()), nullptr);
    EXPECT_EQ(epLayerFolder::getAsLayerFolder(general.get()), nullptr);
    EXPECT_EQ(epLayerFolder::getAsLayerFolder(folder.get()), folder.get());
}

// The folder goes from two layers to four and back to three. Its order values and the active layer
// show where each change took place.
TEST(DocumentHandles, AddAndDeleteThroughTheFolder)
{
    editedpage::Page p;
    LayerGroup* f = editedpage::Page::asFolder(p.folder(p.root, "F"));
    epKernel::Instance* low = p.paint(f, "Low");
    p.paint(f, "High");
    // The new layer goes directly above the selected one, so Low is selected to give it a known
    // place between Low and High.
    p.edit([&] { p.root->setSelectedLayer(low, true, eSetReplace, LayerGroup::eBuildNow); });
    kr::Reference<epLayerFolder> folder = epLayerFolder::create(f);
    kr::Reference<epLayerInstance> made;
    p.edit([&] { made = folder->addLayer(true); });
    ASSERT_FALSE(made.isNull());
    auto* instance = static_cast<epKernel::Instance*>(made->getKernelInstance());
    EXPECT_EQ(f->getOrderValue(instance), f->getOrderValue(low) + 1);
    EXPECT_EQ(p.root->getActiveLayer(), instance);
    kr::Reference<epLayerInstance> vector;
    // The flag picks the kind of layer: false makes a vector layer.
    p.edit([&] { vector = folder->addLayer(false); });
    ASSERT_FALSE(vector.isNull());
    Layer* vectorLayer = Layer::getLayer(static_cast<epKernel::Instance*>(vector->getKernelInstance()));
    ASSERT_NE(vectorLayer, nullptr);
    EXPECT_TRUE(vectorLayer->isVectorLayer());

    // The vector layer was added after this one, so the layer to be deleted is made the hot item
    // explicitly first.
    p.edit([&] { f->setHotItem(instance, LayerGroup::eBuildNow); });
    kr::Reference<epLayerInstance> next;
    p.edit([&] { next = folder->deleteLayer(made.get()); });
    // Two painted and two added, less the one deleted.
    EXPECT_EQ(f->hasNumOfLayerGroupItem(), 3);
    ASSERT_FALSE(next.isNull());
    // The handle returned is for the layer beneath the deleted one, which had been placed one step
    // above Low.
    EXPECT_EQ(next->getKernelInstance(), low);
}

TEST(DocumentHandles, TrianglePolygonReplacesTheSelection)
{
    editedpage::Page p;
    kr::Reference<epRootLayerFolder> root = epRootLayerFolder::create(p.root);
    LineSegments* segments = p.root->getMaskLineSegments();
    ASSERT_NE(segments, nullptr);
    root->startMakingSelection(0);
    // The repeated point counts once, so these three calls leave two distinct points.
    root->addSelectionPoint(krLinear::Point2(1, 1));
    root->addSelectionPoint(krLinear::Point2(1, 1));
    root->addSelectionPoint(krLinear::Point2(12, 1));
    p.edit([&] { root->endMakingSelection(); });
    // Two points make no polygon: nothing changes.
    EXPECT_TRUE(root->getSelectionEdges().empty());
    EXPECT_TRUE(segments->getLineSegsList().empty());
    // No new startMakingSelection is needed: the refused end kept the points, and this one makes
    // the third.
    root->addSelectionPoint(krLinear::Point2(1, 7));
    p.edit([&] { root->endMakingSelection(); });
    const kr::vector<SequencePoint>& edges = root->getSelectionEdges();
    // Each edge holds its start and the step to the next point, and the last one closes the shape.
    // From (1, 1) to (12, 1) the step is 11 across; from (1, 7) back to (1, 1) it is 0 and -6.
    ASSERT_EQ(edges.size(), 3);
    EXPECT_EQ(edges[2].x, 1.0);
    EXPECT_EQ(edges[2].y, 7.0);
    EXPECT_EQ(edges[2].dx, 0.0);
    EXPECT_EQ(edges[2].dy, -6.0);
    EXPECT_EQ(edges[0].dx, 11.0);
    EXPECT_FALSE(segments->getLineSegsList().empty());
}

TEST(DocumentHandles, CompositeFillsWithThePaperOnlyWhenShown)
{
    // The last member is the colour expected where no layer has paint.
    struct Case {
        bool withBackground, paperShown;
        uint32_t emptyPixel;
    };
    const uint32_t paper = editedpage::rgba(10, 20, 30, 255);
    // The paper shows through when it is both asked for and visible. With either one off, empty
    // pixels stay 0, fully transparent.
    const Case cases[] = {{true, true, paper}, {true, false, 0u}, {false, true, 0u}};
    for (const Case& c : cases) {
        editedpage::Page p;
        p.paint(p.root, "Dot", {{3, 2, editedpage::rgba(0, 0, 200, 255)}});
        p.edit([&] {
            p.root->getBackgroundLayer()->setBackgroundColor(paper);
            p.root->getBackgroundLayer()->setVisibility(c.paperShown);
        });
        kr::Reference<epIllustrationImage> image =
            epRootLayerFolder::create(p.root)->compositeVisibleLayers(c.withBackground);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image->getWidth(), 16);
        EXPECT_EQ(image->getNumOfChannel(), 4);
        uint32_t words[2] = {};
        // Each call reads a single pixel, whose four channels fill one 32-bit word. The first is
        // the painted dot at (3, 2), the second an empty spot.
        ASSERT_TRUE(image->getTile(words, 3, 2, 1, 1, 0, 0, 1, 1));
        ASSERT_TRUE(image->getTile(words + 1, 9, 5, 1, 1, 0, 0, 1, 1));
        // The dot is opaque, so its colour must be the same in all three cases, whatever lies
        // behind it.
        EXPECT_EQ(words[0], editedpage::rgba(0, 0, 200, 255)) << c.withBackground << c.paperShown;
        EXPECT_EQ(words[1], c.emptyPixel) << c.withBackground << c.paperShown;
    }
}

TEST(DocumentHandles, OtherKindsAreRefused)
{
    editedpage::Page p;
    LayerGroup* f = editedpage::Page::asFolder(p.folder(p.root, "F"));
    // Creating a root handle over an ordinary folder does not give null. The handle exists, and
    // its calls answer with zero, null or no effect.
    kr::Reference<epRootLayerFolder> notRoot = epRootLayerFolder::create(f);
    // Starting from -1 shows that getSize really writes zeros and does not just leave the
    // arguments alone.
    int w = -1, h = -1;
    notRoot->getSize(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    // The page's own canvas must keep its 16 pixels, so the refused call may not reach the real
    // root either.
    notRoot->setSize(99, 99);
    EXPECT_EQ(p.root->getCanvas()->getSizeX(), 16);
    EXPECT_EQ(notRoot->getBackgroundColor(), 0u);
    EXPECT_TRUE(notRoot->getMaskImage().isNull());
    EXPECT_TRUE(notRoot->getEntireMaskLineSegments().isNull());

    // A folder active: nothing to duplicate.
    p.edit([&] { p.root->setSelectedLayer(p.root->getChildren(false, false).front(), true, eSetReplace,
                                          LayerGroup::eBuildNow); });
    kr::Reference<epRootLayerFolder> root = epRootLayerFolder::create(p.root);
    const int before = p.root->hasNumOfLayerGroupItem();
    p.edit([&] { root->duplicateActiveLayer(); });
    EXPECT_EQ(p.root->hasNumOfLayerGroupItem(), before);
    EXPECT_TRUE(root->duplicateActiveImage().isNull());
    // Clearing a folder through a layer handle does nothing.
    p.edit([&] { epLayer::create(f)->clear(); });
}

TEST(DocumentHandles, DuplicatesCopyTheActiveLayerCutBySelection)
{
    editedpage::Page p;
    // Two dots, so that a selection can later keep one and drop the other.
    epKernel::Instance* a =
        p.paint(p.root, "A", {{2, 2, editedpage::rgba(200, 0, 0, 255)}, {9, 2, editedpage::rgba(0, 0, 200, 255)}});
    p.edit([&] { p.root->setSelectedLayer(a, true, eSetReplace, LayerGroup::eBuildNow); });
    kr::Reference<epRootLayerFolder> root = epRootLayerFolder::create(p.root);
    // With nothing selected the whole layer is copied, and the copy becomes the active layer.
    p.edit([&] { root->duplicateActiveLayer(); });
    epKernel::Instance* copy = p.root->getActiveLayer();
    ASSERT_NE(copy, a);
    EXPECT_EQ(editedpage::Page::pixel(copy, 2, 2), editedpage::rgba(200, 0, 0, 255));
    EXPECT_EQ(editedpage::Page::pixel(copy, 9, 2), editedpage::rgba(0, 0, 200, 255));

    // Only what the selection selects.
    p.edit([&] { p.root->setSelectedLayer(a, true, eSetReplace, LayerGroup::eBuildNow); });
    // The first duplicate left its copy active, so the original was selected again above. The mask
    // is then written directly: a single pixel at full strength, over the first dot.
    MaskImage* mask = p.root->getMask();
    mask->getWQMImage(false);
    ilSmartImage::As_ilSmartImage(mask->getWQMImage(false).get())->SetPixelExp(2, 2, 255u);
    kr::Reference<epIllustrationImage> image = root->duplicateActiveImage();
    ASSERT_FALSE(image.isNull());
    uint32_t words[2] = {};
    // The image keeps page coordinates and is not cropped to the selection, so both dots are
    // looked up at their old places.
    ASSERT_TRUE(image->getTile(words, 2, 2, 1, 1, 0, 0, 1, 1));
    ASSERT_TRUE(image->getTile(words + 1, 9, 2, 1, 1, 0, 0, 1, 1));
    EXPECT_EQ(words[0], editedpage::rgba(200, 0, 0, 255));
    EXPECT_EQ(words[1], 0u);
    // The layer itself keeps its pixels.
    EXPECT_EQ(editedpage::Page::pixel(a, 9, 2), editedpage::rgba(0, 0, 200, 255));
}

TEST(DocumentHandles, LayerHandleClearsAndSetsPaintPixels)
{
    editedpage::Page p;
    epKernel::Instance* a = p.paint(p.root, "A", {{1, 1, editedpage::rgba(1, 2, 3, 255)}});
    kr::Reference<epLayer> layer = epLayer::create(LayerGroupItem::getLayerGroupItem(a));
    p.edit([&] { layer->clear(); });
    EXPECT_EQ(editedpage::Page::pixel(a, 1, 1), 0u);
    kr::Reference<epIllustrationImage> image = dochandletest::patterned(ilModelRGBA);
    // The 5 x 3 image lands at the layer's origin, so (4, 2) is its far corner and a check that
    // the whole of it arrived.
    p.edit([&] { layer->setImage(image.get()); });
    EXPECT_EQ(editedpage::Page::pixel(a, 4, 2), dochandletest::expectedWord(4, 2));
    // One undo takes back setImage alone. This pixel was empty before and after the clear, so 0
    // here says nothing about the clear itself.
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(editedpage::Page::pixel(a, 4, 2), 0u);
}
