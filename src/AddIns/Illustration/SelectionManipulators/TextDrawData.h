// The caret and the composition underline drawn on the canvas over a text
// being typed (the editor that takes the keys is transparent), and the
// caret's blink.
#pragma once

#include <functional>

#include <QFont>
#include <QString>

#include "AddIns/CommonModel/Display/DrawItem.h"
#include "Base/Linear/Point.h"
#include "Kernel/Support/ReferenceCount.h"
#include "drawdeck_export.h"

namespace krGeom {
class CompactMesh;
}
namespace epCommonModel {
class IntersectionHandler;
class UpdateContext;
} // namespace epCommonModel

namespace epIllustration {

class VectorText;

// What the text manipulator answers for the caret.
class DRAWDECK_API TextCaretOwner {
public:
    virtual ~TextCaretOwner() = default;
    // The manipulator: hits on the caret are its hits.
    virtual epCommonModel::IntersectionHandler* caretHandler() = 0;
    // False without an editor.
    virtual bool editorHasFocus() const = 0;
    virtual QFont caretFont() const = 0;
    virtual bool hasPane() const = 0;
    // Asks the pane for a redraw; nothing without a pane.
    virtual void requestRedraw() = 0;
};

class DRAWDECK_API TextDrawData {
public:
    explicit TextDrawData(TextCaretOwner* owner);
    virtual ~TextDrawData();

    void setCaretPosition(const krLinear::Point& p);
    void setUnderline(const krLinear::Point& p, int width);
    void setUnderlineVisible(bool on);
    void setPivotAndRotation(const krLinear::Point& pivot, double degrees);
    void setCaretVisible(bool on);
    void blinkCaret();
    void update(epCommonModel::UpdateContext& context);

    epCommonModel::DrawItem* caretItem() const { return m_caretItem.get(); }
    epCommonModel::DrawItem* underlineItem() const { return m_underlineItem.get(); }
    bool isDirty() const { return m_dirty; }

private:
    kr::Reference<krGeom::CompactMesh> m_caretMesh;
    kr::Reference<krGeom::CompactMesh> m_underlineMesh;
    kr::Reference<epCommonModel::DrawItem> m_caretItem;
    kr::Reference<epCommonModel::DrawItem> m_underlineItem;
    TextCaretOwner* m_manipulator;
    krLinear::Point m_caretPosition{0.0, 0.0, 0.0};
    krLinear::Point m_underlinePosition{0.0, 0.0, 0.0};
    krLinear::Point m_pivot{0.0, 0.0, 0.0};
    double m_rotation = 0.0;
    int m_underlineWidth = 0;
    bool m_dirty = true;
    bool m_underlineVisible = false;
};

// What the caret needs of the text tool during an input session: its
// string and font, the seed (upper left) point, and the turn of its
// transform context when it has one.
class DRAWDECK_API TextSessionView {
public:
    virtual ~TextSessionView() = default;
    virtual QString getString() const = 0;
    virtual QFont getFont() const = 0;
    virtual krLinear::Point getSeedPoint() const = 0;
    virtual bool hasTransform() const = 0;
    // Degrees, counter-clockwise; only with a transform.
    virtual double getRotation() const = 0;
    virtual krLinear::Point getPivot() const = 0;
};

// The editor's cursor and input-method composition.
struct TextEditorState {
    unsigned cursor = 0;
    bool composing = false;
    QString composition;
    unsigned compositionStart = 0;
};

// Puts caret and underline where the editor's cursor and composition stand
// in the canvas text.
DRAWDECK_API void placeCaret(TextDrawData& data, const TextSessionView& session, const TextEditorState& editor);

// The editor's cursor for a click at a canvas point on the text; 0 without
// a text or a session, with the input window hidden, or for an empty string.
DRAWDECK_API unsigned textCursorPosForClick(const VectorText* text, const TextSessionView* session,
                                            bool windowVisible, const krLinear::Point2& canvasPoint);

// The half-second blink. The clock (seconds) is the caller's, so a test can
// step it; `poll` fires the timer once its time has come.
class DRAWDECK_API TextCaretBlink {
public:
    static constexpr double kInterval = 0.5;

    TextCaretBlink(TextDrawData& data, TextCaretOwner& owner, std::function<double()> clock)
        : m_data(data), m_owner(owner), m_clock(std::move(clock))
    {
    }

    void start();
    void stop() { m_running = false; }
    bool isRunning() const { return m_running; }
    void poll();
    // The timer's expiry: at most one blink per redraw.
    void timerTriggered();
    // A cursor move keeps the caret solid for a whole interval.
    void onTextCursorChanged(unsigned position);
    // The redraw has happened.
    void redrawDone() { m_redrawPending = false; }
    bool isRedrawPending() const { return m_redrawPending; }

private:
    TextDrawData& m_data;
    TextCaretOwner& m_owner;
    std::function<double()> m_clock;
    double m_due = 0.0;
    bool m_running = false;
    bool m_redrawPending = false;
};

} // namespace epIllustration
