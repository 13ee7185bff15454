// The interfaces through which the stroke library reaches what its host
// owns: snap targets (inferences), curves, the view and undo states; the two
// inference tables that strokes carry; and the process-wide sketch context
// from which solvers and strokes fetch the installed helpers.
#pragma once

#include "Base/Linear/Line.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "tolvanecm_export.h"

namespace TolvaneCM {

class Stroke;

// Open, closed, or not decided yet (whoever needs it decides from the points).
enum PeriodicType : int32_t { NonPeriodic = 0, Periodic = 1, AutoPeriodic = 2 };

class TOLVANECM_API IPointInference : public kr::ReferenceCount {
public:
    IPointInference() = default;
    IPointInference(const IPointInference&) = default;
    IPointInference& operator=(const IPointInference&) = default;
    ~IPointInference() override;
    virtual krLinear::Point getPoint() = 0;
};

class TOLVANECM_API ICurve : public kr::ReferenceCount {
public:
    ICurve() = default;
    ICurve(const ICurve&) = default;
    ICurve& operator=(const ICurve&) = default;
    ~ICurve() override;
    virtual void paramRange(double& t0, double& t1) const = 0;
    virtual krLinear::Point evalPosition(double t) = 0;
    // First derivative, not normalised.
    virtual krLinear::Vector evalDirection(double t) = 0;
    virtual void eval(double t, krLinear::Point& p, krLinear::Vector& d1, krLinear::Vector& d2) const = 0;
    virtual double project(const krLinear::Point& q) const = 0;
    virtual bool isPeriodic() const = 0;
    virtual void setPeriodic(bool periodic) = 0;
};

class TOLVANECM_API IViewProjector : public kr::ReferenceCount {
public:
    IViewProjector() = default;
    IViewProjector(const IViewProjector&) = default;
    IViewProjector& operator=(const IViewProjector&) = default;
    ~IViewProjector() override;
    virtual void screenToModel(const krLinear::Point2& s, krLinear::Line& ray) const = 0;
    // False, output untouched, when the projected point's weight is 0.
    virtual bool modelToScreen(const krLinear::Point& p, krLinear::Point2& s) const = 0;
    // Clears the output; points that cannot be projected are skipped and
    // make the answer false.
    virtual bool modelToScreenPnts(const kr::vector<krLinear::Point>& ps,
                                   kr::vector<krLinear::Point2>& ss) const = 0;
    virtual krLinear::Normal lookAtDirection() = 0;
    virtual double screenDepthAtPoint(const krLinear::Point& p) const = 0;
};

// Opaque saved states; only the helper that made one reads it back.
class TOLVANECM_API IPointInferenceState : public kr::ReferenceCount {
public:
    IPointInferenceState() = default;
    IPointInferenceState(const IPointInferenceState&) = default;
    IPointInferenceState& operator=(const IPointInferenceState&) = default;
    ~IPointInferenceState() override;
};

class TOLVANECM_API ICurveState : public kr::ReferenceCount {
public:
    ICurveState() = default;
    ICurveState(const ICurveState&) = default;
    ICurveState& operator=(const ICurveState&) = default;
    ~ICurveState() override;
};

class TOLVANECM_API IViewProjectorState : public kr::ReferenceCount {
public:
    IViewProjectorState() = default;
    IViewProjectorState(const IViewProjectorState&) = default;
    IViewProjectorState& operator=(const IViewProjectorState&) = default;
    ~IViewProjectorState() override;
};

// Saves and rebuilds host objects for undo. Every answer is a new object
// (or null for one the helper does not know); the caller takes the first
// reference.
class TOLVANECM_API IStateHelper : public kr::ReferenceCount {
public:
    IStateHelper() = default;
    IStateHelper(const IStateHelper&) = default;
    IStateHelper& operator=(const IStateHelper&) = default;
    ~IStateHelper() override;
    virtual IPointInferenceState* saveIPointInference(const IPointInference* inf) const = 0;
    virtual IPointInference* restoreIPointInference(const IPointInferenceState* state) const = 0;
    virtual ICurveState* saveICurve(const ICurve* curve) const = 0;
    virtual ICurve* restoreICurve(const ICurveState* state) const = 0;
    virtual IViewProjectorState* saveIViewProjector(const IViewProjector* vp) const = 0;
    virtual IViewProjector* restoreIViewProjector(const IViewProjectorState* state) const = 0;
};

// Judges snaps; implemented by the curve model.
class TOLVANECM_API IInferenceHelper : public kr::ReferenceCount {
public:
    IInferenceHelper() = default;
    IInferenceHelper(const IInferenceHelper&) = default;
    IInferenceHelper& operator=(const IInferenceHelper&) = default;
    ~IInferenceHelper() override;
    // False drops the inference; true gives the 3D vertex it belongs to and
    // where that vertex must lie.
    virtual bool repositionInference(kr::Reference<IPointInference>& inf, const IViewProjector* vp,
                                     const kr::Reference<Stroke>& stroke, int& index,
                                     krLinear::Point& point) const = 0;
    virtual bool isInferenceValid(const kr::Reference<IPointInference>& inf,
                                  const kr::vector<kr::Reference<IPointInference>>& others) const = 0;
    virtual bool constrainable(const kr::Reference<IPointInference>& inf) const = 0;
};

using InferenceMap = kr::map<double, kr::Reference<IPointInference>>;
using RawInferenceMap = kr::map<int, kr::Reference<IPointInference>>;

// Inferences of a stroke keyed by a parameter of the stroke, one per key.
class TOLVANECM_API StrokeInferenceInfo : public kr::ReferenceCount {
public:
    StrokeInferenceInfo() = default;
    // A copy shares the inferences and starts with its own count.
    StrokeInferenceInfo(const StrokeInferenceInfo& o) = default;
    StrokeInferenceInfo& operator=(const StrokeInferenceInfo& o) = default;

    const InferenceMap& getInferences() const { return m_inferences; }
    void setInferences(const InferenceMap& m) { m_inferences = m; }
    // Kept only when the installed inference helper accepts it against those
    // already held (every inference is valid without a helper); an accepted
    // one replaces an entry at the same key.
    void addInference(double t, const kr::Reference<IPointInference>& inf);
    int numInferences() const { return m_inferences.size(); }
    void clear() { m_inferences.clear(); }

protected:
    ~StrokeInferenceInfo() override;

private:
    InferenceMap m_inferences;
};

// The same over raw point indices.
class TOLVANECM_API RawStrokeInferenceInfo : public kr::ReferenceCount {
public:
    RawStrokeInferenceInfo() = default;
    RawStrokeInferenceInfo(const RawStrokeInferenceInfo& o) = default;
    RawStrokeInferenceInfo& operator=(const RawStrokeInferenceInfo& o) = default;

    const RawInferenceMap& getInferences() const { return m_inferences; }
    RawInferenceMap& getInferences() { return m_inferences; }
    void addInference(int index, const kr::Reference<IPointInference>& inf);
    int numInferences() const { return m_inferences.size(); }
    void clear() { m_inferences.clear(); }

protected:
    ~RawStrokeInferenceInfo() override;

private:
    RawInferenceMap m_inferences;
};

// Which end(s) of a curve an input modifier acts on.
enum WhichEndPntType : int32_t { EndNone = 0, EndFirst = 1, EndLast = 2, EndBoth = 3 };
// From least (0) to most (3) fair.
enum FairnessType : int32_t { Fairness0 = 0, Fairness1 = 1, Fairness2 = 2, Fairness3 = 3 };

// How a new stroke lies over the old one; vertex ranges inclusive.
struct OverlapInfo {
    int32_t type = 0;
    int32_t oldStartID = 0;
    int32_t oldEndID = 0;
    int32_t newStartID = 0;
    int32_t newEndID = 0;
};

// The part of a blend result that came from the blend; ranges half-open.
struct BlendRangeInfo {
    int32_t oldStartID = 0;
    int32_t oldEndID = 0;
    int32_t blendStartID = 0;
    int32_t blendEndID = 0;
};

// The process-wide sketch context: the helpers and settings that come from
// the application. One thread at a time.
class TOLVANECM_API ContextManager {
public:
    static ContextManager& instance();
    // Destroys the instance; the next instance() starts from the defaults.
    static void FreeInstance();

    ContextManager(const ContextManager&) = default;
    ContextManager& operator=(const ContextManager&) = default;

    void setViewProjector(const kr::Reference<IViewProjector>& vp) { m_viewProjector = vp; }
    IViewProjector* getViewProjector() const { return m_viewProjector.get(); }
    void setInferenceHelper(const kr::Reference<IInferenceHelper>& h) { m_inferenceHelper = h; }
    IInferenceHelper* getInferenceHelper() const { return m_inferenceHelper.get(); }
    void setStateHelper(const kr::Reference<IStateHelper>& h) { m_stateHelper = h; }
    IStateHelper* getStateHelper() const { return m_stateHelper.get(); }

    void setSausageSize(double s) { m_sausageSize = s; }
    double getSausageSize() const { return m_sausageSize; }
    void setActiveSurfaceEnabled(bool on) { m_activeSurfaceEnabled = on; }
    bool isActiveSurfaceEnabled() const { return m_activeSurfaceEnabled; }
    // Null only clears the flag; the stored plane stays.
    void setActivePlane(const krLinear::ParamPlane* p);
    bool getActivePlane(krLinear::ParamPlane& out) const;
    void setGroundPlane(const krLinear::ParamPlane& p) { m_groundPlane = p; }
    const krLinear::ParamPlane& getGroundPlane() const { return m_groundPlane; }
    void setTrimLengths(double first, double last)
    {
        m_trimLengthFirst = first;
        m_trimLengthLast = last;
    }
    void getTrimLengths(double& first, double& last) const
    {
        first = m_trimLengthFirst;
        last = m_trimLengthLast;
    }

private:
    ContextManager();
    ~ContextManager();

    kr::Reference<IViewProjector> m_viewProjector;
    kr::Reference<IInferenceHelper> m_inferenceHelper;
    kr::Reference<IStateHelper> m_stateHelper;
    double m_sausageSize = 150.0;
    bool m_activeSurfaceEnabled = false;
    bool m_hasActivePlane = false;
    krLinear::ParamPlane m_activePlane;
    krLinear::ParamPlane m_groundPlane;
    double m_trimLengthFirst = 300.0;
    double m_trimLengthLast = 300.0;

    static ContextManager* m_pInstance;
};

} // namespace TolvaneCM
