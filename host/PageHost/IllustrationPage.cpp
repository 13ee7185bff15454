#include "IllustrationPage.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QBoxLayout>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QImage>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLine>
#include <QLineF>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QPolygonF>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QHBoxLayout>
#include <QSettings>
#include <QVariant>
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QStatusBar>
#include <QTimer>
#include <QEvent>
#include <QObject>
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QKeyEvent>
#include <QToolBar>
#include <QString>
#include <QToolTip>
#include <QCursor>
#include <QVBoxLayout>

#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrush.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/LineSeg.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/RasterPaint/ImageToLineSegs.h"
#include "AddIns/Illustration/DocumentModel/PageRefinement.h"
#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/ComponentLayer.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "AddIns/Illustration/DocumentModel/UnderlayLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "AddIns/Illustration/VectorUtilities/VectorTextUtil.h"
#include "AddIns/Illustration/Tools/LayerContexts.h"
#include "Base/Utility/Intern.h"
#include "HostKernel.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/FileFilter.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "UICommands/Commands.h"
#include "UICommands/Window.h"
#include "Widgets/InteractivePane.h"
#include "Widgets/QtInteractivePane.h"
#include "Widgets/QtButtons.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/ImageGraph/ilImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "CurveSessions.h"
#include "GuideCurves.h"
#include "BrushPictures.h"
#include "ColourPanel.h"
#include "EffectOptions.h"
#include "FillOptions.h"
#include "TransformOptions.h"
#include "ToolOptionsPanel.h"
#include "WindowLayout.h"
#include "LayerCommands.h"
#include "LayerOptions.h"
#include "PaintTools.h"
#include "PresetGallery.h"
#include "ScaledPage.h"
#include "CurveWorld.h"
#include "LevelsAhead.h"
#include "SessionTools.h"
#include "ToolDriver.h"

namespace krHost {

namespace {

using epIllustration::LayerGroupItem;
using epIllustration::RootLayerGroup;

std::string jsonText(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

bool isNative(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).suffix().compare(QStringLiteral("ils"), Qt::CaseInsensitive) == 0;
}

// The outline of the page's selection: the sides of its boundary pixels
// joined into runs, in the mask's pixels; none without a selection.
std::vector<QLine> selectionOutline(epIllustration::Illustration* document)
{
    std::vector<QLine> out;
    RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
    epIllustration::MaskImage* mask = root ? root->getMask() : nullptr;
    if (!mask || !mask->isValid())
        return out;
    const int w = root->getCanvas()->getSizeX(), h = root->getCanvas()->getSizeY();
    kr::TempReference<ilWQMImage> pixels = mask->getWQMImage(false);
    ilSmartImage* smart = ilSmartImage::As_ilSmartImage(pixels.get());
    if (!smart)
        return out;
    const ilTile area(smart->getBounds(), ilTile(0, 0, 0, w, h, 1));
    epIllustration::ImageToLineSegsConvertor convertor(kr::TempReference<ilSmartImage>(smart), area);
    // Sides across rows (at the row's edge, by column) and along them.
    std::vector<std::pair<int, int>> across, along;
    for (const kr::vector<epIllustration::LineSeg>& list : convertor.doConvert(w, h, false))
        for (const epIllustration::LineSeg& seg : list) {
            if (seg.edgeFlags & epIllustration::LineSeg::eAbove)
                across.emplace_back(seg.y, seg.x);
            if (seg.edgeFlags & epIllustration::LineSeg::eBelow)
                across.emplace_back(seg.y + 1, seg.x);
            if (seg.edgeFlags & epIllustration::LineSeg::eLeft)
                along.emplace_back(seg.x, seg.y);
            if (seg.edgeFlags & epIllustration::LineSeg::eRight)
                along.emplace_back(seg.x + 1, seg.y);
        }
    auto runs = [&out](std::vector<std::pair<int, int>>& sides, bool rows) {
        std::sort(sides.begin(), sides.end());
        for (size_t i = 0; i < sides.size();) {
            size_t j = i + 1;
            while (j < sides.size() && sides[j].first == sides[i].first && sides[j].second == sides[j - 1].second + 1)
                ++j;
            const int at = sides[i].first, from = sides[i].second, to = sides[j - 1].second + 1;
            out.push_back(rows ? QLine(from, at, to, at) : QLine(at, from, at, to));
            i = j;
        }
    };
    runs(across, true);
    runs(along, false);
    return out;
}

// A field of the window's panels finished with Return, a choice made in
// one of its combo boxes or a click on a panel's button gives the keyboard
// back to the canvas: the tools' keys work again once nothing is being
// typed.
class KeyboardBack : public QObject {
public:
    KeyboardBack(QWidget* window, QWidget* canvas) : QObject(canvas), m_window(window), m_canvas(canvas)
    {
        qApp->installEventFilter(this);
    }
    ~KeyboardBack() override { qApp->removeEventFilter(this); }
    // The combo boxes and the panels' buttons made since the last call.
    void follow()
    {
        if (!m_window)
            return;
        for (QComboBox* combo : m_window->findChildren<QComboBox*>()) {
            if (combo->property(kFollowed).toBool())
                continue;
            combo->setProperty(kFollowed, true);
            QObject::connect(combo, &QComboBox::activated, this, [this] { giveBack(); });
        }
        for (QDockWidget* dock : m_window->findChildren<QDockWidget*>())
            for (QAbstractButton* button : dock->findChildren<QAbstractButton*>()) {
                if (button->property(kFollowed).toBool())
                    continue;
                button->setProperty(kFollowed, true);
                QObject::connect(button, &QAbstractButton::clicked, this, [this] { giveBack(); });
            }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* field = qobject_cast<QWidget*>(watched);
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && field && m_window && field->window() == m_window &&
            (qobject_cast<QAbstractSpinBox*>(field) || qobject_cast<QLineEdit*>(field)))
            giveBack();
        return false;
    }

private:
    static constexpr const char* kFollowed = "keyboardBackFollowed";
    void giveBack()
    {
        // After the field has taken its Return.
        QTimer::singleShot(0, m_canvas, [canvas = m_canvas] {
            if (canvas && canvas->isVisible())
                canvas->setFocus(Qt::OtherFocusReason);
        });
    }
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_canvas;
};

class IllustrationPage;

// As the sketch view: a wheel notch zooms by a quarter, within its range.
constexpr double kWheelStep = 1.25, kMinScale = 0.05, kMaxScale = 50.0;

// The page's canvas pane: the page drawn from the pane's top left, at one
// canvas pixel a screen pixel until the wheel zooms it (at the pointer) or
// the middle button pans it, as the sketch view does. The toolkit's pane
// widget brings the pointer's events; the window's command controller hands
// them to the tool layer's selected tool. The picture
// is the illustration library's; the pane shows what of it changed.
class PageCanvas : public krUI::InteractivePane {
public:
    explicit PageCanvas(IllustrationPage& page);
    QWidget* widget() const { return getQtInteractivePane(); }
    bool painted() const { return getQtInteractivePane() && getQtInteractivePane()->isPainted(); }
    // The whole picture again, from the page.
    void refresh();
    // What the page's damage covers since the last showing.
    void refreshDamage();
    // The frames asked for are drawn once the events in hand are handled.
    void drawSoon();
    void fit();
    void actualSize();
    // The view as a save keeps it ("fit", or the zoom and the page's top
    // left on the pane), and a kept one shown again; false for text that
    // is none.
    std::string keptView() const;
    bool showKeptView(const std::string& kept);
    double scale() const { return m_scale; }
    // The page's point at the pane's bottom left corner; both count rows up.
    krLinear::Point2 bottomLeft(int pageHeight) const
    {
        return krLinear::Point2(-m_ox / m_scale, pageHeight - (height() - m_oy) / m_scale);
    }
    // A stroke runs: the view holds still.
    void setDrawing(bool on) { m_down = on; }
    // A live operation's change drawn small over the part in view (the
    // item's output given at the level); a null item drops it, and the
    // page shows at full resolution again (with a level below zero the
    // layers' levels go too: the operation ended).
    bool showReduced(const epIllustration::LayerGroupItem* item, int level, ilSmartImage* output);
    // The part of the page's picture the pane shows, whole pixels out.
    QRect shownPart() const;
    // What the page view owes (a release's full resolution, an open's
    // composites, a change a tool left for later) refined from the idle
    // time, a piece of about PageView::kPieceMs a turn, the part in view
    // first: after the release, and while the button is down once the
    // hand has rested. Every event goes first.
    void refineSoon();
    // Whether a piece is due now: a rest still to come is no work in hand.
    bool refining() const;
    // Milliseconds until the refinement's next turn; -1 for none queued.
    int refineTurnInMs() const { return m_refineTurn && m_refineTurn->isActive() ? m_refineTurn->remainingTime() : -1; }
    // The page pixels the view still owes the exact page.
    int64_t owedPixels() const
    {
        int64_t n = 0;
        for (const epIllustration::PageView::Area& a : m_view->owed())
            n += int64_t(a.width) * a.height;
        return n;
    }
    // The hand moved: the rest starts again.
    void handMoved();
    // The small picture shown and the part in view, for a watch of the
    // held frames (no item: none shown).
    HeldFrameShown heldShown() const
    {
        HeldFrameShown f;
        f.view = shownPart();
        if (!m_reduced.isNull()) {
            f.shownLevel = m_reducedLevel;
            f.shownArea = m_reducedArea;
            f.shown = m_reduced;
        }
        return f;
    }

    void initializeGL(uintptr_t) override {}
    void resizeGL(int width, int height) override;
    void redrawGL() override;
    void handleOutOfMemory(const char*) override {}
    void forwardEvent(krUI::WheelEvent& event) override;
    void forwardEvent(krUI::MouseEvent& event) override;
    void forwardEvent(krUI::TabletEvent& event) override;
    using krUI::InteractivePane::forwardEvent;

    int width() const { return widget() ? widget()->width() : 0; }
    int height() const { return widget() ? widget()->height() : 0; }

private:
    // A position on the pane as the widget's, rows from the top.
    krLinear::Point2 fromTop(const krLinear::Point2& at) const
    {
        return krLinear::Point2(at[0], height() - at[1]);
    }
    // What the screen leaves the canvas beside the rest of its window.
    QSize roomOnScreen() const;
    // The canvas's least size from the page and the room; a fit when the
    // page is larger.
    void placeInRoom();
    // The window within the screen's free area.
    void holdOnScreen();
    void viewChanged();
    // The picture's areas on the pane, drawn at the next frame, which is
    // asked for; collect only notes them (the frame is being drawn).
    void show(const std::vector<epIllustration::PageView::Area>& areas);
    bool collect(const std::vector<epIllustration::PageView::Area>& areas);
    // The running tool's handles over the page, at their size in screen
    // pixels; whether there were any.
    bool hasHandles() const;
    // Lays the handles out in m_handles; the box of the pixels they cover,
    // empty when there are none.
    QRect layOutHandles(const QSize& size);
    // The box of the pane's pixels the guide curves may touch.
    QRect guidesBox(const std::vector<GuideLine>& guides) const;
    // The guide curves the display mode shows, laid out again; whether
    // they differ from those the last frame drew.
    bool guidesMoved();
    void drawGuides(QPainter& p) const;
    // The selection's outline on the pane: its box, and the line itself.
    QRect selectionBox() const;
    void drawSelection(QPainter& p) const;
    // The running stroke's samples from the n-th on, as the canvas draws
    // them until the release makes its curve: their box on the pane, and
    // the line itself.
    QRect inkBox(const std::vector<PenSample>& ink, size_t from) const;
    void drawInk(QPainter& p, const std::vector<PenSample>& ink) const;
    // The ink's width on the pane at a pressure, and its colour.
    double inkWidth(double pressure) const;
    // A corner of mask pixels on the pane.
    QPointF maskPoint(const QPoint& at) const;

    IllustrationPage& m_page;
    std::unique_ptr<epIllustration::PageView> m_view;
    epIllustration::RefineRest m_rest;
    // The next turn of the refinement; made with the widget, and gone with it.
    QPointer<QTimer> m_refineTurn;
    void refineTurn();
    // The work at rest once the page is exact: whether some remains, and one
    // step of it (toolStepped where the running tool's own was).
    bool restBehind() const;
    bool restStep(bool& toolStepped);
    // When the refinement last had the window drawn.
    static constexpr int kRefineDrawMs = 40;
    std::chrono::steady_clock::time_point m_refineDrawn;
    // Whether pieces were refined since the window was last drawn for them.
    bool m_refinedUndrawn = false;
    // What the refinement drew since the small picture was shown.
    QRegion m_refined;
    // The view's pixels, not a copy of them.
    QImage m_image;
    // The view's small picture of the part in view, over the page while a
    // live operation's change is drawn at full resolution behind it, and
    // what of the page's picture it covers.
    QImage m_reduced;
    QRect m_reducedArea;
    int m_reducedLevel = 0;
    // The view's halvings, for drawing it zoomed out.
    ScaledPageLevels m_levels;
    // What the next frame draws again: all of it, or the region.
    bool m_whole = true;
    QRegion m_dirty;
    // The running tool's handles, drawn over the page; whether the last frame had any.
    QImage m_handles;
    bool m_handlesShown = false;
    // What of the pane the last frame's handles covered.
    QRect m_handlesBox;
    // What of m_handles the handles last laid out cover.
    QRect m_handlesLaid;
    // Whether the handles last laid out are those laid out before them.
    bool m_handlesSame = false;
    // The guide curves as the last frame drew them, in page units.
    std::vector<GuideLine> m_guides;
    std::vector<GuideLine> m_guidesNow;
    // The guides shown, kept between events; whether they changed since
    // the frame drew them last and that frame has yet to take them.
    GuideCurveCache m_guideCache;
    bool m_guidesPending = false;
    // The selection's outline as the frames draw it, in mask pixels.
    std::vector<QLine> m_selection;
    // What of the pane the running stroke's ink covers, and how many of its
    // samples the frames drew.
    QRect m_inkBox;
    size_t m_inkDrawn = 0;
    bool m_drawQueued = false;
    bool m_down = false;
    bool m_shown = false;
    // The page is larger than the screen: its window is held within it.
    bool m_large = false;
    // It is fitted once shown, and again as the window settles, until the
    // view is zoomed or panned.
    bool m_fitPending = false;
    bool m_fitted = false;
    // A view kept for the page's file was shown: a large page opens at it,
    // not fitted, until the view is fitted.
    bool m_keptShown = false;
    // Screen pixels a page pixel, and where the page's top left is drawn.
    double m_scale = 1, m_ox = 0, m_oy = 0;
    bool m_panning = false;
    krLinear::Point2 m_panFrom{0.0, 0.0};
};

class IllustrationPage : public HostPage {
public:
    IllustrationPage() = default;
    ~IllustrationPage() override
    {
        // The panels go with the window; they must not reach the driver after
        // it. The window lets go of its centre when it closes: the canvas is
        // the page's.
        m_alive = false;
        delete m_firstPaintWatch.data();
        m_driver.setPointerSeen(nullptr);
        if (SessionHost* sessions = m_driver.sessions()) {
            sessions->setCanvas(nullptr, {});
            sessions->setReducedShow({});
        }
        m_driver.showOn(nullptr);
        delete m_widget.data();
    }

    // The canvas still refines what a change left owed.
    bool isSettling() const override { return !m_canvas.isNull() && m_canvas->refining(); }

    bool start(kr::Reference<epIllustration::Illustration> document, std::string& why)
    {
        if (document ? !m_driver.adopt(document, why) : !m_driver.open(newPage(), why))
            return false;
        // Making the page is no step to undo.
        if (epKernel::TransactionManager* m = m_driver.view()->getTransactionManager())
            m->reset();
        m_savedMark = historyMark();
        // Each event's dabs are shown as they are laid.
        m_driver.setLive(true);
        // The pen paints a paint layer and draws curves on a vector layer.
        return m_driver.playLine("tool pen", why);
    }
    // A page from its file: it opens at the view it was saved with here,
    // or fitted.
    void setPath(const std::string& path)
    {
        m_path = path;
        m_fromFile = true;
    }

    void install(QMainWindow* window, krUI::Window* owner) override
    {
        m_window = window;
        m_canvas = kr::Reference<PageCanvas>(new PageCanvas(*this));
        m_canvas->setWindow(owner);
        m_widget = new krUI::QtInteractivePane(m_canvas.get(), nullptr);
        m_widget->setObjectName(QStringLiteral("pageCanvas"));
        m_canvas->setQtInteractivePane(m_widget, m_widget);
        m_canvas->realizePane();
        m_driver.showOn(m_canvas.get());
        m_driver.setPointerSeen([this](bool ok, const std::string& why, bool ended) {
            // A motion refused as the one before it says nothing new.
            report(ok, why, ended);
            shown(ended);
        });
        // The text tool's input window lies on the canvas and takes the
        // keys typed there; the canvas shows the text as it is typed.
        if (SessionHost* sessions = m_driver.sessions()) {
            sessions->setCanvas(m_widget, [this] { typed(); });
            // A live operation's change shows drawn small at once.
            sessions->setReducedShow(
                [this](const epIllustration::LayerGroupItem* item, int level, ilSmartImage* output) {
                    const bool shown = m_alive && m_canvas && m_canvas->showReduced(item, level, output);
                    if (m_heldWatch && m_alive && m_canvas) {
                        HeldFrameShown f = m_canvas->heldShown();
                        f.document = document();
                        if (shown && item) {
                            f.item = item;
                            f.level = level;
                            f.output = output;
                        }
                        m_heldWatch(f);
                    }
                    return shown;
                });
        }
        window->setCentralWidget(m_widget);
        // A strip of the commands a person starts with: it never moves,
        // folds away or scrolls.
        m_strip = new QToolBar(QStringLiteral("Layer"));
        m_strip->setObjectName(QStringLiteral("layerStrip"));
        m_strip->setMovable(false);
        m_strip->setFloatable(false);
        m_strip->toggleViewAction()->setVisible(false);
        window->addToolBar(Qt::TopToolBarArea, m_strip);
        m_toolbox = toolboxBeside(window);
        QDockWidget* layers = makeLayersPanel();
        QDockWidget* brush = makeBrushPanel();
        QDockWidget* tools = makeToolsPanel();
        QDockWidget* effects = makeEffectsPanel();
        // The running tool's options first, in view whatever the others
        // hold. In a large window they stand over the tools' buttons in a
        // toolbox on the canvas's other side, and the other panels are
        // whole, but the layer list, which takes the column's room.
        m_toolOptions = std::make_unique<ToolOptionsPanel>(*m_fillOptions, *m_transformOptions);
        m_panelColumn = {m_toolOptions->dock(), layers, brush, tools, effects};
        m_toolboxPanels = {m_toolOptions->dock(), tools};
        placePanels(window, m_toolbox, m_panelColumn, m_toolboxPanels);
        keepPanelWidths(window);
        // The window's own size decides the layout, as the person resizes it.
        followWindowSize(window, m_toolbox, [this](bool toolbox) {
            if (m_alive)
                arrangePanels(toolbox);
        });
        addPaintToolsMenu(window->menuBar(), window, m_widget, [this](const std::string& line) { playTool(line); });
        // The program's Edit menu comes after the page is installed.
        QTimer::singleShot(0, window, [this, window] {
            if (m_alive)
                addEditCommands(window);
        });
        window->statusBar()->setObjectName(QStringLiteral("status"));
        // The view's zoom, beside the messages, as the view changes.
        m_zoom = new QLabel();
        m_zoom->setObjectName(QStringLiteral("zoom"));
        window->statusBar()->addPermanentWidget(m_zoom);
        showZoom();
        m_keyboardBack = new KeyboardBack(window, m_widget);
        if (m_fromFile && !m_canvas->showKeptView(keptViewOf(m_path)))
            m_canvas->fit();
        changed(false);
    }
    QWidget* canvasWidget() const override { return m_widget; }
    bool isPainted() const override { return m_widget && m_canvas->painted(); }
    // The tool layer's tools are the window controller's commands.
    krUI::CommandInstance* tool() override { return m_driver.tool(); }
    void redraw() override
    {
        if (m_widget)
            m_canvas->refresh();
    }
    void fit() override
    {
        if (m_widget)
            m_canvas->fit();
    }
    void actualSize() override
    {
        if (m_canvas)
            m_canvas->actualSize();
    }

    bool undo() override { return step(true); }
    bool redo() override { return step(false); }
    bool canUndo() const override
    {
        kr::vector<kr::Reference<epKernel::Transaction>> list;
        return epKernel::getDoneTransactions(m_driver.view(), list) > 0;
    }
    bool canRedo() const override
    {
        kr::vector<kr::Reference<epKernel::Transaction>> list;
        return epKernel::getUnDoneTransactions(m_driver.view(), list) > 0;
    }
    bool isModified() const override
    {
        // A running tool keeps its steps to itself until it ends: the page
        // is as changed as when the tool started, and more once it made a step.
        // A tool that holds no step open (the curve selection) makes its
        // steps as they come.
        if (handlesShown() && m_driver.sessions()->tool()->context())
            return m_markAtTool != m_savedMark || historyMark() != 0;
        return historyMark() != m_savedMark;
    }
    const std::string& path() const override { return m_path; }

    bool saveAs(const std::string& path, std::string& why) override
    {
        // A running tool's open step (an effect's preview, a transform's
        // handles) shows on the canvas but is no part of the page until
        // it ends: the save ends it first, so the file is the page as it
        // stands, and says so.
        std::string applied;
        if (handlesShown() && m_driver.sessions()->tool()->context()) {
            applied = toolTitle(m_tool);
            playTool("finish");
            if (handlesShown()) {
                why = applied + " could not be finished for the save: " + m_status;
                return false;
            }
        }
        const bool saved = writeTo(path, why);
        if (saved && !applied.empty())
            report(false, applied + " was applied before saving");
        return saved;
    }
    // A running tool as the person knows it: its button's label, or the effect's.
    static std::string toolTitle(const std::string& tool)
    {
        if (tool.rfind("effect-", 0) == 0)
            return "The effect " + tool.substr(7);
        for (const PaintToolEntry& e : paintToolEntries())
            if (e.line == "tool " + tool)
                return e.label;
        return "The running tool";
    }
    // Where the program's settings keep the view a file was saved with:
    // by the file's own name, which every link to it shares.
    static QString viewKey(const std::string& path, bool asNamed = false)
    {
        std::string file = path;
        if (!asNamed) {
            if (char* real = ::realpath(path.c_str(), nullptr)) {
                file = real;
                std::free(real);
            }
        }
        return QStringLiteral("PageViews/") + QString::fromLatin1(QByteArray::fromStdString(file).toHex());
    }
    // The view kept for the file, or (kept before views went by the file's
    // own name) for the path as named.
    static std::string keptViewOf(const std::string& path)
    {
        const QSettings settings;
        QVariant kept = settings.value(viewKey(path));
        if (!kept.isValid())
            kept = settings.value(viewKey(path, true));
        return kept.toString().toStdString();
    }
    bool writeTo(const std::string& path, std::string& why)
    {
        if (isNative(path)) {
            if (!m_driver.saveTo(path, why))
                return false;
            m_path = path;
            m_savedMark = historyMark();
            if (m_canvas)
                QSettings().setValue(viewKey(path), QString::fromStdString(m_canvas->keptView()));
            return true;
        }
        // A format some filter saves takes the whole page (a drawing carries
        // the document); the others are exports.
        const bool saves =
            epKernel::FileFilterRegistry::instance().getFileFilter(epKernel::FileFilterItem::eSave, hostWide(path));
        if (saves)
            m_driver.document()->setNeedSave(true);
        kr::Reference<epKernel::FileFilterExecuteContext> context;
        const bool written = hostExecuteFilter(saves ? epKernel::FileFilterExecuteContext::eSaveAs
                                                     : epKernel::FileFilterExecuteContext::eExport,
                                               path, m_driver.document(), context, why, m_driver.view());
        if (written)
            reportLosses(context.get());
        return written;
    }
    bool exportTo(const std::string& path, std::string& why) override
    {
        if (isNative(path))
            return saveAs(path, why);
        kr::Reference<epKernel::FileFilterExecuteContext> context;
        const bool written = hostExecuteFilter(epKernel::FileFilterExecuteContext::eExport, path, m_driver.document(),
                                               context, why, m_driver.view());
        if (written)
            reportLosses(context.get());
        return written;
    }
    // What a written file could not keep of the page, as the person saves.
    void reportLosses(const epKernel::FileFilterExecuteContext* context)
    {
        if (context && !context->getWarning().isEmpty())
            report(false, hostNarrow(context->getWarning()));
    }
    bool import(const std::string& path, std::string& why) override
    {
        kr::Reference<epKernel::FileFilterExecuteContext> context;
        // The pen file import is a tool step of its own; the other filters
        // change the page in place, so the host makes their step.
        epKernel::FileFilter* filter =
            epKernel::FileFilterRegistry::instance().getFileFilter(epKernel::FileFilterItem::eImport, hostWide(path));
        epKernel::Transaction* step =
            filter && !(filter->getFilterName() == krString::CString("epVandrelFile"))
                ? epKernel::startTransaction(m_driver.view(), krString::intern_dynamic(u"Import File"))
                : nullptr;
        const bool done = hostExecuteFilter(epKernel::FileFilterExecuteContext::eImport, path, m_driver.document(),
                                            context, why, m_driver.view());
        if (step) {
            if (done)
                epKernel::endTransaction(m_driver.view(), step);
            else
                epKernel::abortTransaction(m_driver.view(), step, true);
        }
        epKernel::resetActiveOccurrenceRoot(nullptr);
        changed(true);
        return done;
    }

    void dump(std::ostream& out) const override
    {
        out << "\"kind\":\"illustration\",\"path\":" << jsonText(m_path)
            << ",\"modified\":" << (isModified() ? "true" : "false") << ",\"undo\":" << (canUndo() ? "true" : "false")
            << ",\"redo\":" << (canRedo() ? "true" : "false")
            << ",\"styleSheet\":" << qApp->styleSheet().toUtf8().size() << ",\"settings\":"
            << jsonText(QSettings().fileName().toStdString()) << ",\"history\":[";
        const std::vector<std::string> steps = m_driver.doneSteps();
        for (size_t i = 0; i < steps.size(); ++i)
            out << (i ? "," : "") << jsonText(steps[i]);
        RootLayerGroup* root = m_driver.document()->getRootLayerGroup();
        epIllustration::Canvas* canvas = root->getCanvas();
        out << "],\"canvas\":[" << canvas->getSizeX() << "," << canvas->getSizeY() << "],\"layers\":[";
        bool first = true;
        for (epKernel::Instance* instance : panelOrder()) {
            LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(instance);
            if (!item)
                continue;
            epIllustration::VectorLayer* vector = epIllustration::VectorLayer::getVectorLayer(instance);
            const char* kind = layerKind(instance);
            out << (first ? "" : ",") << "{\"name\":" << jsonText(hostNarrow(item->getDisplayName()))
                << ",\"kind\":\"" << kind << "\",\"visible\":" << (item->getVisibility() ? "true" : "false")
                << ",\"locked\":" << (item->getLockState() ? "true" : "false")
                << ",\"active\":" << (root->getActiveLayer() == instance ? "true" : "false")
                << ",\"blend\":" << item->getBlendMode() << ",\"opacity\":" << item->getOpacity()
                << ",\"folder\":" << jsonText(folderOf(instance));
            if (vector) {
                kr::vector<epKernel::Entity*> strokes;
                out << ",\"strokes\":" << vector->getAllVectorStrokes(strokes);
                // Its texts, as text: what each says and its turn.
                kr::vector<epKernel::Entity*> texts;
                epIllustration::VectorTextUtil::getAllVectorTexts(vector, texts);
                out << ",\"texts\":[";
                for (int i = 0; i < texts.size(); ++i) {
                    epIllustration::VectorText* text = epIllustration::VectorText::getAsVectorText(texts[i]);
                    out << (i ? "," : "") << "{\"string\":" << jsonText(text ? hostNarrow(text->getString()) : "")
                        << ",\"turn\":" << (text ? text->getXformRotate() : 0.0) << "}";
                }
                out << "]";
            }
            out << "}";
            first = false;
        }
        out << "]";
        if (epIllustration::Brushes* brushes = epIllustration::Brushes::get()) {
            epIllustration::Brush* brush = brushes->getCurrentBrush();
            epIllustration::BuiltInBrush* builtIn = epIllustration::BuiltInBrush::getAsBuiltInBrush(brush);
            const PaintColor& c = brushes->getColor();
            out << ",\"brush\":{\"name\":" << jsonText(brush ? brush->getName().asChar() : "")
                << ",\"size\":" << (builtIn ? builtIn->getSize() : 0.0)
                << ",\"opacity\":" << (builtIn ? builtIn->getIntensity() : 0.0) << ",\"colour\":[" << c.r << "," << c.g
                << "," << c.b << "," << c.a << "],\"swatch\":"
                << jsonText(m_colour ? m_colour->getColor().name().toStdString() : "") << "}";
        }
        if (m_window) {
            // The window as the user meets it, and the screen's room for it.
            const QRect frame = m_window->frameGeometry();
            const QRect free = m_window->screen() ? m_window->screen()->availableGeometry() : QRect();
            out << ",\"zoom\":" << jsonText(m_zoom ? m_zoom->text().toStdString() : "");
            out << ",\"window\":[" << frame.x() << "," << frame.y() << "," << frame.width() << "," << frame.height()
                << "],\"screen\":[" << free.x() << "," << free.y() << "," << free.width() << "," << free.height()
                << "]";
            dumpLayout(out, m_window, m_widget);
        }
        // Every layer's pixels and every curve's points, as the tool layer sees them.
        out << ",\"page\":" << jsonText(m_driver.pageState());
        out << ",\"curves\":" << jsonText(pageCurves(m_driver.document()));
        if (m_brush) {
            pictureBrushes();
            // How much of each brush's picture is painted, as the panel shows it.
            out << ",\"brushPictures\":[";
            for (int i = 0; i < m_brush->count(); ++i) {
                const QImage picture = m_brush->itemIcon(i).pixmap(m_brush->iconSize()).toImage();
                int inked = 0;
                for (int y = 0; y < picture.height(); ++y)
                    for (int x = 0; x < picture.width(); ++x)
                        inked += qGray(picture.pixel(x, y)) < 224;
                out << (i ? "," : "") << "{\"name\":" << jsonText(m_brush->itemText(i).toStdString())
                    << ",\"size\":[" << picture.width() << "," << picture.height() << "],\"inked\":" << inked
                    << "}";
            }
            out << "]";
        }
        if (m_presets) {
            out << ",\"presetGallery\":";
            m_presets->dump(out);
        }
        if (m_effectOptions) {
            out << ",\"effect\":{";
            m_effectOptions->dump(out);
            out << "}";
        }
        out << ",\"tool\":"
            << jsonText(m_driver.sessions() && m_driver.sessions()->running() ? m_tool
                        : !m_driver.refusedTool().empty()                    ? m_driver.refusedTool()
                                                                              : std::string("paint"));
        out << ",\"status\":" << jsonText(m_status);
        // The word shown beside the pointer, as long as it shows.
        out << ",\"tip\":"
            << jsonText(QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string());
        out << ",\"buttons\":{";
        // The panels' buttons as the user sees them: greyed out or not.
        first = true;
        for (QPushButton* b : {m_delete, m_rename, m_up, m_down, m_hide, m_lock}) {
            out << (first ? "" : ",") << jsonText(b->objectName().toStdString()) << ":"
                << (b->isEnabled() ? "true" : "false");
            first = false;
        }
        out << "}";
        // The Layers panel's rows as shown, and the highlighted one.
        out << ",\"layerList\":{\"rows\":[";
        for (int i = 0; i < m_layers->count(); ++i)
            out << (i ? "," : "") << jsonText(m_layers->item(i)->text().toStdString());
        out << "],\"highlighted\":" << jsonText(m_layers->currentItem() && m_layers->currentItem()->isSelected()
                                                     ? m_layers->currentItem()->text().toStdString()
                                                     : std::string())
            << ",\"inView\":" << rowsInView() << "}";
    }

    epIllustration::Illustration* document() const { return m_driver.document(); }
    // How many of the layer list's rows its view shows whole.
    int rowsInView() const
    {
        int whole = 0;
        const QRect view = m_layers->viewport()->rect();
        for (int i = 0; i < m_layers->count(); ++i)
            whole += view.contains(m_layers->visualItemRect(m_layers->item(i)));
        return whole;
    }
    // The frame's first step: the running stroke drawn up to its samples.
    void render() { m_driver.render(); }

private:
    // What a tool's event changed on the canvas; at a stroke's end the
    // panels too.
    void shown(bool ended)
    {
        if (ended) {
            m_canvas->setDrawing(false);
            changed(true);
        } else {
            // The tool layer asked the pane to redraw: the frame draws the
            // stroke up to the event and shows what it laid.
            m_canvas->setDrawing(true);
        }
    }

    static DriverPage newPage()
    {
        DriverPage page;
        page.width = 640;
        page.height = 480;
        DriverLayer layer;
        layer.name = "Layer 1";
        page.layers.push_back(layer);
        return page;
    }

    uint64_t historyMark() const
    {
        kr::vector<kr::Reference<epKernel::Transaction>> list;
        const int n = epKernel::getDoneTransactions(m_driver.view(), list);
        uint64_t newest = 0;
        for (int i = 0; i < n; ++i)
            newest = std::max(newest, list[i]->getId());
        return newest;
    }

    bool step(bool back)
    {
        if (back ? !canUndo() : !canRedo())
            return false;
        const bool done = back ? epKernel::undoTransaction(m_driver.view(), nullptr)
                               : epKernel::redoTransaction(m_driver.view(), nullptr);
        // The fills follow the curves the step put back.
        evaluateLayers(m_driver.document());
        epKernel::resetActiveOccurrenceRoot(nullptr);
        changed(true);
        return done;
    }

    // The last refusal stays in the status line until something else is
    // done. Beside the pointer it shows once, where it was refused, and
    // goes with the next thing done: it never follows the pointer.
    void report(bool ok, const std::string& why, bool fresh = true)
    {
        if (ok) {
            m_status.clear();
            if (m_window)
                m_window->statusBar()->clearMessage();
            hideTip();
            return;
        }
        if (why.empty())
            return;
        const bool again = !fresh && why == m_status;
        m_status = why;
        if (m_window)
            m_window->statusBar()->showMessage(QString::fromStdString(why));
        if (again)
            return;
        hideTip();
        // Where the pointer is too, when it is over the canvas.
        if (m_widget && m_widget->underMouse()) {
            m_tip = QString::fromStdString(why);
            QToolTip::showText(QCursor::pos(), m_tip, m_widget);
        }
    }
    // The refusal beside the pointer goes as the next thing is done, not
    // after the toolkit's fade (hideText leaves it up a while longer).
    void hideTip()
    {
        if (!m_tip.isEmpty() && QToolTip::isVisible() && QToolTip::text() == m_tip)
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == QLatin1String("qtooltip_label"))
                    top->hide();
        m_tip.clear();
    }

    // A panel command through the driver; its refusal shows in the status bar.
    void command(const std::string& name, const std::vector<std::string>& args)
    {
        std::string why;
        const bool ok = m_driver.command(name, args, why);
        report(ok, why);
        changed(true);
    }

    epKernel::Instance* activeLayer() const
    {
        RootLayerGroup* root = m_driver.document()->getRootLayerGroup();
        return root ? root->getActiveLayer() : nullptr;
    }
    std::string activeName() const
    {
        LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(activeLayer());
        return item ? hostNarrow(item->getDisplayName()) : std::string();
    }

    // A fixed panel beside the canvas and the widget it shows.
    static QDockWidget* panel(const char* title, const char* name, QWidget*& body)
    {
        auto* dock = new QDockWidget(QString::fromLatin1(title));
        dock->setObjectName(QString::fromLatin1(name));
        dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
        body = new QWidget();
        // The panels scroll rather than make the window taller than the screen.
        QScrollArea* scroll = makePanelScroll();
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(body);
        dock->setWidget(scroll);
        return dock;
    }

    QDockWidget* makeLayersPanel()
    {
        QWidget* body = nullptr;
        QDockWidget* dock = panel("Layers", "layersPanel", body);
        auto* column = new QVBoxLayout(body);
        compactPanel(column);
        m_layers = new QListWidget();
        m_layers->setObjectName(QStringLiteral("layers"));
        column->addWidget(m_layers);
        // The layer commands a person starts with lie in the tool strip
        // across the window's top, in view on any screen; the panel holds
        // the list and the layer's options.
        auto button = [&](const char* name, const char* label, std::function<void()> act) {
            auto* b = new QPushButton(QString::fromLatin1(label));
            b->setObjectName(QString::fromLatin1(name));
            // The keyboard stays with the canvas, as with the strip's other commands.
            b->setFocusPolicy(Qt::NoFocus);
            QObject::connect(b, &QPushButton::clicked, [this, act] {
                if (m_alive)
                    act();
            });
            m_strip->addWidget(b);
            return b;
        };
        button("addLayer", "Add", [this] { command("add-layer", {"paint", freeName("Layer")}); });
        button("addVectorLayer", "Add Vector", [this] { command("add-layer", {"vector", freeName("Vector")}); });
        m_delete = button("deleteLayer", "Delete", [this] { command("delete-layer", {}); });
        m_rename = button("renameLayer", "Rename...", [this] { rename(); });
        m_up = button("layerUp", "Up", [this] { command("move", {activeName(), "up"}); });
        m_down = button("layerDown", "Down", [this] { command("move", {activeName(), "down"}); });
        m_hide = button("hideLayer", "Hide", [this] {
            LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(activeLayer());
            if (item)
                command("visible", {activeName(), item->getVisibility() ? "off" : "on"});
        });
        m_lock = button("lockLayer", "Lock", [this] {
            LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(activeLayer());
            if (item)
                command("lock", {activeName(), item->getLockState() ? "off" : "on"});
        });
        m_layerOptions = std::make_unique<LayerOptions>(
            [this](const std::string& name, const std::vector<std::string>& args) {
                if (m_alive)
                    command(name, args);
            },
            [this](const std::string& stem) { return freeName(stem); });
        column->addWidget(m_layerOptions->widget());
        // A few rows of the list and the active layer's blend and opacity
        // stay in view; the list scrolls, the rarer commands below scroll
        // away, and the layer commands are in the strip.
        m_layers->setMinimumHeight(layerListLeast(m_layers));
        keepInView(static_cast<QScrollArea*>(dock->widget()), column, m_layers,
                   qobject_cast<QGridLayout*>(m_layerOptions->widget()->layout()), 1);
        QObject::connect(m_layers, &QListWidget::itemClicked, [this](QListWidgetItem* row) {
            if (m_alive && row && row->text().toStdString() != activeName())
                command("select", {row->text().toStdString()});
        });
        return dock;
    }

    // The canvas's tools: the paint pen, and the tools that run until
    // Finish (or the next choice) commits them.
    QDockWidget* makeToolsPanel()
    {
        QWidget* body = nullptr;
        QDockWidget* dock = panel("Tools", "toolsPanel", body);
        auto* grid = new QGridLayout(body);
        // Close rows: the panel never scrolls, and the others want the room.
        compactPanel(grid);
        grid->setVerticalSpacing(2);
        addPaintToolButtons(grid, 0, 2, [this](const std::string& line) { playTool(line); });
        m_toolsGrid = grid;
        m_toolsScroll = static_cast<QScrollArea*>(dock->widget());
        layToolButtons();
        // Their options go to the tool options panel.
        m_fillOptions = std::make_unique<FillOptions>([this](const std::string& edit) {
            const bool tolerance = edit.rfind("set tolerance ", 0) == 0;
            if (!m_alive || !(m_tool == "fill" || (tolerance && m_tool == "select-colour")) || !m_driver.sessions() ||
                !m_driver.sessions()->running())
                return;
            std::string why;
            report(m_driver.playLine(edit, why), why);
        });
        m_transformOptions = std::make_unique<TransformOptions>([this](const std::string& edit) {
            if (!m_alive || m_tool != "transform" || !handlesShown())
                return;
            std::string why;
            report(m_driver.playLine(edit, why), why);
            changed(true);
        });
        return dock;
    }

    QDockWidget* makeEffectsPanel()
    {
        QWidget* body = nullptr;
        QDockWidget* dock = panel("Effects", "effectsPanel", body);
        auto* column = new QVBoxLayout(body);
        compactPanel(column);
        m_effectOptions = std::make_unique<EffectOptions>(
            [this](const std::string& name, const std::vector<std::string>& args) {
                if (m_alive)
                    command(name, args);
            },
            [this](const std::string& line) { playTool(line); },
            [this] { return handlesShown() ? m_tool : std::string("paint"); });
        column->addWidget(m_effectOptions->widget());
        m_effectsColumn = column;
        m_effectsScroll = static_cast<QScrollArea*>(dock->widget());
        keepEffectsInView();
        return dock;
    }

    // A toolbox's column of buttons, or two a row in the panels' column.
    void layToolButtons()
    {
        std::vector<QWidget*> buttons;
        for (int i = 0; i < m_toolsGrid->count(); ++i)
            if (QWidget* b = m_toolsGrid->itemAt(i)->widget())
                buttons.push_back(b);
        for (QWidget* b : buttons)
            m_toolsGrid->removeWidget(b);
        for (int r = 0; r < m_toolsGrid->rowCount(); ++r)
            m_toolsGrid->setRowStretch(r, 0);
        const int columns = m_toolbox ? 1 : 2;
        for (size_t i = 0; i < buttons.size(); ++i)
            m_toolsGrid->addWidget(buttons[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
        // The buttons stay together at the top, however tall the toolbox.
        if (m_toolbox)
            m_toolsGrid->setRowStretch((static_cast<int>(buttons.size()) + columns - 1) / columns, 1);
        // Every tool's button in view, Finish and Cancel among them: the
        // panel never scrolls; in the panels' column the Layers and Brush
        // panels give up the room.
        m_toolsScroll->setMinimumHeight(m_toolsScroll->widget()->sizeHint().height());
    }
    // Beside a toolbox, every setting in view: the panel holds the longest
    // settings it showed. Else the chooser, Apply and its note stay in
    // view; the settings scroll.
    void keepEffectsInView()
    {
        releaseWhole(m_effectsScroll);
        if (m_toolbox) {
            keepWhole(m_effectsScroll);
        } else {
            const QMargins margins = m_effectsColumn->contentsMargins();
            m_effectsScroll->setMinimumHeight(m_effectOptions->headHeight() + margins.top() + margins.bottom());
        }
    }
    // The brush (its pictures in the chooser), its size and opacity stay in
    // view; beside a toolbox the presets' rows too (their list scrolls),
    // else the presets scroll away below.
    void keepBrushInView()
    {
        releaseWhole(m_brushScroll);
        if (m_toolbox)
            keepWhole(m_brushScroll);
        else
            keepRowsInView(m_brushScroll, m_brushGrid, 3);
    }
    // The panels laid out anew for the window's size: the toolbox beside
    // the canvas, or one column.
    void arrangePanels(bool toolbox)
    {
        if (!m_window || toolbox == m_toolbox)
            return;
        m_toolbox = toolbox;
        // The panels' contents first: the docks take their sizes from them
        // as they go in their places.
        layToolButtons();
        keepBrushInView();
        keepEffectsInView();
        placePanels(m_window, m_toolbox, m_panelColumn, m_toolboxPanels);
    }

    // A tool chosen, a tool command, or the running tool's end.
    void playTool(const std::string& line)
    {
        if (!m_alive)
            return;
        std::string why;
        if (m_canvas)
            viewChanged();
        if (!handlesShown())
            m_markAtTool = historyMark();
        bool ok = m_driver.playLine(line, why);
        // The handles come and go with their tools.
        if (SessionHost* sessions = m_driver.sessions(); sessions && sessions->running())
            sessions->update();
        if (ok && line.rfind("tool ", 0) == 0)
            m_tool = line == "tool pen" ? "paint" : line.substr(5);
        if (ok && line == "tool fill")
            for (const std::string& edit : m_fillOptions->edits())
                ok = ok && m_driver.playLine(edit, why);
        if (ok && line == "tool select-colour")
            ok = m_driver.playLine(m_fillOptions->toleranceEdit(), why);
        if (ok && line == "tool transform")
            ok = m_driver.playLine(m_transformOptions->edit(), why);
        report(ok, why);
        changed(true);
    }

    // Cut, copy, paste and delete in the window's Edit menu, with their
    // usual keys: on the selected pixels of the selected layers (the active
    // layer whole without a selection), Delete on the selected curves of a
    // vector layer too.
    void addEditCommands(QMainWindow* window)
    {
        QMenu* edit = nullptr;
        for (QAction* a : window->menuBar()->actions())
            if (a->menu() && a->text().remove(QLatin1Char('&')) == QLatin1String("Edit"))
                edit = a->menu();
        if (!edit)
            return;
        edit->addSeparator();
        auto add = [&](const char* label, QKeySequence::StandardKey key, const char* name,
                       std::function<void()> act) {
            QAction* action = edit->addAction(QString::fromLatin1(label));
            action->setObjectName(QString::fromLatin1(name));
            action->setShortcut(QKeySequence(key));
            action->setShortcutContext(Qt::WindowShortcut);
            window->addAction(action);
            QObject::connect(action, &QAction::triggered, [this, act] {
                if (m_alive)
                    act();
            });
        };
        add("Cu&t", QKeySequence::Cut, "editCut", [this] { command("cut", {}); });
        add("&Copy", QKeySequence::Copy, "editCopy", [this] { command("copy", {}); });
        add("&Paste", QKeySequence::Paste, "editPaste", [this] {
            command("paste", {});
            // Pasted curves are selected: the curve selection tool holds
            // them, for Delete or a drag.
            if (m_driver.curvesSelected() && !handlesShown())
                playTool("tool select");
        });
        // Select All in the tool that selects: every curve of the active
        // layer in Select Curves, every pixel in the selection tools.
        add("Select &All", QKeySequence::SelectAll, "editSelectAll", [this] {
            const bool selecting = m_tool == "select" || m_tool == "select-rectangle" ||
                                   m_tool == "select-ellipse" || m_tool == "select-lasso" ||
                                   m_tool == "select-colour";
            if (!selecting || !handlesShown()) {
                report(false, "Select All selects in Select Curves and the selection tools");
                return;
            }
            std::string why;
            report(m_driver.playLine("set select-all", why), why);
            changed(true);
        });
        add("&Delete", QKeySequence::Delete, "editDelete", [this] {
            RootLayerGroup* root = m_driver.document()->getRootLayerGroup();
            epIllustration::MaskImage* mask = root ? root->getMask() : nullptr;
            if (mask && mask->isValid() && std::string(layerKind(activeLayer())) == "paint")
                command("delete-selection", {});
            else
                playTool("key Delete");
        });
    }

    QDockWidget* makeBrushPanel()
    {
        QWidget* body = nullptr;
        QDockWidget* dock = panel("Brush", "brushPanel", body);
        auto* grid = new QGridLayout(body);
        compactPanel(grid);
        m_brush = new QComboBox();
        m_brush->setObjectName(QStringLiteral("brush"));
        m_size = new QDoubleSpinBox();
        m_size->setObjectName(QStringLiteral("brushSize"));
        m_size->setRange(0.5, 500.0);
        m_size->setDecimals(1);
        m_size->setKeyboardTracking(false);
        // The toolkit's colour well: the brush's colour, which the fill
        // takes too; a click opens the colour panel.
        m_colour = new QtColorWell(nullptr);
        m_colour->setObjectName(QStringLiteral("brushColour"));
        m_colour->setLabel(QStringLiteral("Colour..."));
        m_colour->setMinimumHeight(24);
        grid->addWidget(new QLabel(QStringLiteral("Brush")), 0, 0);
        grid->addWidget(m_brush, 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Size")), 1, 0);
        grid->addWidget(m_size, 1, 1);
        // The brush's intensity: how opaque its dabs are laid.
        m_opacity = new QDoubleSpinBox();
        m_opacity->setObjectName(QStringLiteral("brushOpacity"));
        m_opacity->setDecimals(0);
        m_opacity->setSuffix(QStringLiteral(" %"));
        m_opacity->setKeyboardTracking(false);
        m_opacitySlider = new QSlider(Qt::Horizontal);
        m_opacitySlider->setObjectName(QStringLiteral("brushOpacitySlider"));
        auto* opacityRow = new QHBoxLayout();
        opacityRow->addWidget(m_opacitySlider, 1);
        opacityRow->addWidget(m_opacity);
        grid->addWidget(new QLabel(QStringLiteral("Opacity")), 2, 0);
        grid->addLayout(opacityRow, 2, 1);
        QObject::connect(m_opacity, &QDoubleSpinBox::valueChanged, [this](double percent) {
            epIllustration::Brushes* brushes = epIllustration::Brushes::get();
            epIllustration::BuiltInBrush* b =
                brushes ? epIllustration::BuiltInBrush::getAsBuiltInBrush(brushes->getCurrentBrush()) : nullptr;
            if (m_alive && b && !m_showing) {
                b->setIntensity(percent);
                showBrush();
            }
        });
        QObject::connect(m_opacitySlider, &QSlider::valueChanged, [this](int percent) {
            if (m_alive && !m_showing)
                m_opacity->setValue(percent);
        });
        // The colour is chosen before anything is drawn: in the tool strip.
        m_colour->setFocusPolicy(Qt::NoFocus);
        m_colour->setMinimumWidth(96);
        m_strip->addSeparator();
        m_strip->addWidget(m_colour);
        m_presets = std::make_unique<PresetGallery>(
            [this] {
                if (m_alive)
                    showBrush();
            },
            [this] {
                bool ok = false;
                const QString name = QInputDialog::getText(m_window, QStringLiteral("Save Preset"),
                                                           QStringLiteral("Name:"), QLineEdit::Normal, QString(), &ok);
                return ok ? name.trimmed().toStdString() : std::string();
            });
        grid->addWidget(m_presets->widget(), 3, 0, 1, 2);
        // Each brush with its sample stroke, painted after the page's first
        // frame (see pictureBrushesAfterFirstFrame): the list and its room
        // are whole before it.
        m_brush->setIconSize(QSize(96, 24));
        if (epIllustration::Brushes* brushes = epIllustration::Brushes::get())
            for (const kr::Reference<epIllustration::BuiltInBrush>& b : brushes->getAllMediaBuiltInBrushes())
                m_brush->addItem(QString::fromUtf8(b->getName().asChar()));
        // The guide pen draws curves to draw by, never painted.
        m_brush->addItem(QString::fromLatin1(kGuidePenBrush));
        pictureBrushesAfterFirstFrame();
        QObject::connect(m_brush, &QComboBox::activated, [this](int) {
            epIllustration::Brushes* brushes = epIllustration::Brushes::get();
            const bool guide = m_brush->currentText() == QLatin1String(kGuidePenBrush);
            if (m_alive)
                setGuidePen(guide);
            if (m_alive && brushes) {
                if (!guide)
                    brushes->setCurrentBrush(krString::CString(m_brush->currentText().toUtf8().constData()));
                showBrush();
            }
        });
        QObject::connect(m_size, &QDoubleSpinBox::valueChanged, [this](double size) {
            epIllustration::Brushes* brushes = epIllustration::Brushes::get();
            epIllustration::BuiltInBrush* b =
                brushes ? epIllustration::BuiltInBrush::getAsBuiltInBrush(brushes->getCurrentBrush()) : nullptr;
            if (m_alive && b && !m_showing)
                b->setSize(size);
        });
        QObject::connect(m_colour, &QPushButton::clicked, [this] {
            epIllustration::Brushes* brushes = epIllustration::Brushes::get();
            if (!m_alive || !brushes)
                return;
            const PaintColor& c = brushes->getColor();
            const std::optional<QColor> chosen = ColourPanel::choose(
                m_window, QColor::fromRgbF(c.r, c.g, c.b, c.a), QStringLiteral("Brush Colour"));
            if (!chosen || !m_alive)
                return;
            brushes->setColor(PaintColor(static_cast<float>(chosen->redF()), static_cast<float>(chosen->greenF()),
                                         static_cast<float>(chosen->blueF()), 1.0f));
            showBrush();
        });
        m_brushGrid = grid;
        m_brushScroll = static_cast<QScrollArea*>(dock->widget());
        keepBrushInView();
        showBrush();
        return dock;
    }

    // The brushes' pictures wait for the page's first frame, which does not
    // need them; then one is painted an event loop turn, the window
    // answering between them.
    void pictureBrushesAfterFirstFrame()
    {
        m_brushPictured = 0;
        if (!m_widget) {
            pictureBrushes();
            return;
        }
        m_firstPaintWatch = new AfterFirstPaint(m_widget, [this] { return m_alive && pictureNextBrush(); });
    }
    // Paints the next picture of the brush list, the guide pen's and then
    // the preset gallery's at its end; false once all are painted.
    bool pictureNextBrush() const
    {
        if (!m_brush || m_brushPictured < 0)
            return false;
        const int at = m_brushPictured;
        if (at >= m_brush->count()) {
            if (m_presets)
                m_presets->showPictures();
            m_brushPictured = -1;
            return false;
        }
        ++m_brushPictured;
        if (m_brush->itemText(at) == QLatin1String(kGuidePenBrush)) {
            m_brush->setItemIcon(at, guidePenPicture(guideCurveColour(), 96, 24));
            return true;
        }
        epIllustration::Brushes* brushes = epIllustration::Brushes::get();
        epIllustration::Brush* brush =
            brushes ? brushes->getBrush(krString::CString(m_brush->itemText(at).toUtf8().constData())) : nullptr;
        if (brush)
            m_brush->setItemIcon(at, brushPicture(brush, 96, 24));
        return true;
    }
    // Every picture still owed, at once: for whoever reads them first.
    void pictureBrushes() const
    {
        while (pictureNextBrush()) {
        }
    }

    void showBrush()
    {
        epIllustration::Brushes* brushes = epIllustration::Brushes::get();
        epIllustration::Brush* brush = brushes ? brushes->getCurrentBrush() : nullptr;
        epIllustration::BuiltInBrush* builtIn = epIllustration::BuiltInBrush::getAsBuiltInBrush(brush);
        m_showing = true;
        if (guidePenOn())
            m_brush->setCurrentText(QString::fromLatin1(kGuidePenBrush));
        else if (brush)
            m_brush->setCurrentText(QString::fromUtf8(brush->getName().asChar()));
        m_size->setEnabled(builtIn != nullptr);
        if (builtIn)
            m_size->setValue(builtIn->getSize());
        m_opacity->setEnabled(builtIn != nullptr);
        m_opacitySlider->setEnabled(builtIn != nullptr);
        if (builtIn) {
            const std::pair<double, double> range = builtIn->getIntensityRange();
            m_opacity->setRange(range.first, range.second);
            m_opacitySlider->setRange(static_cast<int>(std::ceil(range.first)), static_cast<int>(range.second));
            m_opacity->setValue(builtIn->getIntensity());
            m_opacitySlider->setValue(static_cast<int>(std::lround(builtIn->getIntensity())));
        }
        if (brushes) {
            const PaintColor& c = brushes->getColor();
            m_colour->setColor(QColor::fromRgbF(c.r, c.g, c.b));
        }
        m_showing = false;
    }

    std::string freeName(const std::string& stem) const
    {
        for (int n = 1;; ++n) {
            const std::string name = stem + " " + std::to_string(n);
            if (!m_driver.layer(name))
                return name;
        }
    }

    void rename()
    {
        const std::string old = activeName();
        if (old.empty())
            return;
        bool ok = false;
        const QString name = QInputDialog::getText(m_window, QStringLiteral("Rename Layer"), QStringLiteral("Name:"),
                                                   QLineEdit::Normal, QString::fromStdString(old), &ok);
        if (!ok || name.trimmed().isEmpty() || name.toStdString() == old)
            return;
        command("rename", {old, name.trimmed().toStdString()});
    }

    // The panels and the canvas follow the page; the program's commands too.
    void changed(bool notify)
    {
        if (!m_layers)
            return;
        RootLayerGroup* root = m_driver.document()->getRootLayerGroup();
        m_layers->clear();
        epKernel::Instance* active = activeLayer();
        kr::vector<epKernel::Instance*> top = root->getChildren(false, false);
        for (epKernel::Instance* instance : panelOrder()) {
            LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(instance);
            if (!item)
                continue;
            auto* row = new QListWidgetItem(QString::fromStdString(hostNarrow(item->getDisplayName())));
            QFont font = row->font();
            font.setItalic(!item->getVisibility());
            font.setBold(instance == active);
            row->setFont(font);
            QStringList marks;
            if (!item->getVisibility())
                marks << QStringLiteral("hidden");
            if (item->getLockState())
                marks << QStringLiteral("locked");
            if (const char* kind = layerKind(instance); std::string(kind) != "paint" && std::string(kind) != "folder")
                marks << QString::fromLatin1(kind);
            for (const std::string& mark : layerMarks(instance))
                marks << QString::fromStdString(mark);
            row->setToolTip(marks.join(QStringLiteral(", ")));
            if (item->getLockState())
                row->setForeground(QColor(150, 70, 40));
            m_layers->addItem(row);
            if (instance == active)
                m_layers->setCurrentItem(row);
        }
        LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(active);
        m_delete->setEnabled(epIllustration::DeleteLayerContext::allowDeleteLayer(m_driver.view()) ==
                             epIllustration::DeleteLayerContext::eDeleteAllowed);
        int at = -1;
        for (int i = 0; i < top.size(); ++i)
            if (top[i] == active)
                at = i;
        m_up->setEnabled(at > 0);
        m_down->setEnabled(at >= 0 && at + 1 < top.size());
        m_rename->setEnabled(item != nullptr);
        m_hide->setEnabled(item != nullptr);
        m_lock->setEnabled(item != nullptr);
        m_hide->setText(item && !item->getVisibility() ? QStringLiteral("Show") : QStringLiteral("Hide"));
        m_lock->setText(item && item->getLockState() ? QStringLiteral("Unlock") : QStringLiteral("Lock"));
        m_layerOptions->show(layerShown(active));
        if (m_transformOptions)
            m_transformOptions->follow(m_driver.sessions());
        if (m_toolOptions)
            m_toolOptions->follow(handlesShown() ? m_tool : std::string());
        if (m_keyboardBack)
            m_keyboardBack->follow();
        viewChanged();
        m_canvas->refreshDamage();
        m_canvas->refineSoon();
        if (notify && onChanged)
            onChanged();
    }

    // What a row holds, as the panel names it.
    static const char* layerKind(epKernel::Instance* instance)
    {
        epIllustration::Layer* layer = epIllustration::Layer::getLayer(instance);
        return epIllustration::LayerGroup::getLayerGroup(instance)              ? "folder"
               : layer && layer->isVectorUnderlayLayer()                         ? "underlay"
               : epIllustration::VectorLayer::getVectorLayer(instance)          ? "vector"
               : epIllustration::ComponentLayer::getComponentLayer(instance)    ? "component"
               : epIllustration::UnderlayLayer::getUnderlayLayer(instance)      ? "underlay"
               : epIllustration::PaintLayer::getPaintLayer(instance)            ? "paint"
                                                                                : "other";
    }

    // The rows top first, each folder right above what it holds.
    std::vector<epKernel::Instance*> panelOrder() const
    {
        std::vector<epKernel::Instance*> rows;
        std::function<void(epIllustration::LayerGroup*)> walk = [&](epIllustration::LayerGroup* folder) {
            for (epKernel::Instance* child : folder->getChildren(false, false)) {
                rows.push_back(child);
                if (epIllustration::LayerGroup* inner = epIllustration::LayerGroup::getLayerGroup(child))
                    walk(inner);
            }
        };
        walk(m_driver.document()->getRootLayerGroup());
        return rows;
    }
    // The name of the folder that holds a layer; empty on the page itself.
    std::string folderOf(epKernel::Instance* instance) const
    {
        RootLayerGroup* root = m_driver.document()->getRootLayerGroup();
        epKernel::Group* holder = instance ? instance->getMembership() : nullptr;
        LayerGroupItem* folder = holder && holder != root ? LayerGroupItem::getAsLayerGroupItem(holder) : nullptr;
        return folder ? hostNarrow(folder->getDisplayName()) : std::string();
    }
    // A row's marks beyond its kind: folder, mask, where it lies, its blend.
    std::vector<std::string> layerMarks(epKernel::Instance* instance) const
    {
        std::vector<std::string> marks;
        LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(instance);
        if (epIllustration::LayerGroup::getLayerGroup(instance))
            marks.push_back("folder");
        if (isMaskLayer(instance))
            marks.push_back(item->getBlendMode() == epIllustration::eBlendLuminanceMask ? "mask" : "inverted mask");
        else if (item && item->getBlendMode() > 0 && item->getBlendMode() < static_cast<int>(blendModeNames().size()))
            marks.push_back(blendModeNames()[static_cast<size_t>(item->getBlendMode())]);
        const std::string folder = folderOf(instance);
        if (!folder.empty())
            marks.push_back("in " + folder);
        return marks;
    }
    LayerOptions::Shown layerShown(epKernel::Instance* active) const
    {
        LayerOptions::Shown shown;
        LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(active);
        if (!item)
            return shown;
        shown.active = hostNarrow(item->getDisplayName());
        shown.folder = epIllustration::LayerGroup::getLayerGroup(active) != nullptr;
        shown.mask = isMaskLayer(active);
        shown.underlay = std::string(layerKind(active)) == "underlay";
        shown.inFolder = !folderOf(active).empty();
        shown.locked = item->getLockState();
        shown.blend = item->getBlendMode();
        shown.opacity = item->getOpacity() * 100.0;
        // The folders it may go into: not itself, nor one inside it.
        kr::vector<epKernel::Instance*> inside;
        if (epIllustration::LayerGroup* own = epIllustration::LayerGroup::getLayerGroup(active))
            inside = own->getChildren(false, true);
        for (epKernel::Instance* i : m_driver.document()->getRootLayerGroup()->getChildren(false, true)) {
            epIllustration::LayerGroup* f = epIllustration::LayerGroup::getLayerGroup(i);
            bool within = false;
            for (epKernel::Instance* j : inside)
                within = within || j == i;
            if (f && !f->isFrisket() && i != active && !within)
                shown.folders.push_back(hostNarrow(LayerGroupItem::getLayerGroupItem(i)->getDisplayName()));
        }
        return shown;
    }

    // The tool layer's view is the canvas's: the tools take the pane's
    // positions, and the handles keep their screen size and are picked in
    // screen pixels at every zoom.
    void viewChanged()
    {
        showZoom();
        if (SessionHost* sessions = m_driver.sessions()) {
            sessions->setView(std::max(1, m_canvas->width()), std::max(1, m_canvas->height()),
                              m_canvas->scale(),
                              m_canvas->bottomLeft(document()->getRootLayerGroup()->getCanvas()->getSizeY()));
            // The tool lays its handles out for the new scale.
            if (sessions->running()) {
                sessions->tool()->refresh();
                sessions->update();
            }
        }
    }
    void showZoom()
    {
        if (m_zoom && m_canvas)
            m_zoom->setText(QStringLiteral("%1 %").arg(std::lround(m_canvas->scale() * 100.0)));
    }
    // A change the text tool's input window made: its text, caret and
    // check mark shown where they now are.
    void typed()
    {
        if (!m_alive || !m_canvas)
            return;
        if (SessionHost* sessions = m_driver.sessions(); sessions && sessions->running())
            sessions->update();
        m_canvas->refreshDamage();
    }
    bool handlesShown() const { return m_driver.sessions() && m_driver.sessions()->running(); }

    ToolDriver m_driver;
    // The running tool's name; the pen paints when none runs.
    std::string m_tool = "paint";
    std::string m_path;
    std::string m_status;
    // The refusal this page put beside the pointer; empty for none.
    QString m_tip;
    uint64_t m_savedMark = 0;
    bool m_fromFile = false;
    // The history's mark when the running tool started.
    uint64_t m_markAtTool = 0;
    bool m_alive = true;
    bool m_showing = false;
    QMainWindow* m_window = nullptr;
    // Whether the tools stand in a toolbox beside the canvas (a large window).
    bool m_toolbox = false;
    // The docked panels in the column's order, those of the toolbox, and
    // the parts of theirs the layout sets; the window's.
    std::vector<QDockWidget*> m_panelColumn, m_toolboxPanels;
    QGridLayout* m_toolsGrid = nullptr;
    QScrollArea* m_toolsScroll = nullptr;
    QGridLayout* m_brushGrid = nullptr;
    QScrollArea* m_brushScroll = nullptr;
    QBoxLayout* m_effectsColumn = nullptr;
    QScrollArea* m_effectsScroll = nullptr;
    kr::Reference<PageCanvas> m_canvas;
    // The pane's widget, the window's centre until it closes.
    QPointer<krUI::QtInteractivePane> m_widget;
    // The zoom in the status line; the window's.
    QPointer<QLabel> m_zoom;
    QListWidget* m_layers = nullptr;
    QPushButton *m_delete = nullptr, *m_rename = nullptr, *m_up = nullptr, *m_down = nullptr;
    QPushButton *m_hide = nullptr, *m_lock = nullptr;
    QComboBox* m_brush = nullptr;
    QDoubleSpinBox* m_size = nullptr;
    QtColorWell* m_colour = nullptr;
    QToolBar* m_strip = nullptr;
    QDoubleSpinBox* m_opacity = nullptr;
    QSlider* m_opacitySlider = nullptr;
    QPointer<KeyboardBack> m_keyboardBack;
    std::unique_ptr<FillOptions> m_fillOptions;
    std::unique_ptr<TransformOptions> m_transformOptions;
    std::unique_ptr<ToolOptionsPanel> m_toolOptions;
    std::unique_ptr<LayerOptions> m_layerOptions;
    std::unique_ptr<EffectOptions> m_effectOptions;
    std::unique_ptr<PresetGallery> m_presets;
    // The brush list's pictures painted so far; -1 once all are. A reader
    // of the pictures paints those still owed, whatever it may change.
    mutable int m_brushPictured = -1;
    QPointer<AfterFirstPaint> m_firstPaintWatch;

    friend class PageCanvas;

public:
    void watchHeldFrames(std::function<void(const HeldFrameShown&)> watch) { m_heldWatch = std::move(watch); }
    bool makesLevelsAhead()
    {
        SessionHost* sessions = m_driver.sessions();
        return sessions && levelsAheadBehind(m_driver.document(), *sessions);
    }
    int64_t owedPixels() const { return m_canvas.isNull() ? 0 : m_canvas->owedPixels(); }
    int refineTurnInMs() const { return m_canvas.isNull() ? -1 : m_canvas->refineTurnInMs(); }

private:
    std::function<void(const HeldFrameShown&)> m_heldWatch;
};

PageCanvas::PageCanvas(IllustrationPage& page)
    : m_page(page), m_view(std::make_unique<epIllustration::PageView>(page.document()))
{
}

void PageCanvas::refresh() { show(m_view->redrawAll()); }

void PageCanvas::refreshDamage()
{
    show(m_view->update());
    // Handles move with the pointer wherever it goes; guide curves are
    // never painted into the picture, so its damage misses them.
    if (m_page.handlesShown() || guidesMoved())
        addUpdate();
    std::vector<QLine> selection = selectionOutline(m_page.document());
    if (selection != m_selection) {
        m_dirty += selectionBox();
        m_selection.swap(selection);
        m_dirty += selectionBox();
        addUpdate();
    }
    drawSoon();
}

void PageCanvas::drawSoon()
{
    // The pane draws what is asked for after its own events; a change from
    // a panel, a menu or a window key brings none.
    if (m_drawQueued || !widget())
        return;
    m_drawQueued = true;
    QTimer::singleShot(0, widget(), [this] {
        m_drawQueued = false;
        updateAllPending();
    });
}

bool PageCanvas::guidesMoved()
{
    // Compared with those drawn only after a change, until a frame drew
    // the new ones: an event that changed nothing costs no copy.
    if (!m_guideCache.update(m_page.document()) && !m_guidesPending)
        return false;
    m_guidesNow = m_guideCache.lines();
    m_guidesPending = m_guidesNow != m_guides;
    return m_guidesPending;
}

void PageCanvas::drawGuides(QPainter& p) const
{
    if (m_guides.empty())
        return;
    // A thin line of the same screen width at every zoom, wide enough to
    // show whole where it runs between two rows; the page counts rows up
    // from the bottom.
    const double h = m_image.height();
    QPen pen(QColor::fromRgba(guideCurveColour()));
    pen.setWidthF(1.5);
    pen.setCosmetic(true);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(pen);
    for (const GuideLine& g : m_guides) {
        QPolygonF line;
        for (size_t i = 0; i + 1 < g.xy.size(); i += 2)
            line << QPointF(m_ox + g.xy[i] * m_scale, m_oy + (h - g.xy[i + 1]) * m_scale);
        p.drawPolyline(line);
    }
    p.restore();
}

QPointF PageCanvas::maskPoint(const QPoint& at) const
{
    // The mask counts rows up from the page's bottom.
    return QPointF(m_ox + at.x() * m_scale, m_oy + (m_image.height() - at.y()) * m_scale);
}

QRect PageCanvas::selectionBox() const
{
    if (m_selection.empty())
        return QRect();
    QRectF box;
    for (const QLine& l : m_selection)
        box |= QRectF(maskPoint(l.p1()), maskPoint(l.p2())).normalized();
    // The line's width, and a run of no height.
    return box.toAlignedRect().adjusted(-2, -2, 2, 2);
}

void PageCanvas::drawSelection(QPainter& p) const
{
    if (m_selection.empty())
        return;
    // One screen pixel wide at every zoom, dark dashes on light: it shows
    // over any colour.
    std::vector<QLineF> lines;
    lines.reserve(m_selection.size());
    for (const QLine& l : m_selection)
        lines.emplace_back(maskPoint(l.p1()), maskPoint(l.p2()));
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen light(QColor(255, 255, 255));
    light.setWidth(0);
    light.setCosmetic(true);
    p.setPen(light);
    p.drawLines(lines.data(), static_cast<int>(lines.size()));
    QPen dark(QColor(0, 0, 0));
    dark.setWidth(0);
    dark.setCosmetic(true);
    dark.setDashPattern({4.0, 4.0});
    p.setPen(dark);
    p.drawLines(lines.data(), static_cast<int>(lines.size()));
    p.restore();
}

double PageCanvas::inkWidth(double pressure) const
{
    if (guidePenOn())
        return 1.5;
    epIllustration::Brushes* brushes = epIllustration::Brushes::get();
    epIllustration::BuiltInBrush* brush =
        brushes ? epIllustration::BuiltInBrush::getAsBuiltInBrush(brushes->getCurrentBrush()) : nullptr;
    const double size = brush ? brush->getSize() : 1.0;
    // A hairline at the least: a light touch still shows where it went.
    return std::max(1.0, size * std::clamp(pressure, 0.0, 1.0) * m_scale);
}

QRect PageCanvas::inkBox(const std::vector<PenSample>& ink, size_t from) const
{
    const double h = m_image.height();
    QRectF box;
    for (size_t i = from; i < ink.size(); ++i) {
        const PenSample& s = ink[i];
        const double r = inkWidth(s.pressure) / 2 + 2;
        const QPointF at(m_ox + s.canvas[0] * m_scale, m_oy + (h - s.canvas[1]) * m_scale);
        box |= QRectF(at - QPointF(r, r), at + QPointF(r, r));
    }
    return box.toAlignedRect();
}

void PageCanvas::drawInk(QPainter& p, const std::vector<PenSample>& ink) const
{
    if (ink.empty())
        return;
    QColor colour = QColor::fromRgba(guideCurveColour());
    if (epIllustration::Brushes* brushes = epIllustration::Brushes::get(); brushes && !guidePenOn()) {
        const PaintColor& c = brushes->getColor();
        colour = QColor::fromRgbF(c.r, c.g, c.b);
    }
    const double h = m_image.height();
    auto at = [&](const PenSample& s) {
        return QPointF(m_ox + s.canvas[0] * m_scale, m_oy + (h - s.canvas[1]) * m_scale);
    };
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(colour);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    if (ink.size() == 1) {
        pen.setWidthF(inkWidth(ink[0].pressure));
        p.setPen(pen);
        p.drawPoint(at(ink[0]));
    }
    // Each stretch as wide as the pen pressed there.
    for (size_t i = 1; i < ink.size(); ++i) {
        pen.setWidthF(inkWidth((ink[i - 1].pressure + ink[i].pressure) / 2));
        p.setPen(pen);
        p.drawLine(at(ink[i - 1]), at(ink[i]));
    }
    p.restore();
}

bool PageCanvas::hasHandles() const
{
    SessionHost* sessions = m_page.m_driver.sessions();
    return sessions && sessions->running() && sessions->curves().world().numItems() != 0;
}

QRect PageCanvas::layOutHandles(const QSize& size)
{
    CurveWorld& world = m_page.m_driver.sessions()->curves().world();
    // Outside the last frame's box the image is clear already.
    const QRect laidBefore = m_handlesLaid;
    QImage before;
    if (m_handles.size() != size) {
        m_handles = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_handles.fill(Qt::transparent);
        m_handlesLaid = QRect();
    } else if (!m_handlesLaid.isEmpty()) {
        before = m_handles.copy(m_handlesLaid);
        QPainter clear(&m_handles);
        clear.setCompositionMode(QPainter::CompositionMode_Source);
        clear.fillRect(m_handlesLaid, Qt::transparent);
    }
    // Page units to canvas pixels: the page counts rows up from the bottom.
    const double h = m_image.height();
    krQRV::DevMatrix view = krQRV::DevMatrix::identity();
    view.at(0, 0) = static_cast<float>(m_scale);
    view.at(1, 1) = static_cast<float>(-m_scale);
    view.at(3, 0) = static_cast<float>(m_ox);
    view.at(3, 1) = static_cast<float>(m_oy + m_scale * h);
    // The page's picture already shows the curves themselves.
    world.draw(m_handles, view, true, true);
    // Premultiplied: a pixel the handles leave clear is all zero.
    int x0 = size.width(), x1 = -1, y0 = -1, y1 = -1;
    for (int y = 0; y < m_handles.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(m_handles.constScanLine(y));
        const int w = m_handles.width();
        int first = 0;
        while (first < w && row[first] == 0)
            ++first;
        if (first == w)
            continue;
        int last = w - 1;
        while (row[last] == 0)
            --last;
        x0 = std::min(x0, first);
        x1 = std::max(x1, last);
        if (y0 < 0)
            y0 = y;
        y1 = y;
    }
    m_handlesLaid = y0 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
    m_handlesSame = !before.isNull() && m_handlesLaid == laidBefore && m_handles.copy(m_handlesLaid) == before;
    return m_handlesLaid;
}

QRect PageCanvas::guidesBox(const std::vector<GuideLine>& guides) const
{
    const double h = m_image.height();
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    for (const GuideLine& g : guides)
        for (size_t i = 0; i + 1 < g.xy.size(); i += 2) {
            const double x = m_ox + g.xy[i] * m_scale, y = m_oy + (h - g.xy[i + 1]) * m_scale;
            x0 = any ? std::min(x0, x) : x;
            x1 = any ? std::max(x1, x) : x;
            y0 = any ? std::min(y0, y) : y;
            y1 = any ? std::max(y1, y) : y;
            any = true;
        }
    // The line's width and its smoothing reach past its points.
    return any ? QRectF(QPointF(x0, y0), QPointF(x1, y1)).toAlignedRect().adjusted(-3, -3, 3, 3) : QRect();
}

bool PageCanvas::showReduced(const epIllustration::LayerGroupItem* item, int level, ilSmartImage* output)
{
    const auto onPane = [this](const QRect& r) {
        return QRectF(m_ox + r.x() * m_scale, m_oy + r.y() * m_scale, r.width() * m_scale, r.height() * m_scale)
            .toAlignedRect()
            .adjusted(-1, -1, 1, 1);
    };
    if (!item && level < 0)
        m_view->dropReduced();
    if (!item || m_image.isNull() || !widget()) {
        if (!m_reduced.isNull()) {
            m_dirty += onPane(m_reducedArea);
            m_reduced = QImage();
            m_reducedArea = QRect();
            addUpdate();
            drawSoon();
        }
        return !item;
    }
    const QRect part = shownPart();
    epIllustration::PageView::Area view;
    view.x = part.x();
    view.y = part.y();
    view.width = part.width();
    view.height = part.height();
    if (view.empty() || !m_view->drawReduced(view, level, item, output)) {
        showReduced(nullptr, 0, nullptr);
        return false;
    }
    const epIllustration::PageView::Reduced& r = m_view->reduced();
    const QRect area(r.area.x, r.area.y, r.area.width, r.area.height);
    if (m_reduced.isNull() || area != m_reducedArea || r.level != m_reducedLevel) {
        if (!m_reduced.isNull())
            m_dirty += onPane(m_reducedArea);
        m_dirty += onPane(area);
    } else {
        // The rest of the pane shows the small picture as it is.
        for (const epIllustration::PageView::Area& a : r.changed)
            m_dirty += onPane(QRect(a.x, a.y, a.width, a.height));
    }
    m_reduced = QImage(reinterpret_cast<const uchar*>(r.pixels.data()), r.width, r.height, r.width * 4,
                       QImage::Format_ARGB32_Premultiplied);
    m_reducedArea = area;
    m_reducedLevel = r.level;
    m_refined = QRegion();
    addUpdate();
    drawSoon();
    return true;
}

QRect PageCanvas::shownPart() const
{
    const int x0 = std::max(0, static_cast<int>(std::floor(-m_ox / m_scale)));
    const int y0 = std::max(0, static_cast<int>(std::floor(-m_oy / m_scale)));
    const int x1 = std::min(m_image.width(), static_cast<int>(std::ceil((width() - m_ox) / m_scale)));
    const int y1 = std::min(m_image.height(), static_cast<int>(std::ceil((height() - m_oy) / m_scale)));
    return QRect(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

void PageCanvas::show(const std::vector<epIllustration::PageView::Area>& areas)
{
    if (collect(areas))
        addUpdate();
}

bool PageCanvas::collect(const std::vector<epIllustration::PageView::Area>& areas)
{
    if (areas.empty())
        return false;
    const int w = m_view->width(), h = m_view->height();
    if (m_image.width() != w || m_image.height() != h ||
        m_image.constBits() != reinterpret_cast<const uchar*>(m_view->pixels())) {
        // The view kept for the file was of the page at its size.
        if (!m_image.isNull() && (m_image.width() != w || m_image.height() != h))
            m_keptShown = false;
        m_image = QImage(reinterpret_cast<const uchar*>(m_view->pixels()), w, h, w * 4,
                         QImage::Format_ARGB32_Premultiplied);
        m_levels.reset();
        m_whole = true;
        placeInRoom();
    } else {
        for (const epIllustration::PageView::Area& a : areas) {
            m_levels.damage(QRect(a.x, a.y, a.width, a.height));
            const QRectF shown(m_ox + a.x * m_scale, m_oy + a.y * m_scale, a.width * m_scale, a.height * m_scale);
            m_dirty += shown.toAlignedRect().adjusted(-1, -1, 1, 1);
        }
    }
    return true;
}

void PageCanvas::redrawGL()
{
    // The stroke the tool layer runs, up to the last event, and what it
    // laid on the picture.
    m_page.render();
    collect(m_view->update());
    krUI::QtInteractivePane* pane = getQtInteractivePane();
    // Handles and guides move with their tool: what they covered in the
    // last frame and what they cover now is drawn again, the rest of the
    // pane keeps what it shows.
    const bool handles = pane && !pane->backBuffer().isNull() && hasHandles();
    const QRect handlesBox = handles ? layOutHandles(pane->backBuffer().size()) : QRect();
    // Handles as they were need no more of the page drawn again: a box
    // around a large layer would have the whole of it drawn every frame.
    if ((m_handlesShown || handles) && !(m_handlesShown && handles && m_handlesSame && handlesBox == m_handlesBox)) {
        m_dirty += m_handlesBox;
        m_dirty += handlesBox;
    }
    if (guidesMoved()) {
        m_dirty += guidesBox(m_guides);
        m_guides.swap(m_guidesNow);
        m_dirty += guidesBox(m_guides);
    }
    // The running stroke's ink grows by its new samples (from the last one
    // drawn, which they join); once it ends, or another began, its pixels
    // go and the page's own show there.
    const std::vector<PenSample>* ink = m_page.m_driver.ink();
    if (!ink || ink->size() < m_inkDrawn) {
        m_dirty += m_inkBox;
        m_inkBox = QRect();
        m_inkDrawn = 0;
    }
    if (ink && ink->size() > m_inkDrawn) {
        const QRect grown = inkBox(*ink, m_inkDrawn ? m_inkDrawn - 1 : 0);
        m_dirty += grown;
        m_inkBox |= grown;
        m_inkDrawn = ink->size();
    }
    if (!pane || pane->backBuffer().isNull() || (!m_whole && m_dirty.isEmpty())) {
        m_handlesShown = handles;
        m_handlesBox = handlesBox;
        return;
    }
    // The page scaled by a rule of each pixel's own place: a part drawn
    // again over damage gives what the whole drawing gives, at any zoom.
    // A small picture that covers what the pane shows of the page leaves
    // the page beneath it undrawn.
    QImage& back = pane->backBuffer();
    const QRgb around = qRgb(96, 96, 96);
    // The small picture only where the page was not refined since it was
    // shown; the page beneath it is drawn where it shows.
    const QRegion refined = scaledPageCovered(m_refined, m_scale, m_ox, m_oy);
    const bool pageDrawn = m_reduced.isNull() || !m_reducedArea.contains(shownPart()) || !m_refined.isEmpty();
    const QImage none;
    const QImage& page = pageDrawn ? m_image : none;
    // The small picture by the rule of the page's own levels, so that the
    // full resolution replacing it looks the same.
    const std::vector<QRect> parts = m_whole ? std::vector<QRect>{back.rect()}
                                             : std::vector<QRect>(m_dirty.begin(), m_dirty.end());
    for (const QRect& r : parts) {
        drawScaledPage(back, page, m_scale, m_ox, m_oy, r, around, &m_levels);
        if (!m_reduced.isNull())
            for (const QRect& in : QRegion(r) - refined)
                drawScaledLevel(back, m_reduced, m_reducedLevel, m_reducedArea.topLeft(), m_image.size(), m_scale,
                                m_ox, m_oy, in);
    }
    QPainter p(&back);
    if (!m_whole)
        p.setClipRegion(m_dirty);
    if (ink)
        drawInk(p, *ink);
    drawSelection(p);
    drawGuides(p);
    if (handles && !handlesBox.isEmpty())
        p.drawImage(handlesBox.topLeft(), m_handles, handlesBox);
    m_handlesShown = handles;
    m_handlesBox = handlesBox;
    m_whole = false;
    m_dirty = QRegion();
}

void PageCanvas::resizeGL(int, int)
{
    m_whole = true;
    // The pane's rows count from its bottom: its map moves with its height.
    m_page.viewChanged();
    if (!m_shown && widget() && widget()->isVisible()) {
        // Shown: the menus are in place now, and the window is laid out
        // only after its parts.
        m_shown = true;
        if (!m_image.isNull())
            placeInRoom();
        QTimer::singleShot(0, widget(), [this] { holdOnScreen(); });
    }
    holdOnScreen();
    // A page larger than the room opens zoomed to fit, once the canvas has
    // its size.
    if ((m_fitPending || m_fitted) && widget() && widget()->isVisible())
        fit();
}

QSize PageCanvas::roomOnScreen() const
{
    QScreen* on = widget() ? widget()->screen() : nullptr;
    QSize room = on ? on->availableSize() : QSize(m_view->width(), m_view->height());
    // The window's frame, menus, status line and panels take their part,
    // the panels as narrow as they go.
    if (auto* main = qobject_cast<QMainWindow*>(widget() ? widget()->window() : nullptr)) {
        const int panels = panelsWidth(main);
        const int lines = main->menuBar()->sizeHint().height() + main->statusBar()->sizeHint().height();
        // Known once the window system framed it; none before.
        const QSize frame = main->frameGeometry().size() - main->geometry().size();
        room -= QSize(panels + frame.width(), lines + frame.height());
    }
    return room.expandedTo(QSize(64, 64));
}

void PageCanvas::placeInRoom()
{
    // A page the screen holds is in view at one pixel a pixel: the window
    // grows to hold it. A larger one opens zoomed to fit, in a window held
    // within the screen beside its menus and panels.
    const int w = m_image.width(), h = m_image.height();
    QWidget* pane = widget();
    QScreen* on = pane ? pane->screen() : nullptr;
    const QSize free = on ? on->availableSize() : QSize(w, h);
    m_large = w > free.width() || h > free.height();
    if (!pane)
        return;
    if (!m_large) {
        pane->setMinimumSize(w, h);
        return;
    }
    // The panels keep their width beside it: the canvas zooms.
    const QSize room = roomOnScreen();
    pane->setMinimumSize(std::min(w, room.width()), std::min(h, room.height()));
    if (!m_keptShown)
        m_fitPending = true;
    holdOnScreen();
    if (pane->isVisible() && !m_keptShown)
        fit();
}

void PageCanvas::holdOnScreen()
{
    QWidget* pane = widget();
    QWidget* top = pane ? pane->window() : nullptr;
    QScreen* on = pane ? pane->screen() : nullptr;
    if (!m_large || !top || top == pane || !on || !top->isVisible())
        return;
    const QRect free = on->availableGeometry();
    // Laid out, the window may still ask more than the estimate of its
    // parts gave: the canvas gives up the rest.
    const QSize over = (top->frameGeometry().size() - free.size()).expandedTo(QSize(0, 0));
    if (over.width() > 0 || over.height() > 0) {
        pane->setMinimumSize((pane->minimumSize() - over).expandedTo(QSize(64, 64)));
        top->resize((top->size() - over).expandedTo(top->minimumSizeHint()));
    }
    // Its top left on the screen, so none of it is out of reach.
    const QSize size = top->frameGeometry().size();
    QPoint at = top->pos();
    at.setX(std::max(free.left(), std::min(at.x(), free.right() + 1 - size.width())));
    at.setY(std::max(free.top(), std::min(at.y(), free.bottom() + 1 - size.height())));
    if (at != top->pos())
        top->move(at);
}

void PageCanvas::fit()
{
    m_fitPending = false;
    m_fitted = true;
    m_keptShown = false;
    if (m_image.isNull())
        return;
    const double w = m_image.width(), h = m_image.height();
    m_scale = std::clamp(std::min(width() / w, height() / h), kMinScale, kMaxScale);
    m_ox = (width() - w * m_scale) / 2;
    m_oy = (height() - h * m_scale) / 2;
    viewChanged();
}

std::string PageCanvas::keptView() const
{
    if (m_fitted || m_fitPending)
        return "fit";
    std::ostringstream out;
    out.precision(17);
    out << m_scale << " " << m_ox << " " << m_oy;
    return out.str();
}

bool PageCanvas::showKeptView(const std::string& kept)
{
    if (kept == "fit") {
        fit();
        return true;
    }
    std::istringstream in(kept);
    double scale = 0, ox = 0, oy = 0;
    std::string rest;
    // Settings are outside input: only a zoom within the view's range and
    // finite offsets are taken.
    if (!(in >> scale >> ox >> oy) || (in >> rest) || !(scale >= kMinScale && scale <= kMaxScale) ||
        !std::isfinite(ox) || !std::isfinite(oy))
        return false;
    m_fitPending = m_fitted = false;
    m_keptShown = true;
    m_scale = scale;
    m_ox = ox;
    m_oy = oy;
    viewChanged();
    return true;
}

void PageCanvas::actualSize()
{
    // A view of its own: no longer fitted, and kept so by a save.
    m_fitted = m_fitPending = false;
    // The page pixel at the centre stays there.
    const double cx = width() / 2.0, cy = height() / 2.0;
    m_ox = cx - (cx - m_ox) / m_scale;
    m_oy = cy - (cy - m_oy) / m_scale;
    m_scale = 1;
    viewChanged();
}

void PageCanvas::viewChanged()
{
    m_page.viewChanged();
    m_whole = true;
    addUpdate();
    drawSoon();
}

void PageCanvas::forwardEvent(krUI::WheelEvent& event)
{
    if (event.isVertical() && event.getDelta() != 0 && !m_down) {
        // The page pixel under the pointer stays under it.
        const double to = std::clamp(m_scale * std::pow(kWheelStep, event.getDelta() / 15.0), kMinScale, kMaxScale);
        const krLinear::Point2 at = fromTop(event.getLocalXY());
        m_ox = at[0] - (at[0] - m_ox) * to / m_scale;
        m_oy = at[1] - (at[1] - m_oy) * to / m_scale;
        m_scale = to;
        m_fitted = false;
        viewChanged();
    }
    event.setHandled(true);
    updateAllPending();
}

void PageCanvas::forwardEvent(krUI::MouseEvent& event)
{
    const krLinear::Point2 at = fromTop(event.getLocalXY());
    const bool middle = event.newButton() == krUI::MouseEvent::MiddleButton;
    if (middle && event.isButtonPress() && !m_down && !m_panning) {
        m_panning = true;
        m_panFrom = at;
        return;
    }
    if (m_panning) {
        m_ox += at[0] - m_panFrom[0];
        m_oy += at[1] - m_panFrom[1];
        m_panFrom = at;
        m_fitted = false;
        m_panning = !(middle && event.isButtonRelease());
        viewChanged();
        updateAllPending();
        return;
    }
    krUI::InteractivePane::forwardEvent(event);
    handMoved();
}

void PageCanvas::forwardEvent(krUI::TabletEvent& event)
{
    krUI::InteractivePane::forwardEvent(event);
    handMoved();
}

void PageCanvas::handMoved()
{
    // The rest starts once the event is handled: a motion that took longer
    // than the rest is no rest, and the next motion finds no piece before it.
    m_rest.moved();
    refineSoon();
}

bool PageCanvas::refining() const
{
    // The page view's refinement alone: a tool's own catch-up is no part
    // of what a script waits for.
    SessionHost* sessions = m_page.m_driver.sessions();
    return m_refineTurn && m_refineTurn->isActive() && m_rest.due(sessions && sessions->buttonDown()) &&
           m_view->owes();
}

void PageCanvas::refineSoon()
{
    if (!widget())
        return;
    SessionHost* sessions = m_page.m_driver.sessions();
    const int wait = static_cast<int>(std::ceil(m_rest.waitMs(sessions && sessions->buttonDown())));
    // A turn queued while the hand moved with the button down waits for
    // the rest; the release makes it due at once. One queued as soon
    // stands, and the event that asked costs no more.
    if (m_refineTurn && m_refineTurn->isActive() && m_refineTurn->remainingTime() <= wait)
        return;
    if (!m_view->owes() && !restBehind())
        return;
    if (!m_refineTurn) {
        m_refineTurn = new QTimer(widget());
        m_refineTurn->setSingleShot(true);
        QObject::connect(m_refineTurn.data(), &QTimer::timeout, widget(), [this] { refineTurn(); });
    }
    m_refineTurn->start(wait);
}

bool PageCanvas::restBehind() const
{
    SessionHost* sessions = m_page.m_driver.sessions();
    if (!sessions)
        return false;
    // The running tool's own (the fill's catch-up, the levels a transform's
    // next press reads), then the levels a first held frame reads.
    return (sessions->running() && sessions->tool()->behind()) ||
           levelsAheadBehind(m_page.m_driver.document(), *sessions);
}

bool PageCanvas::restStep(bool& toolStepped)
{
    SessionHost* sessions = m_page.m_driver.sessions();
    if (!sessions)
        return false;
    if (sessions->running() && sessions->tool()->behind()) {
        sessions->tool()->catchUp();
        toolStepped = true;
        return restBehind();
    }
    return levelsAheadCatchUp(m_page.m_driver.document(), *sessions) || restBehind();
}

void PageCanvas::refineTurn()
{
    SessionHost* sessions = m_page.m_driver.sessions();
    if (!m_rest.due(sessions && sessions->buttonDown())) {
        refineSoon();
        return;
    }
    // Drawn once every few pieces, in a turn of its own: a window drawn at
    // every piece would take more of the time than the pieces do, and an
    // event waits for a piece or for a frame, never for both.
    const auto now = std::chrono::steady_clock::now();
    if (m_refinedUndrawn && now - m_refineDrawn >= std::chrono::milliseconds(kRefineDrawMs)) {
        m_refineDrawn = now;
        m_refinedUndrawn = false;
        updateAllPending();
        refineSoon();
        return;
    }
    // The exact page first, the part in view first; in the time a call
    // leaves once it is exact, the work at rest, a step at a time.
    const QRect part = shownPart();
    bool toolStepped = false;
    const std::vector<epIllustration::PageView::Area> drawn =
        m_view->refine({part.x(), part.y(), part.width(), part.height()}, epIllustration::PageView::kPieceMs,
                       [&] { return restStep(toolStepped); });
    if (!m_reduced.isNull())
        for (const epIllustration::PageView::Area& a : drawn)
            m_refined += QRect(a.x, a.y, a.width, a.height);
    show(drawn);
    // A tool's catch-up draws what it changed.
    if (toolStepped)
        show(m_view->update());
    if (!drawn.empty() || toolStepped)
        m_refinedUndrawn = true;
    if (m_view->owes() || m_view->refined().aheadLeft) {
        refineSoon();
        return;
    }
    // The last piece's frame comes now.
    if (m_refinedUndrawn) {
        m_refinedUndrawn = false;
        drawSoon();
    }
    refineSoon();
}

// Opening an image, a pen file or a drawing makes a page from a default
// document; the filter then asks the host to bring the file itself in.
class AutoImport : public epKernel::IFileFilterCallback {
public:
    explicit AutoImport(epKernel::FileFilter* filter) : m_filter(filter) {}
    bool autoImport(epKernel::FileFilterExecuteContext* opened) override
    {
        epKernel::Document* document = opened ? opened->getDocument() : nullptr;
        if (!document)
            return false;
        kr::Reference<epKernel::OccurrenceRoot> view =
            epKernel::Application::instance().createOccurrenceRoot(document);
        kr::Reference<epKernel::FileFilterExecuteContext> context = epKernel::FileFilterExecuteContext::create(
            epKernel::FileFilterExecuteContext::eImport, opened->getFilename(), document);
        context->setSilent(true);
        context->setOccRoot(view.get());
        const bool done = m_filter->execute(context.get()) && context->ok();
        epKernel::Application::instance().removeOccurrenceRoot(view.get());
        epKernel::resetActiveOccurrenceRoot(nullptr);
        if (!done)
            opened->setErr(1, context->ok() ? krString::IString() : context->getErrDescription());
        return done;
    }

private:
    epKernel::FileFilter* m_filter;
};

} // namespace

bool watchHeldFrames(HostPage* page, std::function<void(const HeldFrameShown&)> watch)
{
    auto* illustration = dynamic_cast<IllustrationPage*>(page);
    if (!illustration)
        return false;
    illustration->watchHeldFrames(std::move(watch));
    return true;
}

int64_t refinementOwes(HostPage* page)
{
    auto* illustration = dynamic_cast<IllustrationPage*>(page);
    return illustration ? illustration->owedPixels() : 0;
}

int refineTurnInMs(HostPage* page)
{
    auto* illustration = dynamic_cast<IllustrationPage*>(page);
    return illustration ? illustration->refineTurnInMs() : -1;
}

bool makesLevelsAhead(HostPage* page)
{
    auto* illustration = dynamic_cast<IllustrationPage*>(page);
    return illustration && illustration->makesLevelsAhead();
}

HostPageKind illustrationPageKind()
{
    HostPageKind kind;
    kind.started = [] {
        // Pages start with the pen (its own defaults, in the brush colour),
        // not with whichever brush sorts first by name.
        if (epIllustration::Brushes* brushes = epIllustration::Brushes::get())
            brushes->setCurrentBrush(krString::CString("Pen"));
        for (const char* name : {"epImageFile", "epDWGFile", "epVandrelFile"})
            if (epKernel::FileFilter* filter =
                    epKernel::FileFilterRegistry::instance().getFilter(krString::CString(name)))
                filter->addCallback(kr::Reference<AutoImport>(new AutoImport(filter)).get());
    };
    kind.create = [](std::string& why) -> std::unique_ptr<HostPage> {
        auto page = std::make_unique<IllustrationPage>();
        if (!page->start(kr::Reference<epIllustration::Illustration>(), why))
            return nullptr;
        return page;
    };
    kind.adopt = [](epKernel::Document* document, const std::string& path,
                    std::string& why) -> std::unique_ptr<HostPage> {
        epIllustration::Illustration* illustration = epIllustration::Illustration::getAsIllustration(document);
        if (!illustration)
            return nullptr;
        auto page = std::make_unique<IllustrationPage>();
        if (!page->start(kr::Reference<epIllustration::Illustration>(illustration), why)) {
            why = path + ": " + why;
            return nullptr;
        }
        // A file of another format is saved as a page under a name of its own.
        if (isNative(path))
            page->setPath(path);
        return page;
    };
    return kind;
}

} // namespace krHost
