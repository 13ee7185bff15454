// Illustration documents through the native file: a page saved and opened
// again equals the live one member by member and pixel by pixel, under
// random edits, undos and redos, and the small files of tests/data, written
// by this build, still open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "AddIns/Illustration/BrushesAndPresets/BrushPreset.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushTipDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/PresetGalleries.h"
#include "AddIns/Illustration/BrushesAndPresets/tests/BrushTestUtil.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/PagesAndComponents.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "AddIns/Illustration/VectorContent/FillEntities.h"
#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "Base/Linear/Matrix2.h"
#include "DocumentModelTestUtil.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "Kernel/DataModel/Gallery.h"

using namespace epIllustration;

namespace storedoc {

// A page edited through a view, as a user edits it.
struct Edited : dmtest::PageDoc {
    // PageDoc has already made the illustration and the view, so the setup runs as an ordinary
    // transaction on that view. It is the first entry an undo can reach, and a long enough run of
    // undos takes back the default layers too, which is why the random test checks for empty lists
    // and a null background.
    Edited()
    {
        epKernel::Transaction* t = start("page");
        // describeItem hashes 64 rows of 96 pixels, so the starting size and that fixed range
        // agree. Change one and the other should follow.
        doc->setSize(96, 64);
        root->createDefaultLayers(true, false);
        end(t);
    }
    // Asks the document each time, whereas the inherited root pointer keeps the page found at
    // construction. Undo, createPage and deletePage can all run between two calls, so steps that
    // edit the page take it from here.
    RootLayerGroup* page() const { return doc->getRootLayerGroup(); }
    // Call it with no transaction open, as the tests do. The file name has to be set on the
    // document beforehand because Document::save takes no path.
    bool save(const std::string& path)
    {
        doc->setFilename(dmtest::wide(path));
        doc->setNeedSave(true);
        doc->setDirtyPersistence(true, true);
        return doc->save(false, false);
    }
};

// What a user sees of one layer item, in the order of the page's list.
std::string describeItem(epKernel::Instance* instance)
{
    // The text must come out equal for two separate copies of one page, so it holds values and
    // unique numbers but no addresses, and it sorts whatever has no fixed order. The kept page.txt
    // stores this text literally: a changed word, field or order here fails KeptFilesOpenAsWritten
    // until that file is written anew.
    std::ostringstream out;
    LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(instance);
    if (!item)
        return "?";
    // Numbers go out with the stream's default six significant digits, so a difference smaller
    // than that between the live and the reopened page stays unseen. An opacity of 37/100 prints
    // as 0.37 on both sides.
    out << dmtest::utf8(item->getName().str()) << "#" << item->getUnique() << " blend " << item->getBlendMode()
        << " opacity " << item->getOpacity() << " visible " << item->getVisibility() << " lock "
        << item->getLockState() << " channels " << item->getChannelMode();
    if (PaintLayer* paint = PaintLayer::getAsPaintLayer(item)) {
        // A paint layer without a smart image prints the bare word and no sum. An image that
        // appears or disappears across a save therefore shows as a difference, even if its pixels
        // would be blank.
        Image* image = paint->getPaintImg();
        auto* pixels = image ? ilSmartImage::As_ilSmartImage(image->getWQMImage(true).get()) : nullptr;
        out << " pixels";
        if (pixels) {
            out << " nc " << pixels->getCsize();
            // Each pixel is xored in and the result multiplied, in the manner of FNV-1a, with
            // unsigned overflow wrapping modulo 2 to the 64th. Since every step depends on the one
            // before, two pixels that change places alter the sum, which a plain addition would
            // miss. The start value and the multiplier are part of what page.txt records.
            uint64_t sum = 1469598103934665603ull;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 96; ++x)
                    sum = (sum ^ pixels->GetPixel(x, y)) * 1099511628211ull;
            out << " " << sum;
        }
    }
    if (VectorLayer* vector = VectorLayer::getAsVectorLayer(item)) {
        // Strokes in a stable order: sorted by what they hold.
        kr::vector<epKernel::Entity*> strokes;
        vector->getAllVectorStrokes(strokes);
        // Collects one line of text for each stroke and, further down, for each text, fill, region
        // and loop, so that all of them can be sorted together once gathered.
        std::vector<std::string> held;
        for (epKernel::Entity* e : strokes) {
            VectorStroke* s = VectorStroke::getAsVectorStroke(e);
            std::ostringstream one;
            one << "stroke guide " << s->isGuideCurve() << " shown " << s->getStrokeVisibility() << " length "
                << s->getCurveLength();
            // Guide strokes made by the random test get no attribute, so their line ends after the
            // length. A stroke that gains or loses its attribute on the way through the file
            // changes its line.
            if (VectorStrokeAttributeBase* a = s->getStrokeAttribute().get()) {
                one << " colour " << a->getColor().r << "," << a->getColor().g << " default "
                    << a->getUseDefaultStampPoints() << " points";
                for (int i = 0; i < a->getNumOfSPs(); ++i)
                    one << " " << a->getStampPoint(i).getParam() << ":" << a->getStampPoint(i).getPressure();
                // The size is known only to the built-in attribute type. If an attribute came back
                // from the file as another type, its size would vanish from the line and the
                // comparison would fail.
                if (auto* b = dynamic_cast<BuiltInVectorStrokeAttribute*>(a))
                    one << " size " << b->getSize(false);
            }
            held.push_back(one.str());
        }
        // Texts with their fonts, fill regions and descriptions, loops.
        kr::vector<epKernel::Entity*> members;
        // The second pass goes over all the layer's entities and picks by type; the four casts are
        // tried in turn and the first that fits writes the line.
        vector->getAllEntities(members);
        for (epKernel::Entity* e : members) {
            std::ostringstream one;
            if (VectorText* text = VectorText::getAsVectorText(e)) {
                one << "text " << dmtest::utf8(text->getString()) << " shown " << text->getVisibility() << " box";
                for (float v : text->getBoundingBox().v)
                    one << " " << v;
                one << " rotate " << text->getXformRotate();
                if (FontInfo* f = text->getFontInfo().get())
                    one << " font " << dmtest::utf8(f->getFamily()) << " " << f->getPointSize() << " "
                        << f->getPixelSize() << " " << f->getWeight() << " " << f->getColor().b;
            } else if (VectorFillDescription* d = VectorFillDescription::getAsVectorFillDescription(e)) {
                one << "fill colour";
                for (int i = 0; i < d->getColor().nc(); ++i)
                    one << " " << d->getColor()[i];
            } else if (VectorFillRegion* r = VectorFillRegion::getAsVectorFillRegion(e)) {
                one << "region valid " << r->getValid() << " outer " << r->hasOuterBound();
            } else if (NurbsCurveLoop* loop = NurbsCurveLoop::getAsNurbsCurveLoop(e)) {
                one << "loop " << loop->getNumCurves() << " closed " << loop->isValid(1e-6);
            } else {
                // Entities of other types add no line. Strokes that turn up in this list are among
                // them, so they are not written a second time.
                continue;
            }
            held.push_back(one.str());
        }
        // Sorting makes the comparison blind to the order in which the layer lists its content:
        // strokes A then B equal B then A. Equal lines are kept, so a lost or doubled entity still
        // shows in the number of lines.
        std::sort(held.begin(), held.end());
        out << " {";
        for (const std::string& h : held)
            out << h << "; ";
        out << "}";
    }
    // Takes the direct children only, because the recursion goes down into the nested folders
    // itself. Asking getChildren for all levels here would write the deeper layers more than once.
    if (LayerGroup* folder = LayerGroup::getAsLayerGroup(item)) {
        out << " [";
        for (epKernel::Instance* child : folder->getChildren(false, false))
            out << describeItem(child) << "; ";
        out << "]";
    }
    return out.str();
}

// Covers the document's current page only; the other pages and the components are listed by
// describeRoots. A null document, or one without a page, gives a fixed text instead of failing, so
// the mismatch shows up in the test's comparison.
std::string describe(Illustration* doc)
{
    std::ostringstream out;
    RootLayerGroup* root = doc ? doc->getRootLayerGroup() : nullptr;
    if (!root)
        return "no page";
    out << dmtest::utf8(root->getName().str()) << "#" << root->getUnique() << " " << doc->getWidth() << "x"
        << doc->getHeight() << " res " << doc->getResolution();
    // The stream keeps its number base from one output to the next, so it is put back to decimal
    // right after the colour. Otherwise the texture type and what follows would print in
    // hexadecimal.
    if (BackgroundLayer* paper = root->getBackgroundLayer())
        out << " paper " << std::hex << paper->getBackgroundColor() << std::dec << " type "
            << paper->getTextureType() << " textured " << paper->getTextureEnableFlag() << " visible "
            << paper->getVisibility();
    out << " frisket " << (root->getFrisketInstance() != nullptr) << "\n";
    for (epKernel::Instance* child : root->getChildren(false, false))
        out << describeItem(child) << "\n";
    return out.str();
}

// Sets one pixel so that undo can bring the old one back. Call it between start and end, as the
// callers here do. They pass a single byte such as 0xC0 for a mask layer and a full 32-bit value
// such as 0xFF112233 for a colour layer.
void dab(Image* image, int x, int y, uint32_t value)
{
    // The first call asks for the image before transactWQMImage runs. The write then fetches the
    // image again instead of keeping the first result, so the pixel goes into the image the layer
    // holds after that call.
    image->getWQMImage(false);
    image->transactWQMImage();
    ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get())->SetPixelExp(x, y, value);
}

}  // namespace storedoc

TEST(DocumentStore, SavedPageOpensAsItWas)
{
    // Declared before the reopened document, hence destroyed after it: the reader lets go of the
    // file before the folder is deleted.
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/page.ils";
    // Only this text outlives the block below. The block ends the test's hold on the live document
    // and its view before the file is opened, so what the reopened page shows has to come from the
    // file.
    std::string live;
    {
        storedoc::Edited e;
        RootLayerGroup* root = e.page();
        epKernel::Transaction* t = e.start("edits");
        epKernel::Instance* folder = root->createLayerFolder(-1);
        LayerGroup* f = LayerGroup::getLayerGroup(folder);
        PaintLayer* inside = PaintLayer::getPaintLayer(f->createPaintLayer(-1, eChannelModeMask));
        storedoc::dab(inside->getPaintImg(), 3, 4, 0xC0u);
        // The test counts on the page's active layer still being a paint layer after the folder
        // and the mask layer inside it were added.
        PaintLayer* top = PaintLayer::getPaintLayer(root->getActiveLayer());
        storedoc::dab(top->getPaintImg(), 10, 20, 0xFF112233u);
        // Opacity, blend mode, lock and paper colour are each set explicitly, so that a member the
        // file drops is likely to come back with another value and change the description.
        top->setOpacity(0.25);
        top->setBlendMode(3);
        top->setLockState(true);
        root->getBackgroundLayer()->setBackgroundColor(0xFF336699u);
        e.end(t);
        live = storedoc::describe(e.doc.get());
        ASSERT_TRUE(e.save(path));
    }
    dmtest::Reopened o(path);
    ASSERT_NE(o.illustration, nullptr);
    // True means that the read itself produced a default group. Reopened loads the remaining
    // groups afterwards whatever this flag says.
    EXPECT_TRUE(o.loaded);
    EXPECT_EQ(storedoc::describe(o.illustration), live);
    RootLayerGroup* root = o.illustration->getRootLayerGroup();
    ASSERT_NE(root, nullptr);
    // A page read back selects its top layer.
    EXPECT_NE(root->getActiveLayer(), nullptr);
    // The model group, the drag mode and the resolution flag are not part of the description, so
    // they are checked one by one.
    EXPECT_NE(o.illustration->getModelGroup(), nullptr);
    EXPECT_FALSE(o.illustration->getDragMode());
    EXPECT_FALSE(o.illustration->getIsRenderedAtFullResolution());
}

namespace storedoc {

// Every layer item of the page, folders and their children included.
std::vector<LayerGroupItem*> items(RootLayerGroup* root)
{
    // Instances with no layer item behind them are left out. The list can therefore be shorter
    // than that of instances, and an index into one does not carry over to the other.
    std::vector<LayerGroupItem*> out;
    for (epKernel::Instance* instance : root->getChildren(false, true))
        if (LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(instance))
            out.push_back(item);
    return out;
}

std::vector<epKernel::Instance*> instances(RootLayerGroup* root)
{
    // Returns a copy, so an edit that adds, moves or deletes layers does not change the list a
    // step is picking from. The pointers in it are borrowed and are meant for the current step
    // only; each step gathers its own.
    const kr::vector<epKernel::Instance*> all = root->getChildren(false, true);
    return std::vector<epKernel::Instance*>(all.begin(), all.end());
}

}  // namespace storedoc

namespace storedoc {

// Every page and component of the document with its layers.
std::string describeRoots(epKernel::Document* doc)
{
    std::ostringstream out;
    for (auto kind : {epKernel::Document::ePlainRoot, epKernel::Document::eComponent}) {
        kr::vector<epKernel::Group*> roots;
        doc->getRoots(kind, roots);
        // The number counts all the roots of the kind, while the lines below cover just those that
        // are layer groups. A root that is something else still shows up in the count.
        out << (kind == epKernel::Document::ePlainRoot ? "pages" : "components") << " " << roots.size() << "\n";
        for (epKernel::Group* g : roots) {
            RootLayerGroup* r = RootLayerGroup::getAsRootLayerGroup(g);
            if (!r)
                continue;
            out << " " << dmtest::utf8(r->getName().str()) << "#" << r->getUnique() << ":";
            for (epKernel::Instance* child : r->getChildren(false, true)) {
                LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(child);
                out << " " << (item ? dmtest::utf8(item->getDisplayName()) : "?");
                // A component layer prints its name, an arrow and the name of what it shows, or
                // none when it has no component. That makes a lost or wrongly restored link
                // visible, for instance after a component was deleted and the deletion undone.
                if (ComponentLayer* shown = ComponentLayer::getComponentLayer(child))
                    out << "->" << (shown->getComponent() ? dmtest::utf8(shown->getComponent()->getName().str()) : "none");
            }
            out << "\n";
        }
    }
    return out.str();
}

// Pages or components as layer groups, in the document's own order. The result is empty when there
// are none of that kind, so check before picking from it.
std::vector<RootLayerGroup*> roots(epKernel::Document* doc, epKernel::Document::ERootGroupType kind)
{
    kr::vector<epKernel::Group*> found;
    doc->getRoots(kind, found);
    std::vector<RootLayerGroup*> out;
    for (epKernel::Group* g : found)
        if (RootLayerGroup* r = RootLayerGroup::getAsRootLayerGroup(g))
            out.push_back(r);
    return out;
}

}  // namespace storedoc

namespace storedoc {

// The brush definitions of every page with their tips, and the brush
// galleries with their presets. A page writes the definitions its strokes
// name, so a reopened one is compared on its galleries only.
std::string describeBrushes(epKernel::Document* doc, bool definitions = true)
{
    std::ostringstream out;
    kr::vector<epKernel::Group*> pages;
    // With definitions false the page list stays empty, the loop below does nothing, and the text
    // holds the galleries alone.
    if (definitions)
        doc->getRoots(epKernel::Document::ePlainRoot, pages);
    for (epKernel::Group* g : pages) {
        kr::vector<epKernel::Entity*> all;
        g->getAllEntities(all);
        std::vector<BuiltInBrushDefinition*> defs;
        for (epKernel::Entity* e : all)
            if (BuiltInBrushDefinition* d = BuiltInBrushDefinition::getAsBuiltInBrushDefinition(e))
                defs.push_back(d);
        // The entity list has no order to rely on, so the definitions are put in order of their
        // ids. The same page then reads the same before an undo and after the redo.
        std::sort(defs.begin(), defs.end(), [](auto* a, auto* b) { return a->getId() < b->getId(); });
        for (BuiltInBrushDefinition* d : defs) {
            out << "definition " << d->getId() << " " << d->getGuid().asChar() << " type " << d->getBrushType()
                << " size " << d->getSizeDefault() << " range " << d->getSizeRange()[0] << "-" << d->getSizeRange()[1]
                << " curve " << d->getRadiusMaxCurve()[1] << " current " << d->getCurrentTip() << " tips";
            // Name and second radius factor are joined by an x: a tip named Tip7 whose factor is 3
            // prints as Tip7x3.
            for (int i = 0; i < d->getNumOfTipDefn(); ++i)
                out << " " << d->getTipDefn(i)->getTipName().asChar() << "x" << d->getTipDefn(i)->getRadiusMinMaxFactors()[1];
            out << "\n";
        }
    }
    epKernel::GalleryGroup* galleries = doc->getGalleryGroupIfAny();
    // One condition handles both ends: a document without a gallery group skips the loop, and the
    // first index that gives no gallery ends it.
    for (int i = 0; galleries && galleries->getGalleryAtIndex(i); ++i) {
        epKernel::PresetGallery* g = galleries->getGalleryAtIndex(i);
        out << "gallery " << g->getId() << " kind " << g->getGalleryType() << ":";
        // Presets are not sorted, unlike the definitions, so their order within a gallery is
        // compared as well. A preset of another type leaves a question mark in its place and keeps
        // the later ones in position.
        for (int k = 0; k < g->getNumberOfPresets(); ++k) {
            auto* p = dynamic_cast<BuiltInBrushPreset*>(g->getPreset(k).get());
            if (!p) {
                out << " ?";
                continue;
            }
            out << " " << dmtest::utf8(p->getName().str()) << " type " << p->getBrushType() << " tip " << p->getTip()
                << " size " << p->getSize() << " slant " << p->getSlant() << " guid " << p->getGuid().asChar();
        }
        out << "\n";
    }
    return out.str();
}

}  // namespace storedoc

// Random edits with undos and redos; at every save the reopened page must
// equal the live one, and an undo followed by a redo must give back the
// page as it was.
TEST(DocumentStore, RandomEditsSurviveUndoRedoAndReopening)
{
    // As the add-in registers them: an unregistered preset is written as the
    // kernel's abstract preset, which no reader can make.
    brushtest::registerBrushTypes();
    // Texts and fills, as the add-in registers them.
    static const bool contentTypes = [] {
        // A function-local static, so the registration happens once even if the test is repeated
        // in one process. It has to come before the first document is saved or read.
        epKernel::AddIn* a = dmtest::addIn();
        VectorFillRegion::registerType(a);
        VectorFillDescription::registerType(a);
        NurbsCurveLoop::registerType(a);
        FontInfo::registerType(a);
        VectorText::registerType(a);
        return true;
    }();
    (void)contentTypes;
    dmtest::TempFolder dir;
    // The seeds reach vector strokes, not only layers.
    int strokesMade = 0, vectorEdits = 0;
    // Each seed starts from a new document with its own undo history, so a failure can be looked
    // into by running that seed alone.
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        storedoc::Edited e;
        std::mt19937 random(seed);
        // Gives 0 to n - 1, so pick(5) is 0 to 4. n must be above zero, as a remainder by zero is
        // undefined; that is why the cases check for empty lists first. std::mt19937 yields the
        // same numbers for a seed with any standard library, which the library's distributions do
        // not promise.
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        int saves = 0;
        // Lists the operations drawn so far and is printed when a reopened page differs, which
        // gives the path that led to the failing save.
        std::string history;
        for (int step = 0; step < 80; ++step) {
            // Everything below is gathered afresh at each step, since the step before may have
            // undone, merged or deleted what the old pointers named.
            RootLayerGroup* root = e.page();
            std::vector<LayerGroupItem*> all = storedoc::items(root);
            std::vector<PaintLayer*> paints;
            // The page itself comes first, so the list is never empty and index 0 is the page.
            // Layers can go straight onto the page as well as into a folder, and case 16 starts at
            // index 1 to skip it.
            std::vector<LayerGroup*> folders{root};
            for (LayerGroupItem* item : all) {
                if (PaintLayer* p = PaintLayer::getAsPaintLayer(item))
                    paints.push_back(p);
                if (LayerGroup* f = LayerGroup::getAsLayerGroup(item))
                    folders.push_back(f);
            }
            // Must be one more than the highest case number, 30. Raising it for a new case changes
            // what each seed does from its first step on. Numbers 11 and 12 are dealt with before
            // the switch because undoing and saving must happen with no transaction open.
            const int op = pick(31);
            history += std::to_string(op) + " ";
            const std::string before = storedoc::describe(e.doc.get());
            const std::string brushesBefore = storedoc::describeBrushes(e.doc.get());
            const std::string rootsBefore = storedoc::describeRoots(e.doc.get());
            if (op == 11 && step > 0) {
                // The net effect is one undo: undo, redo, compare, then undo again. Later edits
                // thus start from a page that was taken back, and two such steps in a row go back
                // two transactions. When there is nothing left to undo the step does nothing.
                if (e.doc.get() && epKernel::undoTransaction(e.view.get(), nullptr)) {
                    ASSERT_TRUE(epKernel::redoTransaction(e.view.get(), nullptr)) << seed << ":" << step;
                    EXPECT_EQ(storedoc::describe(e.doc.get()), before) << "seed " << seed << " step " << step;
                    EXPECT_EQ(storedoc::describeRoots(e.doc.get()), rootsBefore) << "seed " << seed << " step " << step;
                    EXPECT_EQ(storedoc::describeBrushes(e.doc.get()), brushesBefore) << "seed " << seed << " step " << step;
                    ASSERT_TRUE(epKernel::undoTransaction(e.view.get(), nullptr));
                }
                continue;
            }
            if (op == 12) {
                // The counter gives each save its own file, such as random3-0.ils and then
                // random3-1.ils, so no save writes over an earlier one.
                const std::string path = dir.path + "/random" + std::to_string(seed) + "-" + std::to_string(saves++) +
                                         ".ils";
                ASSERT_TRUE(e.save(path));
                dmtest::Reopened o(path);
                ASSERT_NE(o.illustration, nullptr);
                EXPECT_EQ(storedoc::describe(o.illustration), before)
                    << "seed " << seed << " step " << step << " ops " << history;
                EXPECT_EQ(storedoc::describeRoots(o.doc.get()), rootsBefore) << "seed " << seed << " step " << step;
                EXPECT_EQ(storedoc::describeBrushes(o.doc.get(), false), storedoc::describeBrushes(e.doc.get(), false))
                    << "seed " << seed << " step " << step;
                continue;
            }
            // Opened for all the cases and closed after the switch. A case with nothing to work on
            // leaves by break, which still reaches the end call; a continue or return inside a
            // case would leave the transaction open.
            epKernel::Transaction* t = e.start("edit");
            switch (op) {
            case 0:
            case 1:
                if (!paints.empty()) {
                    PaintLayer* p = paints[pick(static_cast<int>(paints.size()))];
                    // A mask value is made odd, so it runs from 1 to 255 and is never 0; 0x40
                    // becomes 0x41. A colour gets 0xFF in its top byte and random lower bytes.
                    const uint32_t value = p->getChannelMode() == eChannelModeMask ? (random() & 0xFFu) | 1u
                                                                                    : 0xFF000000u | (random() & 0xFFFFFFu);
                    // The block of three by three may run past the hashed area: x = 95 writes
                    // columns 95, 96 and 97, and only the first of them reaches the sum.
                    const int x = pick(96), y = pick(64);
                    for (int dy = 0; dy < 3; ++dy)
                        for (int dx = 0; dx < 3; ++dx)
                            storedoc::dab(p->getPaintImg(), x + dx, y + dy, value);
                }
                break;
            case 2:
                folders[pick(static_cast<int>(folders.size()))]->createPaintLayer(
                    -1, pick(4) == 0 ? eChannelModeMask : eChannelModeColor);
                break;
            case 3:
                // The count includes the page, so a new folder is made only while there are fewer
                // than three others. It may go inside any of them, which gives nesting.
                if (folders.size() < 4)
                    folders[pick(static_cast<int>(folders.size()))]->createLayerFolder(-1);
                break;
            case 4:
                if (!all.empty())
                    all[pick(static_cast<int>(all.size()))]->setBlendMode(pick(14));
                break;
            case 5:
                if (!all.empty())
                    all[pick(static_cast<int>(all.size()))]->setOpacity(pick(101) / 100.0);
                break;
            case 6:
                if (!all.empty()) {
                    LayerGroupItem* item = all[pick(static_cast<int>(all.size()))];
                    item->setLockState(!item->getLockState());
                }
                break;
            case 7:
                if (!all.empty()) {
                    LayerGroupItem* item = all[pick(static_cast<int>(all.size()))];
                    item->setVisibility(!item->getVisibility());
                }
                break;
            case 8:
                if (!all.empty())
                    all[pick(static_cast<int>(all.size()))]->setDisplayName(
                        dmtest::wide("Sketch " + std::to_string(pick(50))), -1, true);
                break;
            case 9:
                // Sizes run from 64 to 127 by 48 to 95, so the page both shrinks and grows against
                // its first 96 by 64. The pixel sum keeps to its fixed range either way.
                if (pick(2))
                    e.doc->setSize(64 + pick(64), 48 + pick(48));
                else if (BackgroundLayer* paper = root->getBackgroundLayer())
                    paper->setBackgroundColor(0xFF000000u | (random() & 0xFFFFFFu));
                break;
            case 10: {
                const std::vector<epKernel::Instance*> shown = storedoc::instances(root);
                // No description mentions the selection, so this case can fail a comparison only
                // by changing something else on the page.
                if (!shown.empty())
                    root->setSelectedLayer(shown[pick(static_cast<int>(shown.size()))], pick(2) == 0,
                                           pick(2) ? eSetAdd : eSetReplace, LayerGroup::eBuildNow);
                break;
            }
            case 13: {
                // A random child into a random folder, above a random child
                // of it or at its bottom.
                const std::vector<epKernel::Instance*> shown = storedoc::instances(root);
                if (shown.empty())
                    break;
                epKernel::Instance* moved = shown[pick(static_cast<int>(shown.size()))];
                LayerGroup* into = folders[pick(static_cast<int>(folders.size()))];
                const kr::vector<epKernel::Instance*> there = into->getChildren(false, false);
                epKernel::Instance* reference =
                    there.empty() || pick(3) == 0 ? nullptr : there[pick(static_cast<int>(there.size()))];
                // Only a layer placed relative to itself is ruled out here. The draw can still ask
                // for a folder to go into itself or into one of its own subfolders, and that is
                // left to moveItemsIn.
                if (reference != moved)
                    into->moveItemsIn({moved}, reference, pick(2));
                break;
            }
            case 14: {
                const std::vector<epKernel::Instance*> shown = storedoc::instances(root);
                if (shown.empty())
                    break;
                epKernel::Instance* doomed = shown[pick(static_cast<int>(shown.size()))];
                // Deletion goes through the folder that directly holds the layer, which need not
                // be the page, so the holder is looked up from the instance.
                if (LayerGroup* holder = LayerGroup::getAsLayerGroup(doomed->getMembership()))
                    holder->deleteItem(doomed, true, pick(2) == 0);
                break;
            }
            case 15: {
                // Merge down of two neighbours in one folder.
                LayerGroup* in = folders[pick(static_cast<int>(folders.size()))];
                const kr::vector<epKernel::Instance*> children = in->getChildren(false, false);
                if (children.size() < 2)
                    break;
                // Drawing from one less than the size keeps i + 1 within the list: with three
                // children i is 0 or 1.
                const int i = pick(static_cast<int>(children.size()) - 1);
                in->mergeLayers({children[i], children[i + 1]}, pick(2) == 0, nullptr);
                break;
            }
            case 16:
                if (folders.size() > 1) {
                    LayerGroup* flattened = folders[1 + pick(static_cast<int>(folders.size()) - 1)];
                    kr::vector<epKernel::Instance*> showing;
                    // mergeGroup is called on the parent and takes the instance that shows the
                    // folder, not the folder itself, so the instances are looked up first. The
                    // loop stops after one merge because the list was taken before it and may no
                    // longer hold.
                    flattened->getAllInstancedBy(showing);
                    for (epKernel::Instance* instance : showing)
                        if (LayerGroup* parent = LayerGroup::getAsLayerGroup(instance->getMembership())) {
                            parent->mergeGroup(instance);
                            break;
                        }
                }
                break;
            case 17:
                createPage(root, nullptr, pick(2) == 0, false);
                break;
            case 18: {
                // A new component shown by a layer of a random folder.
                epKernel::Instance* inside = createComponent(root, nullptr);
                // createComponent hands back an instance inside the new component, and the group
                // that instance belongs to is the component. The null check covers a component
                // that could not be made.
                RootLayerGroup* component =
                    inside ? RootLayerGroup::getAsRootLayerGroup(inside->getMembership()) : nullptr;
                if (component)
                    createComponentLayer(folders[pick(static_cast<int>(folders.size()))], component, -1);
                break;
            }
            case 19: {
                std::vector<RootLayerGroup*> pages = storedoc::roots(e.doc.get(), epKernel::Document::ePlainRoot);
                RootLayerGroup* doomed = pages[pick(static_cast<int>(pages.size()))];
                // The current page is spared, so at least one page stays in the document and the
                // next step has something to edit.
                if (doomed != root)
                    deletePage(doomed);
                break;
            }
            case 20: {
                std::vector<RootLayerGroup*> components =
                    storedoc::roots(e.doc.get(), epKernel::Document::eComponent);
                // The component may still be shown by layers at this point; nothing here removes
                // them first.
                if (!components.empty())
                    deleteComponent(components[pick(static_cast<int>(components.size()))]);
                break;
            }
            case 21: {
                // A built-in definition of the page, as strokes keep them.
                kr::Reference<BuiltInBrushDefinition> d = BuiltInBrushDefinition::create(nullptr, 2);
                // The values are set after the definition has joined the page but within the same
                // transaction, so the undo and redo comparison covers them along with the
                // definition itself.
                d->setGroupOwns(true);
                root->addEntity(kr::Reference<epKernel::Entity>(d.get()), true);
                d->setGuid(krString::CString(("guid-" + std::to_string(pick(1000))).c_str()));
                d->setBrushType(1 + pick(16));
                // Drawn independently of the range below, so the default can lie above the upper
                // end, for example 20 against 2. The test stores and compares these numbers and
                // never paints with them.
                d->setSizeDefault(1 + pick(20));
                d->getSizeRange()[0] = 1;
                d->getSizeRange()[1] = 2 + pick(60);
                d->getRadiusMaxCurve()[1] = pick(100) / 4.0;
                break;
            }
            case 22: {
                // A tip more, or another current tip, of a random definition.
                kr::vector<epKernel::Entity*> members;
                root->getAllEntities(members);
                std::vector<BuiltInBrushDefinition*> defs;
                for (epKernel::Entity* m : members)
                    if (BuiltInBrushDefinition* d = BuiltInBrushDefinition::getAsBuiltInBrushDefinition(m))
                        defs.push_back(d);
                if (defs.empty())
                    break;
                BuiltInBrushDefinition* d = defs[pick(static_cast<int>(defs.size()))];
                // A definition without tips gets one added, since there is no index to choose. One
                // that has tips gets another current tip in about one of three draws and a further
                // tip otherwise.
                if (d->getNumOfTipDefn() > 0 && pick(3) == 0) {
                    d->setCurrentTip(pick(d->getNumOfTipDefn()));
                    break;
                }
                kr::Reference<BrushTipDefinition> tip = BrushTipDefinition::create(nullptr, 2);
                tip->setTipName(krString::CString(("Tip" + std::to_string(pick(100))).c_str()));
                tip->getRadiusMinMaxFactors()[1] = 1 + pick(4);
                d->addTipDefn(tip.get());
                break;
            }
            case 23: {
                // A brush gallery, or a preset listed in one.
                epKernel::GalleryGroup* group = e.doc->getGalleryGroup();
                std::vector<epKernel::PresetGallery*> galleries;
                for (int i = 0; group->getGalleryAtIndex(i); ++i)
                    galleries.push_back(group->getGalleryAtIndex(i));
                // The first visit always makes a gallery, because the list is empty and pick is
                // then not even called. Later visits add another in about one of three draws and
                // insert a preset otherwise.
                if (galleries.empty() || pick(3) == 0) {
                    BrushGallery::create(group, 2);
                    break;
                }
                kr::Reference<BuiltInBrushPreset> preset = BuiltInBrushPreset::create(group, 0);
                preset->setUniqueName(krString::IString(u"Preset"));
                preset->setBrushType(1 + pick(16));
                preset->setTip(pick(4));
                preset->setSize(1 + pick(40) / 2.0);
                preset->setSlant(pick(90));
                preset->setGuid(krString::CString(("preset-" + std::to_string(pick(1000))).c_str()));
                galleries[pick(static_cast<int>(galleries.size()))]->insertPreset(
                    kr::Reference<epKernel::Preset>(preset.get()));
                break;
            }
            case 24:
                folders[pick(static_cast<int>(folders.size()))]->createVectorLayer(-1, eChannelModeColor);
                break;
            case 25: {
                // A stroke, ordinary or guide, on a random vector layer.
                std::vector<VectorLayer*> vectors;
                for (LayerGroupItem* item : all)
                    if (VectorLayer* v = VectorLayer::getAsVectorLayer(item))
                        vectors.push_back(v);
                if (vectors.empty())
                    break;
                VectorLayer* v = vectors[pick(static_cast<int>(vectors.size()))];
                // Two control points with the knots 0, 0, 1, 1 form a straight segment over the
                // parameters 0 to 1. Knots are indexed from -1 here, control points from 0. Knots
                // and points are written in place, so modified has to follow before the curve is
                // made from them.
                krNUX::nuxCompactSpline line(1, 1, 0, 3, false);
                line.knot(-1) = line.knot(0) = 0;
                line.knot(1) = line.knot(2) = 1;
                line.CV(0)[0] = pick(96), line.CV(0)[1] = pick(64), line.CV(0)[2] = 0;
                line.CV(1)[0] = pick(96), line.CV(1)[1] = pick(64), line.CV(1)[2] = 0;
                line.modified();
                epCommonModel::NurbsCurve* curve = epCommonModel::NurbsCurve::create(line, v, 6).get();
                const bool guide = pick(3) == 0;
                // Stays null for a guide curve; only an ordinary stroke is given a colour, a size
                // and stamp points.
                kr::Reference<VectorStrokeAttributeBase> a;
                if (!guide) {
                    kr::Reference<BuiltInVectorStrokeAttribute> b = BuiltInVectorStrokeAttribute::create(v, 3);
                    b->setColor(PaintColor(pick(5) / 4.0f, pick(5) / 4.0f, 0.5f, 1.0f));
                    b->setSize(1 + pick(30));
                    // The loop's limit is drawn again before every pass. The first pass always
                    // runs, as the limit is at least 1, and k = 5 always stops it, so a stroke
                    // gets one to five points. Drawing the limit once beforehand would use fewer
                    // random numbers and so change all that follows for the seed.
                    if (pick(2))
                        b->useDefaultStampPoints();
                    else
                        for (int k = 0; k < 1 + pick(5); ++k)
                            b->addStampPoint(StampPoint(pick(101) / 100.0, pick(101) / 100.0));
                    a = kr::Reference<VectorStrokeAttributeBase>(b.get());
                }
                VectorStroke* s = v->createVectorStroke(curve, a, guide);
                v->registerStroke(s, true);
                ++strokesMade;
                break;
            }
            case 26: {
                // The guide flag or the paint of a random stroke.
                std::vector<VectorStroke*> strokes;
                for (LayerGroupItem* item : all)
                    if (VectorLayer* v = VectorLayer::getAsVectorLayer(item)) {
                        kr::vector<epKernel::Entity*> held;
                        v->getAllVectorStrokes(held);
                        for (epKernel::Entity* h : held)
                            strokes.push_back(VectorStroke::getAsVectorStroke(h));
                    }
                if (strokes.empty())
                    break;
                VectorStroke* s = strokes[pick(static_cast<int>(strokes.size()))];
                // Half the draws flip the visibility, the rest switch the stroke between guide and
                // ordinary. The layer v declared in the second condition is still in scope in the
                // last branch, which runs only for a stroke that is not a guide.
                if (pick(2))
                    s->setStrokeVisibility(!s->getStrokeVisibility());
                else if (VectorLayer* v = VectorLayer::getAsVectorLayer(s->getMembership()); v && s->isGuideCurve())
                    v->convertGuideCurveToOrdinaryCurve(s);
                else if (v)
                    v->convertOrdinaryCurveToGuideCurve(s);
                break;
            }
            case 27:
            case 28:
            case 29:
            case 30: {
                // Texts, fills and loops on a vector layer; its content moved
                // into another one, or moved by a matrix.
                std::vector<VectorLayer*> vectors;
                for (LayerGroupItem* item : all)
                    if (VectorLayer* v = VectorLayer::getAsVectorLayer(item))
                        vectors.push_back(v);
                if (vectors.empty())
                    break;
                // Counts the draws that found a vector layer, including a move whose target turns
                // out to be the source and so does nothing.
                ++vectorEdits;
                VectorLayer* v = vectors[pick(static_cast<int>(vectors.size()))];
                if (op == 27) {
                    kr::Reference<VectorText> text = VectorText::create(v, 6);
                    text->setString(dmtest::wide("Note " + std::to_string(pick(100))));
                    // The box measures 7 to 36 by 7 to 26, so it is never empty, and its corner
                    // lies anywhere from 0,0 to 79,49.
                    text->setBoundingBox(krLinear::Point2(pick(80), pick(50)), 7 + pick(30), 7 + pick(20));
                    text->setXformRotate(pick(360) - 180);
                    text->getFontInfo()->setPointSize(10 + pick(40));
                    text->getFontInfo()->setBold(pick(2) == 0);
                    if (pick(2))
                        text->getFontInfo()->setFamily(dmtest::wide("Arial,12,-1,5,75,0,0,0,0,0"));
                } else if (op == 28) {
                    // The description, the region and the loop are made side by side on the layer
                    // and are not tied to one another here. Each gives its own line in the layer's
                    // text.
                    VectorFillDescription::create(v, 6);
                    kr::Reference<VectorFillRegion> region = VectorFillRegion::create(v, 6);
                    region->setValid(pick(2) == 0);
                    kr::Reference<NurbsCurveLoop> loop = NurbsCurveLoop::create(v, 6);
                    const double x = pick(60), y = pick(40);
                    // The segments join end to end along one row: with x = 10 and y = 20 they run
                    // from 10 to 11, 11 to 12 and 12 to 13. The limit is drawn anew at each pass,
                    // giving one to three curves, and the chain does not return to its start.
                    for (int k = 0; k < 1 + pick(3); ++k) {
                        krNUX::nuxCompactSpline line(1, 1, 0, 3, false);
                        line.knot(-1) = line.knot(0) = 0;
                        line.knot(1) = line.knot(2) = 1;
                        line.CV(0)[0] = x + k, line.CV(0)[1] = y, line.CV(0)[2] = 0;
                        line.CV(1)[0] = x + k + 1, line.CV(1)[1] = y, line.CV(1)[2] = 0;
                        line.modified();
                        loop->insertCurve(epCommonModel::NurbsCurve::create(line, v, 6).get());
                    }
                } else if (op == 29) {
                    VectorLayer* target = vectors[pick(static_cast<int>(vectors.size()))];
                    if (target != v)
                        v->moveToVectorLayer(target);
                } else {
                    // Starts as the identity, and the shift is -2 to 2 in each direction, so a
                    // draw of 0,0 leaves the content where it is.
                    krLinear::AffineMatrix2 m(1.0);
                    m.translate(pick(5) - 2, pick(5) - 2);
                    v->transform(m);
                }
                break;
            }
            default:
                break;
            }
            e.end(t);
        }
    }
    EXPECT_GT(strokesMade, 0);
    EXPECT_GT(vectorEdits, 0);
}

namespace storedoc {

// The kept page: a folder with a mask layer, a colour layer with a dab,
// attributes off their defaults and a coloured paper.
void buildKeptPage(Edited& e)
{
    // Nothing here is random, since the result is compared with a stored text. Any change to these
    // edits calls for writing the kept files anew.
    RootLayerGroup* root = e.page();
    epKernel::Transaction* t = e.start("kept");
    LayerGroup* folder = LayerGroup::getLayerGroup(root->createLayerFolder(-1));
    PaintLayer* mask = PaintLayer::getPaintLayer(folder->createPaintLayer(-1, eChannelModeMask));
    // Eight pixels in row 5, columns 10 to 17, with the values 0x10, 0x20 and so on up to 0x80,
    // all within one byte.
    for (int i = 0; i < 8; ++i)
        dab(mask->getPaintImg(), 10 + i, 5, 0x10u * static_cast<uint32_t>(i + 1));
    folder->setBlendMode(14);
    PaintLayer* top = PaintLayer::getPaintLayer(root->getActiveLayer());
    // Integer division moves the line down one row every four pixels, from 40,30 to 55,33. The
    // grey grows by 0x0F in each channel; the last one is 15 times 15 = 225, or 0xE1, so no
    // channel carries into the next.
    for (int i = 0; i < 16; ++i)
        dab(top->getPaintImg(), 40 + i, 30 + i / 4, 0xFF000000u | (0x0F0F0Fu * static_cast<uint32_t>(i)));
    top->setOpacity(0.6);
    top->setVisibility(false);
    top->setDisplayName(dmtest::wide("Ink 3"), -1, true);
    root->getBackgroundLayer()->setBackgroundColor(0xFFEEDDCCu);
    e.end(t);
}

// Run outside ctest the data folder is found beside this source file.
std::string keptFolder()
{
    // The variable names the folder that contains data, not data itself, because the last part is
    // added in both cases. Without it the path comes from __FILE__, which is as the compiler was
    // given it; a relative one works only from the matching directory.
    const char* data = std::getenv("KR_TEST_DATA_DIR");
    const std::string folder = data ? std::string(data) : std::filesystem::path(__FILE__).parent_path().string();
    return folder + "/data";
}

// A file that cannot be opened gives an empty string rather than an error, and the caller tests
// for that. Binary mode keeps the line ends as stored, so the text compares byte for byte with a
// fresh description.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace storedoc

// Files written by earlier builds must keep opening as they were written.
// KR_WRITE_KEPT_FILES=1 writes them anew (into the source tree's data
// folder) with the description each must give.
TEST(DocumentStore, KeptFilesOpenAsWritten)
{
    const std::string folder = storedoc::keptFolder();
    const std::string file = folder + "/page.ils";
    const std::string text = folder + "/page.txt";
    // Only the exact value 1 writes the files. The test then carries on and reads back what it has
    // just written.
    if (const char* write = std::getenv("KR_WRITE_KEPT_FILES"); write && std::string(write) == "1") {
        storedoc::Edited e;
        storedoc::buildKeptPage(e);
        ASSERT_TRUE(e.save(file));
        // The stream is a temporary, closed at the end of this statement, so the text is complete
        // on disk before it is read below.
        std::ofstream(text, std::ios::binary) << storedoc::describe(e.doc.get());
    }
    const std::string want = storedoc::readText(text);
    ASSERT_FALSE(want.empty()) << text;
    dmtest::Reopened o(file);
    ASSERT_NE(o.illustration, nullptr) << file;
    EXPECT_EQ(storedoc::describe(o.illustration), want);
    // And the page built today still describes the same way.
    storedoc::Edited e;
    // Compares a page that never went through a file. If only this check fails, the edits or the
    // defaults have changed; if only the one above fails, look at the reading of the kept file.
    storedoc::buildKeptPage(e);
    EXPECT_EQ(storedoc::describe(e.doc.get()), want);
}
