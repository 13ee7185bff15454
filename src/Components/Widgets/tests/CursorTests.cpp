// Cursors from image files, the cursor cache and the icon cache.
#include <gtest/gtest.h>

#include <cstdio>

#include <QCursor>
#include <QImage>
#include <QTemporaryDir>

#include "UICommands/Errors.h"
#include "UICommands/Names.h"
#include "Widgets/Cursor.h"
#include "Widgets/QtConvert.h"
#include "WidgetTestSupport.h"

namespace cursorTest {

using namespace krUI;
using widgetTest::ws;

// Gives each test its own temporary directory, which is deleted with everything in it when the
// object goes out of scope.
struct Files {
    Files() { widgetTest::appObject(); }
    // Only builds the name; no file is created.
    krString::IString path(const char* name) const
    {
        return QStringToIString(dir.filePath(QString::fromLatin1(name)));
    }
    // A cursor-file header: reserved, type, count, width, height, colours,
    // reserved, hot spot.
    krString::IString cur(const char* name, int type, int count, int w, int h, int hx, int hy) const
    {
        // Two-byte fields are stored low byte first, so a hot spot of 25 is written as 25, 0.
        // Width and height have one byte each. The other bytes stay zero and no picture data
        // follows, so only the header can be examined.
        unsigned char b[22] = {0, 0, (unsigned char)type, 0, (unsigned char)count, 0, (unsigned char)w,
                               (unsigned char)h, 0, 0, (unsigned char)(hx & 255), (unsigned char)(hx >> 8),
                               (unsigned char)(hy & 255), (unsigned char)(hy >> 8)};
        krString::IString p = path(name);
        FILE* f = std::fopen(p.asUTF8(), "wb");
        std::fwrite(b, 1, sizeof b, f);
        std::fclose(f);
        return p;
    }
    QTemporaryDir dir;
};

// None of these files exists, so the name alone decides. Case is ignored, "tiff" counts but "tif"
// does not, and a dot in a directory name is no suffix.
TEST(Cursor, ValidityFollowsTheSuffix)
{
    Files files;
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {{"a.PNG", true}, {"a.png", true}, {"a.tif", false}, {"a.tiff", true}, {"a.TIFF", true},
                 {"a.bmp", false}, {"noext", false}, {"dir.png/file", false}};
    for (const Case& c : cases) {
        Cursor cursor(ws("name"), files.path(c.name), krLinear::Point2(1, 2));
        EXPECT_EQ(cursor.isValid(), c.valid) << c.name;
        EXPECT_EQ(cursor.getHotspot()[1], 2.0);
    }
}

TEST(Cursor, CursorFilesGiveHotSpotAndSize)
{
    Files files;
    krString::IString good = files.cur("good.cur", 2, 1, 26, 26, 3, 25);
    Cursor cursor(ws("c"), good, krLinear::Point2(0, 0));
    EXPECT_TRUE(cursor.isValid());
    // The hot spot stored in the file, (3, 25), replaces the (0, 0) passed in. In a height of 26,
    // row 25 is the last one inside.
    EXPECT_EQ(cursor.getHotspot()[0], 3.0);
    EXPECT_EQ(cursor.getHotspot()[1], 25.0);
    EXPECT_EQ(cursor.getSize()[0], 26.0);
    // A hot spot at the width is outside, yet the cursor keeps it.
    krString::IString wide = files.cur("wide.cur", 2, 1, 16, 16, 16, 0);
    Cursor outside(ws("c"), wide, krLinear::Point2(1, 1));
    EXPECT_FALSE(outside.isValid());
    EXPECT_EQ(outside.getHotspot()[0], 16.0);
    krLinear::Tuple2 hot, size;
    // The sizes are filled in even when the answer is false.
    EXPECT_FALSE(getCursorFileInfo(wide, hot, size));
    EXPECT_EQ(size[0], 16.0);
    // Icons (type 1), several images and missing files are no cursors.
    EXPECT_FALSE(isFileValidCursor(files.cur("icon.cur", 1, 1, 16, 16, 0, 0)));
    EXPECT_FALSE(isFileValidCursor(files.cur("two.cur", 2, 2, 16, 16, 0, 0)));
    EXPECT_FALSE(isFileValidCursor(files.path("missing.cur")));
    EXPECT_TRUE(isFileValidCursor(good));
}

TEST(Cursor, LoadsPngsAndShowsTheArrowForUnreadableFiles)
{
    Files files;
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(qRgba(0, 0, 0, 255));
    QString png = files.dir.filePath(QStringLiteral("c.PNG"));
    ASSERT_TRUE(image.save(png, "PNG"));
    Cursor c(ws("c"), QStringToIString(png), krLinear::Point2(2.9, 3.2));
    // The Qt cursor is not made until load() is called.
    EXPECT_EQ(c.getQCursor(), nullptr);
    ASSERT_TRUE(c.load());
    ASSERT_NE(c.getQCursor(), nullptr);
    // Fractions are cut off, not rounded: (2.9, 3.2) becomes (2, 3).
    EXPECT_EQ(c.getQCursor()->hotSpot(), QPoint(2, 3));
    EXPECT_FALSE(c.getQCursor()->pixmap().isNull());
    Cursor broken(ws("b"), files.path("absent.png"), krLinear::Point2(0, 0));
    // An unreadable file still counts as loaded, so callers get a usable arrow cursor.
    ASSERT_TRUE(broken.load());
    EXPECT_EQ(broken.getQCursor()->shape(), Qt::ArrowCursor);
}

TEST(Cursor, TheCacheKeepsOneCursorPerFileAndNoInvalidOnes)
{
    Files files;
    QtApplicationObject& o = widgetTest::appObject();
    // The cache belongs to the application object and may already hold cursors from other tests,
    // so only the difference is checked.
    int before = o.getCursorCount();
    krString::IString file = files.path("cached.png");
    Cursor* a = o.createCursor(ws("one"), file, krLinear::Point2(1, 1));
    Cursor* b = o.createCursor(ws("two"), file, krLinear::Point2(5, 5));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    // The file is the key: the second call gets the first cursor back, and its own name is
    // ignored.
    EXPECT_EQ(b->getCursorName().compare(ws("one")), 0);
    EXPECT_EQ(o.createCursor(ws("bad"), files.path("x.tif"), krLinear::Point2(0, 0)), nullptr);
    EXPECT_EQ(o.getCursorCount(), before + 1);
}

TEST(Icons, OneIconPerImageFileUntilReleased)
{
    widgetTest::appObject();
    kr::Reference<ImageFile> file(new ImageFile(new Filename(ws("/nowhere/icon.png"))));
    QtIcon& a = QtIcon::fromImageFile(file.get());
    QtIcon& b = QtIcon::fromImageFile(file.get());
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(a.getImageFile(), file.get());
    EXPECT_EQ(QtIcon::cachedIconCount(), 1);
    EXPECT_THROW(QtIcon::fromImageFile(nullptr), NullError);
    QtIcon copy(a);
    EXPECT_EQ(copy.getImageFile(), file.get());
    // This empties the cache that a and b refer into, so from here on only the copy is used. The
    // copy keeps its image file.
    QtIcon::releaseIcons();
    EXPECT_EQ(QtIcon::cachedIconCount(), 0);
    EXPECT_EQ(copy.getImageFile(), file.get());
}

}  // namespace cursorTest
