// The text transform tool: moves, turns and re-sizes the selected texts of
// one vector layer. It keeps no geometry of its own: each text stores its
// pivot and turn, read back whenever the shown text changes. It runs only
// as the child of the vector text tool, inside that tool's transaction.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Transactions/OperationContext.h"
#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "drawdeck_export.h"

namespace epCommonModel {
class Point3d;
}
namespace krLinear {
class AffineMatrix2;
}

namespace epIllustration {

class VectorLayer;
class VectorTextContext;

class DRAWDECK_API TextTransformContext : public epKernel::OperationContext {
public:
    class DRAWDECK_API TextTransformContextTxnState : public epKernel::TransactedObject::TransactedObjectTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    private:
        krLinear::Point2 m_pivot{0.0, 0.0};
        krLinear::Vector2 m_translation{0.0, 0.0};
        double m_rotation = 0.0;
        VectorText* m_active = nullptr;
        kr::vector<VectorText*> m_selected;
    };

    static kr::Reference<TextTransformContext> create(epKernel::OperationContext* parent);
    krString::DynamicIString getOperationName() const override;

    virtual void initialize(VectorLayer* layer);
    VectorLayer* getVectorLayer() const { return m_vectorLayer; }
    // Null when the parent is another kind of tool.
    VectorTextContext* getVectorTextContext() const;

    VectorText* getActiveVectorText() const { return m_activeVectorText; }
    void setActiveVectorText(VectorText* text);
    void setSelectedVectorText(const kr::vector<VectorText*>& texts);
    kr::vector<VectorText*> getSelectedVectorText() const { return m_selectedTexts; }

    // Null above corner 3 and while the tool is not started.
    epCommonModel::Point3d* getCorner(VectorText::ETextCorner corner) const;
    krLinear::Point2 getCornerPoint2(VectorText::ETextCorner corner) const;

    const krLinear::Point2& getPivot() const { return m_pivot; }
    void setPivot(const krLinear::Point2& p);
    void movePivot(const krLinear::Vector2& v);
    const krLinear::Vector2& getTranslation() const { return m_translation; }
    void setTranslation(const krLinear::Vector2& t);
    void translate(const krLinear::Vector2& v);
    // Degrees, kept in [-180, 180).
    double getRotation() const { return m_rotation; }
    void setRotation(double degrees);
    void rotate(double degrees);
    // The parent's font size times the factor, clamped to the font limits,
    // given to the parent's font and to every selected text, whose box is
    // then fitted to its string keeping the part the resize type names.
    void scaleFont(double factor, VectorText::EResizeType resizeType);

    krRTB::SignalVoid textTransformChanged;

protected:
    TextTransformContext();
    ~TextTransformContext() override;
    bool doStart() override;
    EApplyResult doApply(EApplyOption option) override;
    void doEnd(bool aborted) override;
    void txnModify() override;

private:
    void updateContext(VectorText* text);
    void applyMatrix(const krLinear::AffineMatrix2& m);
    void removeCorners();
    void changed() { textTransformChanged.emit(); }

    krLinear::Point2 m_pivot{0.0, 0.0};
    krLinear::Vector2 m_translation{0.0, 0.0};
    double m_rotation = 0.0;
    VectorText* m_activeVectorText = nullptr;
    VectorLayer* m_vectorLayer = nullptr;
    epCommonModel::Point3d* m_corners[4] = {nullptr, nullptr, nullptr, nullptr};
    kr::vector<VectorText*> m_selectedTexts;
};

// Measures the text's string in its font and resizes its box to that,
// keeping what the resize type names; false without a text.
DRAWDECK_API bool fitTextBox(VectorText* text, VectorText::EResizeType resizeType);

}  // namespace epIllustration
