/*
 * Builds the scene tree of views, instances and leaves, and records on entities what is selected
 * or a candidate. The root view owns the configuration and the refresh, and other nodes reach them
 * through it. Leaves update their draw items and derive a box from them, views merge the boxes of
 * their nodes, and instances copy those of their target view, so nodes must be updated before the
 * view that reads them. The selection part works through an entity attribute and announces each
 * change as one of appearance.
 */
#include "AddIns/CommonModel/Display/DrawScene.h"

#include "AddIns/CommonModel/Core/ClippedPlanes.h"
#include "AddIns/CommonModel/Core/DesignBlock.h"
#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/NurbsSurface.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Display/SceneLeaves.h"
#include "AddIns/CommonModel/Display/World.h"
#include "Base/Utility/Intern.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/Transformation.h"

namespace epCommonModel {

RealizationConfiguration::~RealizationConfiguration() = default;

// ---- view ----------------------------------------------------------------------

DrawSceneView::DrawSceneView(epKernel::Occurrence* occurrence, epKernel::SceneInstance* parent,
                             epKernel::SceneView* root)
    : epKernel::SceneView(occurrence, parent, root)
{
    m_included.setInvalid();
    m_complete.setInvalid();
    // Just the root creates these two objects. Nested views use the root's, so the whole tree
    // reports to one refresh.
    if (getRootView() == this) {
        m_configuration = new RealizationConfiguration();
        m_refresh = new WorldRefresh(this);
    }
}

DrawSceneView::~DrawSceneView()
{
    if (m_refresh) {
        // Leaves and their items go before the refresh they report to.
        deleteChildren();
        delete m_refresh;
        delete m_configuration;
    }
}

// The unchecked cast relies on the root of the tree being a DrawSceneView itself.
DrawSceneView* DrawSceneView::root() const
{
    return static_cast<DrawSceneView*>(getRootView());
}

const RealizationConfiguration& DrawSceneView::getConfiguration() const
{
    return *root()->m_configuration;
}

// Assigns into the root's existing object, so references handed out earlier by getConfiguration
// stay valid and see the new values.
void DrawSceneView::setConfiguration(const RealizationConfiguration& configuration)
{
    *root()->m_configuration = configuration;
}

WorldRefresh& DrawSceneView::worldRefresh() const
{
    return *root()->m_refresh;
}

void DrawSceneView::postUpdate()
{
    if (!isDirty())
        return;
    // The boxes are rebuilt from nothing because extending alone could never shrink them after a
    // node moved or went.
    m_included.setInvalid();
    m_complete.setInvalid();
    // Every instance and leaf of this view was made by allocateInstance and
    // allocateLeaf below, so the node's own kind says which it is: no cast
    // searching the class tree for each of a layer's many nodes per update.
    for (int i = 0; i < getNumNodes(); ++i) {
        epKernel::SceneNode* node = getNode(i);
        if (!node)
            continue;
        if (node->isSceneInstance()) {
            // An instance brings two boxes, true for the complete one and false for the one
            // without excluded leaves. Each is tested by itself, since an instance holding just
            // excluded leaves has a complete box but no included one.
            const auto* instance = static_cast<const DrawSceneInstance*>(node);
            if (instance->getBoundingBox(true).isValid())
                m_complete.extend(instance->getBoundingBox(true));
            if (instance->getBoundingBox(false).isValid())
                m_included.extend(instance->getBoundingBox(false));
        } else if (node->isSceneLeaf()) {
            const auto* leaf = static_cast<const DrawSceneLeaf*>(node);
            const krGeom::BoundingBox& box = leaf->getBoundingBox();
            if (!box.isValid())
                continue;
            // Excluded leaves count in the complete box only. With a leaf spanning 0 to 1 and an
            // excluded one spanning 0 to 100, the complete box spans 0 to 100 and the included box
            // 0 to 1.
            m_complete.extend(box);
            if (!leaf->isBoundingBoxExcluded())
                m_included.extend(box);
        }
    }
}

kr::Reference<epKernel::SceneInstance> DrawSceneView::allocateInstance(epKernel::Instance* instance,
                                                                       epKernel::SceneView* view)
{
    // An empty reference means that no node is made for this instance.
    if (!instance || instance->isDerived())
        return kr::Reference<epKernel::SceneInstance>();
    return kr::Reference<epKernel::SceneInstance>(new DrawSceneInstance(instance, view, getRootView()));
}

kr::Reference<epKernel::SceneView> DrawSceneView::allocateView(epKernel::Occurrence* occurrence,
                                                               epKernel::SceneInstance* parent)
{
    return kr::Reference<epKernel::SceneView>(new DrawSceneView(occurrence, parent, getRootView()));
}

kr::Reference<epKernel::SceneLeaf> DrawSceneView::allocateLeaf(epKernel::Entity* entity, epKernel::SceneView* view)
{
    // An entity that is hidden or suppressed at this moment gets no leaf at all, rather than a
    // leaf with invisible items.
    if (!entity || !entity->isVisible() || entity->isSuppressed())
        return kr::Reference<epKernel::SceneLeaf>();
    if (!dynamic_cast<IDrawable*>(entity))
        return kr::Reference<epKernel::SceneLeaf>();
    epKernel::SceneView* root = getRootView();
    if (dynamic_cast<NurbsCurve*>(entity))
        return kr::Reference<epKernel::SceneLeaf>(new NurbsCurveLeaf(entity, view, root));
    if (dynamic_cast<NurbsSurface*>(entity))
        return kr::Reference<epKernel::SceneLeaf>(new NurbsSurfaceLeaf(entity, view, root));
    if (dynamic_cast<Point3d*>(entity))
        return kr::Reference<epKernel::SceneLeaf>(new Point3dLeaf(entity, view, root));
    // A ground plane is a clipped plane that shows its own grid lines, and
    // both are planes: the derived types are tested first.
    if (dynamic_cast<GroundPlane*>(entity))
        return kr::Reference<epKernel::SceneLeaf>(new GroundPlaneLeaf(entity, view, root));
    if (dynamic_cast<ParamClippedPlane*>(entity))
        return kr::Reference<epKernel::SceneLeaf>(new ParamClippedPlaneLeaf(entity, view, root));
    if (dynamic_cast<DesignBlock*>(entity))
        return kr::Reference<epKernel::SceneLeaf>(new DesignBlockLeaf(entity, view, root));
    if (dynamic_cast<Plane*>(entity))
        return kr::Reference<epKernel::SceneLeaf>(new PlaneLeaf(entity, view, root));
    // A drawable of no kind tested above still gets a leaf, the general one.
    return kr::Reference<epKernel::SceneLeaf>(new DrawSceneLeaf(entity, view, root));
}

// ---- instance ------------------------------------------------------------------

DrawSceneInstance::DrawSceneInstance(epKernel::Instance* instance, epKernel::SceneView* parent,
                                     epKernel::SceneView* root)
    : epKernel::SceneInstance(instance, parent, root)
{
    m_included.setInvalid();
    m_complete.setInvalid();
}

DrawSceneInstance::~DrawSceneInstance() = default;

// Takes over both boxes of the target view as they are, applying no transform here. Without a
// target of the expected type they become invalid, and the view above then skips them.
void DrawSceneInstance::postUpdate()
{
    if (!isDirty())
        return;
    if (const auto* target = dynamic_cast<const DrawSceneView*>(getTarget())) {
        m_included = target->getBoundingBox(false);
        m_complete = target->getBoundingBox(true);
    } else {
        m_included.setInvalid();
        m_complete.setInvalid();
    }
}

// ---- leaf ----------------------------------------------------------------------

DrawSceneLeaf::DrawSceneLeaf(epKernel::Entity* entity, epKernel::SceneView* parent, epKernel::SceneView* root)
    : epKernel::SceneLeaf(entity, parent, root)
{
    m_box.setInvalid();
}

DrawSceneLeaf::~DrawSceneLeaf() = default;

bool DrawSceneLeaf::isBoundingBoxExcluded() const
{
    // A leaf keeps its entity, so the cast is made once, not at every
    // update of the view.
    const epKernel::Entity* entity = getEntityPtr();
    // The entity is the cache key, not the cast's result, so a null result for an entity that is
    // not drawable is remembered too.
    if (entity != m_drawableOf) {
        m_drawable = dynamic_cast<const IDrawable*>(entity);
        m_drawableOf = entity;
    }
    return m_drawable && m_drawable->isBoundingBoxExcluded();
}

WorldRefresh& DrawSceneLeaf::worldRefresh() const
{
    return static_cast<DrawSceneView*>(getRootView())->worldRefresh();
}

const RealizationConfiguration& DrawSceneLeaf::getConfiguration() const
{
    return static_cast<DrawSceneView*>(getRootView())->getConfiguration();
}

void DrawSceneLeaf::modified(EModification kind)
{
    epKernel::SceneLeaf::modified(kind);
}

// Places the item at once, so it does not wait at the identity for the next transform change. The
// leaf does not record it here: later updates reach just the items that getItems returns, and the
// caller has to hold the reference.
kr::Reference<DrawItem> DrawSceneLeaf::createDrawItem(DrawItem::Effect effect, DrawItem::Slab slab)
{
    kr::Reference<DrawItem> item(new DrawItem(*this, effect, slab));
    item->transform(getTransformation().getTransform());
    return item;
}

// The flag names are bit positions, hence the shifts that combine them into one mask.
bool DrawSceneLeaf::isNewShape() const
{
    return areDirtyFlagsSet((1 << eNewNode) | (1 << eIdentity) | (1 << eShape));
}

void DrawSceneLeaf::updateTransform(const krLinear::AffineMatrix& m)
{
    // The set holds a reference to each item, which keeps the items alive through the loop.
    kr::set<kr::Reference<DrawItem>> items;
    getItems(items);
    for (const kr::Reference<DrawItem>& item : items)
        item->transform(m);
}

void DrawSceneLeaf::updateVisibility(bool visible)
{
    kr::set<kr::Reference<DrawItem>> items;
    getItems(items);
    for (const kr::Reference<DrawItem>& item : items)
        item->visible(visible);
}

// The order matters: updateItems runs first so that the items exist for the shape, appearance,
// transform and visibility steps, and the box comes last because it reads the meshes and
// transforms these steps leave behind.
void DrawSceneLeaf::postUpdate()
{
    const epKernel::Entity* entity = getEntityPtr();
    const epKernel::EntityOccurrence<epKernel::Entity> occurrence = getEntity();
    // In a symmetric occurrence an entity that is not drawn there is left alone. Its box keeps its
    // last value, which is invalid if the leaf never got past this point.
    if (occurrence.getOccurrence() && occurrence.getOccurrence()->isSymmetric() && entity &&
        !entity->isDrawnSymmetric())
        return;
    const int all = ~0;
    // With the two bits masked out, a mere move or visibility change skips updateItems and just
    // adjusts the existing items.
    if (areDirtyFlagsSet(all & ~((1 << eTransform) | (1 << eVisibility))))
        updateItems();
    if (areDirtyFlagsSet(1 << eShape))
        updateShape();
    if (areDirtyFlagsSet(1 << eAppearance))
        updateAppearance();
    if (areDirtyFlagsSet(1 << eTransform))
        updateTransform(getTransformation().getTransform());
    if (areDirtyFlagsSet(1 << eVisibility))
        updateVisibility(entity && entity->isVisible());
    updateBoundingBox();
}

// Joins the boxes of the items' meshes, each carried through its item's transform. Items without a
// mesh or with an empty one add nothing, while invisible items do count. If nothing contributes,
// the box stays invalid and the view passes over this leaf.
void DrawSceneLeaf::updateBoundingBox()
{
    m_box.setInvalid();
    kr::set<kr::Reference<DrawItem>> items;
    getItems(items);
    for (const kr::Reference<DrawItem>& item : items) {
        if (!item->mesh())
            continue;
        krGeom::BoundingBox box;
        item->mesh()->getBoundingBox(box);
        if (!box.isValid())
            continue;
        box.transform(item->transform());
        // The first usable box is copied and later ones extend it: boxes spanning 0 to 2 and 5 to
        // 6 in X give 0 to 6.
        if (m_box.isValid())
            m_box.extend(box);
        else
            m_box = box;
    }
}

// ---- selection attribute -------------------------------------------------------

const krString::ConstantCString SelectionEntityAttribute::sName = krString::intern("SelectionEntityAttribute");

// Orders by compare(), not by address, so two separate objects describing the same sub-item count
// as one entry. Both references must be non-null, which the callers ensure by rejecting null
// first.
bool SelectionEntityAttribute::SubLess::operator()(const kr::Reference<epKernel::SelectionSubItem>& a,
                                                   const kr::Reference<epKernel::SelectionSubItem>& b) const
{
    return a->compare(*b) < 0;
}

// The base is default-constructed, so just the selection state is copied. The sub-item sets share
// their objects with the other attribute.
SelectionEntityAttribute::SelectionEntityAttribute(const SelectionEntityAttribute& other)
    : epKernel::EntityAttribute(),
      m_selected(other.m_selected),
      m_candidate(other.m_candidate),
      m_effectDisabled(other.m_effectDisabled),
      m_selectedSubItems(other.m_selectedSubItems),
      m_candidateSubItems(other.m_candidateSubItems)
{
}

SelectionEntityAttribute& SelectionEntityAttribute::operator=(const SelectionEntityAttribute& other)
{
    m_selected = other.m_selected;
    m_candidate = other.m_candidate;
    m_effectDisabled = other.m_effectDisabled;
    m_selectedSubItems = other.m_selectedSubItems;
    m_candidateSubItems = other.m_candidateSubItems;
    return *this;
}

// Sub-items are counted and may outlive this attribute, so their mark of being on a list is taken
// off here.
SelectionEntityAttribute::~SelectionEntityAttribute()
{
    for (const auto& s : m_selectedSubItems)
        s->setOnAttributeList(false);
    for (const auto& s : m_candidateSubItems)
        s->setOnAttributeList(false);
}

// Names the same kind of change that reportAppearance emits for an attribute already in place.
int32_t SelectionEntityAttribute::modificationType() const
{
    return epKernel::Entity::eAppearance;
}

void SelectionEntityAttribute::addSubItem(bool selected, const epKernel::SelectionSubItem* subItem)
{
    if (!subItem)
        return;
    // The set holds non-const references and the mark is kept on the sub-item itself, so the const
    // has to go.
    auto* item = const_cast<epKernel::SelectionSubItem*>(subItem);
    item->setOnAttributeList(true);
    subItems(selected).insert(kr::Reference<epKernel::SelectionSubItem>(item));
}

void SelectionEntityAttribute::eraseSubItem(bool selected, const epKernel::SelectionSubItem* subItem)
{
    if (!subItem)
        return;
    auto* item = const_cast<epKernel::SelectionSubItem*>(subItem);
    SubItems& set = subItems(selected);
    // The search goes by compare(), so the object found may be a different one from the argument.
    // The mark is cleared on the stored object, and before the erase, which may release its last
    // reference.
    auto it = set.find(kr::Reference<epKernel::SelectionSubItem>(item));
    if (it == set.end())
        return;
    (*it)->setOnAttributeList(false);
    set.erase(it);
}

bool SelectionEntityAttribute::isSubItemPresent(bool selected, const epKernel::SelectionSubItem* subItem) const
{
    if (!subItem)
        return false;
    auto* item = const_cast<epKernel::SelectionSubItem*>(subItem);
    return subItems(selected).count(kr::Reference<epKernel::SelectionSubItem>(item)) != 0;
}

// Returns null for a null entity and for one without this attribute, so callers need a single
// test.
SelectionEntityAttribute* SelectionEntityAttribute::of(const epKernel::Entity* entity)
{
    if (!entity)
        return nullptr;
    return dynamic_cast<SelectionEntityAttribute*>(entity->getAttribute(sName, nullptr));
}

namespace {

// Listeners tell the kind of change from the modification; one that waits for shape changes, like
// the delete handle's tangent update, ignores this one.
void reportAppearance(epKernel::Entity* entity)
{
    epKernel::EntityModification m(entity, epKernel::Entity::eAppearance);
    entity->getSignal().emit(m);
}

// Removals are handled before additions, so an item in both lists ends up set. An item with a
// sub-item changes the chosen set, and one without changes the flag of the whole entity.
// Attributes stay on the entity when nothing is left in them and are reused by the next addition.
void updateAttributes(const epKernel::SelectionItems& added, const epKernel::SelectionItems& removed, bool selected)
{
    for (const kr::Reference<epKernel::SelectionItem>& item : removed) {
        epKernel::Entity* entity = item->getEntityOcc().getEntityPointer();
        SelectionEntityAttribute* attribute = SelectionEntityAttribute::of(entity);
        // Without an attribute there is nothing to clear. This also covers a null entity, for
        // which of() returns null.
        if (!attribute)
            continue;
        if (const epKernel::SelectionSubItem* sub = item->getSubItem().get())
            attribute->eraseSubItem(selected, sub);
        else if (selected)
            attribute->entitySelected(false);
        else
            attribute->entityCandidate(false);
        // An entity that nobody references any more is not reported.
        if (entity->refs() > 0)
            reportAppearance(entity);
    }
    for (const kr::Reference<epKernel::SelectionItem>& item : added) {
        epKernel::Entity* entity = item->getEntityOcc().getEntityPointer();
        if (!entity)
            continue;
        SelectionEntityAttribute* attribute = SelectionEntityAttribute::of(entity);
        // Owns a newly made attribute until the entity has received it; it stays empty when one
        // was already there, which decides the last step below.
        kr::Reference<SelectionEntityAttribute> made;
        if (!attribute) {
            made = kr::Reference<SelectionEntityAttribute>(new SelectionEntityAttribute());
            attribute = made.get();
        }
        if (const epKernel::SelectionSubItem* sub = item->getSubItem().get())
            attribute->addSubItem(selected, sub);
        else if (selected)
            attribute->entitySelected(true);
        else
            attribute->entityCandidate(true);
        // A new attribute is filled before it is set, so it already carries its state when the
        // entity gets it. An existing one was changed in place, and the entity has to be told
        // separately.
        if (made)
            entity->setAttribute(SelectionEntityAttribute::sName, *made, nullptr);
        else
            reportAppearance(entity);
    }
}

}  // namespace

void updateSelectionEntityAttributes(const epKernel::SelectionItems& added, const epKernel::SelectionItems& removed)
{
    updateAttributes(added, removed, true);
}

// Works on the candidate flag and set alone, so an entity can be selected and a candidate at once
// without one clearing the other.
void updateCandidateEntityAttributes(const epKernel::SelectionItems& added, const epKernel::SelectionItems& removed)
{
    updateAttributes(added, removed, false);
}

}  // namespace epCommonModel
