// The small widgets: gradient backgrounds, colour-well labels, the icon
// button's press, drag and release, the combo box rows, group boxes that
// collapse, and the list box's fold-out height, check marks and rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "Widgets/QtBoxes.h"
#include "Widgets/QtButtons.h"
#include "Widgets/QtListBox.h"
#include "WidgetTestSupport.h"

namespace buttonBoxTest {

// DrawChildren alone leaves out the window background, so whatever the widget does not paint
// itself stays transparent and can be told apart by its alpha. The fill is needed because a new
// QImage holds undefined pixels.
QImage renderedWithoutBackground(QWidget& w)
{
    QImage image(w.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(Background, DarkFadesFromGreyToBlackAndUnknownStylesPaintNothing)
{
    krUITest::Host host;
    widgetTest::appObject();
    QtBackground dark(nullptr, QtBackground::Dark);
    dark.resize(20, 100);
    QImage image = renderedWithoutBackground(dark);
    EXPECT_EQ(image.pixelColor(5, 0), QColor(84, 84, 84));
    // The last row may be off by one from rounding. The alpha check matters as well, since an
    // unpainted transparent pixel also has a red of 0.
    QColor bottom = image.pixelColor(5, 99);
    EXPECT_LE(bottom.red(), 1);
    EXPECT_EQ(bottom.alpha(), 255);
    QtBackground light(nullptr, QtBackground::Light);
    light.resize(20, 100);
    EXPECT_EQ(renderedWithoutBackground(light).pixelColor(5, 0), QColor(255, 255, 255));
    // Neither Dark nor Light. Such a style must leave the widget unpainted, hence the alpha of 0
    // below.
    QtBackground none(nullptr, static_cast<QtBackground::EStyle>(2));
    none.resize(20, 100);
    EXPECT_EQ(renderedWithoutBackground(none).pixelColor(5, 50).alpha(), 0);
    // The size hint is fixed and does not follow the 20 by 100 the widget was resized to.
    EXPECT_EQ(dark.sizeHint(), QSize(32, 32));
}

TEST(ColorWell, LabelsAreWhiteOnDarkColoursAndBlackOnLight)
{
    krUITest::Host host;
    widgetTest::appObject();
    QtColorWell well(nullptr);
    well.resize(60, 24);
    well.setLabel(QStringLiteral("Fill"));
    well.setColor(QColor(20, 20, 20));
    EXPECT_EQ(well.labelColor(), QColor(Qt::white));
    // Rendered before the colour changes, because the search for label pixels below needs white
    // text on the dark swatch.
    QImage dark = renderedWithoutBackground(well);
    well.setColor(QColor(250, 250, 250));
    EXPECT_EQ(well.labelColor(), QColor(Qt::black));
    // Some label pixel is brighter than the swatch on the dark well.
    bool lit = false;
    // Covers the area where the text starts. The swatch has a red of 20 and the label 255, so a
    // limit of 120 also accepts softened glyph edges but never the swatch.
    for (int x = 6; x < 40 && !lit; ++x)
        for (int y = 4; y < 20 && !lit; ++y)
            lit = dark.pixelColor(x, y).red() > 120;
    EXPECT_TRUE(lit);
    well.setLabel(QString());
    // With an empty label the same area shows the bare swatch colour.
    QImage plain = renderedWithoutBackground(well);
    EXPECT_EQ(plain.pixelColor(20, 12), QColor(250, 250, 250));
}

// An icon button of 32 by 32 that records its signals. It is never shown; events are sent to it
// directly, so positions are simply widget coordinates.
struct IconButton {
    IconButton()
    {
        widgetTest::appObject();
        button = new QtIconButton(nullptr);
        button->resize(32, 32);
        // The connections capture this, so the struct has to stay where it was built.
        QObject::connect(button, &QtIconButton::clicked, [this](int s) { clicks.push_back(s); });
        QObject::connect(button, &QtIconButton::doubleClicked, [this] { ++doubles; });
    }
    ~IconButton() { delete button; }
    // On release no button is reported as held any more, while on the other events the left one
    // still is.
    void mouse(QEvent::Type type, int x, int y)
    {
        QMouseEvent e(type, QPointF(x, y), QPointF(x, y), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(button, &e);
    }
    QtIconButton* button;
    std::vector<int> clicks;
    int doubles = 0;
};

TEST(IconButton, ReleasingOutsideEmitsNothingAndComingBackClicks)
{
    krUITest::Host host;
    IconButton b;
    b.mouse(QEvent::MouseButtonPress, 10, 10);
    EXPECT_TRUE(b.button->isDown());
    EXPECT_EQ(b.button->currentIconMode(), QIcon::Selected);
    // x = 50 is outside the 32 pixel wide button. Dragging out raises it, and the release there
    // neither clicks nor toggles.
    b.mouse(QEvent::MouseMove, 50, 10);
    EXPECT_FALSE(b.button->isDown());
    EXPECT_EQ(b.button->currentIconMode(), QIcon::Normal);
    b.mouse(QEvent::MouseButtonRelease, 50, 10);
    EXPECT_TRUE(b.clicks.empty());
    EXPECT_FALSE(b.button->isChecked());

    b.mouse(QEvent::MouseButtonPress, 10, 10);
    b.mouse(QEvent::MouseMove, 50, 10);
    // Coming back inside with the button still held presses it again, so this release counts,
    // once.
    b.mouse(QEvent::MouseMove, 12, 10);
    b.mouse(QEvent::MouseButtonRelease, 12, 10);
    EXPECT_EQ(b.clicks, std::vector<int>{1});  // not checkable: always 1
    // A double click event emits doubleClicked() only; the number of clicks stays at one.
    b.mouse(QEvent::MouseButtonDblClick, 12, 10);
    EXPECT_EQ(b.doubles, 1);
    EXPECT_EQ(b.clicks.size(), 1u);
    b.button->setEnabled(false);
    EXPECT_EQ(b.button->currentIconMode(), QIcon::Disabled);
}

// The first click finds the button unchecked and reports 0, the second finds it checked and
// reports 1. Two toggles leave it unchecked, as it began.
TEST(IconButton, CheckableButtonsToggleAndReportTheStateBefore)
{
    krUITest::Host host;
    IconButton b;
    b.button->setCheckable(true);
    for (int i = 0; i < 2; ++i) {
        b.mouse(QEvent::MouseButtonPress, 10, 10);
        b.mouse(QEvent::MouseButtonRelease, 10, 10);
    }
    EXPECT_EQ(b.clicks, (std::vector<int>{0, 1}));
    EXPECT_FALSE(b.button->isChecked());
}

TEST(IconButton, ThePenPressesAndReleasesLikeTheMouse)
{
    krUITest::Host host;
    IconButton b;
    QPointingDevice* pen = widgetTest::penDevice();
    // Pressed with some pressure and released with none at the same point. The outcome is the one
    // a mouse gives on a button that is not checkable: a single click reporting 1.
    QTabletEvent press(QEvent::TabletPress, pen, QPointF(8, 8), QPointF(8, 8), 0.5, 0, 0, 0, 0, 0, Qt::NoModifier,
                       Qt::LeftButton, Qt::LeftButton);
    QApplication::sendEvent(b.button, &press);
    EXPECT_TRUE(b.button->isPressed());
    QTabletEvent release(QEvent::TabletRelease, pen, QPointF(8, 8), QPointF(8, 8), 0, 0, 0, 0, 0, 0, Qt::NoModifier,
                         Qt::LeftButton, Qt::NoButton);
    QApplication::sendEvent(b.button, &release);
    EXPECT_EQ(b.clicks, std::vector<int>{1});
    // Lifting a hovering pen out of range is no click.
    QTabletEvent away(QEvent::TabletLeaveProximity, pen, QPointF(8, 8), QPointF(8, 8), 0, 0, 0, 0, 0, 0,
                      Qt::NoModifier, Qt::NoButton, Qt::NoButton);
    QApplication::sendEvent(b.button, &away);
    EXPECT_EQ(b.clicks.size(), 1u);
}

// QPushButton normally treats the space bar as a click, so both the press and the release have to
// be kept from it.
TEST(PushButton, TheSpaceBarDoesNotPressIt)
{
    krUITest::Host host;
    widgetTest::appObject();
    QtPushButton button(QStringLiteral("Go"), nullptr);
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    QKeyEvent spaceDown(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent spaceUp(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(&button, &spaceDown);
    QApplication::sendEvent(&button, &spaceUp);
    EXPECT_EQ(clicks, 0);
    // The key is ignored and not swallowed, which lets Qt pass it on to a parent widget.
    EXPECT_FALSE(spaceDown.isAccepted());
    EXPECT_TRUE(button.property("isTolvaneGradientStyle").toBool());
}

TEST(ComboBox, RowsAreTwentySixHighAndThePopupIsAnnounced)
{
    krUITest::Host host;
    widgetTest::appObject();
    QtComboBox combo;
    EXPECT_EQ(combo.height(), 22);
    combo.addItems({QStringLiteral("Small"), QStringLiteral("Medium")});
    // The offered rectangle is 90 by 10. The delegate keeps the width but answers with a height of
    // 26 whatever it was offered.
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 90, 10);
    EXPECT_EQ(combo.itemDelegate()->sizeHint(option, combo.model()->index(0, 0)), QSize(90, 26));
    std::vector<bool> states;
    QObject::connect(&combo, &QtComboBox::popupStateChanged, [&](bool s) { states.push_back(s); });
    combo.show();
    // Called through the base class. Both functions are virtual, so overrides in QtComboBox still
    // run.
    static_cast<QComboBox&>(combo).showPopup();
    static_cast<QComboBox&>(combo).hidePopup();
    // One signal for opening and one for closing, with no repeats.
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
}

TEST(GroupBox, CollapsingHidesTheContentAndExpandingAnnouncesFirst)
{
    krUITest::Host host;
    widgetTest::appObject();
    QtGroupBox box(QStringLiteral("Brush"), nullptr, true);
    box.innerLayout()->addWidget(new QLabel(QStringLiteral("size")));
    box.show();
    // Starts as true, the opposite of what is expected, so the check below also fails if the
    // signal never arrives.
    bool contentShownAtSignal = true;
    int expansions = 0;
    QObject::connect(&box, &QtGroupBox::expanded, [&](QtGroupBox* b) {
        ++expansions;
        contentShownAtSignal = !b->contentWidget()->isHidden();
    });
    box.setCollapse(true);
    EXPECT_TRUE(box.isCollapsed());
    EXPECT_TRUE(box.contentWidget()->isHidden());
    EXPECT_EQ(box.collapseButton()->arrowType(), Qt::RightArrow);
    // Only the content is hidden; the box itself stays visible with its title and arrow.
    EXPECT_TRUE(box.isVisible());
    box.setCollapse(false);
    // Just the expansion is counted, so collapsing does not emit the signal.
    EXPECT_EQ(expansions, 1);
    // The signal goes out while the content is still hidden, which lets a listener act before the
    // box grows.
    EXPECT_FALSE(contentShownAtSignal);
    EXPECT_FALSE(box.contentWidget()->isHidden());
    EXPECT_EQ(box.collapseButton()->arrowType(), Qt::DownArrow);

    QtGroupBox plain(QStringLiteral("Plain"), nullptr, false);
    // This box was built as not collapsible, so the request is ignored.
    plain.setCollapse(true);
    EXPECT_FALSE(plain.isCollapsed());
    EXPECT_EQ(plain.getTitle(), QStringLiteral("Plain"));
}

struct ListBox {
    explicit ListBox(int rows)
    {
        widgetTest::appObject();
        list.resize(120, 30);
        for (int i = 0; i < rows; ++i) {
            auto* item = new QtListBoxItem(&list);
            item->setText(QStringLiteral("row %1").arg(i));
            // A hint of 19 per row leads to 20 in the fold-out heights below, one pixel more for
            // each row.
            item->setSizeHint(QSize(100, 19));
            list.addItem(item);
        }
    }
    // Members are built in declaration order and before the constructor body. This initialiser
    // makes sure the application object exists before the list, which is a widget, is built;
    // declared after the list it would come too late.
    bool app = (widgetTest::appObject(), true);
    QtListBox list;
};

// The height is min(rows, 5) times 20: eight rows give 100, three give 60 and none gives 0.
TEST(ListBox, TheFoldOutHeightHoldsAtMostFiveRows)
{
    krUITest::Host host;
    EXPECT_EQ(ListBox(8).list.getDisplaySize().height(), 100);
    EXPECT_EQ(ListBox(3).list.getDisplaySize().height(), 60);
    EXPECT_EQ(ListBox(0).list.getDisplaySize().height(), 0);
}

TEST(ListBox, ExpandingRunsTheAnimationAndASecondClickTurnsItBack)
{
    krUITest::Host host;
    ListBox b(3);
    b.list.setExpanded(true);
    EXPECT_EQ(b.list.animator()->state(), QTimeLine::Running);
    EXPECT_EQ(b.list.animator()->direction(), QTimeLine::Forward);
    // The last frame is the fold-out height, three rows of 20, so frames count pixels.
    EXPECT_EQ(b.list.animator()->endFrame(), 60);
    // No events are processed between the two calls, so the animation is still running here. It is
    // turned round and not started anew.
    b.list.setExpanded(false);
    EXPECT_EQ(b.list.animator()->state(), QTimeLine::Running);
    EXPECT_EQ(b.list.animator()->direction(), QTimeLine::Backward);
    // Stopped by hand so that it is not left running when the list is destroyed.
    b.list.animator()->stop();
}

TEST(ListBox, CurrentRowsAndCheckMarks)
{
    krUITest::Host host;
    ListBox b(3);
    std::vector<std::pair<int, int>> activated;
    QObject::connect(&b.list, &QtListBox::itemActivated,
                     [&](const QModelIndex& c, const QModelIndex& p) { activated.push_back({c.row(), p.row()}); });
    // Each signal carries the new row and the one before it, so two moves give {1, 0} and then {2,
    // 1}.
    b.list.setCurrentIndex(1);
    b.list.setCurrentIndex(2);
    // The title takes the first row when rows arrive.
    EXPECT_EQ(activated, (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}}));
    EXPECT_TRUE(b.list.isItemSelected(b.list.getItem(2)));
    EXPECT_EQ(b.list.title()->currentIndex(), 2);
    // An index of -1 clears the selection, and the title has to lose both its index and its text.
    b.list.setCurrentIndex(-1);
    EXPECT_EQ(b.list.title()->currentIndex(), -1);
    EXPECT_TRUE(b.list.title()->currentText().isEmpty());
    EXPECT_EQ(b.list.getItemIndex(b.list.getItem(1)), 1);
    // A row past the end gives null, so callers must check before using the item.
    EXPECT_EQ(b.list.getItem(7), nullptr);

    QtListBoxItem* item = b.list.getItem(0);
    EXPECT_FALSE(item->isChecked());
    item->setChecked(true);
    EXPECT_TRUE(item->isChecked());
    item->setHighlightState(QtListBoxItem::Highlighted);
    EXPECT_EQ(item->highlightState(), QtListBoxItem::Highlighted);
}

TEST(ListBox, ItemIconsShowTheCheckedAndHighlightedPixmaps)
{
    krUITest::Host host;
    ListBox b(1);
    // One colour for each state, so a single pixel tells which pixmap is on show.
    QPixmap off(8, 8), on(8, 8), offLit(8, 8);
    off.fill(Qt::red);
    on.fill(Qt::green);
    offLit.fill(Qt::blue);
    QIcon icon;
    icon.addPixmap(off, QIcon::Normal, QIcon::Off);
    icon.addPixmap(on, QIcon::Normal, QIcon::On);
    icon.addPixmap(offLit, QIcon::Active, QIcon::Off);
    QtListBoxItem* item = b.list.getItem(0);
    item->setItemIcon(icon);
    // pixmap() is asked without a mode or state and so returns Normal and Off. Blue or green can
    // only appear if the item itself has put the matching pixmap into its icon.
    auto shown = [&] { return item->icon().pixmap(8, 8).toImage().pixelColor(4, 4); };
    EXPECT_EQ(shown(), QColor(Qt::red));
    item->setHighlightState(QtListBoxItem::Highlighted);
    EXPECT_EQ(shown(), QColor(Qt::blue));
    // Highlighting is taken back before checking, because the icon has no pixmap for a row that is
    // both highlighted and checked.
    item->setHighlightState(QtListBoxItem::NotHighlighted);
    item->setChecked(true);
    EXPECT_EQ(shown(), QColor(Qt::green));
}

}  // namespace buttonBoxTest

namespace buttonBoxTest {

TEST(ListBox, PressingTheIconChecksAndPressingTheTextSelects)
{
    krUITest::Host host;
    ListBox b(3);
    QPixmap pix(12, 12);
    pix.fill(Qt::red);
    // Each row needs an icon, since a press toggles the check mark only when it lands on one.
    for (int row = 0; row < 3; ++row)
        b.list.setItemIcon(row, QIcon(pix));
    b.list.resize(120, 200);
    b.list.show();
    b.list.view()->show();
    b.list.view()->setFixedSize(120, 100);
    b.list.view()->repaint();  // the delegate learns the icon size while painting
    QCoreApplication::processEvents();
    QWidget* viewport = b.list.view()->viewport();
    QRect row1 = b.list.view()->visualRect(b.list.model()->index(1, 0));
    ASSERT_TRUE(row1.isValid());
    std::vector<std::pair<int, bool>> checks;
    QObject::connect(&b.list, &QtListBox::itemChecked,
                     [&](const QModelIndex& i, bool on) { checks.push_back({i.row(), on}); });
    // Remembered so that the press on the icon can be shown to leave the current row alone.
    int current = b.list.view()->currentIndex().row();
    auto press = [&](QPoint at) {
        // Item views receive their mouse events on the viewport, so the event is sent there and in
        // viewport coordinates.
        QMouseEvent e(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    };
    // Two pixels in from the corner of the row is inside its 12 by 12 icon.
    QPoint onIcon = row1.topLeft() + QPoint(2, 2);
    press(onIcon);
    EXPECT_EQ(checks, (std::vector<std::pair<int, bool>>{{1, true}}));
    EXPECT_TRUE(b.list.getItem(1)->isChecked());
    EXPECT_EQ(b.list.view()->currentIndex().row(), current);

    // Near the right edge the point is well past the icon. Pressing there moves the current row
    // and adds no check.
    QPoint onText(row1.right() - 5, row1.center().y());
    press(onText);
    EXPECT_EQ(b.list.view()->currentIndex().row(), 1);
    EXPECT_EQ(checks.size(), 1u);

    // Hovering the icon highlights the row; the text or leaving does not.
    QMouseEvent hover(QEvent::MouseMove, onIcon, viewport->mapToGlobal(onIcon), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &hover);
    EXPECT_EQ(b.list.getItem(1)->highlightState(), QtListBoxItem::Highlighted);
    QMouseEvent away(QEvent::MouseMove, onText, viewport->mapToGlobal(onText), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &away);
    EXPECT_EQ(b.list.getItem(1)->highlightState(), QtListBoxItem::NotHighlighted);
}

}  // namespace buttonBoxTest

namespace buttonBoxTest {

// Columns of `image` between x0 and x1 that hold dark ink.
bool inkBetween(const QImage& image, int x0, int x1)
{
    // Columns are clamped to the image, and both ends are included; if nothing is left between
    // them the answer is false. The alpha test is needed because a transparent pixel is stored as
    // black and would otherwise pass for ink.
    for (int x = std::max(x0, 0); x <= std::min(x1, image.width() - 1); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y).alpha() > 0 && image.pixelColor(x, y).lightness() < 80)
                return true;
    return false;
}

TEST(ComboBox, TheLabelStandsLeftOfTheArrowAndTheEntryNeverThere)
{
    krUITest::Host host;
    widgetTest::appObject();
    QtComboBox combo;
    combo.resize(200, 22);
    combo.addItem(QStringLiteral("Medium"));
    // The combo is never shown, so the style has to be applied explicitly before it is asked for
    // rectangles.
    combo.ensurePolished();
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.rect = combo.rect();
    // The arrow's place comes from the style, so the test does not depend on one style's measures.
    QRect arrow = combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, &combo);
    QImage unlabelled = renderedWithoutBackground(combo);
    // The entry "Medium" is current here, yet no ink appears left of the arrow. The margins of a
    // few pixels keep the frame and the arrow itself out of the search.
    EXPECT_FALSE(inkBetween(unlabelled, 5, arrow.left() - 2));
    combo.setLabel(QStringLiteral("Size"));
    QImage labelled = renderedWithoutBackground(combo);
    EXPECT_TRUE(inkBetween(labelled, 5, arrow.left() - 2));
    // The entry goes right of the arrow only: with the arrow at the far
    // right, as here, the label has the field to itself.
}

TEST(GroupBox, IconsOnlyOnFixedBoxesAndATitleWidgetInPlaceOfTheTitle)
{
    krUITest::Host host;
    widgetTest::appObject();
    QPixmap pix(32, 32);
    pix.fill(Qt::green);
    QtGroupBox plain(QStringLiteral("Plain"), nullptr, false);
    plain.setIcon(QIcon(pix));
    // The 32 by 32 pixmap is scaled down to 16 by 16 for the title.
    EXPECT_EQ(plain.iconLabel()->pixmap().size(), QSize(16, 16));
    QtGroupBox folding(QStringLiteral("Folding"), nullptr, true);
    folding.setIcon(QIcon(pix));  // no icon label to take it
    EXPECT_EQ(folding.iconLabel(), nullptr);
    auto* title = new QLabel(QStringLiteral("custom"));
    // The box becomes the parent of the title widget and by Qt's rules deletes it, so the test
    // does not.
    plain.setTitleWidget(title);
    EXPECT_EQ(title->parentWidget(), &plain);
    EXPECT_TRUE(plain.findChildren<QLabel*>().contains(title));
}

TEST(CheckBox, RoomForTheSpacingBesideTheText)
{
    krUITest::Host host;
    widgetTest::appObject();
    QtCheckBox styled(QStringLiteral("Snap"), nullptr);
    // An ordinary check box with the same text serves as the measure. Comparing the two widths
    // keeps the test independent of the font in use.
    QCheckBox plain(QStringLiteral("Snap"));
    QStyleOptionButton option;
    int spacing = styled.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, &option, &styled);
    EXPECT_EQ(styled.sizeHint().width(), plain.sizeHint().width() + spacing);
    EXPECT_TRUE(styled.property("isTolvaneGradientStyle").toBool());
}

}  // namespace buttonBoxTest
