// Planes limited to a rectangle of their parameters: the clipped plane
// drawn as a quad with edges and a grid cut to a clip box, and the ground
// plane with its major, minor and ortho line sets.
#pragma once

#include "AddIns/CommonModel/Core/BoundingBox.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Transactions/LineDrawData.h"
#include "curvewright_export.h"

namespace epCommonModel {

class CURVEWRIGHT_API ParamClippedPlane : public Plane {
public:
    class ParamClippedPlaneTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<ParamClippedPlane> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    void getUDomain(ParametricDomain& domain) const override { domain = m_uBounds; }
    void getVDomain(ParametricDomain& domain) const override { domain = m_vBounds; }
    void setUDomain(const ParametricDomain& domain);
    void setVDomain(const ParametricDomain& domain);
    const BoundingBox& getClipBox() const { return m_clipBox; }
    // Always drops the cached drawing.
    void setClipBox(const BoundingBox& box);
    bool isParamOnPlane(double u, double v) const;

    void evalPoint(double u, double v, krLinear::Point& p) const override;
    bool isBounded() const override;
    krLinear::Point evalCentroid() override;
    // Null while a domain is unbounded.
    const krGeom::CompactMesh* getTessellation() override;
    const kr::vector<epKernel::LineDrawData>& getEdges() override;
    const kr::vector<epKernel::FadedLineDrawData>& getGrid();

    ParamClippedPlane();
    explicit ParamClippedPlane(const krLinear::ParamPlane& plane);
    explicit ParamClippedPlane(epKernel::IPFContext& context);

protected:
    ~ParamClippedPlane() override;
    void txnModify() override;
    void deepCopy(epKernel::CloneContext& context) override;
    // The cached drawing follows the plane and the domains.
    void onPlaneChanged() override { invalidateTessellation(); }
    virtual void invalidateTessellation();

private:
    friend struct ClippedPlaneAccess;

    ParametricDomain m_uBounds;
    ParametricDomain m_vBounds;
    BoundingBox m_clipBox;
    kr::Reference<krGeom::CompactMesh> m_mesh;
    kr::vector<epKernel::LineDrawData> m_edges;
    kr::vector<epKernel::FadedLineDrawData> m_grid;
};

// The part of the segment inside the box, its fades taken along the whole
// segment; false when nothing or a single point is inside.
CURVEWRIGHT_API bool clipFadedSegment(const epKernel::FadedLineDrawData& segment, const krLinear::Range3d& box,
                                      epKernel::FadedLineDrawData& out);

class CURVEWRIGHT_API GroundPlane : public ParamClippedPlane {
public:
    class GroundPlaneTxnState;

    // Line sets beyond this many lines are not made.
    static constexpr int kMaxLines = 10000;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<GroundPlane> create(const krLinear::ParamPlane& plane, epKernel::Group* group, int flags);
    static kr::Reference<GroundPlane> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    static GroundPlane* getAsGroundPlane(epKernel::Entity* entity);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    double getMajorIncrement() const { return m_major; }
    int getMinorDivisions() const { return m_minor; }
    double getHeight() const { return m_height; }
    void setMajorIncrement(double increment);
    void setMinorDivisions(int divisions);
    void setHeight(const double& height);

    const kr::vector<epKernel::FadedLineDrawData>& getMajorLines();
    const kr::vector<epKernel::FadedLineDrawData>& getMinorLines();
    const kr::vector<epKernel::LineDrawData>& getOrthoLines();

    GroundPlane();
    explicit GroundPlane(const krLinear::ParamPlane& plane);
    explicit GroundPlane(epKernel::IPFContext& context);

protected:
    ~GroundPlane() override;
    void txnModify() override;
    void deepCopy(epKernel::CloneContext& context) override;

private:
    friend struct ClippedPlaneAccess;
    friend struct StoredRangeTestAccess;
    // Older files: stored as read, then checked by the read.
    void _io_setMajor(double v) { m_major = v; }
    void _io_setMinor(int v) { m_minor = v; }
    void _io_setHeight(double v) { setHeight(v); }
    void invalidateTessellation() override;
    void tessellate();
    void clearLines();
    void moveToHeight();

    double m_major = 1.0;
    int32_t m_minor = 0;
    double m_height = 0.0;
    kr::vector<epKernel::FadedLineDrawData> m_majorLines;
    kr::vector<epKernel::FadedLineDrawData> m_minorLines;
    kr::vector<epKernel::LineDrawData> m_orthoLines;
    // Set by undo and redo for the next txnModify.
    bool m_gridChanged = false;
    bool m_heightChanged = false;
};

// A plane limited by a polygon in it: the points where it cuts a box,
// drawn as a filled fan and a closed outline.
class CURVEWRIGHT_API VolumeClippedPlane : public Plane {
public:
    class VolumeClippedPlaneTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<VolumeClippedPlane> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    static VolumeClippedPlane* getAsVolumeClippedPlane(epKernel::Entity* entity);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    const kr::vector<krLinear::Point>& getClipVertices() const { return m_clipVertices; }
    void setClipVertices(const kr::vector<krLinear::Point>& vertices);

    void getUDomain(ParametricDomain& domain) const override { domain = ParametricDomain(); }
    void getVDomain(ParametricDomain& domain) const override { domain = ParametricDomain(); }
    void evalPoint(double u, double v, krLinear::Point& p) const override { p = getPlane().eval(u, v); }
    bool isBounded() const override { return !m_clipVertices.empty(); }
    // The area-weighted centre of the fan; the vertices' mean for a flat
    // fan, the plane's origin without vertices.
    krLinear::Point evalCentroid() override;
    const krGeom::CompactMesh* getTessellation() override;
    const kr::vector<epKernel::LineDrawData>& getEdges() override;
    bool supportsMirror() const override { return true; }
    void mirror(const krLinear::Plane& plane) override;
    bool supportsTransform() const override { return true; }
    void transform(const krLinear::AffineMatrix& m) override;

    VolumeClippedPlane();
    explicit VolumeClippedPlane(epKernel::IPFContext& context);

protected:
    ~VolumeClippedPlane() override;
    void txnModify() override;
    void deepCopy(epKernel::CloneContext& context) override;
    void onPlaneChanged() override { invalidateTessellation(); }

private:
    friend struct ClippedPlaneAccess;
    void invalidateTessellation();

    kr::vector<krLinear::Point> m_clipVertices;
    kr::Reference<krGeom::CompactMesh> m_mesh;
    kr::vector<epKernel::LineDrawData> m_edges;
};

}  // namespace epCommonModel
