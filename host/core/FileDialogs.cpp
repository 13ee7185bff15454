/*
 * Puts dialogs before and after a file filter's run, and turns input over a canvas into view
 * moves. installFileDialogHooks registers two lambdas: the first sets the shortest curve length
 * and asks the SVG options, the second asks the filter's question at once or queues it. The queue
 * and its hold flag are one static object; a caller turns the hold on, runs its filters, turns it
 * off, and then asks the queued questions over a window. Zoom and pan both work by sending the
 * canvas made-up wheel or middle-button events.
 */
#include "FileDialogs.h"

#include <map>
#include <utility>
#include <vector>

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QSettings>
#include <QWheelEvent>

#include "Base/Utility/String.h"
#include "HostKernel.h"
#include "Kernel/Persistence/FileFilter.h"

namespace krHost {

namespace {

// The user's shortest curve, in pixels, that the drawing import keeps: the
// settings store's, as the stroke tools read it.
double fileDialogsMinimumCurveLength()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("UserPreferences"));
    bool ok = false;
    const int length = settings.value(QStringLiteral("MinimumCurveLength"), 5).toInt(&ok);
    // A stored value that is no number, zero or negative falls back to 5 pixels: "abc" and 0 both
    // give 5.0, while 12 gives 12.0.
    return ok && length > 0 ? static_cast<double>(length) : 5.0;
}

// A modal dialog comes first, so that a new dialog opens over it and not behind it on the blocked
// window. The result is null when no window of the program is active.
QWidget* fileDialogsParent()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

// One word each, so that a choice can be typed too.
const SvgExportChoice kSvgChoices[] = {
    {"CurvesAndPaint", "AllLayers", false, false},
    {"Curves+Composite", "AllLayers", true, false},
    {"Curves+Composite+Frame", "AllLayers", true, true},
    {"VectorLayerCurves", "VectorLayerOnly", false, false},
    {"Composite", "PaintLayerOnly", true, false},
    {"SelectedLayerCurves", "SelectedLayerOnly", false, false},
};

// The filter's export options, as a pane of choices, for each export.
class SvgOptionsPane : public QInputDialog {
public:
    explicit SvgOptionsPane(QWidget* parent) : QInputDialog(parent)
    {
        setObjectName(QStringLiteral("svgOptions"));
        setWindowTitle(QStringLiteral("SVG Export Options"));
        setLabelText(QStringLiteral("What the SVG file shows: the curves of every layer, of the vector\n"
                                    "layers or of the selected ones; the composite of the paint layers\n"
                                    "under them; the canvas frame over them."));
        QStringList items;
        for (const SvgExportChoice& c : kSvgChoices)
            items << QString::fromLatin1(c.label);
        setComboBoxItems(items);
        setComboBoxEditable(false);
        // The last choice, as the user left it.
        const QString last = QSettings().value(QStringLiteral("Export/SvgChoice")).toString();
        // With nothing stored, or a stored label that is no longer in the table, the pane starts
        // on the second entry, "Curves+Composite".
        setTextValue(items.contains(last) ? last : items[1]);
    }
};

} // namespace

// The array is static, so the pointer stays valid for the whole run and the caller must not free
// it.
const SvgExportChoice* svgExportChoices(int& count)
{
    count = static_cast<int>(sizeof kSvgChoices / sizeof kSvgChoices[0]);
    return kSvgChoices;
}

// True lets the filter go on, also where there is nothing to ask; false comes from a pane that was
// not accepted or whose text matches no label.
bool askFilterOptions(QWidget* parent, epKernel::FileFilter* filter, epKernel::FileFilterExecuteContext* context)
{
    if (!filter || !context)
        return true;
    const epKernel::FileFilterExecuteContext::EExecuteFlag flag = context->getFlag();
    if (flag == epKernel::FileFilterExecuteContext::eOpen || flag == epKernel::FileFilterExecuteContext::eImport)
        context->setMinCurveLen(fileDialogsMinimumCurveLength());
    if (flag != epKernel::FileFilterExecuteContext::eExport || !(filter->getFilterName() == krString::CString("epSvgFile")))
        return true;
    epKernel::IFileOptions* options = filter->getFileOptions(4, krString::IString());
    if (!options)
        return true;
    SvgOptionsPane pane(parent);
    if (pane.exec() != QDialog::Accepted)
        return false;
    const QString chosen = pane.textValue();
    // The label is the key back into the table. "Composite", for example, sets the source to
    // "PaintLayerOnly", the composited layers to "true" and the bound box to "false".
    for (const SvgExportChoice& c : kSvgChoices)
        if (chosen == QString::fromLatin1(c.label)) {
            const krString::IString yes(u"true"), no(u"false");
            std::map<krString::CString, krString::IString> attributes;
            attributes[krString::CString("SvgLayerSource")] = hostWide(c.layerSource);
            attributes[krString::CString("SvgExportCompositedLayers")] = c.composited ? yes : no;
            attributes[krString::CString("SvgDrawBoundBox")] = c.frame ? yes : no;
            options->setAttributes(attributes);
            // Stored after the pane is accepted, so a cancelled export leaves the remembered
            // choice as it was.
            QSettings().setValue(QStringLiteral("Export/SvgChoice"), chosen);
            return true;
        }
    return false;
}

bool askFilterFollowUp(QWidget* parent, epKernel::FileFilter* filter, epKernel::FileFilterExecuteContext* context)
{
    // The check runs before the messages are fetched; a filter that reports nothing to follow up
    // ends here without a dialog.
    if (!filter || !context || !filter->postExecuteCheck(context))
        return false;
    krString::IString question, detail;
    if (filter->getPostExecuteMessages(question, detail) <= 0 || question.isEmpty())
        return false;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Quillcraft"),
                    QString::fromStdString(hostNarrow(question)).trimmed(), QMessageBox::Yes | QMessageBox::No,
                    parent);
    if (!detail.isEmpty())
        box.setInformativeText(QString::fromStdString(hostNarrow(detail)));
    // Keeping what the file holds is the answer that loses nothing.
    box.setDefaultButton(QMessageBox::No);
    // The action runs on Yes alone. No, or closing the box, leaves the document as the filter made
    // it, yet the result is still true because a question was shown.
    if (box.exec() == QMessageBox::Yes)
        filter->postExecuteAction(context, 1);
    return true;
}

namespace {

struct HeldFollowUps {
    bool hold = false;
    std::vector<std::pair<kr::Reference<epKernel::FileFilter>, kr::Reference<epKernel::FileFilterExecuteContext>>>
        asks;
};

// The static is made on first use, and the hooks and the public functions below all reach the same
// one.
HeldFollowUps& heldFollowUps()
{
    static HeldFollowUps held;
    return held;
}

} // namespace

// Ending the hold asks nothing by itself: what was queued stays until askHeldFilterFollowUps takes
// it.
void holdFilterFollowUps(bool hold) { heldFollowUps().hold = hold; }

bool filterFollowUpsWaiting() { return !heldFollowUps().asks.empty(); }

bool askHeldFilterFollowUps(QWidget* parent)
{
    // The queue is emptied before the first box opens. A box runs its own event loop, so anything
    // queued meanwhile lands in a fresh list and not in the one being walked.
    auto asks = std::move(heldFollowUps().asks);
    heldFollowUps().asks.clear();
    bool asked = false;
    // The call stands left of the ||, so that a question already asked does not short-circuit the
    // ones after it.
    for (auto& [filter, context] : asks)
        asked = askFilterFollowUp(parent, filter.get(), context.get()) || asked;
    return asked;
}

void installFileDialogHooks()
{
    HostFilterHooks hooks;
    hooks.before = [](epKernel::FileFilter* filter, epKernel::FileFilterExecuteContext* context) {
        // Curves shorter than the user's minimum curve length count as very
        // small after a drawing import, as for strokes drawn.
        if (context) {
            QSettings settings;
            bool ok = false;
            const int least = settings.value(QStringLiteral("UserPreferences/MinimumCurveLength")).toInt(&ok);
            context->setMinCurveLen(ok && least >= 0 ? least : 5);
        }
        return askFilterOptions(fileDialogsParent(), filter, context);
    };
    hooks.after = [](epKernel::FileFilter* filter, epKernel::FileFilterExecuteContext* context) {
        if (heldFollowUps().hold) {
            // The pair is kept as references, since it is used after this hook has returned.
            heldFollowUps().asks.emplace_back(kr::Reference<epKernel::FileFilter>(filter),
                                              kr::Reference<epKernel::FileFilterExecuteContext>(context));
            return;
        }
        askFilterFollowUp(fileDialogsParent(), filter, context);
    };
    setHostFilterHooks(std::move(hooks));
}

void zoomAtCentre(QWidget* canvas, int steps)
{
    if (!canvas || steps == 0)
        return;
    const QPointF at(canvas->width() / 2.0, canvas->height() / 2.0);
    // Qt counts 120 units to a wheel notch, so steps of -2 send -240. The position is the widget's
    // own centre, in local and global coordinates, which is the point a canvas zooming about the
    // pointer keeps still.
    QWheelEvent e(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &e);
}

namespace {

// Space held: the left button is the middle one, the pan's.
class SpacePan : public QObject {
public:
    // The canvas is the parent too, so the filter is deleted along with it.
    explicit SpacePan(QWidget* canvas) : QObject(canvas), m_canvas(canvas) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_canvas)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier)
                return false;
            // Auto-repeat sends press and release pairs while the key stays down; they are
            // swallowed without touching m_held, or the pan would flicker on and off.
            if (!key->isAutoRepeat()) {
                m_held = event->type() == QEvent::KeyPress;
                if (m_held)
                    m_canvas->setCursor(Qt::OpenHandCursor);
                else if (!m_dragging)
                    m_canvas->unsetCursor();
            }
            return true;
        }
        // The key's release may go to another widget once focus is lost, so space counts as let go
        // here. A drag under way goes on until the left button is released.
        case QEvent::FocusOut:
            m_held = false;
            if (!m_dragging)
                m_canvas->unsetCursor();
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const bool press = event->type() == QEvent::MouseButtonPress;
            const bool release = event->type() == QEvent::MouseButtonRelease;
            // The event sent below comes through this filter again. Without this test a middle
            // press would be swallowed as a foreign button, and a middle move would be converted
            // and sent again without end.
            if (m_forwarding)
                return false;
            // Space matters at the press: once a drag has begun it continues even if the key is
            // let go. Other buttons pressed or released during it are swallowed, so the canvas
            // sees one unbroken middle drag.
            if (press && mouse->button() == Qt::LeftButton && m_held && !m_dragging)
                m_dragging = true;
            else if (!m_dragging)
                return false;
            else if ((press || release) && mouse->button() != Qt::LeftButton)
                return true;
            // Follows Qt's rule for mouse events: a move names no button but lists the middle one
            // as down, and a release names the middle one with none left down.
            const Qt::MouseButton button = press || release ? Qt::MiddleButton : Qt::NoButton;
            const Qt::MouseButtons buttons = release ? Qt::NoButton : Qt::MouseButtons(Qt::MiddleButton);
            QMouseEvent middle(event->type(), mouse->position(), mouse->scenePosition(), mouse->globalPosition(),
                               button, buttons, mouse->modifiers());
            if (release) {
                m_dragging = false;
                // After the drag the cursor follows the key: an open hand if space is still held,
                // otherwise the canvas's own.
                if (m_held)
                    m_canvas->setCursor(Qt::OpenHandCursor);
                else
                    m_canvas->unsetCursor();
            } else {
                m_canvas->setCursor(Qt::ClosedHandCursor);
            }
            m_forwarding = true;
            // sendEvent delivers before it returns, so the event can live on the stack and the
            // flag covers exactly this delivery.
            QApplication::sendEvent(m_canvas, &middle);
            m_forwarding = false;
            return true;
        }
        default:
            return false;
        }
    }

private:
    QPointer<QWidget> m_canvas;
    bool m_held = false;
    bool m_dragging = false;
    bool m_forwarding = false;
};

} // namespace

void installSpacePan(QWidget* canvas)
{
    if (canvas)
        canvas->installEventFilter(new SpacePan(canvas));
}

} // namespace krHost
