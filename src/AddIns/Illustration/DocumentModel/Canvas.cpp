/*
 * Keeps a page's pixel size and resolution and carries changes of them through undo, listeners and
 * layer content. setSize and setResolution open an undo record, write the value, mark the canvas
 * dirty and call update, which emits the change signal. An anchored resize first works out the
 * content shift from the old size, then changes the size, then moves the content without recording
 * the move. Restoring the record swaps the values, computes the opposite shift and lets txnModify
 * signal and move again. A size read from a file is checked before use.
 */
#include "AddIns/Illustration/DocumentModel/Canvas.h"

#include <cstddef>
#include <utility>

#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "Base/Linear/Matrix2.h"
#include "Base/Packet/ReadContext.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Persistence/PFReadInterface.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epIllustration {

namespace {

kr::Reference<epKernel::EntityType>& canvasTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

constexpr int kCanvasMemberFlags = epKernel::kMemberPersistent | epKernel::kMemberTransacted;

}  // namespace

// ---- undo -------------------------------------------------------------------------------

kr::Reference<epKernel::ITxnState> Canvas::CanvasTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new CanvasTxnState());
}

Canvas::CanvasTxnState::~CanvasTxnState() = default;

bool Canvas::CanvasTxnState::cache(void* object, ETxnStateType type)
{
    const bool result = EntityTxnState::cache(object, type);
    auto* c = static_cast<Canvas*>(static_cast<epKernel::TransactedObject*>(object));
    m_sizeX = c->m_sizeX;
    m_sizeY = c->m_sizeY;
    m_resolution = c->m_resolution;
    m_resizeType = c->m_resizeType;
    m_lockAspectRatio = c->m_lockAspectRatio;
    return result;
}

// Swapping instead of copying turns the record into its own opposite: after an undo it holds the
// values that the redo needs.
bool Canvas::CanvasTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    if (!EntityTxnState::restore(object, status, type))
        return false;
    auto* c = static_cast<Canvas*>(static_cast<epKernel::TransactedObject*>(object));
    const int32_t x = m_sizeX, y = m_sizeY;
    m_sizeX = c->m_sizeX;
    m_sizeY = c->m_sizeY;
    std::swap(m_resolution, c->m_resolution);
    std::swap(m_resizeType, c->m_resizeType);
    std::swap(m_lockAspectRatio, c->m_lockAspectRatio);
    // calculate takes the canvas's present size as the old one, so the restored size is written
    // only after it. Undoing a centred resize from 1600 to 2000 gives (1600 - 2000) / 2 = -200,
    // the reverse of the +200 applied by the resize.
    if (x != c->m_sizeX || y != c->m_sizeY) {
        if (m_recomputeOffsets)
            c->calculate(x, y, c->m_resizeType);
        c->m_sizeX = x;
        c->m_sizeY = y;
        c->setDirty();
    }
    // txnModify acts only on a dirty canvas, so setDirty has to come before it.
    c->txnModify();
    return true;
}

// ---- type and creation ------------------------------------------------------------------

bool Canvas::registerType(epKernel::AddIn* addIn)
{
    static epKernel::Creator<Canvas> creator;
    const bool registered = epDC::dcRegisterEntityType(canvasTypeRef(), "Canvas", addIn, "Entity", &creator);
    if (!registered)
        return false;
    kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
        1, epKernel::eSchemaVersion2, epKernel::eSchemaWritten, canvasTypeRef().get(), true);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // The strings are the member names of the stored schema and need not match the fields:
    // m_lockAspectRatio is stored as m_bLockAspectRatio. Renaming a field is harmless, renaming a
    // string changes the format.
    r1->addExplicitMemDesc("m_sizeX", "Int", int64_t(offsetof(Canvas, m_sizeX)), -1, kCanvasMemberFlags);
    r1->addExplicitMemDesc("m_sizeY", "Int", int64_t(offsetof(Canvas, m_sizeY)), -1, kCanvasMemberFlags);
    r1->addExplicitMemDesc("m_resolution", "Int", int64_t(offsetof(Canvas, m_resolution)), -1, kCanvasMemberFlags);
    r1->addExplicitMemDesc("m_bLockAspectRatio", "Bool", int64_t(offsetof(Canvas, m_lockAspectRatio)), -1,
                           kCanvasMemberFlags);
    r1->addExplicitMemDesc("m_aspectRatio", "Double", int64_t(offsetof(Canvas, m_aspectRatio)), -1,
                           kCanvasMemberFlags);
#pragma GCC diagnostic pop
    return true;
}

const epKernel::EntityType& Canvas::type()
{
    return canvasTypeRef().isNull() ? *Entity::type() : *canvasTypeRef();
}

const epKernel::EntityType& Canvas::getType() const { return type(); }

Canvas* Canvas::getAsCanvas(Entity* entity) { return dynamic_cast<Canvas*>(entity); }

kr::Reference<Canvas> Canvas::create(epKernel::Group* owner, int flags)
{
    // A null owner is accepted and gives a free-standing canvas; with an owner the type must be
    // registered and allowed there.
    if (owner && (canvasTypeRef().isNull() || !owner->isAllowed(*canvasTypeRef())))
        return kr::Reference<Canvas>();
    return epDC::dcCreateMember<Canvas>(owner, flags);
}

kr::Reference<epKernel::Entity> Canvas::createEntity(epKernel::Group* owner, int flags)
{
    return kr::Reference<epKernel::Entity>(create(owner, flags).get());
}

Canvas::Canvas() { defineTxnStateCreator(&CanvasTxnState::create); }

Canvas::Canvas(epKernel::IPFContext& context) : Entity(context)
{
    defineTxnStateCreator(&CanvasTxnState::create);
}

Canvas::~Canvas() = default;

void Canvas::readData(epKernel::IPFReadInterface* reader)
{
    Entity::readData(reader);
    // A damaged size would make every image of the page that large.
    if (m_sizeX < 1 || m_sizeX > kMaxSize || m_sizeY < 1 || m_sizeY > kMaxSize) {
        // The message needs the packet context of a binary reader; without one the size is
        // replaced silently. Both sides go back to the default together, so 0 x 900 becomes 1600 x
        // 1200.
        auto* r = dynamic_cast<epKernel::PFBinReadInterface*>(reader);
        if (r && r->getPacketContext())
            r->getPacketContext()->badData("Canvas size %d x %d is outside 1 to %d.\n", static_cast<int>(m_sizeX),
                                           static_cast<int>(m_sizeY), static_cast<int>(kMaxSize));
        m_sizeX = kDefaultSizeX;
        m_sizeY = kDefaultSizeY;
    }
}

// ---- size and resolution ----------------------------------------------------------------

void Canvas::setSize(int x, int y)
{
    if (x == m_sizeX && y == m_sizeY)
        return;
    // Opened before the fields are written, so that the undo record can take the old values. The
    // test above keeps an unchanged size from leaving a record or a signal.
    transact(1);
    m_sizeX = x;
    m_sizeY = y;
    setDirty();
    update();
}

void Canvas::setResolution(int r)
{
    if (r == m_resolution)
        return;
    transact(1);
    m_resolution = r;
    setDirty();
    update();
}

// Halves are truncated toward zero and a full shift is twice the half, so growing and shrinking by
// the same amount cancel exactly. From 1600 x 1200 to 2000 x 1000, eCentreHigh gives dx = 200 and
// dy = -200. A width growing by 5 gives a half of 2 and a full shift of 4, and shrinking by 5
// gives -2 and -4.
void Canvas::resizeShift(int oldX, int oldY, int x, int y, EResizeType type, int& dx, int& dy)
{
    const int halfX = (x - oldX) / 2, halfY = (y - oldY) / 2;
    const int fullX = 2 * halfX, fullY = 2 * halfY;
    switch (type) {
    case eCentreLow: dx = halfX, dy = 0; break;
    case eCentreHigh: dx = halfX, dy = fullY; break;
    case eHighMiddle: dx = fullX, dy = halfY; break;
    case eLowMiddle: dx = 0, dy = halfY; break;
    case eCentre: dx = halfX, dy = halfY; break;
    case eHighHigh: dx = fullX, dy = fullY; break;
    case eLowHigh: dx = 0, dy = fullY; break;
    case eHighLow: dx = fullX, dy = 0; break;
    // eLowLow lands here: the low corner is the origin, so nothing moves.
    default: dx = 0, dy = 0; break;
    }
}

void Canvas::calculate(int x, int y, EResizeType type)
{
    int dx = 0, dy = 0;
    resizeShift(m_sizeX, m_sizeY, x, y, type, dx, dy);
    m_offsetX = dx;
    m_offsetY = dy;
}

void Canvas::resize(int x, int y, EResizeType type)
{
    // Has to run before setSize, because it reads the old size from the members.
    calculate(x, y, type);
    // Set before setSize opens the undo record, so that the record caches this anchor and undo
    // computes the shift with it.
    setResizeType(type);
    // Copied now because setSize emits the change signal, and a listener may call
    // resetLocationOffset.
    const int dx = m_offsetX, dy = m_offsetY;
    setSize(x, y);
    if (auto* state = dynamic_cast<CanvasTxnState*>(getTxnState()))
        state->setRecomputeOffsets(true);
    moveContent(dx, dy);
}

void Canvas::moveContent(int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return;
    // The move is redone by the canvas's own restore, not recorded.
    epKernel::TxnHelper::instance().suppress();
    transform(dx, dy);
    epKernel::TxnHelper::instance().unsuppress();
}

void Canvas::transform(int dx, int dy)
{
    krLinear::AffineMatrix2 m;
    m.identity();
    m.translate(dx, dy);
    pageRootTransform(*this, m);
}

void Canvas::setAspectRatio(double ratio)
{
    if (m_lockAspectRatio)
        m_aspectRatio = ratio;
}

krLinear::Point2 Canvas::getLocationOffset() const { return krLinear::Point2(m_offsetX, m_offsetY); }

void Canvas::resetLocationOffset() { m_offsetX = m_offsetY = 0; }

void Canvas::setDirtyFlags(EModification m)
{
    // The mask keeps the shift count within 0 to 31. eSizeChanged is bit 1, so it sets the value
    // 2.
    m_dirtyFlags |= 1u << (static_cast<uint32_t>(m) & 31u);
    modified(eAppearance);
}

void Canvas::update()
{
    if (m_changed.numConnections() == 0 || !m_dirty)
        return;
    // The flag is raised before the signal, so listeners can already ask isSizeChanged, and the
    // dirty mark is dropped only after they have run. A resolution change raises the same flag.
    setDirtyFlags(eSizeChanged);
    m_changed.emit();
    resetDirty();
}

// ---- entity overrides -------------------------------------------------------------------

void Canvas::txnDestroy() { Entity::txnDestroy(); }

// After a setter whose signal was heard, the canvas is no longer dirty and this stops early, so
// the content is not moved twice. Restore marks the canvas dirty again to get past the test.
void Canvas::txnModify()
{
    Entity::txnModify();
    if (!canDoModification(true) || !m_dirty)
        return;
    // Read before update for the same reason as in resize: a listener may clear the offset.
    const int dx = m_offsetX, dy = m_offsetY;
    update();
    if (dx != 0 || dy != 0)
        transform(dx, dy);
    illustrationSizeChanged(*this, m_sizeX, m_sizeY);
}

void Canvas::deepCopy(epKernel::CloneContext& context)
{
    Entity::deepCopy(context);
    const Canvas* source = dynamic_cast<const Canvas*>(context.getSource());
    if (!source)
        return;
    // The pending dirty state goes along with the values, while listeners, resize type and
    // location offset are not taken over.
    m_sizeX = source->m_sizeX;
    m_sizeY = source->m_sizeY;
    m_resolution = source->m_resolution;
    m_lockAspectRatio = source->m_lockAspectRatio;
    m_aspectRatio = source->m_aspectRatio;
    m_dirty = source->m_dirty;
    m_dirtyFlags = source->m_dirtyFlags;
}

kr::Reference<epKernel::Entity> Canvas::clone(epKernel::CloneContext& context)
{
    return epDC::dcCloneEntity<Canvas>(context, epDC::dcCloneOwner(context), canvasTypeRef().get());
}

}  // namespace epIllustration
