// The drawable box of a model document's design block: a framed volume
// placed by its alpha point at an anchor, drawn as 12 edges, 6 sides and
// grid slices. Pure display geometry; its operator pushes every value.
#pragma once

#include "AddIns/CommonModel/Core/BoundingBox.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Transactions/LineDrawData.h"
#include "curvewright_export.h"

namespace krGeom {
class CompactMesh;
}

namespace epCommonModel {

class CURVEWRIGHT_API DesignBlock : public Geometry {
public:
    // Grid slices per axis beyond this many are not drawn.
    static constexpr int kMaxGrids = 1000;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<DesignBlock> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    static DesignBlock* getAsDesignBlock(epKernel::Entity* entity);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    int getDim() const override { return 3; }
    bool supportsMirror() const override { return false; }
    void mirror(const krLinear::Plane&) override {}
    bool supportsTransform() const override { return false; }
    void transform(const krLinear::AffineMatrix&) override {}

    // Store only; modified() must follow.
    void setFrame(const krLinear::Normal& x, const krLinear::Normal& y, const krLinear::Normal& z);
    void setSize(double width, double height, double depth);
    void setAlpha(double x, double y, double z);
    void setAnchor(double x, double y, double z);
    void setOpacityFader(double f) { m_opacityFader = f; }
    void setGridSpacing(double s) { m_gridSpacing = s; }
    // Drops the drawing caches and reports the shape.
    void modified();
    using Geometry::modified;

    void getFrame(krLinear::Normal& x, krLinear::Normal& y, krLinear::Normal& z) const;
    double getWidth() const { return m_width; }
    double getHeight() const { return m_height; }
    double getDepth() const { return m_depth; }
    krLinear::Point getAnchor() const { return krLinear::Point(m_anchor[0], m_anchor[1], m_anchor[2]); }
    double getOpacityFader() const { return m_opacityFader; }
    double getGridSpacing() const { return m_gridSpacing; }
    // The ceiling of the spacing, 0 .. kMaxGrids.
    int getNumGrids() const;
    void getScaledFrame(krLinear::Vector& X, krLinear::Vector& Y, krLinear::Vector& Z) const;
    BoundingBox getBoundingBox() const;

    const kr::vector<epKernel::LineDrawData>& getEdges();
    const kr::vector<epKernel::LineDrawData>& getGridLines();
    int getNumGridLines() { return static_cast<int>(getGridLines().size()); }
    const kr::vector<kr::Reference<krGeom::CompactMesh>>& getSides();

    DesignBlock();
    explicit DesignBlock(epKernel::IPFContext& context);

protected:
    ~DesignBlock() override;
    void deepCopy(epKernel::CloneContext& context) override;

private:
    friend struct DesignBlockAccess;
    friend struct StoredRangeTestAccess;
    void corners(krLinear::Point P[8]) const;
    void updateEdges();
    void updateGridLines();
    void updateSides();

    krLinear::Normal m_x{krLinear::Promise(), 0, 0, 0};
    krLinear::Normal m_y{krLinear::Promise(), 0, 0, 0};
    krLinear::Normal m_z{krLinear::Promise(), 0, 0, 0};
    double m_width = 0.0;
    double m_height = 0.0;
    double m_depth = 0.0;
    double m_alpha[3] = {0.5, 0.5, 0.5};
    double m_anchor[3] = {0.0, 0.0, 0.0};
    double m_opacityFader = 1.0;
    double m_gridSpacing = 0.0;
    kr::vector<kr::Reference<krGeom::CompactMesh>> m_sides;
    kr::vector<epKernel::LineDrawData> m_edges;
    kr::vector<epKernel::LineDrawData> m_gridLines;
};

// The box of a frame scaled to its sizes, placed so that the point at the
// alpha fractions lies on the anchor; every corner of a turned frame counts.
CURVEWRIGHT_API BoundingBox designBlockBox(const krLinear::Vector& X, const krLinear::Vector& Y,
                                           const krLinear::Vector& Z, const double alpha[3],
                                           const krLinear::Point& anchor);

}  // namespace epCommonModel
