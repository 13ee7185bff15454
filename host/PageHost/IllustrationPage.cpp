#include "IllustrationPage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include <QColorDialog>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QShowEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QSettings>
#include <QApplication>
#include <QStatusBar>
#include <QTabletEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrush.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/Tools/LayerContexts.h"
#include "Base/Utility/Intern.h"
#include "HostKernel.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/FileFilter.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "CurveSessions.h"
#include "CurveWorld.h"
#include "PageToolsMenu.h"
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

class IllustrationPage;

// As the sketch view: a wheel notch zooms by a quarter, within its range.
constexpr double kWheelStep = 1.25, kMinScale = 0.05, kMaxScale = 50.0;

// The page drawn from the widget's top left, at one canvas pixel a screen
// pixel until the wheel zooms it (at the pointer) or the middle button pans
// it, as the sketch view does; pointer input goes to the tool driver, which
// paints through the illustration tools. The picture is the illustration
// library's; the canvas shows what of it changed.
class PageCanvas : public QWidget {
public:
    explicit PageCanvas(IllustrationPage& page);
    bool painted() const { return m_painted; }
    // The whole picture again, from the page.
    void refresh();
    // What the page's damage covers since the last showing.
    void refreshDamage();
    void fit();
    QSize sizeHint() const override;
    double scale() const { return m_scale; }
    // Widget pixels to the page's, whose rows count up from the bottom.
    krLinear::AffineMatrix2 paneToCanvas(int pageHeight) const
    {
        const double m[6] = {1.0 / m_scale, 0.0, 0.0, -1.0 / m_scale, -m_ox / m_scale,
                             static_cast<double>(pageHeight) + m_oy / m_scale};
        krLinear::AffineMatrix2 out;
        out.set(m);
        return out;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(96, 96, 96));
        p.translate(m_ox, m_oy);
        p.scale(m_scale, m_scale);
        p.drawImage(0, 0, m_image);
        p.resetTransform();
        drawHandles(p);
        m_painted = true;
    }
    void mousePressEvent(QMouseEvent* e) override { mouse(e, 0); }
    void mouseMoveEvent(QMouseEvent* e) override { mouse(e, 1); }
    void mouseReleaseEvent(QMouseEvent* e) override { mouse(e, 2); }
    void tabletEvent(QTabletEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // What the screen leaves the canvas beside the rest of its window.
    QSize roomOnScreen() const;
    // The canvas's least size from the page and the room; a fit when the
    // page is larger.
    void placeInRoom();
    // The window within the screen's free area.
    void holdOnScreen();
    void mouse(QMouseEvent* e, int phase);
    bool pan(QMouseEvent* e, int phase);
    void viewChanged();
    // The picture's area on the widget.
    void show(const std::vector<epIllustration::PageView::Area>& areas);
    // The running tool's handles over the page, at their size in screen pixels.
    void drawHandles(QPainter& p);

    IllustrationPage& m_page;
    std::unique_ptr<epIllustration::PageView> m_view;
    // The view's pixels, not a copy of them.
    QImage m_image;
    QImage m_handles;
    bool m_painted = false;
    bool m_down = false;
    // The page is larger than the screen: its window is held within it.
    bool m_large = false;
    // It is fitted once shown, and again as the window settles, until the
    // view is zoomed or panned.
    bool m_fitPending = false;
    bool m_fitted = false;
    // Screen pixels a page pixel, and where the page's top left is drawn.
    double m_scale = 1, m_ox = 0, m_oy = 0;
    bool m_panning = false;
    QPointF m_panFrom;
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
        delete m_canvas.data();
    }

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
    void setPath(const std::string& path) { m_path = path; }

    void install(QMainWindow* window) override
    {
        m_window = window;
        m_canvas = new PageCanvas(*this);
        m_canvas->setObjectName(QStringLiteral("pageCanvas"));
        window->setCentralWidget(m_canvas);
        window->addDockWidget(Qt::RightDockWidgetArea, makeLayersPanel());
        window->addDockWidget(Qt::RightDockWidgetArea, makeBrushPanel());
        window->addDockWidget(Qt::RightDockWidgetArea, makeToolsPanel());
        m_toolsMenu = makePageToolsMenu(window, [this](const std::string& line) { playTool(line); });
        window->statusBar()->setObjectName(QStringLiteral("status"));
        changed(false);
    }
    QWidget* canvasWidget() const override { return m_canvas; }
    bool isPainted() const override { return m_canvas && m_canvas->painted(); }
    void redraw() override
    {
        if (m_canvas)
            m_canvas->refresh();
    }
    void fit() override
    {
        if (m_canvas)
            m_canvas->fit();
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
    bool isModified() const override { return historyMark() != m_savedMark; }
    const std::string& path() const override { return m_path; }

    bool saveAs(const std::string& path, std::string& why) override
    {
        if (isNative(path)) {
            if (!m_driver.saveTo(path, why))
                return false;
            m_path = path;
            m_savedMark = historyMark();
            return true;
        }
        kr::Reference<epKernel::FileFilterExecuteContext> context;
        return hostExecuteFilter(epKernel::FileFilterExecuteContext::eExport, path, m_driver.document(), context, why,
                                 m_driver.view());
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
        for (epKernel::Instance* instance : root->getChildren(false, true)) {
            LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(instance);
            if (!item)
                continue;
            epIllustration::VectorLayer* vector = epIllustration::VectorLayer::getVectorLayer(instance);
            const char* kind = epIllustration::LayerGroup::getLayerGroup(instance) ? "folder"
                               : vector                                            ? "vector"
                               : epIllustration::PaintLayer::getPaintLayer(instance) ? "paint"
                                                                                    : "other";
            out << (first ? "" : ",") << "{\"name\":" << jsonText(hostNarrow(item->getDisplayName()))
                << ",\"kind\":\"" << kind << "\",\"visible\":" << (item->getVisibility() ? "true" : "false")
                << ",\"locked\":" << (item->getLockState() ? "true" : "false")
                << ",\"active\":" << (root->getActiveLayer() == instance ? "true" : "false");
            if (vector) {
                kr::vector<epKernel::Entity*> strokes;
                out << ",\"strokes\":" << vector->getAllVectorStrokes(strokes);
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
                << ",\"size\":" << (builtIn ? builtIn->getSize() : 0.0) << ",\"colour\":[" << c.r << "," << c.g
                << "," << c.b << "," << c.a << "]}";
        }
        if (m_window) {
            // The window as the user meets it, and the screen's room for it.
            const QRect frame = m_window->frameGeometry();
            const QRect free = m_window->screen() ? m_window->screen()->availableGeometry() : QRect();
            out << ",\"window\":[" << frame.x() << "," << frame.y() << "," << frame.width() << "," << frame.height()
                << "],\"screen\":[" << free.x() << "," << free.y() << "," << free.width() << "," << free.height()
                << "]";
        }
        // Every layer's pixels and every curve's points, as the tool layer sees them.
        out << ",\"page\":" << jsonText(m_driver.pageState());
        out << ",\"curves\":" << jsonText(pageCurves(m_driver.document()));
        out << ",\"tool\":" << jsonText(m_driver.sessions() && m_driver.sessions()->running() ? m_tool : "paint");
        out << ",\"status\":" << jsonText(m_status) << ",\"buttons\":{";
        // The panels' buttons as the user sees them: greyed out or not.
        first = true;
        for (QPushButton* b : {m_delete, m_rename, m_up, m_down, m_hide, m_lock}) {
            out << (first ? "" : ",") << jsonText(b->objectName().toStdString()) << ":"
                << (b->isEnabled() ? "true" : "false");
            first = false;
        }
        out << "}";
    }

    // Pointer input from the canvas.
    bool deliver(krUI::MouseEvent& e)
    {
        std::string why;
        const bool ok = m_driver.deliver(e, why);
        report(ok, why);
        return ok;
    }
    bool deliver(krUI::TabletEvent& e)
    {
        std::string why;
        const bool ok = m_driver.deliver(e, why);
        report(ok, why);
        return ok;
    }
    // A stroke ended: the document may have a new step.
    void strokeEnded() { changed(true); }
    epIllustration::Illustration* document() const { return m_driver.document(); }

private:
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

    // The last refusal shows until something else is done.
    void report(bool ok, const std::string& why)
    {
        if (ok) {
            m_status.clear();
            if (m_window)
                m_window->statusBar()->clearMessage();
            return;
        }
        if (why.empty())
            return;
        m_status = why;
        if (m_window)
            m_window->statusBar()->showMessage(QString::fromStdString(why));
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

    // A tool chosen, ended, or given a key, from the panel or the menu.
    void playTool(const std::string& line)
    {
        if (!m_alive)
            return;
        std::string why;
        if (m_canvas)
            viewChanged();
        const bool ok = m_driver.playLine(line, why);
        // The handles come and go with their tools.
        if (SessionHost* sessions = m_driver.sessions(); sessions && sessions->running())
            sessions->update();
        if (m_canvas)
            m_canvas->update();
        if (ok && line.rfind("tool ", 0) == 0)
            m_tool = line == "tool pen" ? "paint" : line.substr(5);
        report(ok, why);
        changed(true);
    }
    // The page's Tools menu goes after the program's own, once they are there.
    void showToolsMenu()
    {
        if (m_window && m_toolsMenu && !m_toolsMenuShown) {
            m_window->menuBar()->addMenu(m_toolsMenu);
            m_toolsMenuShown = true;
        }
    }

    // A fixed panel beside the canvas and the widget it shows.
    static QDockWidget* panel(const char* title, const char* name, QWidget*& body)
    {
        auto* dock = new QDockWidget(QString::fromLatin1(title));
        dock->setObjectName(QString::fromLatin1(name));
        dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
        body = new QWidget();
        dock->setWidget(body);
        return dock;
    }

    QDockWidget* makeLayersPanel()
    {
        QWidget* body = nullptr;
        QDockWidget* dock = panel("Layers", "layersPanel", body);
        auto* column = new QVBoxLayout(body);
        m_layers = new QListWidget();
        m_layers->setObjectName(QStringLiteral("layers"));
        column->addWidget(m_layers);
        auto* buttons = new QGridLayout();
        auto button = [&](const char* name, const char* label, int row, int col, std::function<void()> act) {
            auto* b = new QPushButton(QString::fromLatin1(label));
            b->setObjectName(QString::fromLatin1(name));
            QObject::connect(b, &QPushButton::clicked, [this, act] {
                if (m_alive)
                    act();
            });
            buttons->addWidget(b, row, col);
            return b;
        };
        button("addLayer", "Add", 0, 0, [this] { command("add-layer", {"paint", freeName("Layer")}); });
        button("addVectorLayer", "Add Vector", 0, 1, [this] { command("add-layer", {"vector", freeName("Vector")}); });
        m_delete = button("deleteLayer", "Delete", 1, 0, [this] { command("delete-layer", {}); });
        m_rename = button("renameLayer", "Rename...", 1, 1, [this] { rename(); });
        m_up = button("layerUp", "Up", 2, 0, [this] { command("move", {activeName(), "up"}); });
        m_down = button("layerDown", "Down", 2, 1, [this] { command("move", {activeName(), "down"}); });
        m_hide = button("hideLayer", "Hide", 3, 0, [this] {
            LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(activeLayer());
            if (item)
                command("visible", {activeName(), item->getVisibility() ? "off" : "on"});
        });
        m_lock = button("lockLayer", "Lock", 3, 1, [this] {
            LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(activeLayer());
            if (item)
                command("lock", {activeName(), item->getLockState() ? "off" : "on"});
        });
        column->addLayout(buttons);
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
        auto button = [&](const char* name, const char* label, int row, int col, const std::string& line) {
            auto* b = new QPushButton(QString::fromLatin1(label));
            b->setObjectName(QString::fromLatin1(name));
            QObject::connect(b, &QPushButton::clicked, [this, line] { playTool(line); });
            grid->addWidget(b, row, col);
        };
        button("toolPaint", "Paint", 0, 0, "tool pen");
        button("toolTransform", "Transform", 0, 1, "tool transform");
        button("toolFill", "Fill", 1, 0, "tool fill");
        button("finishTool", "Finish", 1, 1, "finish");
        button("toolReshape", "Reshape", 2, 0, "tool reshape");
        button("toolSelect", "Select", 2, 1, "tool select");
        button("toolCombine", "Combine", 3, 0, "tool combine");
        button("toolPoints", "Points", 3, 1, "tool points");
        return dock;
    }

    QDockWidget* makeBrushPanel()
    {
        QWidget* body = nullptr;
        QDockWidget* dock = panel("Brush", "brushPanel", body);
        auto* grid = new QGridLayout(body);
        m_brush = new QComboBox();
        m_brush->setObjectName(QStringLiteral("brush"));
        m_size = new QDoubleSpinBox();
        m_size->setObjectName(QStringLiteral("brushSize"));
        m_size->setRange(0.5, 500.0);
        m_size->setDecimals(1);
        m_size->setKeyboardTracking(false);
        m_colour = new QPushButton(QStringLiteral("Colour..."));
        m_colour->setObjectName(QStringLiteral("brushColour"));
        grid->addWidget(new QLabel(QStringLiteral("Brush")), 0, 0);
        grid->addWidget(m_brush, 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Size")), 1, 0);
        grid->addWidget(m_size, 1, 1);
        grid->addWidget(m_colour, 2, 0, 1, 2);
        if (epIllustration::Brushes* brushes = epIllustration::Brushes::get()) {
            for (const kr::Reference<epIllustration::BuiltInBrush>& b : brushes->getAllMediaBuiltInBrushes())
                m_brush->addItem(QString::fromUtf8(b->getName().asChar()));
        }
        QObject::connect(m_brush, &QComboBox::activated, [this](int) {
            epIllustration::Brushes* brushes = epIllustration::Brushes::get();
            if (m_alive && brushes) {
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
            // The toolkit's own dialog: the same everywhere, and one a script answers.
            const QColor chosen = QColorDialog::getColor(QColor::fromRgbF(c.r, c.g, c.b, c.a), m_window,
                                                         QStringLiteral("Brush Colour"),
                                                         QColorDialog::DontUseNativeDialog);
            if (!chosen.isValid())
                return;
            brushes->setColor(PaintColor(static_cast<float>(chosen.redF()), static_cast<float>(chosen.greenF()),
                                         static_cast<float>(chosen.blueF()), 1.0f));
            showBrush();
        });
        showBrush();
        return dock;
    }

    void showBrush()
    {
        epIllustration::Brushes* brushes = epIllustration::Brushes::get();
        epIllustration::Brush* brush = brushes ? brushes->getCurrentBrush() : nullptr;
        epIllustration::BuiltInBrush* builtIn = epIllustration::BuiltInBrush::getAsBuiltInBrush(brush);
        m_showing = true;
        if (brush)
            m_brush->setCurrentText(QString::fromUtf8(brush->getName().asChar()));
        m_size->setEnabled(builtIn != nullptr);
        if (builtIn)
            m_size->setValue(builtIn->getSize());
        if (brushes) {
            const PaintColor& c = brushes->getColor();
            QPixmap swatch(16, 16);
            swatch.fill(QColor::fromRgbF(c.r, c.g, c.b));
            m_colour->setIcon(QIcon(swatch));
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
        for (epKernel::Instance* instance : root->getChildren(false, true)) {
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
            if (epIllustration::VectorLayer::getVectorLayer(instance))
                marks << QStringLiteral("vector");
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
        viewChanged();
        m_canvas->refreshDamage();
        if (notify && onChanged)
            onChanged();
    }

    void viewChanged()
    {
        const int pageHeight = document()->getRootLayerGroup()->getCanvas()->getSizeY();
        m_driver.commands().setPaneToCanvas(m_canvas->paneToCanvas(pageHeight));
        // The handles' view is the canvas widget's, so that they keep their
        // screen size and are picked in screen pixels at every zoom.
        if (SessionHost* sessions = m_driver.sessions()) {
            const krLinear::AffineMatrix2 toPage = m_canvas->paneToCanvas(pageHeight);
            krLinear::Point2 bottomLeft;
            toPage.preMult(bottomLeft, krLinear::Point2(0.0, m_canvas->height()));
            sessions->setView(std::max(1, m_canvas->width()), std::max(1, m_canvas->height()), m_canvas->scale(),
                              bottomLeft);
            // The tool lays its handles out for the new scale.
            if (sessions->running()) {
                sessions->tool()->refresh();
                sessions->update();
            }
        }
    }
    bool handlesShown() const { return m_driver.sessions() && m_driver.sessions()->running(); }

    ToolDriver m_driver;
    // The running tool's name; the pen paints when none runs.
    std::string m_tool = "paint";
    std::string m_path;
    std::string m_status;
    uint64_t m_savedMark = 0;
    bool m_alive = true;
    bool m_showing = false;
    QMainWindow* m_window = nullptr;
    QPointer<PageCanvas> m_canvas;
    QListWidget* m_layers = nullptr;
    QPushButton *m_delete = nullptr, *m_rename = nullptr, *m_up = nullptr, *m_down = nullptr;
    QPushButton *m_hide = nullptr, *m_lock = nullptr;
    QComboBox* m_brush = nullptr;
    QDoubleSpinBox* m_size = nullptr;
    QPushButton* m_colour = nullptr;
    QMenu* m_toolsMenu = nullptr;
    bool m_toolsMenuShown = false;

    friend class PageCanvas;
};

PageCanvas::PageCanvas(IllustrationPage& page)
    : m_page(page), m_view(std::make_unique<epIllustration::PageView>(page.document()))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TabletTracking, false);
}

QSize PageCanvas::sizeHint() const { return m_image.isNull() ? QSize(640, 480) : m_image.size(); }

void PageCanvas::refresh() { show(m_view->redrawAll()); }

void PageCanvas::refreshDamage()
{
    show(m_view->update());
    // Handles move with the pointer wherever it goes.
    if (m_page.handlesShown())
        update();
}

void PageCanvas::drawHandles(QPainter& p)
{
    SessionHost* sessions = m_page.m_driver.sessions();
    // The handles are laid out after each event and each change of view.
    if (!sessions || !sessions->running())
        return;
    CurveWorld& world = sessions->curves().world();
    if (world.numItems() == 0)
        return;
    if (m_handles.size() != size())
        m_handles = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    m_handles.fill(Qt::transparent);
    // Page units to widget pixels: the page counts rows up from the bottom.
    const double h = m_image.height();
    krQRV::DevMatrix view = krQRV::DevMatrix::identity();
    view.at(0, 0) = static_cast<float>(m_scale);
    view.at(1, 1) = static_cast<float>(-m_scale);
    view.at(3, 0) = static_cast<float>(m_ox);
    view.at(3, 1) = static_cast<float>(m_oy + m_scale * h);
    // The page's picture already shows the curves themselves.
    world.draw(m_handles, view, true, true);
    p.drawImage(0, 0, m_handles);
}

void PageCanvas::show(const std::vector<epIllustration::PageView::Area>& areas)
{
    if (areas.empty())
        return;
    const int w = m_view->width(), h = m_view->height();
    if (m_image.width() != w || m_image.height() != h ||
        m_image.constBits() != reinterpret_cast<const uchar*>(m_view->pixels())) {
        m_image = QImage(reinterpret_cast<const uchar*>(m_view->pixels()), w, h, w * 4,
                         QImage::Format_ARGB32_Premultiplied);
        placeInRoom();
        update();
        return;
    }
    QRegion region;
    for (const epIllustration::PageView::Area& a : areas) {
        const QRectF shown(m_ox + a.x * m_scale, m_oy + a.y * m_scale, a.width * m_scale, a.height * m_scale);
        region += shown.toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    update(region);
}

QSize PageCanvas::roomOnScreen() const
{
    QScreen* on = screen();
    QSize room = on ? on->availableSize() : QSize(m_view->width(), m_view->height());
    // The window's frame, menus, status line and panels take their part,
    // the panels as narrow as they go.
    if (auto* main = qobject_cast<QMainWindow*>(window())) {
        int panels = 0;
        for (QDockWidget* dock : main->findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
            panels = std::max(panels, dock->minimumSizeHint().width());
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
    QScreen* on = screen();
    const QSize free = on ? on->availableSize() : QSize(w, h);
    m_large = w > free.width() || h > free.height();
    if (!m_large) {
        setMinimumSize(w, h);
        return;
    }
    const QSize room = roomOnScreen();
    setMinimumSize(std::min(w, room.width()), std::min(h, room.height()));
    m_fitPending = true;
    holdOnScreen();
    if (isVisible())
        fit();
}

void PageCanvas::holdOnScreen()
{
    QWidget* top = window();
    QScreen* on = screen();
    if (!m_large || top == this || !on || !top->isVisible())
        return;
    const QRect free = on->availableGeometry();
    // Laid out, the window may still ask more than the estimate of its
    // parts gave: the canvas gives up the rest.
    const QSize over = (top->frameGeometry().size() - free.size()).expandedTo(QSize(0, 0));
    if (over.width() > 0 || over.height() > 0) {
        setMinimumSize((minimumSize() - over).expandedTo(QSize(64, 64)));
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

void PageCanvas::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    m_page.showToolsMenu();
    // The menus are in place now.
    if (!m_image.isNull())
        placeInRoom();
    // The window is laid out and shown only after its parts.
    QTimer::singleShot(0, this, [this] { holdOnScreen(); });
}

void PageCanvas::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    holdOnScreen();
    // A page larger than the room opens zoomed to fit, once the canvas has
    // its size.
    if ((m_fitPending || m_fitted) && isVisible())
        fit();
}

void PageCanvas::fit()
{
    m_fitPending = false;
    m_fitted = true;
    if (m_image.isNull())
        return;
    const double w = m_image.width(), h = m_image.height();
    m_scale = std::clamp(std::min(width() / w, height() / h), kMinScale, kMaxScale);
    m_ox = (width() - w * m_scale) / 2;
    m_oy = (height() - h * m_scale) / 2;
    viewChanged();
}

void PageCanvas::viewChanged()
{
    m_page.viewChanged();
    update();
}

void PageCanvas::wheelEvent(QWheelEvent* e)
{
    const double degrees = e->angleDelta().y() / 8.0;
    if (degrees != 0 && !m_down) {
        // The page pixel under the pointer stays under it.
        const double to = std::clamp(m_scale * std::pow(kWheelStep, degrees / 15.0), kMinScale, kMaxScale);
        const QPointF at = e->position();
        m_ox = at.x() - (at.x() - m_ox) * to / m_scale;
        m_oy = at.y() - (at.y() - m_oy) * to / m_scale;
        m_scale = to;
        m_fitted = false;
        viewChanged();
    }
    e->accept();
}

bool PageCanvas::pan(QMouseEvent* e, int phase)
{
    if (phase == 0 && e->button() == Qt::MiddleButton && !m_down) {
        m_panning = true;
        m_panFrom = e->position();
    } else if (!m_panning) {
        return false;
    } else {
        m_ox += e->position().x() - m_panFrom.x();
        m_oy += e->position().y() - m_panFrom.y();
        m_panFrom = e->position();
        m_fitted = false;
        m_panning = !(phase == 2 && e->button() == Qt::MiddleButton);
        viewChanged();
    }
    e->accept();
    return true;
}

void PageCanvas::mouse(QMouseEvent* e, int phase)
{
    if (pan(e, phase))
        return;
    if (e->button() != Qt::LeftButton && !(phase == 1 && (e->buttons() & Qt::LeftButton)))
        return;
    if (phase == 0)
        m_down = true;
    else if (!m_down)
        return;
    const krLinear::Point2 at(e->position().x(), e->position().y());
    const int32_t change = phase == 1 ? 0 : krUI::MouseEvent::LeftButton;
    const int32_t held = phase == 2 ? 0 : krUI::MouseEvent::LeftButton;
    krUI::MouseEvent event(at, at, at, change, held, 0,
                           (e->modifiers() & Qt::ShiftModifier) ? krUI::ShiftModifier : 0);
    event.setTime(static_cast<double>(e->timestamp()) / 1000.0);
    const bool ok = m_page.deliver(event);
    if (phase == 2 || (!ok && phase == 0)) {
        m_down = false;
        m_page.strokeEnded();
    } else {
        refreshDamage();
    }
    e->accept();
}

void PageCanvas::tabletEvent(QTabletEvent* e)
{
    const QEvent::Type t = e->type();
    const auto type = t == QEvent::TabletPress     ? krUI::TabletEvent::Press
                      : t == QEvent::TabletRelease ? krUI::TabletEvent::Release
                                                   : krUI::TabletEvent::Move;
    if (type == krUI::TabletEvent::Press)
        m_down = true;
    else if (!m_down) {
        e->accept();
        return;
    }
    const krLinear::Point2 at(e->position().x(), e->position().y());
    const krLinear::Vector2 tilt(e->xTilt(), e->yTilt());
    krUI::TabletEvent event(type, krUI::TabletEvent::Stylus, krUI::TabletEvent::Pen, at, at, at, tilt,
                            e->pressure(), 0.0, type != krUI::TabletEvent::Release, 0, 0);
    event.setTime(static_cast<double>(e->timestamp()) / 1000.0);
    const bool ok = m_page.deliver(event);
    if (type == krUI::TabletEvent::Release || (!ok && type == krUI::TabletEvent::Press)) {
        m_down = false;
        m_page.strokeEnded();
    } else {
        refreshDamage();
    }
    e->accept();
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

HostPageKind illustrationPageKind()
{
    HostPageKind kind;
    kind.started = [] {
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
