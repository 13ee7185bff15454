// The on-canvas part of the text tool: an almost transparent editor lying
// over the text being typed, the caret drawn on the canvas in its place, a
// check mark that commits the text, and the transform handles of a
// committed text.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "AddIns/Illustration/SelectionManipulators/TextDrawData.h"
#include "AddIns/Illustration/SelectionManipulators/TextInputGeometry.h"
#include "AddIns/Illustration/SelectionManipulators/TextToolInterfaces.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Signal.h"
#include "Widgets/QtWidget.h"
#include "drawdeck_export.h"

namespace krUI {
class Cursor;
class DocumentWindow;
class InteractivePane;
class KeyEvent;
class MouseEvent;
class QtMultilineTextEdit;
class TabletEvent;
}  // namespace krUI
namespace epCommonModel {
class CallInfo;
class Camera2D;
class CheckMarkManip;
}  // namespace epCommonModel

namespace epIllustration {

class TextCanvasPane;
class TextTool;
class TextTransformManip;

// The input window: a child of the canvas pane holding the editor, white
// at alpha 1 so that it still takes the mouse.
class DRAWDECK_API TransparentTextInputWindow : public krUI::QtWidget {
public:
    explicit TransparentTextInputWindow(QWidget* parent);
    ~TransparentTextInputWindow() override;

    krUI::QtMultilineTextEdit* getTextEdit() const { return m_textEdit; }
    // The editor fills the window.
    void fitTextEdit();

private:
    krUI::QtMultilineTextEdit* m_textEdit;
};

// The canvas pane of the host's window and its 2D camera, whose screen
// pixels run upwards from the pane's bottom row.
class DRAWDECK_API InteractiveTextCanvas : public TextCanvasPane, public krRTB::SignalClient {
public:
    InteractiveTextCanvas(krUI::InteractivePane* pane, const epCommonModel::Camera2D* camera);
    ~InteractiveTextCanvas() override;

    QWidget* widget() override;
    krLinear::Point2 toPane(const krLinear::Point& canvas) const override;
    krLinear::Point toCanvas(const krLinear::Point2& pane) const override;
    void addUpdate() override;
    void trackWindow(bool on) override;

private:
    double paneHeight() const;
    void onFrame(krUI::DocumentWindow* window);

    krUI::InteractivePane* m_pane;
    const epCommonModel::Camera2D* m_camera;
    krUI::DocumentWindow* m_tracked = nullptr;
};

// The text cursors of the resource kit, loaded once for the process; null
// where the kit has none.
struct DRAWDECK_API TextCursors {
    bool loaded = false;
    krUI::Cursor* addText = nullptr;
    krUI::Cursor* moveText = nullptr;
};

class DRAWDECK_API TextManipulator : public epCommonModel::Manipulator,
                                     public krRTB::SignalClient,
                                     public TextCaretOwner {
public:
    // The clock (seconds) drives the caret's blink; the steady clock when
    // none is given.
    explicit TextManipulator(TextCanvasPane* pane, std::function<double()> clock = {});
    // On the host's pane and camera, through an InteractiveTextCanvas.
    TextManipulator(krUI::InteractivePane* pane, const epCommonModel::Camera2D* camera);

    static const TextCursors& textCursors();

    krRTB::SignalArg<krUI::MouseEvent&> m_editorMouseMoved;
    krRTB::SignalVoid m_undoRequested;
    krRTB::SignalVoid m_redoRequested;

    void setContext(TextTool* context);
    TextTool* getContext() const { return m_context; }
    void setText(const QString& text);
    void updateFont();
    void updateCheckMarkPosition();
    epCommonModel::CheckMarkManip* getCheckMarkManip() const { return m_checkMark.get(); }
    // Pane pixels.
    bool isPointInTextInputWindow(const krLinear::Point2& panePoint) const;
    bool isPointHoverOnCheckMarkManip(const krLinear::Point2& panePoint) const;
    // Canvas events no manipulator took; whether they fell on the editor.
    bool nonManipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event);
    bool nonManipEvent(epCommonModel::CallInfo& call, krUI::TabletEvent& event);

    void start(epKernel::OccurrenceRoot* root) override;
    void end(epKernel::OccurrenceRoot* root) override;
    void startInteraction() override;
    void endInteraction() override;
    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    void handleUpdate(epCommonModel::UpdateContext& context) override;

    TransparentTextInputWindow* inputWindow() const { return m_inputWindow.data(); }
    krUI::QtMultilineTextEdit* getTransparentTextEditWidget() const;
    bool isInputWindowVisible() const;
    TextTransformManip* transformManip() const { return m_transformManip; }
    TextCanvasPane* pane() const { return m_pane; }
    TextDrawData& drawData() { return *m_drawData; }
    TextCaretBlink& caretBlink() { return *m_blink; }
    // The editor's cursor at the character under the event's pane point.
    void setTextCursorPosByMouse(krUI::MouseEvent& event);
    unsigned getTextCursorPosAtPoint(krUI::MouseEvent& event) const;
    // An event's pane pixels and canvas point.
    krLinear::Point2 panePointOf(const krUI::MouseEvent& event) const;
    krLinear::Point canvasPointOf(const krUI::MouseEvent& event) const;

    // TextCaretOwner
    epCommonModel::IntersectionHandler* caretHandler() override { return this; }
    bool editorHasFocus() const override;
    QFont caretFont() const override;
    bool hasPane() const override { return m_pane != nullptr; }
    void requestRedraw() override;

protected:
    ~TextManipulator() override;

    void timerTriggered(krUI::Timer* timer);

private:
    void startTextEdit();
    void endTextEdit();
    void startTextTransformation();
    void endTextTransformation();
    void onTextOperationModeChanged(int mode);
    void onCheckMarkClicked(epCommonModel::CheckMarkManip* checkMark, bool pressed);
    void onInputTextChanged(krString::IString& text);
    void onTextCursorChanged(unsigned position);
    void onDocumentWindowMoved();
    void handleTextEditorKeyEvent(krUI::KeyEvent& event);
    void handleTextEditorRegionMouseEvent(krUI::MouseEvent& event);
    PaneRect getTextEditorWindowRegion() const;
    PaneRect getCheckMarkManipRegion() const;
    void getTextBoundingBox(const QString& text, int& width, int& height) const;
    void updateInputTextEditor();
    void showCheckMark();
    void connectEditor(bool on);
    void selectOnlyEditedText();
    void setInteracting(bool on);

    TextTool* m_context = nullptr;
    std::unique_ptr<TextDrawData> m_drawData;
    std::unique_ptr<InteractiveTextCanvas> m_ownCanvas;
    // The pane may be deleted first, and the window with it.
    QPointer<TransparentTextInputWindow> m_inputWindow;
    TextCanvasPane* m_pane;
    kr::Reference<epCommonModel::CheckMarkManip> m_checkMark;
    TextTransformManip* m_transformManip = nullptr;
    kr::Reference<krUI::Timer> m_caretTimer;
    std::unique_ptr<TextCaretBlink> m_blink;
    double m_checkMarkOffset = 20.0;
    bool m_interacting = false;
    bool m_penActive = false;
    bool m_controlDown = false;
    bool m_shiftDown = false;
    bool m_editorConnected = false;
};

}  // namespace epIllustration
