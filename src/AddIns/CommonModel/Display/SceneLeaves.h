// Scene leaves that draw curve-model entities: curves (solid or halo
// layers, an optional curvature comb), points and planes, styled from the
// UI resource groups of each display state and from the entity's shader
// and selection.
#pragma once

#include "AddIns/CommonModel/Display/DrawScene.h"
#include "Base/Utility/Color.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "Render/LineStyle.h"
#include "curvewright_export.h"

namespace krGeom {
class CompactMesh;
}

namespace epCommonModel {

class NurbsCurve;
class Shader;

// What a curve looks like in one display state.
struct CURVEWRIGHT_API CurveStyle {
    krUtil::Color8 color{0, 0, 0, 255};
    krRen::LineStyle style;
    int effect = 0;  // 0 one solid line, 1 halo layers
    krUtil::Color8 haloColor[6];
    krRen::LineStyle haloStyle[6];
    int haloCount = 0;
};

// The five curve states of a resource group: "inactive", "active",
// "rollover", "pierce", "coincident". Read once per group.
struct CURVEWRIGHT_API CurveStyleTable {
    bool valid = true;
    CurveStyle entries[5];

    static const CurveStyleTable& get(const krString::CString& group);
    // The group's "|segment" table, or the curve table when it has none.
    static const CurveStyleTable& segmentTable(const krString::CString& group, const CurveStyleTable& curve);
    // The entry a drawing state selects.
    const CurveStyle& forState(int state) const;
};

struct CURVEWRIGHT_API PointStyle {
    int representation = 0;  // 0 a point, 1 a disk with an outline
    krUtil::Color8 color{0, 0, 0, 255};
    krUtil::Color8 fill{0, 0, 0, 255};
    float size = 0.0f;
};

// "inactive", "active", "rollover", "pierce" of a group.
struct CURVEWRIGHT_API PointStyleTable {
    PointStyle entries[4];

    static const PointStyleTable& get(const krString::CString& group);
    const PointStyle& forState(int state) const;
};

// Dash pattern 0xFCFC is dashed, 0xAAAA dotted, any other solid.
CURVEWRIGHT_API DrawItem::ELineStyle lineStyleOf(const krRen::LineStyle& style);

class CURVEWRIGHT_API NurbsCurveLeaf : public DrawSceneLeaf {
public:
    NurbsCurveLeaf(epKernel::Entity* entity, epKernel::SceneView* parent, epKernel::SceneView* root);

    static bool getCurvatureCombVisibility();
    static void setCurvatureCombVisibility(bool on);
    // The teeth of a spline: from each of 101 points across its domain
    // towards the centre of curvature, 0.3 k + 0.001 long.
    static void combLines(const NurbsCurve& curve, kr::vector<krLinear::PointFlt>& starts,
                          kr::vector<krLinear::PointFlt>& ends);

    void updateItems() override;
    void updateVisibility(bool visible) override;
    void getItems(kr::set<kr::Reference<DrawItem>>& items) override;

    DrawItem* solidItem() const { return m_solid.get(); }
    DrawItem* combItem() const { return m_comb.get(); }
    int haloCount() const { return m_halos.size(); }
    DrawItem* haloItem(int i) const { return m_halos[i].get(); }

protected:
    ~NurbsCurveLeaf() override;

private:
    NurbsCurve* curve() const;
    bool isValid() const;
    void dropItems();
    // The state of the default scheme; the shader takes its entry's colour.
    const CurveStyle& chooseDefaultState(Shader& shader, const CurveStyleTable& table);
    kr::Reference<krGeom::CompactMesh> getMesh();
    // Segments of the curve by their own selection: selected, candidate or
    // neither.
    void styleSegments(const CurveStyleTable& curveTable);
    void solidStep(const CurveStyle& entry, Shader& shader);
    void haloStep(const CurveStyle& entry, Shader& shader);

    kr::Reference<DrawItem> m_solid;
    kr::Reference<DrawItem> m_comb;
    kr::vector<kr::Reference<DrawItem>> m_halos;
};

class CURVEWRIGHT_API Point3dLeaf : public DrawSceneLeaf {
public:
    Point3dLeaf(epKernel::Entity* entity, epKernel::SceneView* parent, epKernel::SceneView* root);

    void updateItems() override;
    void updateVisibility(bool visible) override;
    void getItems(kr::set<kr::Reference<DrawItem>>& items) override;

    DrawItem* firstItem() const { return m_first.get(); }
    DrawItem* secondItem() const { return m_second.get(); }

protected:
    ~Point3dLeaf() override;

private:
    kr::Reference<DrawItem> m_first;
    kr::Reference<DrawItem> m_second;
};

class CURVEWRIGHT_API PlaneLeaf : public DrawSceneLeaf {
public:
    PlaneLeaf(epKernel::Entity* entity, epKernel::SceneView* parent, epKernel::SceneView* root);

    void updateItems() override;
    void getItems(kr::set<kr::Reference<DrawItem>>& items) override;

    DrawItem* faceItem() const { return m_face.get(); }
    DrawItem* edgeItem() const { return m_edge.get(); }

protected:
    ~PlaneLeaf() override;

private:
    krUtil::Color8 m_meshColor;
    krUtil::Color8 m_coincidentColor;
    krUtil::Color8 m_edgeColor;
    kr::Reference<DrawItem> m_face;
    kr::Reference<DrawItem> m_edge;
};

// A shaded surface with a yellow highlight and overlay while selected and a
// fainter overlay while a candidate; all three share the surface's mesh.
class CURVEWRIGHT_API NurbsSurfaceLeaf : public DrawSceneLeaf {
public:
    NurbsSurfaceLeaf(epKernel::Entity* entity, epKernel::SceneView* parent, epKernel::SceneView* root);

    void updateItems() override;
    void updateShape() override;
    void updateAppearance() override;
    void getItems(kr::set<kr::Reference<DrawItem>>& items) override;

    DrawItem* faceItem() const { return m_face.get(); }
    DrawItem* highlightItem() const { return m_highlight.get(); }
    DrawItem* overlayItem() const { return m_overlay.get(); }

protected:
    ~NurbsSurfaceLeaf() override;

private:
    void dropItems();

    kr::Reference<krGeom::CompactMesh> m_mesh;
    kr::Reference<DrawItem> m_face;
    kr::Reference<DrawItem> m_highlight;
    kr::Reference<DrawItem> m_overlay;
};

// The grid of a clipped work plane, in the plane group's edge colour.
class CURVEWRIGHT_API ParamClippedPlaneLeaf : public DrawSceneLeaf {
public:
    ParamClippedPlaneLeaf(epKernel::Entity* entity, epKernel::SceneView* parent, epKernel::SceneView* root);

    void updateItems() override;
    void getItems(kr::set<kr::Reference<DrawItem>>& items) override;

protected:
    ~ParamClippedPlaneLeaf() override;

private:
    krUtil::Color8 m_meshColor;
    krUtil::Color8 m_coincidentColor;
    krUtil::Color8 m_edgeColor;
    krUtil::Color8 m_translucentColor;
    kr::set<kr::Reference<DrawItem>> m_items;
};

// The major and minor grid lines of a ground plane, one item each.
class CURVEWRIGHT_API GroundPlaneLeaf : public DrawSceneLeaf {
public:
    GroundPlaneLeaf(epKernel::Entity* entity, epKernel::SceneView* parent, epKernel::SceneView* root);

    void updateItems() override;
    void getItems(kr::set<kr::Reference<DrawItem>>& items) override;

protected:
    ~GroundPlaneLeaf() override;

private:
    krUtil::Color8 m_majorColor;
    krUtil::Color8 m_minorColor;
    kr::set<kr::Reference<DrawItem>> m_items;
};

// The design block draws through its operator's handles, not through a leaf.
class CURVEWRIGHT_API DesignBlockLeaf : public DrawSceneLeaf {
public:
    DesignBlockLeaf(epKernel::Entity* entity, epKernel::SceneView* parent, epKernel::SceneView* root);

protected:
    ~DesignBlockLeaf() override;
};

}  // namespace epCommonModel
