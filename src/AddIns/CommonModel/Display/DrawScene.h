// The curve model's side of a view's scene graph: views and instances that
// keep the bounds of what they show, and leaves that turn drawable entities
// into draw items. The root view owns the view's refresh. Selection reaches
// the leaves through an attribute on the selected entities.
#pragma once

#include "AddIns/CommonModel/Display/DrawItem.h"
#include "Base/Utility/Set.h"
#include "GeometryDefinitions/BoundingBox.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/SceneGraph.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "curvewright_export.h"

namespace epCommonModel {

class IDrawable;
class WorldRefresh;

// The host's shading settings, kept by the root view.
class CURVEWRIGHT_API RealizationConfiguration {
public:
    RealizationConfiguration() = default;
    RealizationConfiguration(const RealizationConfiguration&) = default;
    RealizationConfiguration& operator=(const RealizationConfiguration&) = default;
    virtual ~RealizationConfiguration();

    bool shadeSelectedFaces = true;
    bool shadeCandidateFaces = true;
};

class CURVEWRIGHT_API DrawSceneView : public epKernel::SceneView {
public:
    // A view that is its own root makes the refresh and the configuration.
    DrawSceneView(epKernel::Occurrence* occurrence, epKernel::SceneInstance* parent, epKernel::SceneView* root);

    const krGeom::BoundingBox& getBoundingBox(bool complete) const { return complete ? m_complete : m_included; }
    const RealizationConfiguration& getConfiguration() const;
    void setConfiguration(const RealizationConfiguration& configuration);
    WorldRefresh& worldRefresh() const;

protected:
    ~DrawSceneView() override;
    void preUpdate() override {}
    void postUpdate() override;
    kr::Reference<epKernel::SceneInstance> allocateInstance(epKernel::Instance* instance,
                                                            epKernel::SceneView* view) override;
    kr::Reference<epKernel::SceneLeaf> allocateLeaf(epKernel::Entity* entity, epKernel::SceneView* view) override;
    kr::Reference<epKernel::SceneView> allocateView(epKernel::Occurrence* occurrence,
                                                    epKernel::SceneInstance* parent) override;

private:
    DrawSceneView* root() const;

    krGeom::BoundingBox m_included;
    krGeom::BoundingBox m_complete;
    RealizationConfiguration* m_configuration = nullptr;
    WorldRefresh* m_refresh = nullptr;
};

class CURVEWRIGHT_API DrawSceneInstance : public epKernel::SceneInstance {
public:
    DrawSceneInstance(epKernel::Instance* instance, epKernel::SceneView* parent, epKernel::SceneView* root);
    const krGeom::BoundingBox& getBoundingBox(bool complete) const { return complete ? m_complete : m_included; }

protected:
    ~DrawSceneInstance() override;
    void postUpdate() override;

private:
    krGeom::BoundingBox m_included;
    krGeom::BoundingBox m_complete;
};

// A leaf of a drawable entity; this base draws nothing.
class CURVEWRIGHT_API DrawSceneLeaf : public epKernel::SceneLeaf {
public:
    DrawSceneLeaf(epKernel::Entity* entity, epKernel::SceneView* parent, epKernel::SceneView* root);

    const krGeom::BoundingBox& getBoundingBox() const { return m_box; }
    bool isBoundingBoxExcluded() const;
    // The view's refresh, through the root view.
    WorldRefresh& worldRefresh() const;

    virtual void updateItems() {}
    virtual void updateShape() {}
    virtual void updateAppearance() {}
    virtual void updateTransform(const krLinear::AffineMatrix& m);
    virtual void updateVisibility(bool visible);
    virtual void getItems(kr::set<kr::Reference<DrawItem>>&) {}

    // The flags of the update in progress.
    bool isNewShape() const;

protected:
    ~DrawSceneLeaf() override;
    void modified(EModification kind) override;
    void postUpdate() override;
    // A new item of this leaf carrying the leaf's transform.
    kr::Reference<DrawItem> createDrawItem(DrawItem::Effect effect, DrawItem::Slab slab);
    const RealizationConfiguration& getConfiguration() const;

private:
    void updateBoundingBox();

    krGeom::BoundingBox m_box;
    // The entity as a drawable, found for m_drawableOf.
    mutable const epKernel::Entity* m_drawableOf = nullptr;
    mutable const IDrawable* m_drawable = nullptr;
};

// The selection marks of an entity and of its selected parts.
class CURVEWRIGHT_API SelectionEntityAttribute : public epKernel::EntityAttribute {
public:
    static const krString::ConstantCString sName;

    SelectionEntityAttribute() = default;
    SelectionEntityAttribute(const SelectionEntityAttribute& other);
    SelectionEntityAttribute& operator=(const SelectionEntityAttribute& other);

    int32_t modificationType() const override;

    bool entitySelected() const { return m_selected; }
    void entitySelected(bool on) { m_selected = on; }
    bool entityCandidate() const { return m_candidate; }
    void entityCandidate(bool on) { m_candidate = on; }
    void disableSelectionEffect(bool on) { m_effectDisabled = on; }
    bool isSelectionEffectDisabled() const { return m_effectDisabled; }
    // The flag chooses the selected parts (true) or the candidates (false).
    void addSubItem(bool selected, const epKernel::SelectionSubItem* subItem);
    void eraseSubItem(bool selected, const epKernel::SelectionSubItem* subItem);
    bool isSubItemPresent(bool selected, const epKernel::SelectionSubItem* subItem) const;

    // The attribute of the entity, or null.
    static SelectionEntityAttribute* of(const epKernel::Entity* entity);

protected:
    ~SelectionEntityAttribute() override;

private:
    struct SubLess {
        bool operator()(const kr::Reference<epKernel::SelectionSubItem>& a,
                        const kr::Reference<epKernel::SelectionSubItem>& b) const;
    };
    using SubItems = kr::set<kr::Reference<epKernel::SelectionSubItem>, SubLess>;
    SubItems& subItems(bool selected) { return selected ? m_selectedSubItems : m_candidateSubItems; }
    const SubItems& subItems(bool selected) const { return selected ? m_selectedSubItems : m_candidateSubItems; }

    bool m_selected = false;
    bool m_candidate = false;
    bool m_effectDisabled = false;
    SubItems m_selectedSubItems;
    SubItems m_candidateSubItems;
};

// For the host: the items added to and removed from its selection and
// pre-selection sets.
CURVEWRIGHT_API void updateSelectionEntityAttributes(const epKernel::SelectionItems& added,
                                                     const epKernel::SelectionItems& removed);
CURVEWRIGHT_API void updateCandidateEntityAttributes(const epKernel::SelectionItems& added,
                                                     const epKernel::SelectionItems& removed);

}  // namespace epCommonModel
