// A page no window shows (a document exported or saved by a script, or
// made without a view) composites a blend mode set in the session as the
// same page opened from its file does: the folders holding the item are
// rebuilt whether or not a view shows them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "EditedPage.h"

using namespace epIllustration;

namespace {

constexpr int kMultiply = 2;

// The page's layers composited, as flattening the page takes them.
std::vector<uint32_t> flat(RootLayerGroup* root)
{
    std::vector<uint32_t> out(16 * 8, 0xEEEEEEEEu);
    kr::TempReference<ilWQMImage> pixels = root->renderedCopy(ilTile(0, 0, 0, 16, 8, 1));
    if (pixels.isNull())
        return {};
    pixels->getTile(0, 0, 16, 8, out.data());
    return out;
}

// The same page saved and opened as the program opens it.
std::vector<uint32_t> flatReopened(editedpage::Page& p)
{
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/page.ils";
    p.doc->setFilename(dmtest::wide(path));
    p.doc->setNeedSave(true);
    p.doc->setDirtyPersistence(true, true);
    if (!p.doc->save(false, false))
        return {};
    dmtest::Reopened r(path);
    if (!r.illustration)
        return {};
    RootLayerGroup* root = r.illustration->getRootLayerGroup();
    krString::IString damaged;
    EXPECT_TRUE(root->loadStoredPixels(damaged));
    root->rebuildOptimizer(true);
    return flat(root);
}

// Warm over cool where they overlap at (12, 6) and (3, 2); the lower layer
// alone at (1, 1).
struct ModePage : editedpage::Page {
    epKernel::Instance* lower = nullptr;
    epKernel::Instance* outer = nullptr;
    epKernel::Instance* inner = nullptr;
    epKernel::Instance* upper = nullptr;
    ModePage()
    {
        using editedpage::rgba;
        lower = paint(root, "Lower",
                      {{12, 6, rgba(200, 100, 50, 255)}, {3, 2, rgba(20, 220, 120, 255)}, {1, 1, rgba(90, 90, 90, 255)}});
        outer = folder(root, "Outer");
        inner = folder(asFolder(outer), "Inner");
        upper = paint(asFolder(inner), "Upper", {{12, 6, rgba(50, 100, 200, 255)}, {3, 2, rgba(240, 60, 10, 160)}});
    }
};

}  // namespace

TEST(BlendModeWithoutView, AModeSetInTheSessionExportsAsTheOpenedFileDoes)
{
    const struct Case {
        const char* what;
        epKernel::Instance* ModePage::*item;
        int mode;
        bool changesThePicture;
    } cases[] = {
        {"a folder's mode", &ModePage::outer, kMultiply, true},
        // Blended with their folder's clear backdrop: the folder shows them
        // as before.
        {"the mode of a folder in a folder", &ModePage::inner, kMultiply, false},
        {"a layer's mode in a folder", &ModePage::upper, kMultiply, false},
        {"a folder's luminance mask", &ModePage::outer, eBlendLuminanceMask, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModePage p;
        const std::vector<uint32_t> before = flat(p.root);
        ASSERT_FALSE(before.empty());
        p.edit([&] { LayerGroupItem::getLayerGroupItem(p.*c.item)->setBlendMode(c.mode); });
        const std::vector<uint32_t> after = flat(p.root);
        EXPECT_EQ(after, flatReopened(p));
        EXPECT_EQ(c.changesThePicture, after != before);
        // The lower layer alone shows as it was.
        EXPECT_EQ(after[size_t(1 * 16 + 1)], before[size_t(1 * 16 + 1)]);
        ASSERT_TRUE(p.undo());
        EXPECT_EQ(flat(p.root), before);
    }
}
