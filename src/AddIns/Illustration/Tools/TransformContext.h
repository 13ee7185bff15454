// The transform tool: moves, turns and scales the geometries registered with
// it about a pivot, and keeps the accumulated translation, rotation and scale
// so that handles can show them and set them back to absolute values.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Transactions/OperationContext.h"
#include "drawdeck_export.h"

namespace epCommonModel {
class Geometry;
}
namespace epDC {
class DCGroup;
}
namespace krLinear {
class AffineMatrix;
}
namespace krUI {
class DocumentInstance;
}

namespace epIllustration {

// Degrees into [-180, 180): what adding or subtracting 360 until it fits
// gives, in constant time. NaN for a non-finite angle.
DRAWDECK_API double normalizeDegrees(double degrees);

class DRAWDECK_API TransformContext : public epKernel::OperationContext {
public:
    // Which diagonal scale handles the handles show: bit 1 the ratio one,
    // bit 2 the free one.
    enum EScaleManipType : int32_t { eScaleNone = 0, eScaleRatio = 1, eScaleFree = 2, eScaleBoth = 3 };

    class DRAWDECK_API TransformContextTxnState : public epKernel::TransactedObject::TransactedObjectTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    private:
        krLinear::Point2 m_pivot{0.0, 0.0};
        krLinear::Vector2 m_translation{0.0, 0.0};
        krLinear::Vector2 m_scale{1.0, 1.0};
        double m_restAngle = 0.0;
        double m_rotation = 0.0;
        bool m_globalMode = false;
        kr::vector<epCommonModel::Geometry*> m_geometries;
    };

    static kr::Reference<TransformContext> create(epKernel::OperationContext* parent);
    krString::DynamicIString getOperationName() const override;

    void initialize(epDC::DCGroup* group);
    virtual void constructEntities(epDC::DCGroup*) {}

    // Both ignored while an undo or redo runs.
    void registerGeometry(epCommonModel::Geometry* geometry);
    void removeGeometry(epCommonModel::Geometry* geometry);
    int getAllGeometries(kr::vector<epCommonModel::Geometry*>& out) const;

    const krLinear::Point2& getPivot() const { return m_pivot; }
    void setPivot(const krLinear::Point2& p);
    void movePivot(const krLinear::Vector2& v);

    const krLinear::Vector2& getTranslation() const { return m_translation; }
    void setTranslation(const krLinear::Vector2& t);
    void translate(const krLinear::Vector2& v);

    // Normalised into [-180, 180) and stored back so.
    double getRotation();
    double getRotationFromFrame() const;
    void setRotation(double degrees);
    void rotate(double degrees);
    void setRestAngle(double radians);
    double getRestAngle() const { return m_restAngle; }
    void rotateOnGlobalMode();

    const krLinear::Vector2& getScale() const { return m_scale; }
    double getScaleH() const { return m_scale[0]; }
    double getScaleV() const { return m_scale[1]; }
    void setScale(const krLinear::Vector2& s);
    void setScaleH(double h);
    void setScaleV(double v);
    void scale(const krLinear::Vector2& factors);
    static double minScaleValue() { return 0.001; }

    bool isGlobalMode() const { return m_globalMode; }
    void setGlobalMode(bool on);
    bool shapeModified() const { return m_shapeModified; }

    EScaleManipType getScaleManipType() const { return m_scaleManipType; }
    void setScaleManipType(EScaleManipType t) { m_scaleManipType = t; }
    bool showRuler() const { return m_showRuler; }
    void setShowRuler(bool on) { m_showRuler = on; }
    krUI::DocumentInstance* getDocumentInstance() const { return m_documentInstance; }
    void setDocumentInstance(krUI::DocumentInstance* d) { m_documentInstance = d; }

    krRTB::SignalArg<TransformContext*> transformChanged;

protected:
    TransformContext();
    ~TransformContext() override;
    void txnDestroy() override;

private:
    void applyMatrix(const krLinear::AffineMatrix& m);
    void changed() { transformChanged.emit(this); }

    kr::vector<epCommonModel::Geometry*> m_geometries;
    krLinear::Point2 m_pivot{0.0, 0.0};
    krLinear::Vector2 m_translation{0.0, 0.0};
    krLinear::Vector2 m_scale{1.0, 1.0};
    double m_restAngle = 0.0;
    double m_rotation = 0.0;
    EScaleManipType m_scaleManipType = eScaleRatio;
    bool m_showRuler = true;
    bool m_globalMode = false;
    krUI::DocumentInstance* m_documentInstance = nullptr;
    bool m_shapeModified = false;
};

}  // namespace epIllustration
