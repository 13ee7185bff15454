// The document's own layer tree under the layered formats: items, folders,
// their attributes and order, as the writers read them and the readers
// make them.
#include <gtest/gtest.h>

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/tests/DocumentModelTestUtil.h"
#include "AddIns/Illustration/Exchange/DocumentLayerTree.h"
#include "AddIns/Illustration/Exchange/PhotoshopExporter.h"
#include "AddIns/Illustration/Exchange/PhotoshopImporter.h"
#include "AddIns/Illustration/LibPSD/LibPSD.h"
#include "ExchangeTestSupport.h"

using namespace epIllustration;

namespace {

// Builds small layer trees in a real document and checks DocumentLayerTree from both sides. In the
// first test the tree is filled through folders and leaves, read back with children() and
// orderOf(), then saved as a PSD whose raw records are inspected. In the second, a PSD written
// from an in-memory tree is imported between two existing leaves. Edits to the document happen
// between start() and end() of a transaction, and a null parent node means the root folder.
class TreeLeaf : public Layer {
public:
    static kr::Reference<TreeLeaf> make(epKernel::Document* doc)
    {
        kr::Reference<TreeLeaf> made(new TreeLeaf());
        doc->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
        made->setTransactable(true);
        made->notifyEntityCreated();
        kr::Reference<Image> source = Image::create(made.get(), 6);
        made->createOperatorChain(source.get());
        return made;
    }
    bool isEmpty() override { return false; }
};

// Gives the same 8 by 6 canvas for every entity, so canvasWidth() has a known answer.
bool canvas8x6(epKernel::Entity&, int& w, int& h)
{
    w = 8;
    h = 6;
    return true;
}

// Installing the resolver is a side effect of initialising `previous`; the destructor puts the old
// one back so the fixed size does not leak into other tests. `held` keeps a reference to each
// folder and leaf, because folder() hands out a raw pointer.
struct TreeDoc : dmtest::UndoDoc {
    std::vector<kr::Reference<epKernel::Entity>> held;
    CanvasSizeResolver previous = setCanvasSizeResolver(&canvas8x6);
    ~TreeDoc() { setCanvasSizeResolver(previous); }
    LayerGroup* folder()
    {
        kr::Reference<LayerGroup> f = LayerGroup::create(doc.get(), 2);
        held.push_back(kr::Reference<epKernel::Entity>(f.get()));
        return f.get();
    }
    // Returns the instance that places the leaf in the folder, not the leaf itself; orderOf() is
    // later asked about that instance.
    epKernel::Instance* leaf(LayerGroup* f, int index, const char* name)
    {
        kr::Reference<TreeLeaf> l = TreeLeaf::make(doc.get());
        held.push_back(kr::Reference<epKernel::Entity>(l.get()));
        epKernel::Instance* shown = f->createStandardChainForLayerGroupItem(l.get(), index);
        l->setDisplayName(dmtest::wide(name), -1, true);
        return shown;
    }
};

}  // namespace

TEST(DocumentLayerTree, ChildrenAttributesAndOrderOfTheLayerTree)
{
    TreeDoc d;
    epKernel::Transaction* t = d.start("build");
    LayerGroup* root = d.folder();
    d.leaf(root, -1, "A");
    LayerItemInfo sub;
    // As with the leaves' index, -1 appends on top: S goes in after A and before C, and so ends
    // with order 1.
    sub.order = -1;
    sub.name = dmtest::wide("S");
    sub.opacity = 0.25f;
    sub.visible = false;
    sub.locked = true;
    sub.blendMode = 6;
    DocumentLayerTree tree(d.doc.get(), root);
    LayerNodeRef s = tree.createFolder(nullptr, sub);
    ASSERT_TRUE(s);
    d.leaf(tree.groupOf(s), -1, "B");
    epKernel::Instance* c = d.leaf(root, -1, "C");
    d.end(t);

    EXPECT_EQ(tree.canvasWidth(), 8);
    // Children come topmost first, while order counts from the bottom: C is kids[0] with order 2,
    // and A is kids[2].
    const std::vector<LayerTreeSource::Child> kids = tree.children(nullptr);
    ASSERT_EQ(kids.size(), 3u);
    EXPECT_EQ(dmtest::utf8(kids[0].info.name), "C");
    EXPECT_EQ(kids[0].info.order, 2);
    EXPECT_FALSE(kids[0].folder);
    EXPECT_EQ(dmtest::utf8(kids[1].info.name), "S");
    EXPECT_TRUE(kids[1].folder);
    EXPECT_FLOAT_EQ(kids[1].info.opacity, 0.25f);
    EXPECT_FALSE(kids[1].info.visible);
    EXPECT_TRUE(kids[1].info.locked);
    EXPECT_EQ(kids[1].info.blendMode, 6);
    EXPECT_EQ(dmtest::utf8(kids[2].info.name), "A");
    EXPECT_EQ(tree.orderOf(nullptr, c), 2);
    EXPECT_EQ(tree.orderOf(nullptr, s), 1);
    ASSERT_EQ(tree.children(s).size(), 1u);
    EXPECT_EQ(dmtest::utf8(tree.children(s)[0].info.name), "B");

    // The Photoshop writer reads the same tree: records in file order.
    xtest::TempDir dir;
    const std::string p = dir.file("doc.psd");
    ASSERT_TRUE(krPhotoshopFileExporter().savePSDImg(krOS::Filename(p.c_str()), tree, nullptr, false));
    namespace lp = qdrx::libPSD;
    lp::PSDFile* f = lp::openPSDFile(p.c_str(), false);
    ASSERT_EQ(lp::getLastError(f), lp::PSDErrorNone);
    // The names are copied into strings so that they outlive closePSDFile().
    std::vector<std::string> names;
    for (uint32_t i = 0; i < lp::getDocumentMeta(f)->layerCount; ++i)
        names.push_back(lp::getLayerMeta(f, i)->name);
    // Records run bottom to top and a folder's closing marker precedes its contents: A is 0, the
    // marker 1, B 2, S 3. So this is the hidden, locked folder.
    EXPECT_EQ(lp::getLayerMeta(f, 3)->flags, 0x18 | 0x01 | 0x02);
    lp::closePSDFile(f);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "</Layer group>", "B", "S", "C"}));
}

TEST(DocumentLayerTree, PhotoshopFoldersLandAboveTheActiveItem)
{
    xtest::TempDir dir;
    xtest::MemoryTree src(8, 6);
    xtest::Node* g = src.add(&src.root, true, "Group");
    g->info.blendMode = 2;
    g->info.opacity = 0.5f;
    xtest::Node* inner = src.add(g, true, "Inner");
    inner->info.visible = false;
    const std::string p = dir.file("folders.psd");
    ASSERT_TRUE(krPhotoshopFileExporter().savePSDImg(krOS::Filename(p.c_str()), src, nullptr, false));

    TreeDoc d;
    epKernel::Transaction* t = d.start("import");
    LayerGroup* root = d.folder();
    d.leaf(root, -1, "below");
    d.leaf(root, -1, "above");
    DocumentLayerTree tree(d.doc.get(), root);
    // Starts false, so the later check passes only if the importer sets it.
    bool imported = false;
    krPhotoshopFileImporter().openPSDImage(krOS::Filename(p.c_str()), tree, nullptr, 1, imported, nullptr);
    d.end(t);
    EXPECT_TRUE(imported);
    const std::vector<LayerTreeSource::Child> kids = tree.children(nullptr);
    ASSERT_EQ(kids.size(), 3u);
    // The imported folder must sit between the two leaves; landing at the very top or bottom would
    // fail here.
    EXPECT_EQ(dmtest::utf8(kids[0].info.name), "above");
    EXPECT_EQ(dmtest::utf8(kids[1].info.name), "Group");
    EXPECT_EQ(kids[1].info.blendMode, 2);
    // PSD keeps opacity in one byte: 0.5 * 255 = 127.5 is stored as 128 and reads back as about
    // 0.50196, not 0.5.
    EXPECT_NEAR(kids[1].info.opacity, 128.0 / 255.0, 1e-6);
    EXPECT_EQ(dmtest::utf8(kids[2].info.name), "below");
    const auto inside = tree.children(kids[1].node);
    ASSERT_EQ(inside.size(), 1u);
    // Inner has no children of its own, yet must survive the round trip with its hidden state.
    EXPECT_EQ(dmtest::utf8(inside[0].info.name), "Inner");
    EXPECT_FALSE(inside[0].info.visible);
}
