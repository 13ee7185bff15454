// The invisible text input of on-canvas text: it takes the keyboard, the
// input method and, when asked, the mouse, and reports text (with an
// unfinished composition in it), cursor, mouse and key events to its owner
// through model signals. While focused it can capture the hover moves of
// the whole application for the canvas around the text.
#pragma once

#include <QRect>
#include <QTextEdit>

#include "Base/Utility/String.h"
#include "UICommands/Signal.h"
#include "controlset_export.h"
#include "inputkinds/InputEvents.h"

namespace krUI {

class CONTROLSET_API QtMultilineTextEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit QtMultilineTextEdit(QWidget* parent = nullptr);
    ~QtMultilineTextEdit() override;

    Signal<krString::IString&> textChangedSignal;
    Signal<unsigned int> cursorPositionChangedSignal;
    Signal<MouseEvent&> mouseEventSignal;
    Signal<KeyEvent&> keyEventSignal;

    krString::IString getText() const;
    void setText(const krString::IString& text);
    void setTextFont(const QFont& font);
    void setWantsHandleMouseEvent(bool wants) { m_handleMouse = wants; }
    void setInvalidEventFilterRegion(const QRect& region) { m_excluded = region; }
    void setTextEditFocused(bool focus, bool captureMoves);
    bool isTextEditFocused() const { return m_focused; }
    bool isCapturingMoves() const { return m_capturing; }

    bool inIntermediateInputState() const { return m_composing; }
    const krString::IString& getIntermediateInputString() const { return m_composition; }
    unsigned int getIntermediateInputCursorPos() const { return m_compositionPos; }

    unsigned int getTextCursorPos() const;
    void setTextCursorPos(unsigned int position);
    void useTransparentStyle();

protected:
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void onTextChanged();
    void onCursorPositionChanged();

private:
    void startIntermediateInput();
    void endIntermediateInput();
    void stopCapture();
    void reportMouse(QMouseEvent* event, int clickCount);

    QRect m_excluded;
    krString::IString m_composition;
    unsigned int m_compositionPos;
    bool m_composing;
    bool m_handleMouse;
    bool m_doubleClick;
    bool m_focused;
    bool m_capturing;
};

}  // namespace krUI
