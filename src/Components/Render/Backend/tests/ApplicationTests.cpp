/*
 * Drives the application object through its window count and checks what a start and a stop leave
 * in the process: the running flag, the installed error handler and the file handler. A subclass
 * counts its own starts and stops and notes the winding seen at each start. These settings are
 * read back through free functions and not from the object, so the tests depend on the order of
 * increments and decrements, and on an application having been destroyed before its error bridge
 * is expected to be null.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Base/OS/AppOutput.h"
#include "Base/OS/DebugChannel.h"
#include "Base/Utility/String.h"
#include "Render/Backend/Application.h"
#include "QrvCapture.h"
#include "qrvfrag/Fragments.h"

using namespace krQRV;

namespace {

class QrvTestApplication : public Application {
public:
    int starts = 0;
    int stops = 0;
    std::vector<bool> windings;

protected:
    void initialize() override
    {
        // The base call comes first, so the winding recorded below is the one this start has put
        // in force.
        Application::initialize();
        ++starts;
        windings.push_back(frontIsCounterClockwise());
    }
    void finalize() override
    {
        Application::finalize();
        ++stops;
    }
};

}  // namespace

TEST(QrvApplication, WindowCountStartsOnceAndStopsAtTheLast)
{
    QrvTestApplication app;
    app.incrementTopLevelWindowCount();
    app.incrementTopLevelWindowCount();
    app.decrementTopLevelWindowCount();
    EXPECT_EQ(app.starts, 1);
    EXPECT_EQ(app.stops, 0);
    EXPECT_TRUE(isRunning());
    EXPECT_EQ(installedErrorHandler(), errorBridge());
    app.decrementTopLevelWindowCount();
    EXPECT_EQ(app.stops, 1);
    EXPECT_FALSE(isRunning());
    EXPECT_EQ(installedErrorHandler(), nullptr);

    // A start needs the count to arrive at one. From -1 an increment gives 0, so the early
    // decrement uses up the next window and neither hook runs.
    QrvTestApplication early;
    early.decrementTopLevelWindowCount();
    EXPECT_EQ(early.topLevelWindowCount(), -1);
    early.incrementTopLevelWindowCount();
    EXPECT_EQ(early.topLevelWindowCount(), 0);
    EXPECT_EQ(early.starts, 0);
    EXPECT_EQ(early.stops, 0);
}

TEST(QrvApplication, WindingReachesTheNextStart)
{
    QrvTestApplication app;
    app.incrementTopLevelWindowCount();
    // A change made while running is only held for later: the current winding stays true and the
    // second start records false.
    app.frontIsCCW(false);
    EXPECT_TRUE(frontIsCounterClockwise());
    app.decrementTopLevelWindowCount();
    app.incrementTopLevelWindowCount();
    app.decrementTopLevelWindowCount();
    EXPECT_EQ(app.windings, (std::vector<bool>{true, false}));
}

TEST(QrvApplication, ErrorReportsPrintPresentTextsVerbatim)
{
    Application app;
    ASSERT_NE(errorBridge(), nullptr);
    const krString::IString second(u"bad %s value");
    const krString::IString fourth(u"\u0141!");
    // Null texts are skipped and the first text is not treated as a format string. U+0141 is cut
    // to its low byte 0x41, which prints as A; the call with four nulls adds nothing, not even a
    // line end.
    const std::string printed = qrvCapture(debugSDK(), [&] {
        errorBridge()->handleError(nullptr, &second, nullptr, &fourth);
        errorBridge()->handleError(nullptr, nullptr, nullptr, nullptr);
    });
    EXPECT_EQ(printed, "bad %s valueA!\n");

    krString::CString narrow;
    convert(krString::IString(u"\u00e9\u0141z"), narrow);
    // The literal is split because a hex escape takes in every hex digit that follows, and A is
    // one.
    EXPECT_EQ(std::string(narrow.asChar()), std::string("\xe9" "Az"));
}

TEST(QrvApplication, DestroyingDeletesTheBridgeAndChannelsStartDisabled)
{
    {
        Application app;
        EXPECT_NE(errorBridge(), nullptr);
    }
    EXPECT_EQ(errorBridge(), nullptr);
    EXPECT_EQ(installedErrorHandler(), nullptr);
    for (krOS::DebugChannel* c : {&debugSDK(), &debugUsage(), &debugContext(), &debugWorld(), &debugHit()})
        EXPECT_FALSE(c->enabled());
    EXPECT_NE(&debugSDK(), &debugHit());
}

TEST(QrvApplication, EachStartInstallsAFileHandler)
{
    // With the handler cleared first, the one found after the increment must come from the start.
    qrvfrag::setFileHandler(nullptr);
    char path[] = "/tmp/kr_qrv_fileXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    QrvTestApplication app;
    app.incrementTopLevelWindowCount();
    qrvfrag::FileHandler* files = qrvfrag::fileHandler();
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->findFile(path, 3), std::string(path));
    EXPECT_EQ(files->findFile(std::string(path) + ".missing", 3), "");
    EXPECT_EQ(files->findFile("/tmp", 3), "");  // a folder is no file
    app.decrementTopLevelWindowCount();
    std::remove(path);
}
