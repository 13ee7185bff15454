/*
 * Scales the damaged pixels of a layer by its opacity, or clears them while the operator is
 * disabled. computeTile first hands the input's damage on to the output; compute then works
 * through the same damage tile by tile. Both settings change through setters that open a
 * transaction, write the field and announce a visibility change, and the transaction state swaps
 * the same two fields to undo or redo. registerType fills the type reference that type() reads and
 * then describes the two settings for storage.
 */
#include "AddIns/Illustration/GraphOperators/OpacityOperator.h"

#include <cstddef>

#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "Base/OS/DebugChannel.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/PropertyMembers.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

namespace epIllustration {

namespace {

kr::Reference<epKernel::EntityType>& opacityTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

}  // namespace

// Stands outside the unnamed namespace because OpacityOperator befriends a struct of this name in
// epIllustration. Moved inside, it would be a different type and could not take the offsets of the
// private fields.
struct OpacityOperatorSchema {
    static void add(epKernel::AddIn* addIn)
    {
        // Revision 1 hands the values read to the setters.
        kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
            1, epKernel::eSchemaVersion1, epKernel::eSchemaReadOnly, opacityTypeRef().get(), true);
        const int refFlags = epKernel::kMemberPersistent | epKernel::kMemberTransacted | epKernel::kMemberObsolete;
        r1->addMember(new epKernel::PropRefMemberDesc<bool, OpacityOperator>(
            krString::CString("m_enable"), "Bool", addIn, 0, &OpacityOperator::setEnable, refFlags));
        // Because the value passes through setOpacity, an opacity outside 0 to 1 is ignored on
        // reading and the field keeps what it had, 1.0 in a new operator.
        r1->addMember(new epKernel::PropRefMemberDesc<double, OpacityOperator>(
            krString::CString("m_opacity"), "Double", addIn, 0, &OpacityOperator::setOpacity, refFlags));
        kr::Reference<epKernel::MemberDescHelper> r2 = epKernel::MemberDescHelper::registerEntitySchema(
            2, static_cast<epKernel::ESchemaVersion>(4), epKernel::eSchemaWritten, opacityTypeRef().get(), true);
        const int flags = epKernel::kMemberPersistent | epKernel::kMemberTransacted;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        // Revision 2 is described by field offsets instead of setters. The stored name stays
        // m_enable, as in revision 1, although the field is m_enabled, so renaming the field must
        // not change the string.
        r2->addExplicitMemDesc("m_enable", "Bool", int64_t(offsetof(OpacityOperator, m_enabled)), -1, flags);
        r2->addExplicitMemDesc("m_opacity", "Double", int64_t(offsetof(OpacityOperator, m_opacity)), -1, flags);
#pragma GCC diagnostic pop
    }
};

kr::Reference<epKernel::ITxnState> OpacityOperator::OpacityOperatorTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new OpacityOperatorTxnState());
}

OpacityOperator::OpacityOperatorTxnState::~OpacityOperatorTxnState() = default;

bool OpacityOperator::OpacityOperatorTxnState::cache(void* object, ETxnStateType type)
{
    if (!IllustrationOperatorTxnState::cache(object, type))
        return false;
    // The void pointer has to be cast back to TransactedObject first; only the second cast can
    // then adjust it to the derived class.
    auto* op = static_cast<OpacityOperator*>(static_cast<epKernel::TransactedObject*>(object));
    m_enabled = op->m_enabled;
    m_opacity = op->m_opacity;
    return true;
}

bool OpacityOperator::OpacityOperatorTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    if (!IllustrationOperatorTxnState::restore(object, status, type))
        return false;
    auto* op = static_cast<OpacityOperator*>(static_cast<epKernel::TransactedObject*>(object));
    // Swapping leaves the replaced values in this state, so the next restore brings them back: one
    // state serves undo and redo alike.
    std::swap(m_enabled, op->m_enabled);
    std::swap(m_opacity, op->m_opacity);
    // Compared after the swap, the two sides still differ exactly when the restore changed
    // something; otherwise no change is announced.
    if (m_enabled != op->m_enabled || m_opacity != op->m_opacity) {
        op->txnModify();
        op->modified(Entity::eVisibility, nullptr);
    }
    return true;
}

OpacityOperator::OpacityOperator() { defineTxnStateCreator(&OpacityOperatorTxnState::create); }

OpacityOperator::OpacityOperator(epKernel::IPFContext& context) : LayerProcessingOperator(context)
{
    defineTxnStateCreator(&OpacityOperatorTxnState::create);
}

OpacityOperator::~OpacityOperator() = default;

bool OpacityOperator::registerType(epKernel::AddIn* addIn)
{
    static epKernel::Creator<OpacityOperator> creator;
    if (!epDC::dcRegisterEntityType(opacityTypeRef(), "epIllustration::OpacityOperator", addIn,
                                    "epIllustration::LayerProcessingOperator", &creator))
        return false;
    // The schema is attached to the type reference, which dcRegisterEntityType has to fill first.
    OpacityOperatorSchema::add(addIn);
    return true;
}

const epKernel::EntityType& OpacityOperator::type()
{
    // Until registerType has run the reference is null, and the base type stands in for it.
    return opacityTypeRef().isNull() ? LayerProcessingOperator::type() : *opacityTypeRef();
}

const epKernel::EntityType& OpacityOperator::getType() const { return type(); }

OpacityOperator* OpacityOperator::getAsOpacityOperator(epKernel::Entity* entity)
{
    return dynamic_cast<OpacityOperator*>(entity);
}

kr::Reference<OpacityOperator> OpacityOperator::create(epKernel::Group* group, int flags)
{
    if (group && !group->isAllowed(type()))
        return kr::Reference<OpacityOperator>();
    return epDC::dcCreateMember<OpacityOperator>(group, flags);
}

kr::Reference<epKernel::Entity> OpacityOperator::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

void OpacityOperator::setEnable(bool enable)
{
    if (enable == m_enabled)
        return;
    // Opened before the assignment, while the field still has the old value for the transaction
    // state to cache.
    transact(1);
    m_enabled = enable;
    txnModify();
    modified(Entity::eVisibility, nullptr);
}

void OpacityOperator::setOpacity(double opacity)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected along
    // with values outside 0 to 1.
    if (!(opacity >= 0 && opacity <= 1) || opacity == m_opacity)
        return;
    transact(1);
    m_opacity = opacity;
    txnModify();
    modified(Entity::eVisibility, nullptr);
}

void OpacityOperator::txnDestroy() { DCOperator::txnDestroy(); }

void OpacityOperator::deepCopy(epKernel::CloneContext& context)
{
    LayerProcessingOperator::deepCopy(context);
    const auto* source = dynamic_cast<const OpacityOperator*>(context.getSource());
    if (!source)
        return;
    // The setters return early on equal values, so copying a source that matches this operator
    // records and announces nothing.
    setEnable(source->m_enabled);
    setOpacity(source->m_opacity);
}

kr::Reference<epKernel::Entity> OpacityOperator::clone(epKernel::CloneContext& context)
{
    return epDC::dcCloneEntity<OpacityOperator>(context, epDC::dcCloneOwner(context), &type());
}

uint8_t OpacityOperator::fillValue(double opacity)
{
    // Adding 0.5 before the truncating cast rounds to nearest: 0.25 gives 63.75, then 64.25, so
    // 64; 0.5 gives 127.5, then 128.
    const double v = opacity * 255;
    return static_cast<uint8_t>(v > 0 ? v + 0.5 : v - 0.5);
}

void OpacityOperator::computeTile(Image* input, Image* output)
{
    // Opacity acts on each pixel alone, so the damage is passed on without being widened.
    output->addDamageTile(input->getViewableDamageTile(), input->getExpandedDamageTile());
}

void OpacityOperator::compute(Image* input, Image* output)
{
    kr::TempReference<ilWQMImage> in = input->getWQMImage(false);
    if (in.isNull())
        return;
    const ilTileManager& damage = input->getExpandedDamageTile();
    const ilTile u = damage.getUnionTile();
    if (u.nx <= 0 || u.ny <= 0 || u.nz <= 0)
        return;
    if (!m_enabled) {
        // One call clears the whole union rectangle, including gaps between the damaged tiles.
        output->clearImage(&u);
        return;
    }
    krOS::DebugTrace trace("OpacityOperator::compute", 1, "paint");
    trace.start();
    const int n = in->getNumChans();
    for (const ilTile& p : damage.getTiles()) {
        const double o = m_opacity;
        // The limits sit close to where the byte would round to 0 or 255. What is left for
        // blending gets a fill from 1 (0.002 * 255 = 0.51) to 254 (just under 0.998 * 255 =
        // 254.49).
        if (o < 0.002) {
            output->clearImage(&p);
        } else if (o >= 0.998) {
            output->copyImageFrom(in, p, p.x, p.y);
        } else {
            uint8_t fill[4];
            const uint8_t v = fillValue(o);
            for (int i = 0; i < 4; ++i)
                fill[i] = v;
            // The blend paints in place, so it runs on a private copy and the input stays as it
            // was. The copy starts at 0, 0: a tile at 100, 40 is moved to the origin here and back
            // to 100, 40 at the end.
            kr::TempReference<ilZTMemoryImg> tmp(
                new ilZTMemoryImg(ilSize(p.nx, p.ny, 1, n), ilTypeUChar, ilOrderInterleaved));
            tmp->copyTile3D(0, 0, 0, p.nx, p.ny, 1, in.get(), p.x, p.y, 0);
            kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(tmp.get()), 1));
            painter->blend_func(BlendFactor(0), BlendFactor(6));
            painter->rect_fill(0, 0, p.nx, p.ny, fill, nullptr);
            // The painter is let go before its image is read back below.
            painter = nullptr;
            // Make sure the output has pixels over the tile, then copy.
            kr::TempReference<ilWQMImage> out = output->getWQMImage(false);
            if (out.isNull())
                continue;
            out->copyTile3D(p.x, p.y, 0, p.nx, p.ny, 1, tmp.get(), 0, 0, 0);
        }
    }
    trace.stop();
}

}  // namespace epIllustration
