// What a view hands its manipulators beside the tree: the host's inference
// engine, render hints on handle meshes, and helpers for handles of
// constant screen size, dashed guides and image quads.
#pragma once

#include <cstdint>

#include "Base/Linear/Point.h"
#include "Base/Utility/Set.h"
#include "Base/Utility/Signal.h"
#include "Kernel/DataModel/EntityOccurrence.h"
#include "curvewright_export.h"

namespace krGeom {
class Camera;
class CompactMesh;
}  // namespace krGeom
namespace krImage {
class Image;
}
namespace krUI {
class PositionEvent;
}
namespace epKernel {
class Entity;
}

namespace epCommonModel {

class CallInfo;
class ColorMap;
class NurbsCurve;
class TransformBehavior;
class UpdateContext;

// Snapping while handles are dragged; the host implements it.
class CURVEWRIGHT_API InferenceEngine : public krRTB::SignalClient {
public:
    using EInferMode = int32_t;

    InferenceEngine() = default;
    InferenceEngine(const InferenceEngine&) = delete;
    InferenceEngine& operator=(const InferenceEngine&) = delete;
    virtual ~InferenceEngine();

    virtual void clearState() = 0;
    virtual void clearCache() = 0;
    virtual void beginSession() = 0;
    virtual void endSession() = 0;
    // False while a handle drag sets up, true again after it ended.
    virtual void setIdle(bool idle) = 0;
    virtual void setAltShiftDown(bool down) = 0;
    virtual void addCandidate(const epKernel::EntityOccurrence<epKernel::Entity>& curve, bool flag) = 0;
    virtual void clearCandidates() = 0;
    // Curves never snapped to: those being dragged.
    virtual void setExcludedEntities(const kr::set<NurbsCurve*>& curves) = 0;
    virtual void endInference() = 0;
    virtual void suspendInference() = 0;
    virtual void resumeInference() = 0;
    virtual void infer(CallInfo* call, krUI::PositionEvent* event) = 0;
    virtual const krLinear::Point& getInferredPosition() = 0;

    // Drops the cache, then the state.
    void reset();
    EInferMode getInferenceMode() const { return m_mode; }
    void setImmediateSelectionMode(bool on) { m_immediateSelection = on; }
    bool getImmediateSelectionMode() const { return m_immediateSelection; }
    bool getDebugMode() const { return m_debug; }
    // Forced, else switched on when available.
    bool isEnabled() const;

    krRTB::SignalVoid modifiedSignal;

protected:
    void modified() { modifiedSignal.emit(); }

    EInferMode m_mode = -1;
    bool m_forced = false;
    bool m_available = false;
    bool m_switchedOn = false;
    bool m_immediateSelection = false;
    bool m_debug = false;
};

// Render hints attached to a compact mesh as its opaque render info.
class CURVEWRIGHT_API RenderInfo {
public:
    enum ERenderType : int32_t { eNoRenderType = 0, eInvRenderType = 1 };

    RenderInfo() = default;
    RenderInfo(const RenderInfo&) = default;
    RenderInfo& operator=(const RenderInfo&) = default;
    virtual ~RenderInfo();
    virtual ERenderType getType() const = 0;
};

class CURVEWRIGHT_API InvRenderInfo : public RenderInfo {
public:
    InvRenderInfo() = default;
    InvRenderInfo(const InvRenderInfo&) = default;
    InvRenderInfo& operator=(const InvRenderInfo&) = default;
    ~InvRenderInfo() override;

    ERenderType getType() const override { return eInvRenderType; }
    void setTransformBehavior(TransformBehavior* behavior) { m_behavior = behavior; }
    TransformBehavior* getTransformBehavior() const { return m_behavior; }
    void setColorMap(ColorMap* map) { m_colorMap = map; }
    ColorMap* getColorMap() const { return m_colorMap; }

private:
    TransformBehavior* m_behavior = nullptr;
    ColorMap* m_colorMap = nullptr;
};

// The canvas point (z 0) under a viewport position.
CURVEWRIGHT_API krLinear::Point getWorldPosition(const krGeom::Camera* camera, const krLinear::Point2& viewport);
// Pixels to canvas units in the pass's orthographic view.
CURVEWRIGHT_API double get2DScale(UpdateContext& context);
// n dashes and n - 1 gaps of equal length, dash first and last.
CURVEWRIGHT_API void constructDashline(const krLinear::Point& from, const krLinear::Point& to, int dashes,
                                       krGeom::CompactMesh& mesh);
// Scales a mesh built over the range to the image's size in pixels over
// pixelsPerUnit.
CURVEWRIGHT_API void fitMeshToImage(const float range[2], const krImage::Image* image, krGeom::CompactMesh& mesh,
                                    double pixelsPerUnit);

}  // namespace epCommonModel
