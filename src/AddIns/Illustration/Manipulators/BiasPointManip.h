// The bias point handle of a distort transform: dragging moves the warp's
// bias; near one of its two snap targets (the texture's middle, the
// diagonals' crossing) the bias snaps there, and on the crossing it stays
// glued while the cage's sides are reshaped. Each drag is "Move BiasPoint".
#pragma once

#include <vector>

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "AddIns/Illustration/Manipulators/HandleQuad.h"
#include "Kernel/Support/ReferenceCount.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "drawdeck_export.h"

namespace epKernel {
class EntityModification;
}
namespace krImage {
class Image;
}
namespace krUI {
class MouseEvent;
}

namespace epIllustration {

class TransformWarpManip;
class TransformWarpContext;

class DRAWDECK_API BiasSetter : public epSupport::ReferenceCount {
public:
    virtual krLinear::Point2 getTargetXY() const = 0;
    virtual void applyBias() = 0;
    virtual bool isGluing() const = 0;
    virtual bool isOutOfWarp() const = 0;
    // The button drawn at the target.
    virtual krImage::Image* getImage() const = 0;

protected:
    ~BiasSetter() override = default;
};

// The texture's middle.
class DRAWDECK_API BiasInitSetter : public BiasSetter {
public:
    explicit BiasInitSetter(TransformWarpManip* owner) : m_owner(owner) {}
    krLinear::Point2 getTargetXY() const override;
    void applyBias() override;
    bool isGluing() const override { return false; }
    bool isOutOfWarp() const override { return false; }
    krImage::Image* getImage() const override;

private:
    TransformWarpManip* m_owner;
};

// The crossing of the cage's diagonals (or of its two sides when the
// diagonals are parallel); the texture's middle when they cross outside.
class DRAWDECK_API BiasDiagonalSetter : public BiasSetter {
public:
    explicit BiasDiagonalSetter(TransformWarpManip* owner) : m_owner(owner) {}
    krLinear::Point2 getTargetXY() const override;
    void applyBias() override;
    bool isGluing() const override { return true; }
    bool isOutOfWarp() const override;
    krImage::Image* getImage() const override;
    // The crossing of the corners' diagonals; false when it lies outside.
    static bool crossing(const krLinear::Point2 corners[4], krLinear::Point2& out);

private:
    TransformWarpManip* m_owner;
};

class DRAWDECK_API BiasPointManip : public epCommonModel::Manipulator {
public:
    // Images of the shared look, in its order.
    enum Image : int { eDefault = 0, eHighlight = 1, eInactive = 2, eSelected = 3, eResetNormal = 4, eResetDiagonal = 5, eResetEmpty = 6 };

    explicit BiasPointManip(TransformWarpManip* owner);
    static HandleLook& look();
    void handleStateChange() override;
    int currentImage() const { return m_image; }
    const HandleQuad& quad() const { return m_quad; }
    // The setters' buttons, in the setters' order.
    const std::vector<HandleQuad>& buttons() const { return m_buttons; }

    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    void handleUpdate(epCommonModel::UpdateContext& context) override;

    BiasSetter* getGluedSetter() const { return m_glued; }
    const kr::vector<kr::Reference<BiasSetter>>& getSetters() const { return m_setters; }
    bool hasMoved() const { return m_moved; }
    void curveModified(epKernel::EntityModification& modification);
    void onUndoRedo();

protected:
    ~BiasPointManip() override;

private:
    TransformWarpContext* tool() const;
    void connectCurves();
    void disconnectCurves();

    TransformWarpManip* m_owner;
    krLinear::Point2 m_pressPoint{0.0, 0.0};
    krLinear::Point2 m_lastPoint{0.0, 0.0};
    kr::vector<kr::Reference<BiasSetter>> m_setters;
    BiasSetter* m_glued = nullptr;
    kr::Reference<BiasSetter> m_diagonal;
    double m_zoom = 1.0;
    bool m_moved = false;
    HandleQuad m_quad;
    std::vector<HandleQuad> m_buttons;
    int m_image = eDefault;
    struct Watch : krRTB::SignalClient {
        BiasPointManip* owner = nullptr;
        void onModified(epKernel::EntityModification& m) { owner->curveModified(m); }
        void onRestored() { owner->onUndoRedo(); }
    } m_watch;
    // Followed, not held: a curve that went took its connection with it.
    std::vector<epSupport::WeakReference<epKernel::Entity>> m_curves;
    std::vector<krRTB::Connection*> m_connections;
    krRTB::Connection* m_restoredConnection = nullptr;
};

}  // namespace epIllustration
