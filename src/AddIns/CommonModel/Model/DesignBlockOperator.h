// The operator of a model document's design block: the block's size,
// anchoring, opacity and grid, its work planes with the piece of each that
// is drawn, the origin crosshair and the flags of what lies in the active
// plane, rebuilt on every evaluation.
#pragma once

#include "AddIns/CommonModel/Core/BoundingBox.h"
#include "AddIns/CommonModel/Core/Directions.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Range.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/EntityOccurrence.h"
#include "curvewright_export.h"

namespace epCommonModel {

class Axis3d;
class DesignBlock;
class Plane;
class WorkPlane;

// The numeric settings live here in one array, while what hangs off the operator is reached by
// role. The active-plane flag is an input under RoleActivePlaneEnabled, and the crosshair curves
// and pierces are outputs under their own roles, each with an index. Work planes and clipped
// planes run in parallel: adding a work plane also makes the clipped plane of the same index.
class CURVEWRIGHT_API DesignBlockOperator : public GeometricOperator {
public:
    class DesignBlockOperatorTxnState;
    // These values index m_p, and eNumParams gives its length. The defaults of m_p are listed by
    // position, so a value inserted or moved here must be matched there.
    enum EParam { eWidth, eHeight, eDepth, eXAlpha, eYAlpha, eZAlpha, eWidthAnchor, eHeightAnchor, eDepthAnchor,
                  eOpacityFader, eGridSpacing, eNumParams };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<DesignBlockOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    static DesignBlockOperator* getAsDesignBlockOperator(epKernel::Entity* entity);
    static DesignBlockOperator* getAsPartOfDesignBlock(epKernel::Entity* entity);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

// The getter reads the array directly, but the setter goes through setParam, which ignores a value
// already held and refuses sizes and grid spacings out of range.
#define CM_DBO_PARAM(Name, which)                                      \
    double get##Name() const { return m_p[which]; }                    \
    void set##Name(const double& v) { setParam(which, v); }
    CM_DBO_PARAM(Width, eWidth)
    CM_DBO_PARAM(Height, eHeight)
    CM_DBO_PARAM(Depth, eDepth)
    CM_DBO_PARAM(XAlpha, eXAlpha)
    CM_DBO_PARAM(YAlpha, eYAlpha)
    CM_DBO_PARAM(ZAlpha, eZAlpha)
    CM_DBO_PARAM(WidthAnchor, eWidthAnchor)
    CM_DBO_PARAM(HeightAnchor, eHeightAnchor)
    CM_DBO_PARAM(DepthAnchor, eDepthAnchor)
    CM_DBO_PARAM(OpacityFader, eOpacityFader)
    CM_DBO_PARAM(GridSpacing, eGridSpacing)
#undef CM_DBO_PARAM
    // Truncated, unlike the block's own count.
    int getNumGrids() const;
    krLinear::Point getAnchor() const;
    void getFrame(krLinear::Point& origin, krLinear::Normal& x, krLinear::Normal& y, krLinear::Normal& z) const;
    void getScaledFrame(krLinear::Point& origin, krLinear::Vector& X, krLinear::Vector& Y, krLinear::Vector& Z) const;
    // With sizes of 1 and anchors of 0 the box runs from (-0.5, -0.5, -0.5) to (0.5, 0.5, 0.5), so
    // it is centred on the origin and does not start there.
    BoundingBox getBoundingBox() const;

    Axis3d* getAxis() const;
    DesignBlock* getBlock() const;
    epKernel::EntityOccurrence<DesignBlock> getBlockOcc(const epKernel::EntityOccurrence<DesignBlockOperator>& occ) const;

    int getNumWorkPlanes() const;
    WorkPlane* getWorkPlane(int i) const;
    // The index the new work plane got.
    int addWorkPlane(const krLinear::Point& point, const krLinear::Normal& normal);
    int getNumClippedPlanes() const;
    Plane* getClippedPlane(int i) const;
    // Gives -1 for a null plane.
    int findClippedPlane(const Plane* plane) const;
    // An index with no plane behind it gives false, so a new operator can be asked about index 0.
    bool isClippedPlaneValid(int i) const;

    int getActivePlaneIndex() const;
    // Switching takes effect at once: the plane that was active hides and the new one shows
    // without an evaluation in between.
    void setActivePlaneIndex(int index);
    bool isActivePlaneEnabled() const;
    // Hides the active clipped plane at once when turned off. The flags on nearby curves are
    // cleared by the evaluation that follows.
    void setActivePlaneEnabled(bool on);
    double getAmbientSize();
    void setAmbientSize(double size);
    void enableOriginIndicator(bool on);
    bool isOriginIndicatorEnabled() const { return m_originIndicator; }

    bool evaluate(epKernel::EvaluationContext* context) override;

    DesignBlockOperator();
    explicit DesignBlockOperator(epKernel::IPFContext& context);

protected:
    ~DesignBlockOperator() override;
    void txnModify() override;
    void deepCopy(epKernel::CloneContext& context) override;

private:
    friend struct DesignBlockOperatorAccess;
    // Nothing in the model calls the pierce builder; tests reach it here.
    friend struct DesignBlockOperatorTestAccess;
    void setParam(int which, double v);
    // Stores without the checks of setParam. A size or grid out of range that gets in this way can
    // be saved, but the model group then fails to load.
    void _io_set(int which, double v);
    Plane* createParamClippedPlane();
    void setClippedPlaneValid(int index, bool valid);
    // A clipped plane shows only while it is valid, its index is the active one and the active
    // plane is enabled, so a change to one of the three calls for this.
    void updateClippedPlaneVisibility(int index);
    void createBlockGeometry();
    krLinear::ParamPlane clipPlaneToBlock(const krLinear::Plane& plane, kr::vector<krLinear::Point>& corners) const;
    void computeClippedPlanes();
    void createOriginIndicator();
    void checkCoincidences();
    // Marks where the visible curves and work planes meet the active plane.
    void createPierces();
    void createPiercePoint(const krLinear::Point& p);
    // A work plane parallel to the active one has no line in common with it and gives no pierce,
    // which also covers the active plane itself.
    void createWorkPlanePierces(WorkPlane* plane, const krLinear::Plane& active);

    // In the order of EParam: the three sizes are 1, the three alphas 0.5, and the anchors,
    // opacity fader and grid spacing 0.
    double m_p[eNumParams] = {1.0, 1.0, 1.0, 0.5, 0.5, 0.5, 0.0, 0.0, 0.0, 0.0, 0.0};
    kr::vector<krLinear::Plane> m_blockPlanes;
    krLinear::Range3d m_blockRange;
    krLinear::Vector m_X{1, 0, 0};
    krLinear::Vector m_Y{0, 1, 0};
    krLinear::Vector m_Z{0, 0, 1};
    // An operator added through a document reports false until enableOriginIndicator is called, so
    // this initial value is not what callers see there.
    bool m_originIndicator = true;
};

}  // namespace epCommonModel
