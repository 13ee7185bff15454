// The bias point handle of a warp (a distort transform or a texture fill):
// dragging moves the warp's bias; near one of its two snap targets (the
// texture's middle, the diagonals' crossing) the bias snaps there, and on
// the crossing it stays glued while the warp's sides are reshaped. The
// owner says how the handle shows and what a drag commits.
#pragma once

#include <vector>

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "AddIns/Illustration/Manipulators/HandleQuad.h"
#include "Kernel/Support/ReferenceCount.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "drawdeck_export.h"

namespace epCommonModel {
class NurbsCurve;
}
namespace epKernel {
class EntityModification;
class ManipulatorBase;
}
namespace krString {
class DynamicIString;
}
namespace krImage {
class Image;
}
namespace krUI {
class MouseEvent;
}

namespace epIllustration {

class BiasPointManip;

// What the bias point handle needs of the manipulator that owns it: the
// warp's bias and corners, and how the handle shows and commits.
class DRAWDECK_API BiasOwner {
public:
    virtual krLinear::Point2 getBiasUV() const = 0;
    virtual void setBias(krLinear::Point2 uv) = 0;
    virtual void setBiasFromXY(const krLinear::Point2& xy) = 0;
    // (0, 0) where the warp maps no canvas point.
    virtual krLinear::Point2 getBiasXYFromUV(const krLinear::Point2& uv) const = 0;
    krLinear::Point2 getBiasXY() const { return getBiasXYFromUV(getBiasUV()); }
    virtual bool isBiasGlued() const = 0;
    virtual void setBiasGlued(bool on) = 0;
    // The canvas positions of corners 0 to 3; false without a warp.
    virtual bool getBiasCorners(krLinear::Point2 (&corners)[4]) const = 0;
    // The texture point of a canvas point; false outside the warp.
    virtual bool getBiasUVOfXY(const krLinear::Point2& xy, krLinear::Point2& uv) const = 0;
    // The boundary curves whose reshaping a glued bias follows.
    virtual void getBiasCurves(std::vector<epCommonModel::NurbsCurve*>& out) const = 0;
    // Fired after undo or redo restored the glue flag; null when not followed.
    virtual krRTB::SignalVoid* biasRestoredSignal() const = 0;
    // The manipulator whose active child dims the handle; null while there
    // is nothing to draw.
    virtual epKernel::ManipulatorBase* biasReference() const = 0;
    // The handle's size in screen pixels; 0 hides it and its buttons.
    virtual double biasHandleSize(const BiasPointManip& handle) const = 0;
    // Whether the snap targets' buttons show (those inside the warp).
    virtual bool showsBiasButtons() const = 0;
    // The drag's press and release.
    virtual void setMovingBias(bool on) = 0;
    // What a finished drag commits.
    virtual void applyBias(const krString::DynamicIString& name) = 0;

protected:
    virtual ~BiasOwner() = default;
};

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
    explicit BiasInitSetter(BiasOwner* owner) : m_owner(owner) {}
    krLinear::Point2 getTargetXY() const override;
    void applyBias() override;
    bool isGluing() const override { return false; }
    bool isOutOfWarp() const override { return false; }
    krImage::Image* getImage() const override;

private:
    BiasOwner* m_owner;
};

// The crossing of the cage's diagonals (or of its two sides when the
// diagonals are parallel); the texture's middle when they cross outside.
class DRAWDECK_API BiasDiagonalSetter : public BiasSetter {
public:
    explicit BiasDiagonalSetter(BiasOwner* owner) : m_owner(owner) {}
    krLinear::Point2 getTargetXY() const override;
    void applyBias() override;
    bool isGluing() const override { return true; }
    bool isOutOfWarp() const override;
    krImage::Image* getImage() const override;
    // The crossing of the corners' diagonals; false when it lies outside.
    static bool crossing(const krLinear::Point2 corners[4], krLinear::Point2& out);

private:
    BiasOwner* m_owner;
};

class DRAWDECK_API BiasPointManip : public epCommonModel::Manipulator {
public:
    // Images of the shared look, in its order.
    enum Image : int { eDefault = 0, eHighlight = 1, eInactive = 2, eSelected = 3, eResetNormal = 4, eResetDiagonal = 5, eResetEmpty = 6 };

    explicit BiasPointManip(BiasOwner* owner);
    BiasOwner* getOwner() const { return m_owner; }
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
    void connectCurves();
    void disconnectCurves();

    BiasOwner* m_owner;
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
    krRTB::SignalVoid* m_restored = nullptr;
    krRTB::Connection* m_restoredConnection = nullptr;
};

}  // namespace epIllustration
