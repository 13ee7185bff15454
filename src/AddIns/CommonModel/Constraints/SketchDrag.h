// One interactive drag of model points and curves of a design-capture
// group by translation, free or held to a line, a spline or a plane.
#pragma once

#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Set.h"
#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/Polyline.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "curvewright_export.h"

namespace epDC {
class DCGroup;
}
namespace epKernel {
class Entity;
}
namespace TolvaneCM {
class IViewProjector;
}

namespace epCommonModel {

class Point3d;

// The default constructor and the destructor are protected, so outside code gets a drag from
// create() and lets it go through its reference count; a drag declared on the stack does not
// compile.
class CURVEWRIGHT_API epSketchDrag : public kr::ReferenceCount {
public:
    enum dragRetVal { eDragOK = 0, eDragBadEntity = 1, eDragEvalFailed = 2, eDragNotActive = 3 };
    // Values for m_mode, which is a plain int and starts as eDragFree; getMode() hands the same
    // number out.
    enum { eDragFree = 0, eDragOnLine = 1, eDragOnSpline = 2, eDragOnPlane = 3 };

    static kr::Reference<epSketchDrag> create();
    // A memberwise copy repeats the raw m_point, m_dragged and m_group pointers and refers to the
    // same m_context and m_tessellation, so two copies act on one set of model objects and one
    // evaluation context.
    epSketchDrag(const epSketchDrag&) = default;
    epSketchDrag& operator=(const epSketchDrag&) = default;

    dragRetVal setEntOfIntrest(epKernel::Entity* e);
    dragRetVal setEntitiesOfIntrest(kr::vector<epKernel::Entity*> entities);
    dragRetVal addEntityOfIntrest(epKernel::Entity* e);
    dragRetVal initialPosition(const krLinear::Point& p);
    dragRetVal newPosition(const krLinear::Point& p);
    dragRetVal newPositionDebug(const krLinear::Point& p);
    dragRetVal dragAlongPlane(const krLinear::ParamPlane& plane);
    dragRetVal dragAlongSpline(const krNUX::nuxCompactSpline& spline);
    dragRetVal accept();
    dragRetVal abort();
    // The pointer is borrowed: m_context holds the reference, so a caller that needs the context
    // for longer than this drag takes a reference of its own. It is null while no context is held.
    epDC::DCEvaluationContext* getContext() const { return m_context.get(); }
    int getMode() const { return m_mode; }

    // Points of the group near the pointer's ray, nearest the eye first.
    static dragRetVal getNear(const epDC::DCGroup* group, const TolvaneCM::IViewProjector& projector,
                              const krLinear::Point2& screen, double radius, kr::vector<const epKernel::Entity*>& out);

protected:
    epSketchDrag() = default;
    ~epSketchDrag() override;
    dragRetVal setDragOn(bool force);
    dragRetVal setDragOff();
    bool setupIsOk() const;
    krLinear::Point project(const krLinear::Point& p) const;
    static bool isLine(const krNUX::nuxCompactSpline& s);
    bool getTesselation();
    // Adds e (and, for a curve, its constrained points and result curve).
    dragRetVal addOne(epKernel::Entity* e);

    // This and the entity pointers below are plain pointers that keep nothing alive, so the model
    // objects have to outlast their use here.
    Point3d* m_point = nullptr;
    krLinear::Point m_initial;
    krLinear::Point m_current;
    epKernel::Entity* m_dragged = nullptr;
    epDC::DCGroup* m_group = nullptr;
    kr::Reference<epDC::DCEvaluationContext> m_context;
    kr::set<epKernel::Entity*> m_entities;
    int m_mode = eDragFree;
    krNUX::nuxCompactSpline m_spline;
    krLinear::Line m_line;
    krLinear::ParamPlane m_plane;
    kr::Reference<krGeom::Polyline> m_tessellation;
};

}  // namespace epCommonModel
