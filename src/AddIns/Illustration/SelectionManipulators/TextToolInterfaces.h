// What the text handles ask of the text tools: the vector text tool that
// runs input and transform sessions, its transform context, the transform
// handles of the tool library, and the canvas pane the input window lies
// on. The tools implement these; the handles hold plain pointers.
#pragma once

#include <QString>

#include "AddIns/Illustration/SelectionManipulators/TextDrawData.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Signal.h"
#include "Kernel/Support/ReferenceCount.h"
#include "Kernel/Transactions/OperationContext.h"
#include "drawdeck_export.h"

class QWidget;

namespace epKernel {
class OccurrenceRoot;
}
namespace epCommonModel {
class Manipulator;
}

namespace epIllustration {

class TextTransformManip;
class TextTransformTool;
class VectorText;

// The vector text tool. Its string, font, seed point and its transform's
// pivot and rotation are the session view of the caret.
class DRAWDECK_API TextTool : public TextSessionView {
public:
    enum EOperationMode : int { eNoSession = 0, eInput = 1, eTransform = 2 };

    TextTool() = default;
    TextTool(const TextTool&) = delete;
    TextTool& operator=(const TextTool&) = delete;
    ~TextTool() override;

    // The manipulator registers itself with it.
    virtual epKernel::OperationContext* getOperation() = 0;
    virtual epKernel::OccurrenceRoot* getOccurrenceRoot() = 0;
    // Commits the open transaction under the name and opens the next.
    virtual epKernel::OperationContext::EApplyResult apply(const char* name) = 0;
    virtual int getOperationMode() const = 0;
    // Raises operationModeSignal with the new mode, as an undo or redo that
    // restores another mode does.
    virtual void setOperationMode(int mode) = 0;
    // The text being edited; null when none.
    virtual VectorText* getVectorText() const = 0;
    virtual void setVectorText(VectorText* text) = 0;
    // Takes the edited text out of its layer.
    virtual void removeText() = 0;
    virtual void setString(const QString& text) = 0;
    // The text entity takes the tool's string and font.
    virtual void updateText() = 0;
    // Null while the tool has none.
    virtual TextTransformTool* getTransformContext() = 0;
    // The active transaction manager is undoing / redoing.
    virtual bool isUndoing() const = 0;
    virtual bool isRedoing() const = 0;

    krRTB::SignalArg<int> operationModeSignal;
    krRTB::SignalVoid modifiedSignal;
};

// The text transform context: the four corner points its corner handles
// drag, the pivot of its turn, and moving the text.
class DRAWDECK_API TextTransformTool {
public:
    TextTransformTool() = default;
    TextTransformTool(const TextTransformTool&) = delete;
    TextTransformTool& operator=(const TextTransformTool&) = delete;
    virtual ~TextTransformTool();

    virtual TextTool* getVectorTextContext() = 0;
    virtual VectorText* getActiveVectorText() = 0;
    // Corner i (0..3) point entity's point.
    virtual krLinear::Point getCornerPoint(int corner) const = 0;
    virtual void setCornerPoint(int corner, const krLinear::Point& p) = 0;
    // Raises modifiedSignal only when the pivot changes.
    virtual void setPivot(const krLinear::Point& p) = 0;
    virtual krLinear::Point getPivot() const = 0;
    // Degrees, counter-clockwise.
    virtual double getRotation() const = 0;
    // Canvas units.
    virtual void translate(double dx, double dy) = 0;

    krRTB::SignalVoid modifiedSignal;
};

// Makes the rotate, font-scale and corner handles of a text transform
// session. The handles set the owner's transform state at their press (1
// rotating, 3 font scaling, 4 corner scaling) and 0 at their release, and
// a corner handle calls the owner's updateManipsPosition while dragged.
class DRAWDECK_API TextHandleFactory {
public:
    virtual ~TextHandleFactory();

    virtual kr::Reference<epCommonModel::Manipulator> createRotateHandle(TextTransformManip* owner) = 0;
    virtual kr::Reference<epCommonModel::Manipulator> createFontScaleHandle(TextTransformManip* owner) = 0;
    // Given the context and the corner's point entity of the context.
    virtual kr::Reference<epCommonModel::Manipulator> createCornerHandle(TextTransformTool* context, int corner,
                                                                         TextTransformManip* owner) = 0;
    // Marks a rotate or font-scale handle for redrawing.
    virtual void setDirty(epCommonModel::Manipulator* handle) = 0;

    // The process-wide factory, installed by the tool library; without one
    // a transform session shows only its outline. Answers the one replaced.
    static TextHandleFactory* get();
    static TextHandleFactory* install(TextHandleFactory* factory);
};

// The canvas pane the input window is a child of, in pane pixels (y
// downwards), mapped to canvas points through the pane's camera.
class DRAWDECK_API TextCanvasPane {
public:
    TextCanvasPane() = default;
    TextCanvasPane(const TextCanvasPane&) = delete;
    TextCanvasPane& operator=(const TextCanvasPane&) = delete;
    virtual ~TextCanvasPane();

    virtual QWidget* widget() = 0;
    virtual krLinear::Point2 toPane(const krLinear::Point& canvas) const = 0;
    virtual krLinear::Point toCanvas(const krLinear::Point2& pane) const = 0;
    // A redraw of the canvas.
    virtual void addUpdate() = 0;
    // Raise movedSignal while on, for the window the pane is in now.
    virtual void trackWindow(bool on) {}

    // The document window was moved or resized.
    krRTB::SignalVoid movedSignal;
};

} // namespace epIllustration
