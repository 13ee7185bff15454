// Lifts a newly drawn piece of a stroke from the screen into the model.
// Over an existing curve (the reference) each screen point lands on a plane
// through a matching reference point facing the viewer; a piece drawn alone
// lands on the active plane, the ground plane or planes through its snaps.
// The projector also works out how the piece overlaps the reference and
// runs the input modifiers before and after projection.
#pragma once

#include "StrokeFitting/SketchStrategies.h"

namespace TolvaneCM {

class StrokeRelation;

// Where one screen point may land: on a given plane, or by reference
// points (one: the plane through it facing the viewer; two: the line
// through them; three: their plane).
class TOLVANECM_API PntProjectContext {
public:
    PntProjectContext() = default;
    explicit PntProjectContext(const krLinear::ParamPlane& plane) : m_hasPlane(true), m_plane(plane) {}
    explicit PntProjectContext(const krLinear::Point& a) { m_refs.append(a); }
    PntProjectContext(const krLinear::Point& a, const krLinear::Point& b)
    {
        m_refs.append(a);
        m_refs.append(b);
    }
    PntProjectContext(const krLinear::Point& a, const krLinear::Point& b, const krLinear::Point& c)
    {
        m_refs.append(a);
        m_refs.append(b);
        m_refs.append(c);
    }
    PntProjectContext(const PntProjectContext&) = default;
    PntProjectContext& operator=(const PntProjectContext&) = default;

    void addReferencePnt(const krLinear::Point& p) { m_refs.append(p); }
    // Makes p the only reference point, keeping the storage: a stroke's
    // points are placed one reference each.
    void setReferencePnt(const krLinear::Point& p)
    {
        m_refs.clear();
        m_refs.append(p);
    }
    const kr::vector<krLinear::Point>& referencePnts() const { return m_refs; }
    int numReferencePnts() const { return m_refs.size(); }
    bool hasPlane() const { return m_hasPlane; }
    const krLinear::ParamPlane& getPlane() const { return m_plane; }

private:
    kr::vector<krLinear::Point> m_refs;
    bool m_hasPlane = false;
    krLinear::ParamPlane m_plane;
};

class TOLVANECM_API StrokeProjector : public IStrokeProjector {
public:
    enum ClosedRawStrokeType : int32_t { OpenRawStroke = 0, ClosedRawStroke = 1, LoopRawStroke = 2 };

    StrokeProjector() = default;
    StrokeProjector(const StrokeProjector&) = default;
    StrokeProjector& operator=(const StrokeProjector&) = default;
    ~StrokeProjector() override;

    bool screenToModel(kr::Reference<Stroke>& stroke, const kr::Reference<StrokeProjectionContext>& ctx,
                       OverlapInfo& overlap) const override;
    // Ratio 5.0, no modifiers.
    bool clear() override;
    void setMajorStrokeRatio(double ratio) override { m_majorStrokeRatio = ratio; }
    // False when there is no view projector, no target, no meeting point,
    // or the point would lie behind the viewer; out is then unchanged.
    virtual bool p2FltToP3d(const krLinear::Point2& p, const PntProjectContext& context,
                            krLinear::Point& out) const;
    // Each point with an empty context; out holds those that landed. True
    // when all did.
    virtual bool p2FltToP3dVect(const kr::vector<krLinear::Point2>& pts, kr::vector<krLinear::Point>& out) const;
    virtual bool isFirstPntFixed() const;
    virtual bool isLastPntFixed() const;
    virtual bool screenToModelOpenCurve(kr::Reference<Stroke>& stroke,
                                        const kr::Reference<StrokeProjectionContext>& ctx,
                                        OverlapInfo& overlap) const;
    virtual bool screenToModelCloseCurve(kr::Reference<Stroke>& stroke,
                                         const kr::Reference<StrokeProjectionContext>& ctx,
                                         OverlapInfo& overlap) const;
    virtual ClosedRawStrokeType computeClosedType(const kr::vector<krLinear::Point2>& pts) const;

    double getMajorStrokeRatio() const { return m_majorStrokeRatio; }
    void addInputModifier(const kr::Reference<IInputModifier>& m) { m_modifiers.append(m); }
    const kr::vector<kr::Reference<IInputModifier>>& getModifiers() const { return m_modifiers; }
    void cleanInputModifiers() { m_modifiers.clear(); }
    bool preprocess(kr::Reference<Stroke>& stroke) const;
    bool postprocess(OverlapInfo& overlap, const kr::Reference<Stroke>& stroke) const;

protected:
    bool strokeRel2Overlap(const StrokeRelation& relation, const kr::vector<krLinear::Point>& oldPts,
                           const kr::vector<krLinear::Point>& newPts, OverlapInfo& overlap) const;

private:
    // Every raw point on its own; the 3D curve when more than one landed,
    // true when all did.
    bool projectEach(kr::Reference<Stroke>& stroke) const;
    bool projectFreeStyle(kr::Reference<Stroke>& stroke, const kr::Reference<StrokeProjectionContext>& ctx) const;
    // For each reference vertex the new stroke passes, its nearest point on
    // the new stroke, in the reference's order; true when it passes all.
    bool computeClosedCurveMapParam(const kr::Reference<Stroke>& stroke, const kr::Reference<Stroke>& reference,
                                    kr::vector<krLinear::Point2>& out, int& start, int& count) const;

    double m_majorStrokeRatio = 5.0;
    kr::vector<kr::Reference<IInputModifier>> m_modifiers;
};

} // namespace TolvaneCM
