// The vector text tool and its transform child as the text manipulator and
// its handles see them (TextTool, TextTransformTool): thin views that
// forward to the tools and pass their change signals on.
#pragma once

#include <QFont>
#include <QString>

#include "AddIns/Illustration/SelectionManipulators/TextToolInterfaces.h"
#include "Base/Utility/Signal.h"
#include "drawdeck_export.h"

namespace epIllustration {

class TextTransformContext;
class VectorTextContext;
class VectorTextToolView;

// The transform half of the pair. VectorTextToolView holds it by value, so a pointer from
// getTransformContext() is good only while that view lives.
class DRAWDECK_API TextTransformToolView : public TextTransformTool, public krRTB::SignalClient {
public:
    TextTransformToolView(TextTransformContext* context, VectorTextToolView* tool);
    TextTransformContext* context() const { return m_context; }

    TextTool* getVectorTextContext() override;
    VectorText* getActiveVectorText() override;
    // The interface uses krLinear::Point, while TextTransformContext keeps its pivot and corners
    // as two-dimensional Point2 values.
    krLinear::Point getCornerPoint(int corner) const override;
    void setCornerPoint(int corner, const krLinear::Point& p) override;
    void setPivot(const krLinear::Point& p) override;
    krLinear::Point getPivot() const override;
    double getRotation() const override;
    void translate(double dx, double dy) override;

private:
    // The signal carries no values, so a listener reads the new pivot, turn or corners back
    // through the getters.
    void changed() { modifiedSignal.emit(); }

    TextTransformContext* m_context;
    VectorTextToolView* m_tool;
};

class DRAWDECK_API VectorTextToolView : public TextTool, public krRTB::SignalClient {
public:
    explicit VectorTextToolView(VectorTextContext* context);
    ~VectorTextToolView() override;
    VectorTextContext* context() const { return m_context; }

    // TextSessionView
    QString getString() const override;
    QFont getFont() const override;
    krLinear::Point getSeedPoint() const override;
    // Fixed at true to match getTransformContext(), which returns the address of a member and so
    // is never null.
    bool hasTransform() const override { return true; }
    double getRotation() const override;
    krLinear::Point getPivot() const override;

    epKernel::OperationContext* getOperation() override;
    epKernel::OccurrenceRoot* getOccurrenceRoot() override;
    epKernel::OperationContext::EApplyResult apply(const char* name) override;
    int getOperationMode() const override;
    void setOperationMode(int mode) override;
    VectorText* getVectorText() const override;
    void setVectorText(VectorText* text) override;
    void removeText() override;
    void setString(const QString& text) override;
    void updateText() override;
    TextTransformTool* getTransformContext() override { return &m_transform; }
    bool isUndoing() const override;
    bool isRedoing() const override;

private:
    // Unlike fontChanged(), this passes the new mode along, so a listener need not ask for it.
    void modeChanged(int mode) { operationModeSignal.emit(mode); }
    // A font change is reported as a plain modification, without saying what changed.
    void fontChanged() { modifiedSignal.emit(); }

    VectorTextContext* m_context;
    // Declared after m_context, so it is built after that pointer is set and destroyed before the
    // rest of this view's members.
    TextTransformToolView m_transform;
};

}  // namespace epIllustration
