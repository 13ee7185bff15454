#include "IllustrationPage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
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
#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"
#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/RasterPaint/StrokeEngine.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/Tools/LayerContexts.h"
#include "Base/Utility/Intern.h"
#include "HostKernel.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/FileFilter.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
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
// paints through the illustration tools.
class PageCanvas : public QWidget {
public:
    explicit PageCanvas(IllustrationPage& page) : m_page(page)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(false);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_TabletTracking, false);
        m_rest.setSingleShot(true);
        QObject::connect(&m_rest, &QTimer::timeout, this, [this] { settle(); });
    }
    bool painted() const { return m_painted; }
    // A resting pen's stroke is still to be drawn up to it.
    bool settling() const { return m_rest.isActive(); }
    // The page's composite again, from its visible layers.
    void refresh();
    // Only what the active paint layer's damage covers, which is then
    // taken; the whole page when there is no such layer.
    void refreshDamage();
    void fit();
    void actualSize();
    QSize sizeHint() const override { return m_image.isNull() ? QSize(640, 480) : m_image.size(); }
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
        m_painted = true;
    }
    void mousePressEvent(QMouseEvent* e) override { mouse(e, 0); }
    void mouseMoveEvent(QMouseEvent* e) override { mouse(e, 1); }
    void mouseReleaseEvent(QMouseEvent* e) override { mouse(e, 2); }
    void tabletEvent(QTabletEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void mouse(QMouseEvent* e, int phase);
    bool pan(QMouseEvent* e, int phase);
    void viewChanged();
    // The pen moved while down: once it rests, its stroke is drawn up to it.
    void rest(bool down);
    void settle();
    // The composite's pixels of the area into the picture, over white.
    void convert(ilImage* pixels, const ilTile& area);

    IllustrationPage& m_page;
    QImage m_image;
    bool m_painted = false;
    bool m_down = false;
    // Screen pixels a page pixel, and where the page's top left is drawn.
    double m_scale = 1, m_ox = 0, m_oy = 0;
    bool m_panning = false;
    QPointF m_panFrom;
    QTimer m_rest;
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
        return true;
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
        window->statusBar()->setObjectName(QStringLiteral("status"));
        changed(false);
    }
    QWidget* canvasWidget() const override { return m_canvas; }
    bool isPainted() const override { return m_canvas && m_canvas->painted(); }
    bool isSettling() const override { return m_canvas && m_canvas->settling(); }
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
    void settle() { m_driver.settle(); }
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
            QObject::connect(b, &QPushButton::clicked, [this, line] {
                if (!m_alive)
                    return;
                std::string why;
                const bool ok = m_driver.playLine(line, why);
                if (ok && line.rfind("tool ", 0) == 0)
                    m_tool = line.substr(5);
                report(ok, why);
                changed(true);
            });
            grid->addWidget(b, row, col);
        };
        button("toolPaint", "Paint", 0, 0, "tool paint");
        button("toolTransform", "Transform", 0, 1, "tool transform");
        button("toolFill", "Fill", 1, 0, "tool fill");
        button("finishTool", "Finish", 1, 1, "finish");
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
        m_canvas->refresh();
        if (notify && onChanged)
            onChanged();
    }

    void viewChanged()
    {
        m_driver.commands().setPaneToCanvas(
            m_canvas->paneToCanvas(document()->getRootLayerGroup()->getCanvas()->getSizeY()));
    }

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

    friend class PageCanvas;
};

void PageCanvas::refresh()
{
    epIllustration::Illustration* doc = m_page.document();
    epIllustration::Canvas* canvas = doc->getRootLayerGroup()->getCanvas();
    const int w = canvas->getSizeX(), h = canvas->getSizeY();
    kr::Reference<epIllustration::Image> composite = epIllustration::illustrationCompositedVisibleLayers(doc);
    kr::TempReference<ilWQMImage> raster = composite ? composite->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    if (m_image.size() != QSize(w, h))
        m_image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    if (raster.isNull())
        m_image.fill(Qt::white);
    else
        convert(raster.get(), ilTile(0, 0, 0, w, h, 1));
    // The whole page is in view: the window grows to hold it, up to the
    // screen; a larger page is seen through zoom and pan.
    const QSize room = screen() ? screen()->availableSize() : QSize(w, h);
    setMinimumSize(std::min(w, room.width()), std::min(h, room.height()));
    update();
}

void PageCanvas::refreshDamage()
{
    epIllustration::RootLayerGroup* root = m_page.document()->getRootLayerGroup();
    epIllustration::Canvas* canvas = root->getCanvas();
    const int w = canvas->getSizeX(), h = canvas->getSizeY();
    epIllustration::PaintLayer* layer = epIllustration::PaintLayer::getPaintLayer(root->getActiveLayer());
    epIllustration::Image* paint = layer ? layer->getPaintImg() : nullptr;
    if (!paint || m_image.size() != QSize(w, h)) {
        refresh();
        return;
    }
    const ilTile area(paint->getExpandedDamageTile().getUnionTile(), ilTile(0, 0, 0, w, h, 1));
    if (area.nx <= 0 || area.ny <= 0)
        return;
    // As the page's composite: its visible layers over the paper's colour,
    // times the paper's grain, but of the area alone.
    uint32_t colour = root->paperColour();
    kr::TempReference<ilSmartImage> composite(new ilSmartImage(ilPixel(ilTypeUChar, 4, &colour)));
    kr::TempReference<ilWQMImage> layers = root->renderedCopy(area);
    {
        kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(composite.get()), 1));
        if (!layers.isNull()) {
            painter->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
            painter->rect_copy(area.x, area.y, area.nx, area.ny, kr::TempReference<ilImage>(layers.get()), area.x,
                               area.y, nullptr, 1.0f, 1.0f);
        }
        epIllustration::BackgroundLayer* paper = root->getBackgroundLayer();
        epIllustration::Image* texture = paper && paper->getVisibility() && paper->getTextureType() != 0
                                             ? paper->getBackgroundTexture()
                                             : nullptr;
        kr::TempReference<ilWQMImage> grain = texture ? texture->getWQMImage(false) : kr::TempReference<ilWQMImage>();
        if (!grain.isNull()) {
            painter->blend_func(BlendState::BlendZero, BlendState::BlendMultiply);
            painter->rect_copy(area.x, area.y, area.nx, area.ny, kr::TempReference<ilImage>(grain.get()), area.x,
                               area.y, nullptr, 1.0f, 1.0f);
        }
    }
    // Drawn: the next event's damage starts afresh.
    paint->resetDamageTile();
    convert(composite.get(), area);
    const QRectF shown(m_ox + area.x * m_scale, m_oy + (h - area.y - area.ny) * m_scale, area.nx * m_scale,
                       area.ny * m_scale);
    update(shown.toAlignedRect().adjusted(-1, -1, 1, 1));
}

void PageCanvas::convert(ilImage* pixels, const ilTile& area)
{
    const int h = m_image.height();
    // A band of rows at a time keeps the buffer small on a large page.
    const int band = std::max(1, (1 << 20) / std::max(1, area.nx));
    std::vector<uint32_t> rows;
    for (int y0 = area.y; y0 < area.y + area.ny; y0 += band) {
        const int n = std::min(band, area.y + area.ny - y0);
        rows.assign(static_cast<size_t>(area.nx) * static_cast<size_t>(n), 0u);
        pixels->getTile(area.x, y0, area.nx, n, rows.data());
        for (int j = 0; j < n; ++j) {
            // The page's rows count from the bottom.
            auto* line = reinterpret_cast<uint32_t*>(m_image.scanLine(h - 1 - (y0 + j))) + area.x;
            const uint32_t* from = rows.data() + static_cast<size_t>(j) * static_cast<size_t>(area.nx);
            for (int x = 0; x < area.nx; ++x) {
                // Premultiplied, red in the low byte; over white paper where
                // the page lets it through.
                const uint32_t p = from[x];
                const uint32_t r = p & 0xffu, g = (p >> 8) & 0xffu, b = (p >> 16) & 0xffu, a = p >> 24;
                const uint32_t under = 255 - a;
                line[x] = 0xff000000u | (std::min(255u, r + under) << 16) | (std::min(255u, g + under) << 8) |
                          std::min(255u, b + under);
            }
        }
    }
}

void PageCanvas::fit()
{
    if (m_image.isNull())
        return;
    const double w = m_image.width(), h = m_image.height();
    m_scale = std::clamp(std::min(width() / w, height() / h), kMinScale, kMaxScale);
    m_ox = (width() - w * m_scale) / 2;
    m_oy = (height() - h * m_scale) / 2;
    viewChanged();
}

void PageCanvas::actualSize()
{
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
    krUI::MouseEvent event(at, at, at, change, held, 0, 0);
    event.setTime(static_cast<double>(e->timestamp()) / 1000.0);
    const bool ok = m_page.deliver(event);
    if (phase == 2 || (!ok && phase == 0)) {
        m_down = false;
        m_page.strokeEnded();
    } else {
        refreshDamage();
    }
    rest(m_down);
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
    rest(m_down);
    e->accept();
}

void PageCanvas::rest(bool down)
{
    // Resting as long as the brush engine waits between drawings while
    // samples stream in.
    if (down)
        m_rest.start(std::max(1, static_cast<int>(
                                     std::ceil(epIllustration::StrokeEngine::getCatchupThreshold() * 1000.0))));
    else
        m_rest.stop();
}

void PageCanvas::settle()
{
    if (!m_down)
        return;
    m_page.settle();
    refreshDamage();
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
