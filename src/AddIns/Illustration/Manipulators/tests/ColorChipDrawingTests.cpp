// What the colour chips and the colour bar draw, at two zooms: each chip a
// square of its image 32 pixels across at the key's point, the selected
// one in the highlight image, a disk of the key's colour on it, the end
// chip's arrow along the line; the bar a mesh along the centre line in the
// manipulators' normal colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Display/DrawItem.h"
#include "Base/OS/Filename.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/EyeSpaceFrustum.h"
#include "Kernel/Support/Resources.h"
#include "RasterImage/ImageFile.h"
#include "RasterImage/Image.h"
#include "ColorChipTestUtil.h"

using epIllustration::ColorPointManip;

namespace chipdraw {

// The chips' look group with images of one grey each. The chips read it
// once per process, so it shows only when no chip was made before it; it
// is made on first use, as other tests expect no such group before theirs.
class ChipLook {
public:
    static void ensure() { static ChipLook look; }
    ChipLook()
    {
        char pattern[] = "/tmp/chiplookXXXXXX";
        m_dir = mkdtemp(pattern);
        epSupport::ResourceNode* node =
            epSupport::ResourceManager::getInstance().createNode(krString::CString("ui|epIllustration|ColorPointManip"));
        for (auto [name, grey] : std::vector<std::pair<const char*, int>>{
                 {"ColorChip_color", kColour}, {"ColorChip_highlight", kHighlight}, {"ColorChip_arrow", kArrow}})
            add(node, name, grey);
        node->bind();
    }
    ~ChipLook()
    {
        for (const std::string& f : m_files)
            unlink(f.c_str());
        rmdir(m_dir.c_str());
    }
    static constexpr int kColour = 60;
    static constexpr int kHighlight = 120;
    static constexpr int kArrow = 180;

private:
    void add(epSupport::ResourceNode* node, const char* name, int grey)
    {
        const std::string path = m_dir + "/" + name + ".png";
        std::vector<uint8_t> pixels(size_t(8 * 8 * 4), uint8_t(grey));
        krImage::SourceImgInfo info;
        info.width = 8;
        info.height = 8;
        info.channels = 4;
        info.bitsPerChannel = 8;
        EXPECT_TRUE(krImage::saveImage(krOS::Filename(krString::IString(path.c_str(), krString::UTF8Encoding)), info,
                                       pixels.data()));
        m_files.push_back(path);
        const std::string defn = std::string("cl_") + name;
        epSupport::ResourceManager::getInstance().addFileDefn(
            krString::CString(defn.c_str()),
            new epSupport::ResourceFileDefn(krString::IString(path.c_str(), krString::UTF8Encoding)));
        node->addType(krString::CString(name), new epSupport::ResourceImage(krString::CString(defn.c_str())));
    }
    std::string m_dir;
    std::vector<std::string> m_files;
};

// The grey of an image's first texel; -1 without an image.
int greyOf(const krImage::Image* image)
{
    const auto* rgba = dynamic_cast<const krImage::TypedImage<krImage::Byte4>*>(image);
    return rgba && rgba->pixels() ? int(rgba->pixels()[0].r) : -1;
}

struct Extent {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    double w() const { return x1 - x0; }
    double h() const { return y1 - y0; }
};

// The mesh's extent after the item's placement.
Extent placedExtent(const epCommonModel::DrawItem* item)
{
    Extent e;
    const krGeom::CompactMesh* mesh = item ? item->mesh() : nullptr;
    for (int i = 0; mesh && i < mesh->getNumVertices(); ++i) {
        const krGeom::MeshVertex& v = mesh->getVertices()[i];
        const krLinear::Point p = krLinear::Point(v.x, v.y, v.z) * item->transform();
        e.x0 = std::min(e.x0, p[0]);
        e.x1 = std::max(e.x1, p[0]);
        e.y0 = std::min(e.y0, p[1]);
        e.y1 = std::max(e.y1, p[1]);
    }
    return e;
}

void setZoom(maniptest::Call& call, double pixelsPerUnit)
{
    krGeom::EyeSpaceFrustum frustum;
    frustum.setOrthographic(true);
    frustum.setFrame(krLinear::Tuple2(-100 / pixelsPerUnit, -50 / pixelsPerUnit),
                     krLinear::Tuple2(100 / pixelsPerUnit, 50 / pixelsPerUnit));
    call.camera.setFrustum(frustum);
}

// The bar of ColorChipTestUtil.h, made after the look.
struct LookFirst {
    LookFirst() { ChipLook::ensure(); }
};
struct DrawnBar : LookFirst, chiptest::Bar {
};

}  // namespace chipdraw

TEST(ColorChipDrawing, ChipsKeepTheirScreenSizeAndShowTheirKeysColourAtEveryZoom)
{
    for (const double zoom : {1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        chipdraw::DrawnBar b;
        chipdraw::setZoom(b.call, zoom);
        b.update();
        const std::vector<ColorPointManip*> chips = b.chips();
        ASSERT_EQ(chips.size(), 3u);
        // False only when a chip of an earlier test read the look first.
        const bool looked = chipdraw::greyOf(chips[0]->chipItem()->image()) != -1;
        const struct {
            double x;
            int image;
            float r, g, bl;
        } want[3] = {{0, chipdraw::ChipLook::kColour, 1, 0, 0}, {16, chipdraw::ChipLook::kHighlight, 0, 1, 0}, {40, chipdraw::ChipLook::kColour, 0, 0, 1}};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            epCommonModel::DrawItem* chip = chips[i]->chipItem();
            epCommonModel::DrawItem* colour = chips[i]->colorItem();
            ASSERT_NE(chip, nullptr);
            ASSERT_NE(colour, nullptr);
            const chipdraw::Extent square = chipdraw::placedExtent(chip);
            EXPECT_NEAR(square.w() * zoom, 32, 1e-3);
            EXPECT_NEAR(square.h() * zoom, 32, 1e-3);
            EXPECT_NEAR((square.x0 + square.x1) / 2, want[i].x, 1e-6);
            EXPECT_NEAR((square.y0 + square.y1) / 2, 0, 1e-6);
            if (looked)
                EXPECT_EQ(chipdraw::greyOf(chip->image()), want[i].image);
            // The disk: 0.6 of the half side, in the key's colour.
            EXPECT_NEAR(chipdraw::placedExtent(colour).w() * zoom, 2 * 0.6 * 16, 0.05);
            EXPECT_FLOAT_EQ(colour->color().r(), want[i].r);
            EXPECT_FLOAT_EQ(colour->color().g(), want[i].g);
            EXPECT_FLOAT_EQ(colour->color().b(), want[i].bl);
            EXPECT_FLOAT_EQ(colour->color().a(), 1.0f);
            EXPECT_EQ(chips[i]->arrowItem() != nullptr, i == 2);
        }
        // The end chip's arrow lies over its square, along the line (+x).
        const chipdraw::Extent arrow = chipdraw::placedExtent(chips[2]->arrowItem());
        EXPECT_NEAR(arrow.w() * zoom, 32, 1e-3);
        EXPECT_NEAR((arrow.x0 + arrow.x1) / 2, 40, 1e-6);
        if (!looked)
            continue;
        EXPECT_EQ(chipdraw::greyOf(chips[2]->arrowItem()->image()), chipdraw::ChipLook::kArrow);
        // Picking another chip moves the highlight image to it.
        chips[2]->setAsSelected(true);
        EXPECT_EQ(chipdraw::greyOf(chips[2]->chipItem()->image()), chipdraw::ChipLook::kHighlight);
        EXPECT_EQ(chipdraw::greyOf(chips[1]->chipItem()->image()), chipdraw::ChipLook::kColour);
    }
}

TEST(ColorBarDrawing, TheBarFollowsTheCentreLineInTheNormalColourAtEveryZoom)
{
    for (const double zoom : {1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        chipdraw::DrawnBar b;
        chipdraw::setZoom(b.call, zoom);
        b.update();
        const epCommonModel::DrawItem* item = b.bar->barItem();
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->mesh(), nullptr);
        const chipdraw::Extent e = chipdraw::placedExtent(item);
        EXPECT_NEAR(e.x0, 0, 1e-3);
        EXPECT_NEAR(e.x1, 40, 1e-3);
        EXPECT_LT(e.h(), 1e-3);
        const krUtil::Color8& normal = b.bar->getStandardColors().normal;
        EXPECT_FLOAT_EQ(item->color().r(), normal[0] / 255.0f);
        EXPECT_FLOAT_EQ(item->color().g(), normal[1] / 255.0f);
        EXPECT_FLOAT_EQ(item->color().b(), normal[2] / 255.0f);
        EXPECT_FLOAT_EQ(item->color().a(), normal[3] / 255.0f);
    }
}
