/*
 * Keeps two things derived from a page's masks up to date: the outline of the selection, and the
 * composite of the selection with the add-on mask. The two create functions at the end add an
 * operator to the page root and connect it to the root's entities by role; evaluate later finds
 * them again through the same roles. Each evaluation rebuilds its result in full and stores it
 * with transactions switched off on the output. The composite's operator then signals the root
 * that the mask changed.
 */
#include "AddIns/Illustration/GraphOperators/PageMaskOperators.h"

#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/LineSegments.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/GraphOperators/LayerProcessingOperator.h"
#include "AddIns/Illustration/RasterPaint/ImageToLineSegs.h"
#include "AddIns/Illustration/RasterPaint/MaskUtil.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

kr::Reference<epKernel::EntityType>& maskToLineSegmentTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

kr::Reference<epKernel::EntityType>& addOnMaskTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// The type reference is passed by reference so that registration fills the static which the
// operator's type() reads. Each operator class gets its own instantiation, and with it its own
// creator.
template <class Op>
bool registerOperator(kr::Reference<epKernel::EntityType>& ref, const char* name, epKernel::AddIn* addIn)
{
    // Static because its address is handed to the registration and has to stay valid after this
    // call.
    static epKernel::Creator<Op> creator;
    if (!epDC::dcRegisterEntityType(ref, name, addIn, "epIllustration::IllustrationOperator", &creator))
        return false;
    // No members are added to the schema, as neither operator class declares fields of its own.
    epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion1, epKernel::eSchemaWritten, ref.get(),
                                                     true);
    return true;
}

// Derived data: the change must not enter the undo history.
template <class E, class F>
void withoutUndo(E* entity, F change)
{
    // The earlier setting is put back rather than simply true, so an entity that was not
    // transactable before stays that way.
    const bool was = entity->getIsTransactable();
    entity->setTransactable(false);
    change();
    entity->setTransactable(was);
}

// Canvas size and page root of the operator's illustration; false outside one.
bool pageOf(epKernel::Entity& op, int& width, int& height, RootLayerGroup*& root)
{
    // Set whatever the result: root is null when the operator's group is not a page root, and the
    // function can still return true if the lookup finds a canvas size. Callers have to test root
    // separately.
    root = RootLayerGroup::getAsRootLayerGroup(op.getMembership());
    return operatorCanvasSize(op, width, height) && width > 0 && height > 0;
}

}  // namespace

// ---- mask to line segments ----------------------------------------------------------------

const krString::ConstantCString& MaskToLineSegmentOperator::roleInput()
{
    // Wiring and lookup both take the role from this function, so the two cannot drift apart. The
    // string is interned once, on the first call.
    static const krString::ConstantCString s = krString::intern("RoleMaskToLineSegment_Input");
    return s;
}
const krString::ConstantCString& MaskToLineSegmentOperator::roleOutput()
{
    static const krString::ConstantCString s = krString::intern("RoleMaskToLineSegment_Output");
    return s;
}

MaskToLineSegmentOperator::MaskToLineSegmentOperator() = default;
MaskToLineSegmentOperator::MaskToLineSegmentOperator(epKernel::IPFContext& context) : IllustrationOperator(context) {}
MaskToLineSegmentOperator::~MaskToLineSegmentOperator() = default;

bool MaskToLineSegmentOperator::registerType(epKernel::AddIn* addIn)
{
    return registerOperator<MaskToLineSegmentOperator>(maskToLineSegmentTypeRef(),
                                                       "epIllustration::MaskToLineSegmentOperator", addIn);
}

const epKernel::EntityType& MaskToLineSegmentOperator::type()
{
    // Before registration the reference is null, and dereferencing it would fail; the base type is
    // returned instead.
    return maskToLineSegmentTypeRef().isNull() ? IllustrationOperator::type() : *maskToLineSegmentTypeRef();
}

const epKernel::EntityType& MaskToLineSegmentOperator::getType() const { return type(); }

MaskToLineSegmentOperator* MaskToLineSegmentOperator::getAsMaskToLineSegmentOperator(epKernel::Entity* entity)
{
    return dynamic_cast<MaskToLineSegmentOperator*>(entity);
}

kr::Reference<MaskToLineSegmentOperator> MaskToLineSegmentOperator::create(epKernel::Group* group, int flags)
{
    // A group that does not accept this type yields a null reference, which callers have to test.
    // Without a group the question is skipped.
    if (group && !group->isAllowed(type()))
        return kr::Reference<MaskToLineSegmentOperator>();
    return epDC::dcCreateMember<MaskToLineSegmentOperator>(group, flags);
}

kr::Reference<epKernel::Entity> MaskToLineSegmentOperator::createEntity(epKernel::Group* group, int flags)
{
    // The temporary from create lives until the end of the full expression, so the entity is still
    // held when the new reference takes it over.
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

void MaskToLineSegmentOperator::deepCopy(epKernel::CloneContext& context) { epDC::DCOperator::deepCopy(context); }

kr::Reference<epKernel::Entity> MaskToLineSegmentOperator::clone(epKernel::CloneContext& context)
{
    return epDC::dcCloneEntity<MaskToLineSegmentOperator>(context, epDC::dcCloneOwner(context), &type());
}

MaskImage* MaskToLineSegmentOperator::getInputMaskImage() const
{
    // The role, index 0 and flag must match those given to setInput in
    // createMaskToLineSegmentOperator, or the mask is not found.
    return MaskImage::getAsMaskImage(getInputEntity(epDC::Role(roleInput(), 0, true)));
}

LineSegments* MaskToLineSegmentOperator::getOutputLineSegments() const
{
    return LineSegments::getAsLineSegments(getOutputEntity(epDC::Role(roleOutput(), 0, true)));
}

// Returns false when the operator has no group or no canvas size can be had. A missing output is
// not a failure: there is nothing to store, so the result is true.
bool MaskToLineSegmentOperator::evaluate(epKernel::EvaluationContext*)
{
    if (!getDCGroup())
        return false;
    MaskImage* mask = getInputMaskImage();
    LineSegments* segments = getOutputLineSegments();
    int width = 0, height = 0;
    if (!operatorCanvasSize(*this, width, height))
        return false;
    if (!segments)
        return true;
    // Starts empty and is stored whatever happens below, so a missing or invalid mask, or pixels
    // that are not an ilSmartImage, replace the old outline with an empty one.
    kr::vector<kr::vector<LineSeg>> lists;
    if (mask && mask->isValid()) {
        // Holds a reference to the pixels while the raw smart pointer below is in use.
        kr::TempReference<ilWQMImage> pixels = mask->getWQMImage(false);
        ilSmartImage* smart = ilSmartImage::As_ilSmartImage(pixels.get());
        if (smart) {
            // Confines the conversion to the part of the mask on the canvas. Bounds from x 900 to
            // 1199 on a canvas 1000 wide leave 900 to 999.
            const ilTile area(smart->getBounds(), ilTile(0, 0, 0, width, height, 1));
            ImageToLineSegsConvertor convertor(kr::TempReference<ilSmartImage>(smart), area);
            lists = convertor.doConvert(width, height, true);
        }
    }
    withoutUndo(segments, [&] { segments->setLineSegsList(lists); });
    return true;
}

// ---- add-on mask ----------------------------------------------------------------------------

const krString::ConstantCString& AddOnMaskOperator::roleInputMask()
{
    static const krString::ConstantCString s = krString::intern("sRoleAddOnMask_InputMask");
    return s;
}
const krString::ConstantCString& AddOnMaskOperator::roleInputAddOnMask()
{
    static const krString::ConstantCString s = krString::intern("sRoleAddOnMask_InputAddOnMask");
    return s;
}
const krString::ConstantCString& AddOnMaskOperator::roleOutputCompositeMask()
{
    static const krString::ConstantCString s = krString::intern("sRoleAddOnMask_OutputCompositeMask");
    return s;
}

AddOnMaskOperator::AddOnMaskOperator() = default;
AddOnMaskOperator::AddOnMaskOperator(epKernel::IPFContext& context) : IllustrationOperator(context) {}
AddOnMaskOperator::~AddOnMaskOperator() = default;

bool AddOnMaskOperator::registerType(epKernel::AddIn* addIn)
{
    return registerOperator<AddOnMaskOperator>(addOnMaskTypeRef(), "epIllustration::AddOnMaskOperator", addIn);
}

const epKernel::EntityType& AddOnMaskOperator::type()
{
    // Falls back to the base type as long as registerOperator has not filled the reference.
    return addOnMaskTypeRef().isNull() ? IllustrationOperator::type() : *addOnMaskTypeRef();
}

const epKernel::EntityType& AddOnMaskOperator::getType() const { return type(); }

AddOnMaskOperator* AddOnMaskOperator::getAsAddOnMaskOperator(epKernel::Entity* entity)
{
    return dynamic_cast<AddOnMaskOperator*>(entity);
}

kr::Reference<AddOnMaskOperator> AddOnMaskOperator::create(epKernel::Group* group, int flags)
{
    if (group && !group->isAllowed(type()))
        return kr::Reference<AddOnMaskOperator>();
    return epDC::dcCreateMember<AddOnMaskOperator>(group, flags);
}

kr::Reference<epKernel::Entity> AddOnMaskOperator::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

// There are no fields to copy here, so the work is left to DCOperator.
void AddOnMaskOperator::deepCopy(epKernel::CloneContext& context) { epDC::DCOperator::deepCopy(context); }

kr::Reference<epKernel::Entity> AddOnMaskOperator::clone(epKernel::CloneContext& context)
{
    return epDC::dcCloneEntity<AddOnMaskOperator>(context, epDC::dcCloneOwner(context), &type());
}

MaskImage* AddOnMaskOperator::getInputMaskImage() const
{
    return MaskImage::getAsMaskImage(getInputEntity(epDC::Role(roleInputMask(), 0, true)));
}

MaskImage* AddOnMaskOperator::getInputAddOnMaskImage() const
{
    return MaskImage::getAsMaskImage(getInputEntity(epDC::Role(roleInputAddOnMask(), 0, true)));
}

MaskImage* AddOnMaskOperator::getOutputCompositMask() const
{
    // Shares its role with the setOutput call in createAddOnMaskOperator; both have to change
    // together.
    return MaskImage::getAsMaskImage(getOutputEntity(epDC::Role(roleOutputCompositeMask(), 0, true)));
}

bool AddOnMaskOperator::evaluate(epKernel::EvaluationContext*)
{
    if (!getDCGroup())
        return false;
    MaskImage* mask = getInputMaskImage();
    MaskImage* addOn = getInputAddOnMaskImage();
    MaskImage* composite = getOutputCompositMask();
    int width = 0, height = 0;
    RootLayerGroup* root = nullptr;
    // Unlike the outline's operator, this one also refuses a canvas of zero or negative width or
    // height.
    if (!pageOf(*this, width, height, root))
        return false;
    // Leaves before the signal too, so without a composite the root is told nothing.
    if (!composite)
        return true;
    // A mask counts as used only if it is connected and valid; a null pointer and an invalid mask
    // are treated alike from here on.
    const bool maskUsed = mask && mask->isValid();
    const bool addOnUsed = addOn && addOn->isValid();
    // True when exactly one mask is in use. That mask alone decides the result, so its pixels are
    // shared instead of copied.
    if (maskUsed != addOnUsed) {
        withoutUndo(composite, [&] { composite->shareWQMImageWith(maskUsed ? mask : addOn, false); });
    } else {
        // A new image is made each time instead of painting into the composite's present one,
        // which may be shared with a mask since an earlier evaluation and would change that mask
        // as well. With neither mask in use it is stored as made, filled with NullMaskPixel.
        kr::TempReference<ilSmartImage> made(new ilSmartImage(NullMaskPixel));
        // In this branch both flags are equal, so maskUsed also means that addOn can be
        // dereferenced. The add-on is copied first and then multiplied by the selection in place.
        // A selection of 1 over an add-on of 255 gives 1 * 255 / 255 = 1, whereas 255 / 256 would
        // truncate to 0.
        if (maskUsed) {
            kr::TempReference<ilWQMImage> a = addOn->getWQMImage(false);
            kr::TempReference<ilWQMImage> m = mask->getWQMImage(false);
            // If the add-on has no pixels, the image keeps its null value over the canvas and the
            // product starts from that.
            if (!a.isNull())
                made->copyTile3D(0, 0, 0, width, height, 1, a.get(), 0, 0, 0);
            // Rounded by 255: the painter's (0, 6) truncates by 256, which
            // turned a faint selection over a full add-on into nothing.
            if (!m.isNull())
                epMaskUtil::multiplyMasks(made.get(), m.get(), ilTile(0, 0, 0, width, height, 1), false);
        }
        withoutUndo(composite, [&] { composite->setWQMImage(kr::TempReference<ilWQMImage>(made.get()), false); });
    }
    // Emitted after the composite is stored, so that listeners reading it find the new pixels. It
    // goes out on every evaluation that gets this far, even if the result equals the previous one.
    if (root)
        root->getMaskChangedSignal().emit(root);
    return true;
}

// ---- the page root's wiring -----------------------------------------------------------------

namespace {

// Creates an operator of the given class in the root and names it; null when there is no root or
// the group does not accept the type. The pointer returned carries no reference, so the operator
// has to be kept alive by the group it was created in.
template <class Op>
Op* namedOperator(epKernel::Group* root, const krString::ConstantCString& name)
{
    if (!root)
        return nullptr;
    kr::Reference<Op> op = Op::create(root, 6);
    if (op.isNull())
        return nullptr;
    op->setName(memberKeyName(name), -1);
    return op.get();
}

}  // namespace

bool createMaskToLineSegmentOperator(epKernel::Group* group)
{
    RootLayerGroup* root = RootLayerGroup::getAsRootLayerGroup(group);
    // Both ends are checked before the operator is created, so a root that lacks one of them is
    // not left with an unconnected operator.
    if (!root || !root->getMask() || !root->getMaskLineSegments())
        return false;
    MaskToLineSegmentOperator* op = namedOperator<MaskToLineSegmentOperator>(root, names::maskToLineSegmentOp());
    if (!op)
        return false;
    op->setInput(epDC::Role(MaskToLineSegmentOperator::roleInput(), 0, true), root->getMask());
    op->setOutput(epDC::Role(MaskToLineSegmentOperator::roleOutput(), 0, true), root->getMaskLineSegments());
    return true;
}

// Needs a page root that already has its selection, add-on and composite masks; for any other
// group, or if one of them is missing, it returns false and creates nothing.
bool createAddOnMaskOperator(epKernel::Group* group)
{
    RootLayerGroup* root = RootLayerGroup::getAsRootLayerGroup(group);
    if (!root || !root->getMask() || !root->getAddOnMask() || !root->getCompositeMask())
        return false;
    AddOnMaskOperator* op = namedOperator<AddOnMaskOperator>(root, names::addOnMaskOp());
    if (!op)
        return false;
    // The two inputs are told apart by role, not by index: both use index 0. Exchanging the roles
    // would make evaluate take one mask for the other.
    op->setInput(epDC::Role(AddOnMaskOperator::roleInputMask(), 0, true), root->getMask());
    op->setInput(epDC::Role(AddOnMaskOperator::roleInputAddOnMask(), 0, true), root->getAddOnMask());
    op->setOutput(epDC::Role(AddOnMaskOperator::roleOutputCompositeMask(), 0, true), root->getCompositeMask());
    return true;
}

}  // namespace epIllustration
