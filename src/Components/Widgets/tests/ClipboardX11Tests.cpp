// What the toolkit puts on the clipboard as seen by another program: an X
// server of its own, a child run of this program that owns the clipboard,
// and xclip reading the image as PNG.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "UICommands/OtherValues.h"
#include "Widgets/Clipboard.h"
#include "WidgetTestSupport.h"

namespace clipboardX11Test {

using namespace krUI;

// Parent and child are the same program and share this array, so the expected colours need not be
// passed between them. Rows run from the bottom, four bytes a pixel, colours not multiplied by
// alpha.
const unsigned char kStraight[16] = {255, 0, 0, 128, 10, 200, 30, 77, 0, 0, 255, 1, 90, 91, 92, 255};

TEST(ClipboardX11, ChildWritesAndAnotherProgramReads)
{
    // The variable is both the switch that turns this test on and the path of the file xclip's
    // output goes to.
    QByteArray out = qgetenv("KR_CLIPBOARD_CHILD_OUT");
    if (out.isEmpty())
        GTEST_SKIP() << "runs as the child of ClipboardX11.AnotherProgramReadsStraightColours";
    widgetTest::appObject();
    kr::Reference<ImageValue> image(new ImageValue);
    image->setImageData(2, 2, 4, kStraight);
    Clipboard::getInstance().writeImageToClipboard(image.get());
    // xclip asks while this program's loop serves the clipboard.
    QProcess xclip;
    xclip.setStandardOutputFile(QString::fromLocal8Bit(out));
    QEventLoop loop;
    QObject::connect(&xclip, &QProcess::finished, &loop, &QEventLoop::quit);
    // QProcess does not emit finished when a program fails to start, so the error signal has to
    // end the loop as well.
    QObject::connect(&xclip, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    // Last way out of the loop if xclip hangs.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-t"), QStringLiteral("image/png"), QStringLiteral("-o")});
    loop.exec();
    // After a timeout xclip is still running, so this fails before its exit code is looked at.
    ASSERT_EQ(xclip.state(), QProcess::NotRunning);
    ASSERT_EQ(xclip.exitCode(), 0);
}

TEST(ClipboardX11, AnotherProgramReadsStraightColours)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        GTEST_SKIP() << "Xvfb or xclip missing";
    // Keeps a child run from starting a server and a child of its own.
    if (!qgetenv("KR_CLIPBOARD_CHILD_OUT").isEmpty())
        GTEST_SKIP() << "the child run";
    widgetTest::appObject();
    QProcess server;
    // With -displayfd 1 the server picks a free display number itself and writes it, with a
    // newline, to standard output.
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                          QStringLiteral("320x240x24")});
    ASSERT_TRUE(server.waitForStarted(10000));
    QByteArray display;
    // The number may come in pieces, so reading goes on until the newline. A wait that fails or
    // times out ends the loop too, and the check below then catches empty output.
    while (!display.contains('\n') && server.waitForReadyRead(10000))
        display += server.readAllStandardOutput();
    ASSERT_FALSE(display.trimmed().isEmpty());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString png = dir.filePath(QStringLiteral("pasted.png"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Output of "99" and a newline becomes ":99".
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(display.trimmed()));
    // The child must use X even when the parent runs on another Qt platform.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("KR_CLIPBOARD_CHILD_OUT"), png);
    // The X libraries keep memory to the end of the program.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ClipboardX11.ChildWritesAndAnotherProgramReads")});
    // Longer than the child's own 30 second limit, so a stuck xclip is reported by the child
    // first.
    ASSERT_TRUE(child.waitForFinished(60000));
    // A skipped test also exits with 0, so it is the image read below that proves the transfer
    // took place.
    EXPECT_EQ(child.exitCode(), 0);
    server.kill();
    server.waitForFinished(10000);

    QImage read(png, "PNG");
    ASSERT_FALSE(read.isNull());
    read = read.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(read.size(), QSize(2, 2));
    // Top row first in the file; the value's rows run from the bottom.
    const unsigned char* px = kStraight;
    // px runs forward through the array while y runs down: bytes 0 to 7 are checked against y = 1,
    // bytes 8 to 15 against y = 0.
    for (int y = 1; y >= 0; --y)
        for (int x = 0; x < 2; ++x, px += 4)
            EXPECT_EQ(read.pixel(x, y), qRgba(px[0], px[1], px[2], px[3])) << x << "," << y;
}

}  // namespace clipboardX11Test
