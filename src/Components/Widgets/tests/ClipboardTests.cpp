// Images through the Qt clipboard.
#include <gtest/gtest.h>

#include <cstring>

#include <QClipboard>
#include <QImage>
#include <QMimeData>

#include "UICommands/OtherValues.h"
#include "Widgets/Clipboard.h"
#include "WidgetTestSupport.h"

namespace clipboardTest {

using namespace krUI;

// 2 x 2, bottom row first: semi-transparent colours.
const unsigned char kPixels[16] = {255, 0, 0, 128, 10, 200, 30, 77, 0, 0, 255, 1, 90, 91, 92, 255};

// The checks below go through getInstance(), so they cover the Qt clipboard only while that call
// returns a QtClipboard; this test pins that down.
TEST(Clipboard, TheInstanceIsTheQtForm)
{
    widgetTest::appObject();
    EXPECT_NE(dynamic_cast<QtClipboard*>(&Clipboard::getInstance()), nullptr);
}

TEST(Clipboard, SemiTransparentImagesRoundTripUnchanged)
{
    // The Qt clipboard belongs to the application object, so that object has to exist before any
    // clipboard call.
    widgetTest::appObject();
    Clipboard& c = Clipboard::getInstance();
    kr::Reference<ImageValue> in(new ImageValue);
    in->setImageData(2, 2, 4, kPixels);
    c.openClipboard(true);
    c.writeImageToClipboard(in.get());
    c.closeClipboard();
    ASSERT_TRUE(c.hasImageInClipboard());
    // Qt holds straight colours, top row first.
    QImage q = qvariant_cast<QImage>(QApplication::clipboard()->mimeData()->imageData());
    ASSERT_FALSE(q.isNull());
    // The first four bytes of kPixels are the bottom left pixel, which in a two-row QImage is (0,
    // 1). The last four are the top right one, (1, 0).
    EXPECT_EQ(q.pixel(0, 1), qRgba(255, 0, 0, 128));
    EXPECT_EQ(q.pixel(1, 0), qRgba(90, 91, 92, 255));
    kr::Reference<ImageValue> out(new ImageValue);
    c.readImageFromClipboard(out.get());
    ASSERT_EQ(out->getWidth(), 2);
    ASSERT_EQ(out->getHeight(), 2);
    ASSERT_EQ(out->getBytesPerPixel(), 4);
    // An exact match rules out premultiplied storage on the way: green 200 at alpha 77 would be
    // stored as 60 and come back as 199.
    EXPECT_EQ(0, std::memcmp(out->getImageData(), kPixels, sizeof kPixels));
}

TEST(Clipboard, APastedImageOutlivesTheNextWrite)
{
    widgetTest::appObject();
    Clipboard& c = Clipboard::getInstance();
    kr::Reference<ImageValue> in(new ImageValue);
    in->setImageData(2, 2, 4, kPixels);
    c.writeImageToClipboard(in.get());
    QImage pasted = qvariant_cast<QImage>(QApplication::clipboard()->mimeData()->imageData());
    const unsigned char other[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The same value is refilled and later dropped, so a pasted image that still pointed into its
    // buffer would change or dangle.
    in->setImageData(2, 2, 4, other);
    c.writeImageToClipboard(in.get());
    in = nullptr;
    EXPECT_EQ(pasted.pixel(0, 1), qRgba(255, 0, 0, 128));
}

TEST(Clipboard, OnlyFourBytePixelsAreWrittenAndTextIsNoImage)
{
    widgetTest::appObject();
    Clipboard& c = Clipboard::getInstance();
    // The text is put there first so that a refused write which emptied the clipboard would show
    // up.
    QApplication::clipboard()->setText(QStringLiteral("words"));
    kr::Reference<ImageValue> rgb(new ImageValue);
    const unsigned char three[12] = {};
    rgb->setImageData(2, 2, 3, three);
    c.writeImageToClipboard(rgb.get());
    c.writeImageToClipboard(nullptr);
    EXPECT_FALSE(c.hasImageInClipboard());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("words"));
    // Text only: the value keeps what it held.
    kr::Reference<ImageValue> keep(new ImageValue);
    keep->setImageData(2, 2, 4, kPixels);
    c.readImageFromClipboard(keep.get());
    EXPECT_EQ(keep->getWidth(), 2);
    EXPECT_EQ(0, std::memcmp(keep->getImageData(), kPixels, sizeof kPixels));
}

TEST(Clipboard, ChangesReachTheChangeSignal)
{
    widgetTest::appObject();
    struct Count {
        void on() { ++n; }
        int n = 0;
        krRTB::SignalClient client;
    } count;
    Clipboard::getInstance().changedSignal.connect(&count, &Count::on, count.client);
    QApplication::clipboard()->setText(QStringLiteral("changed"));
    // A change notice may arrive through the event loop, so pending events are run before
    // counting.
    QCoreApplication::processEvents();
    // One change may be announced more than once, hence a lower bound.
    EXPECT_GE(count.n, 1);
    // The clipboard instance outlives this local object, so the connection must go before count
    // does.
    Clipboard::getInstance().changedSignal.disconnectInstance(&count);
}

}  // namespace clipboardTest
