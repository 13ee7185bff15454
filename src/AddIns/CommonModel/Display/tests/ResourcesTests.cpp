// Handle images and cursors by group path and name: one decode per file,
// null for whatever is missing, list forms that keep their positions.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "AddIns/CommonModel/Display/Resources.h"
#include "Base/OS/Filename.h"
#include "Kernel/Support/Resources.h"
#include "RasterImage/Image.h"
#include "RasterImage/ImageFile.h"
#include "Widgets/Cursor.h"
#include "Widgets/QtApplication.h"

using namespace epCommonModel;

namespace {

krString::CString cs(const char* text)
{
    return krString::CString(text);
}

krString::IString is(const std::string& text)
{
    return krString::IString(text.c_str(), krString::UTF8Encoding);
}

// A folder of its own with small PNGs, and resource groups naming them.
struct ResourceFixture {
    std::string dir;

    ResourceFixture()
    {
        char pattern[] = "/tmp/cwresXXXXXX";
        dir = mkdtemp(pattern);
    }
    ~ResourceFixture()
    {
        for (const std::string& f : files)
            std::remove(f.c_str());
        rmdir(dir.c_str());
    }

    // A 2 x 1 RGBA picture, declared under `defn`.
    std::string png(const char* name, const char* defn)
    {
        const std::string path = dir + "/" + name;
        const uint8_t pixels[8] = {255, 0, 0, 255, 0, 0, 255, 0};
        krImage::SourceImgInfo info;
        info.width = 2;
        info.height = 1;
        info.channels = 4;
        info.bitsPerChannel = 8;
        EXPECT_TRUE(krImage::saveImage(krOS::Filename(is(path)), info, pixels));
        files.push_back(path);
        epSupport::ResourceManager::getInstance().addFileDefn(cs(defn), new epSupport::ResourceFileDefn(is(path)));
        return path;
    }

    static epSupport::ResourceNode* group(const char* path)
    {
        return epSupport::ResourceManager::getInstance().createNode(cs(path));
    }

    std::vector<std::string> files;
};

}  // namespace

TEST(Resources, OneFileInTwoGroupsIsOneImageLoadedOnce)
{
    ResourceFixture f;
    const std::string path = f.png("shared.png", "rt_shared.png");
    epSupport::ResourceNode* a = f.group("ui|rtOneFile|A");
    epSupport::ResourceNode* b = f.group("ui|rtOneFile|B");
    a->addType(cs("handle"), new epSupport::ResourceImage(cs("rt_shared.png")));
    b->addType(cs("grip"), new epSupport::ResourceImage(cs("rt_shared.png")));
    a->bind();
    b->bind();

    Resources& r = Resources::getInstance();
    krImage::Image* first = r.getImage(cs("ui|rtOneFile|A"), cs("handle"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pixelTypeId(), krImage::PixelByte4);
    EXPECT_EQ(first->xSize(), 2);
    // Gone from disk: the second group's resource can only be the cached one.
    std::remove(path.c_str());
    EXPECT_EQ(r.getImage(cs("ui|rtOneFile|B"), cs("grip")), first);
    EXPECT_EQ(r.getImage(cs("ui|rtOneFile|A"), cs("handle")), first);
}

TEST(Resources, MissingThingsAreNull)
{
    ResourceFixture f;
    f.png("here.png", "rt_here.png");
    epSupport::ResourceNode* g = f.group("ui|rtMissing|G");
    g->addType(cs("there"), new epSupport::ResourceImage(cs("rt_here.png")));
    g->addType(cs("gone"), new epSupport::ResourceImage(cs("rt_gone.png")));  // never declared
    g->addType(cs("red"), new epSupport::ResourceColor(1, 0, 0, 1));
    g->bind();

    Resources& r = Resources::getInstance();
    EXPECT_EQ(r.getImage(nullptr), nullptr);
    EXPECT_EQ(r.getCursor(static_cast<epSupport::ResourceCursor*>(nullptr)), nullptr);
    EXPECT_EQ(r.getImage(cs("ui|rtMissing|G"), cs("")), nullptr);
    EXPECT_EQ(r.getImage(cs("ui|rtMissing|G"), cs("nobody")), nullptr);
    // A colour of that name is no image.
    EXPECT_EQ(r.getImage(cs("ui|rtMissing|G"), cs("red")), nullptr);
    // A file never found gives null every time.
    EXPECT_EQ(r.getImage(cs("ui|rtMissing|G"), cs("gone")), nullptr);
    EXPECT_EQ(r.getImage(cs("ui|rtMissing|G"), cs("gone")), nullptr);
    EXPECT_EQ(r.getImage(cs("noSuchRoot|x"), cs("there")), nullptr);
    // A last part naming no group falls back to the group above it.
    EXPECT_NE(r.getImage(cs("ui|rtMissing|G|NoSuchChild"), cs("there")), nullptr);
}

TEST(Resources, ListFormsKeepTheirPositions)
{
    ResourceFixture f;
    f.png("on.png", "rt_on.png");
    epSupport::ResourceNode* g = f.group("ui|rtList|G");
    g->addType(cs("on"), new epSupport::ResourceImage(cs("rt_on.png")));
    g->addType(cs("pointer"), new epSupport::ResourceCursor(cs("rt_on.png"), krLinear::Point2(3, 4)));
    g->bind();

    Resources& r = Resources::getInstance();
    kr::vector<krString::CString> names;
    names.push_back(cs("on"));
    names.push_back(cs(""));
    names.push_back(cs("off"));
    kr::vector<krImage::Image*> images;
    ASSERT_TRUE(r.getImages(cs("ui|rtList|G"), names, images));
    ASSERT_EQ(images.size(), 3);
    EXPECT_NE(images[0], nullptr);
    EXPECT_EQ(images[1], nullptr);
    EXPECT_EQ(images[2], nullptr);
    EXPECT_FALSE(r.getImages(cs("noSuchRoot|G"), names, images));
    EXPECT_TRUE(images.empty());

    // Cursors come from the toolkit, which keeps one per file; before the
    // host made it there are none.
    ASSERT_FALSE(krUI::QtApplicationObject::haveApplicationObject());
    EXPECT_EQ(r.getCursor(cs("ui|rtList|G"), cs("pointer")), nullptr);
    krUI::QtApplicationObject toolkit;
    krUI::Cursor* cursor = r.getCursor(cs("ui|rtList|G"), cs("pointer"));
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->getHotspot()[0], 3);
    kr::vector<krUI::Cursor*> cursors;
    names[0] = cs("pointer");
    ASSERT_TRUE(r.getCursors(cs("ui|rtList|G"), names, cursors));
    ASSERT_EQ(cursors.size(), 3);
    EXPECT_EQ(cursors[0], cursor);
    EXPECT_EQ(cursors[1], nullptr);
    EXPECT_EQ(cursors[2], nullptr);
    EXPECT_FALSE(r.getCursors(cs("noSuchRoot"), names, cursors));
    EXPECT_TRUE(cursors.empty());
}
