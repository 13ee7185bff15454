/*
 * Builds the fixed skeleton of a curve model document and finds its parts again. The default group
 * holds the origin axis, the ground plane, the symmetry axis and two instances of one model group;
 * the model group holds its own axis, the mirror plane and the design blocks. commonInit creates
 * and names these parts, and the getters look them up by name and cache them. The cached instances
 * are watched, so that a destroyed one is forgotten. ModelDocument adds the type that can be
 * created and the adding of design blocks.
 */
#include "AddIns/CommonModel/Model/CommonModelDocument.h"

#include "AddIns/CommonModel/Core/CMNames.h"
#include "AddIns/CommonModel/Core/CMStored.h"
#include "AddIns/CommonModel/Core/ClippedPlanes.h"
#include "AddIns/CommonModel/Core/Instances.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Core/ValueEntities.h"
#include "AddIns/CommonModel/Core/DesignBlock.h"
#include "AddIns/CommonModel/Constraints/MirrorBehavior.h"
#include "AddIns/CommonModel/Model/DesignBlockOperator.h"
#include "AddIns/DesignCapture/Graph/DCGraphSearch.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Base/Linear/Line.h"
#include "Kernel/DataModel/DocumentType.h"

namespace epCommonModel {

// Aliases for the strings in names. They are the keys under which commonInit stores the parts and
// the getters search for them, so both sides must keep using the same ones.
const krString::IString& CommonModelDocument::s_rootGroupName = names::rootGroupName;
const krString::IString& CommonModelDocument::s_modelGroupName = names::modelGroupName;
const krString::IString& CommonModelDocument::s_originAxis3d = names::originAxis3d;
const krString::IString& CommonModelDocument::s_modelAxis3d = names::modelAxis3d;
const krString::IString& CommonModelDocument::s_symmAxis3d = names::symmAxis3d;
const krString::IString& CommonModelDocument::s_originTransformName = names::originTransformName;
const krString::IString& CommonModelDocument::s_originSymTransformName = names::originSymTransformName;
const krString::IString& CommonModelDocument::s_symmDefaultPlane = names::symmDefaultPlane;
const krString::IString& CommonModelDocument::s_groundPlaneName = names::groundPlaneName;
const krString::IString& CommonModelDocument::s_designBlockOpName = names::designBlockOpName;
const krString::IString& CommonModelDocument::s_designBlockName = names::designBlockName;
const krString::IString& CommonModelDocument::s_designBlockAxis3dName = names::designBlockAxis3dName;

namespace {

// Takes its own name and its parent's name from the names tables through the CMType value, so the
// two document types differ here only in that value, the creator and the GUID.
class CMDocumentType : public epKernel::DocumentType {
public:
    CMDocumentType(CMType which, epKernel::AddIn* addIn, epKernel::ICreator* creator, const char* guid)
        : DocumentType(names::typeName(which), addIn, names::parentTypeName(which), creator)
    {
        setDocumentTypeName(krString::IString(names::typeName(which).asChar(), krString::UTF8Encoding));
        setGUID(krString::CString(guid));
        setDocumentExtension(krString::IString(u".ils"));
        setIconName(krString::IString(u"Model"));
    }

protected:
    // Protected, so the type cannot live on the stack or be deleted from outside; it is released
    // through its references.
    ~CMDocumentType() override = default;
};

// Returns true only if the registry accepted the type. The slot and the schema of C may be filled
// even when the answer is false.
template <class C>
bool registerDocumentType(epKernel::AddIn* addIn, CMType which, epKernel::ICreator* creator, const char* guid,
                          int revision, int release)
{
    kr::Reference<epKernel::EntityType> made(new CMDocumentType(which, addIn, creator, guid));
    const bool registered = epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(made.get()));
    kr::Reference<epKernel::EntityType>& slot = cmTypeSlot<C>();
    // If the registry refuses the type and the slot is already filled, as on a repeated
    // registration, the earlier type stays and the schema is left alone. If it refuses while the
    // slot is empty, the new type still goes into the slot, and false is returned at the end.
    if (!registered && !slot.isNull())
        return false;
    slot = made;
    cmSchema<C>(revision, release, true);
    return registered;
}

// Accepts null, so commonInit and addDesignBlock can pass on the result of a failed create without
// testing it first.
void nameIt(epKernel::Entity* e, const krString::IString& name)
{
    if (e)
        e->setName(krString::intern_dynamic(name), -1);
}

}  // namespace

void CommonModelDocument::DeletionClient::onDeleted(const epSupport::ReferenceCount* object)
{
    if (!owner)
        return;
    // Only addresses are compared, both as ReferenceCount pointers, because that is the type the
    // signal reports and a derived pointer may have another address. The two tests are
    // independent, so an instance held in both caches is cleared from both.
    if (static_cast<const epSupport::ReferenceCount*>(owner->m_modelInstance) == object)
        owner->m_modelInstance = nullptr;
    if (static_cast<const epSupport::ReferenceCount*>(owner->m_symModelInstance) == object)
        owner->m_symModelInstance = nullptr;
}

CommonModelDocument::CommonModelDocument()
{
    // Both constructors have to set this. Without an owner, onDeleted returns at once and the
    // caches would keep pointers to destroyed instances.
    m_deletion.owner = this;
}

CommonModelDocument::CommonModelDocument(epKernel::IPFContext& context) : Document(context)
{
    m_deletion.owner = this;
}

CommonModelDocument::~CommonModelDocument()
{
    // From here on a deletion signal no longer touches the document, even if it arrives while the
    // members are being destroyed.
    m_deletion.owner = nullptr;
}

bool CommonModelDocument::registerType(epKernel::AddIn* addIn)
{
    // Registered without a creator, unlike ModelDocument, which passes one.
    return registerDocumentType<CommonModelDocument>(addIn, CMType::CommonModelDocument, nullptr,
                                                     "222AE91D-E139-4d4f-BFA3-4F46C920FFFD", 1, 1);
}

CM_DEFINE_TYPE(CommonModelDocument, *epKernel::Document::type())

void CommonModelDocument::watch(epKernel::Instance* instance) const
{
    if (!instance)
        return;
    const epSupport::ReferenceCount* base = instance;
    // updateInstance may pass the same instance again, so the old connection is removed first and
    // one remains. An instance that has been replaced in the cache may stay connected; its
    // destruction then matches no cached pointer and has no effect.
    base->destructionSignal.disconnect(&m_deletion);
    base->destructionSignal.connect(&m_deletion, &DeletionClient::onDeleted);
}

namespace {

epKernel::Entity* memberNamed(epKernel::Group* g, const krString::IString& name)
{
    return g ? g->getEntity(krString::intern_dynamic(name)) : nullptr;
}

}  // namespace

epKernel::Entity* CommonModelDocument::findInDefaultGroup(const krString::IString& name) const
{
    return memberNamed(getDefaultGroup(), name);
}

// Tells whether a cached instance can no longer be used: it is null, or it has left the default
// group.
bool CommonModelDocument::topInstanceModified(epKernel::Instance* instance) const
{
    return !instance || instance->getMembership() != getDefaultGroup();
}

void CommonModelDocument::updateInstance(epKernel::Instance*& cached, const krString::IString& name) const
{
    // A cached instance is reused only while it is a member of the default group. Its name is not
    // compared again, so an instance renamed in place stays cached.
    if (cached && !topInstanceModified(cached))
        return;
    // The entity found may be missing or no instance at all. Null is then cached, watch ignores
    // it, and the next call searches again.
    cached = dynamic_cast<epKernel::Instance*>(findInDefaultGroup(name));
    watch(cached);
}

Axis3dTransformInstance* CommonModelDocument::getModelInstance() const
{
    updateInstance(m_modelInstance, s_originTransformName);
    // The cache holds a plain Instance, so the kind is checked on every call; an instance of
    // another kind under this name gives null.
    return dynamic_cast<Axis3dTransformInstance*>(m_modelInstance);
}

Axis3dTransformInstance* CommonModelDocument::getDefaultSymModelInstance() const
{
    updateInstance(m_symModelInstance, s_originSymTransformName);
    return dynamic_cast<Axis3dTransformInstance*>(m_symModelInstance);
}

epDC::DCGroup* CommonModelDocument::getModelGroup() const
{
    Axis3dTransformInstance* instance = getModelInstance();
    return instance ? dynamic_cast<epDC::DCGroup*>(instance->getGroup()) : nullptr;
}

epKernel::EntityOccurrence<epDC::DCGroup> CommonModelDocument::getModelGroup(
    const epKernel::EntityOccurrence<CommonModelDocument>& occ)
{
    Axis3dTransformInstance* instance = getModelInstance();
    if (!instance || !occ.isValid())
        return epKernel::EntityOccurrence<epDC::DCGroup>();
    // Following the instance extends the occurrence by this step, so the model group is returned
    // together with the path that leads to it. A group of another kind leaves the entity null.
    epKernel::EntityOccurrence<epKernel::Group> followed = occ.followInstance(instance);
    return epKernel::EntityOccurrence<epDC::DCGroup>(followed.getOccurrence(),
                                                     dynamic_cast<epDC::DCGroup*>(followed.getEntity()));
}

// The first successful call also finds the model axis and ties both axes to the model instance;
// later calls return the cached axis. While no origin axis is found, each call repeats the search.
// commonInit fills the cache directly, so it has to tie the axes itself.
Axis3d* CommonModelDocument::getOriginAxis() const
{
    if (!m_originAxis) {
        m_originAxis = dynamic_cast<Axis3d*>(findInDefaultGroup(s_originAxis3d));
        if (Axis3dTransformInstance* instance = getModelInstance()) {
            // The document is itself a group and is searched first; the group behind the instance
            // is the fallback. The cast only removes const for the lookup.
            auto* model = dynamic_cast<epKernel::Group*>(memberNamed(const_cast<CommonModelDocument*>(this), s_modelGroupName));
            if (!model)
                model = instance->getGroup();
            if (model)
                m_modelAxis = dynamic_cast<Axis3d*>(memberNamed(model, s_modelAxis3d));
            instance->setOriginAxis(m_originAxis);
            instance->setTargetAxis(m_modelAxis);
        }
    }
    return m_originAxis;
}

epKernel::EntityOccurrence<Axis3d> CommonModelDocument::getOriginAxis(
    const epKernel::EntityOccurrence<CommonModelDocument>& occ) const
{
    Axis3d* axis = getOriginAxis();
    if (!axis)
        return epKernel::EntityOccurrence<Axis3d>();
    return epKernel::EntityOccurrence<Axis3d>(occ.getOccurrence(), axis);
}

Axis3d* CommonModelDocument::getModelAxis() const
{
    if (!m_modelAxis)
        getOriginAxis();
    return m_modelAxis;
}

Axis3d* CommonModelDocument::getSymmetryAxis() const
{
    if (!m_symmetryAxis)
        m_symmetryAxis = dynamic_cast<Axis3d*>(findInDefaultGroup(s_symmAxis3d));
    return m_symmetryAxis;
}

epKernel::EntityOccurrence<Axis3d> CommonModelDocument::getSymmetryAxis(
    const epKernel::EntityOccurrence<CommonModelDocument>& occ) const
{
    // Without a symmetry axis the result still carries the occurrence, with a null entity;
    // getOriginAxis answers an empty occurrence in that case.
    return epKernel::EntityOccurrence<Axis3d>(occ.getOccurrence(), getSymmetryAxis());
}

// Makes a second instance of the same model group, so both instances show one set of content. The
// given axis serves as origin and as symmetry axis. The returned pointer carries no reference.
Axis3dTransformInstance* CommonModelDocument::createSymmetricInstance(Axis3d* axis)
{
    kr::Reference<Axis3dTransformInstance> made = Axis3dTransformInstance::create(getDefaultGroup(), 6);
    if (made.isNull())
        return nullptr;
    made->setGroup(getModelGroup());
    made->setOriginAxis(axis);
    made->setTargetAxis(getModelAxis());
    made->setSymmetryAxis(axis);
    return made.get();
}

// Switches the behaviour of the model group, not the symmetric instance. Without a model group or
// a behaviour nothing happens, and getSymmetryActive answers false.
void CommonModelDocument::toggleSymmetry(bool on)
{
    epDC::DCGroup* model = getModelGroup();
    if (model && !model->getBehavior().isNull())
        model->getBehavior()->setActive(on);
}

bool CommonModelDocument::getSymmetryActive() const
{
    epDC::DCGroup* model = getModelGroup();
    return model && !model->getBehavior().isNull() && model->getBehavior()->isActive();
}

void CommonModelDocument::commonInit(epDC::DCGroup* root)
{
    // Declared outside the branch so that a newly made root stays referenced until the end of the
    // function. A root passed in by the caller is used as it is and is not renamed.
    kr::Reference<epDC::DCGroup> made;
    if (!root) {
        made = epDC::DCGroup::create(this, true, 2);
        root = made.get();
        nameIt(root, s_rootGroupName);
    }
    if (!root)
        return;
    // Must come before the instances: getModelInstance accepts a cached instance only if it
    // belongs to the default group, and createSymmetricInstance creates its instance there.
    setDefaultGroup(root->getId());
    kr::Reference<Axis3d> origin = Axis3d::createDefault(root, 6);
    nameIt(origin.get(), s_originAxis3d);
    m_originAxis = origin.get();
    kr::Reference<GroundPlane> ground = GroundPlane::create(root, 6);
    nameIt(ground.get(), s_groundPlaneName);
    if (!ground.isNull())
        ground->setBoundingBoxExcluded(true);
    kr::Reference<epDC::DCGroup> model = epDC::DCGroup::create(this, false, 2);
    nameIt(model.get(), s_modelGroupName);
    kr::Reference<Axis3d> modelAxis = Axis3d::createDefault(model.get(), 6);
    nameIt(modelAxis.get(), s_modelAxis3d);
    m_modelAxis = modelAxis.get();
    kr::Reference<Axis3dTransformInstance> instance = Axis3dTransformInstance::create(root, 6);
    m_modelInstance = instance.get();
    watch(m_modelInstance);
    nameIt(instance.get(), s_originTransformName);
    if (!instance.isNull()) {
        instance->setGroup(model.get());
        instance->setOriginAxis(m_originAxis);
        instance->setTargetAxis(m_modelAxis);
    }
    kr::Reference<Axis3d> symmetry = Axis3d::createDefault(root, 6);
    nameIt(symmetry.get(), s_symmAxis3d);
    m_symmetryAxis = symmetry.get();
    // Relies on the steps above: it reads the model group through m_modelInstance and the target
    // from m_modelAxis, so the first instance must already have its group and the model axis must
    // be cached.
    Axis3dTransformInstance* sym = createSymmetricInstance(m_symmetryAxis);
    m_symModelInstance = sym;
    watch(m_symModelInstance);
    nameIt(sym, s_originSymTransformName);
    // This is the plane z = 0; a mirror about it takes (1, 2, 3) to (1, 2, -3).
    kr::Reference<WorkPlane> plane = WorkPlane::create(krLinear::Point(0, 0, 0), krLinear::Normal(0, 0, 1),
                                                       model.get(), 6);
    nameIt(plane.get(), s_symmDefaultPlane);
    // The temporary reference returned by create lives until the end of this statement, so the
    // behaviour is already held by mirror when the temporary lets go.
    kr::Reference<epDC::Behavior> mirror(MirrorBehavior::create(plane.get()).get());
    if (!mirror.isNull() && !model.isNull()) {
        // Switched off before it is attached, so a new document starts without symmetry until
        // toggleSymmetry(true).
        mirror->setActive(false);
        model->setBehavior(mirror.get());
    }
    if (sym)
        sym->unbind();
}

bool CommonModelDocument::load(epKernel::Group* group, epKernel::IPFReader* reader)
{
    const bool ok = Document::load(group, reader);
    // Polylines are rederived only after a successful read, and only if the group is a DCGroup;
    // neither test changes the result of the load.
    if (ok)
        if (auto* graph = dynamic_cast<epDC::DCGroup*>(group))
            Polyline2d::rederiveAfterRead(graph);
    return ok;
}

// ---- ModelDocument ----------------------------------------------------------------------

ModelDocument::ModelDocument() = default;

ModelDocument::ModelDocument(epKernel::IPFContext& context) : CommonModelDocument(context) {}

ModelDocument::~ModelDocument() = default;

bool ModelDocument::registerType(epKernel::AddIn* addIn)
{
    // Static because the type is given its address and goes on using it after this function
    // returns.
    static epKernel::SummaryCreator<ModelDocument> creator;
    return registerDocumentType<ModelDocument>(addIn, CMType::ModelDocument, &creator,
                                               "BCA9A47A-B580-467d-ACCE-72DF2F7DCBCA", 0, 2);
}

CM_DEFINE_TYPE(ModelDocument, CommonModelDocument::type())

ModelDocument* ModelDocument::getAsModelDocument(epKernel::Entity* entity)
{
    // Null and entities of other kinds both give null.
    return dynamic_cast<ModelDocument*>(entity);
}

kr::Reference<ModelDocument> ModelDocument::create(int)
{
    // The reference is taken before commonInit passes the document on to the groups it creates.
    // The document is announced as created first and gets its content afterwards. The int argument
    // is not used.
    kr::Reference<ModelDocument> made(new ModelDocument());
    made->notifyEntityCreated();
    made->commonInit(nullptr);
    return made;
}

// The group is ignored: a document is made on its own and not placed inside another group.
kr::Reference<epKernel::Entity> ModelDocument::createEntity(epKernel::Group*, int flags)
{
    return kr::Reference<epKernel::Entity>(create(flags).get());
}

// Returns null if there is no model group or the operator cannot be created. Each call passes the
// same three names, so a name alone does not tell one block from another.
DesignBlockOperator* ModelDocument::addDesignBlock()
{
    epDC::DCGroup* model = getModelGroup();
    if (!model)
        return nullptr;
    kr::Reference<DesignBlockOperator> op = DesignBlockOperator::create(model, 6);
    if (op.isNull())
        return nullptr;
    nameIt(op.get(), s_designBlockOpName);
    op->enableOriginIndicator(false);
    kr::Reference<Axis3d> axis = Axis3d::createDefault(model, 6);
    nameIt(axis.get(), s_designBlockAxis3dName);
    kr::Reference<DesignBlock> block = DesignBlock::create(model, 6);
    nameIt(block.get(), s_designBlockName);
    // The axis is the operator's input and the block its output, so the block depends on the axis
    // through the operator. Both use index 0 of their role.
    op->setInput(epDC::Role(names::RoleAxis, 0, true), axis.get());
    op->setOutput(epDC::Role(names::RoleDesignBlock, 0, true), block.get());
    return op.get();
}

}  // namespace epCommonModel
