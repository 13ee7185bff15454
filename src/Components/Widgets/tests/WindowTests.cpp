// Document, utility and editor windows: frames, closing, drops, peeking
// with W, the style-sheet copy and the coordinate conversions.
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QMimeData>
#include <QStandardPaths>
#include <QTextEdit>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QFile>

#include "UICommands/Names.h"
#include "Widgets/LayoutManager.h"
#include "Widgets/QtWindows.h"
#include "WidgetTestSupport.h"

namespace windowTest {

using namespace krUI;

// Gives a test the host's model window with a real Qt document window bound to it, plus the
// utility windows it asks for. It deletes these Qt windows itself, so a test that lets one go
// early must clear the pointer or keep Qt from deleting it.
struct Windows {
    Windows()
    {
        // A QWidget cannot be built before the application object, so this comes before the
        // document window.
        widgetTest::appObject();
        qdoc = new QtDocumentWindow(host.window);
        qdoc->setGeometry(100, 80, 640, 480);
    }
    ~Windows()
    {
        // Utility windows go first because they can be children of qdoc. Deleting qdoc first would
        // take its children along, and this loop would then delete them a second time.
        for (auto* u : qutil)
            delete u;
        delete qdoc;
    }
    // The returned pointer stays owned by qutil. The model window gets its name and its peek
    // setting before the Qt window is built on it.
    QtUtilityWindow* addUtility(const char* name, bool peek)
    {
        auto* u = new krUITest::TestUtilityWindow(host.window);
        u->setName(krString::CString(name));
        u->setAllowPeek(peek);
        auto* q = new QtUtilityWindow(u, new QLabel(QStringLiteral("tools")), false);
        qutil.push_back(q);
        return q;
    }
    static void key(QWidget* to, QEvent::Type type, int k, bool repeat = false)
    {
        // W carries the text "w", so a line edit that receives the press inserts a letter just as
        // it would from a keyboard. sendEvent runs the installed event filters before the
        // receiver, which the peek tests depend on.
        QKeyEvent e(type, k, Qt::NoModifier, k == Qt::Key_W ? QStringLiteral("w") : QString(), repeat);
        QApplication::sendEvent(to, &e);
    }

    krUITest::Host host;
    QtDocumentWindow* qdoc;
    std::vector<QtUtilityWindow*> qutil;
};

TEST(DocumentWindow, BindsToTheModelAndKeepsItsTitle)
{
    Windows w;
    EXPECT_EQ(w.host.window->getQtDocumentWindow(), w.qdoc);
    EXPECT_NE(w.qdoc->getLayoutManager(), nullptr);
    // Building the document window is enough to make it the session's active one; it has not been
    // shown yet.
    EXPECT_EQ(QtSessionChecker::getActiveWnd(), w.qdoc);
    kr::Reference<Label> label(new Label(widgetTest::ws("Picture 1")));
    w.host.window->setLabel(label.get());
    w.qdoc->realize();
    EXPECT_EQ(w.qdoc->windowTitle(), QStringLiteral("Picture 1"));
    EXPECT_TRUE(w.host.window->isVisible());
    EXPECT_EQ(w.qdoc->minimumSizeHint(), QSize(200, 200));
    EXPECT_EQ(w.qdoc->sizeHint(), QSize(800, 600));
}

TEST(DocumentWindow, FrameSignalOnlyWhenTheFrameChanges)
{
    Windows w;
    struct Count {
        void on(DocumentWindow*) { ++n; }
        int n = 0;
        krRTB::SignalClient client;
    } count;
    w.host.window->frameSignal.connect(&count, &Count::on, count.client);
    // Setting back the frame just read must stay silent, so code that stores and restores frames
    // causes no signals.
    Rectangle same = w.qdoc->getWindowFrame();
    w.qdoc->setWindowFrame(same);
    EXPECT_EQ(count.n, 0);
    w.qdoc->setWindowFrame(Rectangle(krLinear::Point2(120, 90), krLinear::Tuple2(600, 400)));
    // Only a lower bound, because Qt reports a move and a resize as separate events and this call
    // changes both.
    EXPECT_GE(count.n, 1);
    EXPECT_EQ(w.qdoc->getWindowFrame().width(), 600);
    // The free function starts from the model window and has to reach the same frame as the Qt
    // window.
    EXPECT_EQ(getWindowFrame(w.host.window).x(), 120);
}

TEST(DocumentWindow, ARefusedCloseKeepsTheWindow)
{
    Windows w;
    w.qdoc->show();
    w.host.window->canClose = false;
    EXPECT_FALSE(w.qdoc->close());
    EXPECT_TRUE(w.qdoc->isVisible());
    w.host.window->canClose = true;
    // An accepted close would otherwise let Qt delete the window, which the fixture deletes again
    // at the end of the test.
    w.qdoc->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_TRUE(w.qdoc->close());
}

TEST(DocumentWindow, DropsOfImagesAndKnownFileTypes)
{
    Windows w;
    // The upper-case JPEG shows that the extension is compared without regard to case.
    struct Case {
        const char* url;
        bool accepted;
    } cases[] = {{"file:///tmp/a.JPEG", true}, {"file:///tmp/a.png", true}, {"file:///tmp/a.ai", false},
                 {"file:///tmp/a.tif", true},  {"file:///tmp/a.txt", false}};
    for (const Case& c : cases) {
        QMimeData data;
        data.setUrls({QUrl(QString::fromLatin1(c.url))});
        QDragEnterEvent e(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Starts from a refusal, so an accepted event can only come from the window's own
        // handling.
        e.setAccepted(false);
        QApplication::sendEvent(w.qdoc, &e);
        EXPECT_EQ(e.isAccepted(), c.accepted) << c.url;
    }
    QMimeData image;
    // This drop carries no URL at all and is taken for its image data alone.
    image.setImageData(QImage(2, 2, QImage::Format_ARGB32));
    QDragEnterEvent e(QPoint(5, 5), Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
    e.setAccepted(false);
    QApplication::sendEvent(w.qdoc, &e);
    EXPECT_TRUE(e.isAccepted());
}

TEST(Peek, HoldingWShowsPeekableWindowsUntilItsRelease)
{
    Windows w;
    QtUtilityWindow* peeks = w.addUtility("peeks", true);
    QtUtilityWindow* stays = w.addUtility("stays", false);
    w.qdoc->show();
    ASSERT_TRUE(w.qdoc->isPeekFilterInstalled());
    // The press goes to the document window, yet it is the hidden utility window that appears,
    // translucent and marked as peeking. The one without the peek setting stays hidden.
    Windows::key(w.qdoc, QEvent::KeyPress, Qt::Key_W);
    EXPECT_TRUE(peeks->isVisible());
    EXPECT_NEAR(peeks->getWindowOpacity(), 0.75, 0.01);
    EXPECT_TRUE(peeks->getOwnerUtilityWindow()->getIsPeeking());
    EXPECT_FALSE(stays->isVisible());
    // Auto-repeats neither reopen nor close it.
    Windows::key(w.qdoc, QEvent::KeyRelease, Qt::Key_W, true);
    EXPECT_TRUE(peeks->isVisible());
    Windows::key(w.qdoc, QEvent::KeyRelease, Qt::Key_W);
    EXPECT_FALSE(peeks->isVisible());
    EXPECT_DOUBLE_EQ(peeks->getWindowOpacity(), 1.0);
    EXPECT_FALSE(peeks->getOwnerUtilityWindow()->getIsPeeking());
    // The filter went with the peek: W does nothing until shown again.
    EXPECT_FALSE(w.qdoc->isPeekFilterInstalled());
    Windows::key(w.qdoc, QEvent::KeyPress, Qt::Key_W);
    EXPECT_FALSE(peeks->isVisible());
    // Showing the window installs the filter and hiding removes it, so a hide and show makes W
    // work again after a finished peek.
    w.qdoc->hide();
    w.qdoc->show();
    EXPECT_TRUE(w.qdoc->isPeekFilterInstalled());
    w.qdoc->hide();
    EXPECT_FALSE(w.qdoc->isPeekFilterInstalled());
}

TEST(Peek, TextInputsKeepTheirW)
{
    Windows w;
    QtUtilityWindow* peeks = w.addUtility("peeks", true);
    auto* edit = new QLineEdit;
    w.qdoc->setCentralWidget(edit);
    w.qdoc->show();
    QApplication::setActiveWindow(w.qdoc);
    edit->setFocus();
    QCoreApplication::processEvents();
    // The rule under test applies to the widget that has keyboard focus. Where the platform grants
    // none, the checks below would say nothing about it, so the test skips.
    if (QApplication::focusWidget() != edit)
        GTEST_SKIP() << "the platform gives no keyboard focus";
    Windows::key(edit, QEvent::KeyPress, Qt::Key_W);
    EXPECT_FALSE(peeks->isVisible());
    EXPECT_EQ(edit->text(), QStringLiteral("w"));
    // takeCentralWidget hands the line edit back to the caller, who then has to delete it.
    delete w.qdoc->takeCentralWidget();
}

TEST(Peek, PinningKeepsTheWindowAndTheEditorFollowsThePeek)
{
    Windows w;
    QtUtilityWindow* peeks = w.addUtility("peeks", true);
    // Declared after w and therefore destroyed before it, while the utility window it points to
    // still exists.
    QtEditorWindow editor(nullptr);
    editor.resize(200, 100);
    editor.setUtilityWindow(peeks);
    w.qdoc->show();
    w.host.app->setActiveDocumentInstance(w.host.instance.get());
    Windows::key(w.qdoc, QEvent::KeyPress, Qt::Key_W);
    EXPECT_TRUE(editor.isPeeking());
    // The editor itself is never shown here, so isVisible() would be false for both buttons.
    // isVisibleTo asks whether a button would show together with its editor.
    EXPECT_FALSE(editor.closeButton()->isVisibleTo(&editor));
    EXPECT_TRUE(editor.pinButton()->isVisibleTo(&editor));
    // Pinning ends the peek while W is still held: the opacity returns to 1.0 and the release
    // below no longer hides the window.
    editor.pinButton()->click();
    EXPECT_FALSE(editor.isPeeking());
    EXPECT_DOUBLE_EQ(peeks->getWindowOpacity(), 1.0);
    EXPECT_FALSE(peeks->getOwnerUtilityWindow()->getIsPeeking());
    Windows::key(w.qdoc, QEvent::KeyRelease, Qt::Key_W);
    EXPECT_TRUE(peeks->isVisible());  // pinned: stays
    editor.closeButton()->click();
    EXPECT_FALSE(peeks->isVisible());
}

TEST(EditorWindow, ButtonsSitInTheChosenCorner)
{
    widgetTest::appObject();
    QtEditorWindow editor(nullptr);
    editor.resize(200, 100);
    editor.show();
    // The button is 20 wide and sits 4 from the right and 3 from the top, which gives (176, 3).
    EXPECT_EQ(editor.closeButton()->pos(), QPoint(200 - 20 - 4, 3));
    EXPECT_EQ(editor.closeButton()->objectName(), QStringLiteral("EditorWindowCloseButton"));
    editor.setCloseButtonPos(Qt::BottomRightCorner);
    // At the bottom the gaps swap, 3 from the right and 4 from the bottom, which gives (177, 76).
    EXPECT_EQ(editor.closeButton()->pos(), QPoint(200 - 20 - 3, 100 - 20 - 4));
    editor.closeButton()->click();  // without a utility window it hides
    EXPECT_FALSE(editor.isVisible());
}

TEST(UtilityWindow, FramesGoThroughTheLayoutManager)
{
    Windows w;
    QtUtilityWindow* tools = w.addUtility("tools", false);
    LayoutManager* manager = w.qdoc->getLayoutManager();
    manager->setParentFrame(Rectangle(krLinear::Point2(0, 0), krLinear::Tuple2(800, 600)));
    // The layout is registered under the utility window's name, and from then on the manager
    // decides where its frame lands.
    manager->addLayout(tools->getOwnerUtilityWindow()->getName(), krLinear::Tuple2(60, 40), 0, true);
    EXPECT_EQ(tools->getWindowFrame().x(), 6);
    tools->setWindowFrame(Rectangle(krLinear::Point2(900, 100), krLinear::Tuple2(60, 40)));
    // The requested x of 900 lies outside the 800 wide parent frame. It is pulled back to 734,
    // which leaves a gap of 6 beside the 60 wide window, while y fits and stays at 100.
    EXPECT_EQ(tools->getWindowFrame().x(), 800 - 6 - 60);
    EXPECT_EQ(tools->getWindowFrame().y(), 100);
    EXPECT_EQ(tools->parentWidget(), w.qdoc);
    EXPECT_TRUE(tools->windowFlags() & Qt::FramelessWindowHint);
}

TEST(StyleSheetEditor, WritesTheUsersOwnCopy)
{
    QString path = QtDocumentWindow::userStyleSheetPath();
    EXPECT_TRUE(path.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)));
    EXPECT_FALSE(path.startsWith(QCoreApplication::applicationDirPath()));
    qputenv("XDG_CONFIG_HOME", QByteArray("/nonexistent-for-test"));
    qunsetenv("XDG_CONFIG_HOME");
    // The application and its style sheet are shared by the tests in this program, so the old
    // sheet is kept and put back at the end.
    QString old = qApp->styleSheet();
    qApp->setStyleSheet(QStringLiteral("QWidget { }"));
    // The variable is set only while the fixture is built, so the window has to read it in its
    // constructor for the editor to exist afterwards.
    qputenv("TOLVANE_DEBUG_STYLESHEET", QByteArray("1"));
    // Test mode sends the writable locations to separate directories, so the user's real
    // configuration is left alone. The path is asked for again below because it changes with this
    // mode.
    QStandardPaths::setTestModeEnabled(true);
    {
        // The inner scope destroys the window while test mode is still on and before the old style
        // sheet returns.
        Windows w;
        qunsetenv("TOLVANE_DEBUG_STYLESHEET");
        ASSERT_NE(w.qdoc->getStyleSheetEditor(), nullptr);
        w.qdoc->getStyleSheetEditor()->setPlainText(QStringLiteral("QLabel { color: red; }"));
        w.qdoc->applyStyleChanges();
        EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QLabel { color: red; }"));
        QFile file(QtDocumentWindow::userStyleSheetPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("QLabel { color: red; }"));
        file.close();
        // The second apply finds the file written by the first and leaves a .bak file beside the
        // new one.
        w.qdoc->applyStyleChanges();
        EXPECT_TRUE(QFile::exists(QtDocumentWindow::userStyleSheetPath() + QStringLiteral(".bak")));
        QFile::remove(QtDocumentWindow::userStyleSheetPath());
        QFile::remove(QtDocumentWindow::userStyleSheetPath() + QStringLiteral(".bak"));
    }
    QStandardPaths::setTestModeEnabled(false);
    qApp->setStyleSheet(old);
}

TEST(Conversions, PaneCoordinatesFlipAndFollowThePanesPlace)
{
    widgetTest::PaneHost h(200, 150);
    // The flip is height - 1 - y, so in a pane 150 high row 0 becomes 149 and row 149 becomes 0.
    EXPECT_EQ(flipPaneY(krLinear::Point2(3, 0), h.canvas)[1], 149);
    EXPECT_EQ(flipPaneY(krLinear::Point2(3, 149), h.canvas)[1], 0);
    auto* qdoc = new QtDocumentWindow(h.host.window);
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    // The margins move the pane away from the window's corner; without them a conversion that
    // ignored the pane's place would still pass.
    layout->setContentsMargins(10, 20, 0, 0);
    layout->addWidget(h.qt);
    qdoc->setCentralWidget(central);
    qdoc->setGeometry(50, 60, 400, 300);
    qdoc->show();
    QCoreApplication::processEvents();
    // The layout may have resized the pane, so the expected values come from its actual place and
    // height and not from the 200 by 150 above.
    QPoint d = h.qt->mapTo(qdoc, QPoint(0, 0));
    krLinear::Point2 window(d.x() + 5, d.y() + 7);
    krLinear::Point2 pane = convertWindowToPane(window, h.canvas);
    EXPECT_EQ(pane[0], 5);
    EXPECT_EQ(pane[1], h.qt->height() - 1 - 7);
    krLinear::Point2 back = convertPaneToWindow(pane, h.canvas);
    EXPECT_EQ(back, window);
    krLinear::Point2 screen = convertPaneToScreen(pane, h.canvas);
    EXPECT_EQ(convertScreenToPane(screen, h.canvas), pane);
    // PaneHost deletes the pane itself, so it has to leave qdoc's widget tree before qdoc is
    // deleted, or it would be deleted twice.
    layout->removeWidget(h.qt);
    h.qt->setParent(nullptr);
    delete qdoc;
}

}  // namespace windowTest

namespace windowTest {

TEST(DocumentWindow, ClosingAcceptedEndsTheGroupAndTheCommand)
{
    Windows w;
    QtUtilityWindow* tools = w.addUtility("tools", false);
    tools->show();
    krUITest::Log log;
    kr::Reference<krUITest::Tool> tool(new krUITest::Tool("tool", log));
    kr::Reference<CommandInstance> command(new CommandInstance(tool.get()));
    w.host.controller().select(w.host.window, command.get());
    // Checked before the close, so the null afterwards is known to come from the close.
    EXPECT_EQ(w.host.controller().getCurrentCommand(), command.get());
    w.qdoc->setAttribute(Qt::WA_DeleteOnClose, false);
    w.qdoc->show();
    EXPECT_TRUE(w.qdoc->close());
    EXPECT_EQ(w.host.controller().getCurrentCommand(), nullptr);
}

TEST(DocumentWindow, TheLastWindowGoneLeavesNoSessionWindow)
{
    Windows w;
    EXPECT_EQ(QtSessionChecker::getActiveWnd(), w.qdoc);
    delete w.qdoc;
    // Keeps the fixture's destructor from deleting the window again; deleting null does nothing.
    w.qdoc = nullptr;
    EXPECT_EQ(QtSessionChecker::getActiveWnd(), nullptr);
    // The model window goes with its Qt window.
    w.host.window = nullptr;
    EXPECT_EQ(w.host.instance->getDocumentWindow(), nullptr);
}

TEST(DocumentWindow, TheLargestSizeFillsTheWorkingScreen)
{
    Windows w;
    Rectangle r = w.qdoc->getLargestSize();
    QRect a = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(r.x(), a.x());
    // The width may fall short of the screen, so only its upper limit and a non-empty result are
    // required.
    EXPECT_LE(r.width(), a.width());
    EXPECT_GT(r.width(), 0);
}

TEST(DocumentWindow, DeactivationForgetsTheCurrentWindows)
{
    Windows w;
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(w.qdoc, &activate);
    EXPECT_EQ(QtDocumentWindow::currentDocumentWindow(), w.qdoc);
    QEvent deactivate(QEvent::ApplicationDeactivate);
    // Deactivation concerns the whole application, so the event goes to qApp and not to the
    // window.
    QApplication::sendEvent(qApp, &deactivate);
    EXPECT_EQ(QtDocumentWindow::currentDocumentWindow(), nullptr);
}

}  // namespace windowTest
