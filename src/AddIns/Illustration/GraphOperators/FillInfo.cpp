/*
 * Holds the settings of a flood or gradient fill as an entity that can be stored, undone and
 * cloned. An edit first calls transact(), so that the old values can be cached, then changes the
 * field, and in most cases marks what has to be redone and sends modified(). Undo and redo swap
 * the cached values with the live ones, after which txnModify() tells the fill tool which gradient
 * keys came and went. The text variant watches a text entity and takes its colour from the font.
 */
#include "AddIns/Illustration/GraphOperators/FillInfo.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <utility>

#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/VectorUtilities/FillToolServices.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Persistence/PFMemberKinds.h"

namespace epIllustration {

namespace {

// Null until FillInfo::registerType() has run, which create() and type() test for.
kr::Reference<epKernel::EntityType>& fillTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

kr::Reference<epKernel::EntityType>& textFillTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// Keeps the order of the keys, so entry j belongs to key j.
kr::vector<double> positionsOf(const kr::vector<ColorSequenceIndex>& keys)
{
    kr::vector<double> out;
    out.reserve(keys.size());
    for (const ColorSequenceIndex& k : keys)
        out.push_back(k.position);
    return out;
}

bool holds(const kr::vector<double>& list, double x)
{
    // Exact equality is enough here, because the positions in both lists are copies of key
    // positions and not results of arithmetic.
    return std::find(list.begin(), list.end(), x) != list.end();
}

// The kind of fill: revision 1 stored the mode alone (its 3 is today's 4);
// later revisions a format marker 1, then the mode.
class GradientModeMemberDesc : public epKernel::MemberDescBase {
public:
    explicit GradientModeMemberDesc(int flags)
        : MemberDescBase("m_eGradientMode", epKernel::TypeRegistry::get()->getType("Int"), 0, flags)
    {
    }
    bool isVirtual() const override { return true; }
    int size() const override { return 4; }
    // Has to match what readData() expects from revision 2 on: a stored texture, mode 4, goes out
    // as the two integers 1 and 4.
    void writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity) override
    {
        auto* fill = FillInfo::getAsFillInfo(entity);
        if (!writer || !fill)
            return;
        writer->writeInt(1);
        writer->writeInt(int32_t(fill->getFloodFillType()));
    }
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity, int revision) override
    {
        auto* fill = FillInfo::getAsFillInfo(entity);
        if (!reader || !fill)
            return;
        int32_t value = 0;
        // The old layout has no marker, so its first integer is already the mode. A 3 becomes 4,
        // and the other values are taken as they are.
        if (revision <= 1) {
            if (reader->readInt(value))
                take(fill, value == 3 ? int32_t(FillInfo::eFillStoredTexture) : value);
            return;
        }
        int32_t marker = 0;
        // The mode is read only after a marker of 1; with another marker, or a failed read, the
        // fill keeps its mode.
        if (reader->readInt(marker) && marker == 1 && reader->readInt(value))
            take(fill, value);
    }
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity) override
    {
        // Without a revision the data is taken to be in the layout with the marker.
        readData(reader, entity, 2);
    }

private:
    // Bad data leaves the mode as it was.
    static void take(FillInfo* fill, int32_t value)
    {
        // The range is tested on the integer before it is cast, so a value outside the enumeration
        // cannot reach the fill. A good value goes through the ordinary setter, with its
        // transaction and its signal.
        if (value >= FillInfo::eFillSolid && value <= FillInfo::eFillStoredTexture)
            fill->setFloodFillType(FillInfo::EGradientMode(value));
    }
};

const int kStored = epKernel::kMemberPersistent | epKernel::kMemberTransacted;

}  // namespace

// Ties each stored name to a field by type name and byte offset. The type name must agree with the
// field's real type, as nothing here lets the compiler check it.
struct FillInfoSchema {
    static void add(epKernel::EntityType* t)
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        // Revision 1 is kept for reading only, with its four members flagged obsolete. offsetof on
        // a class that is not standard layout is only conditionally supported, hence the silenced
        // warning.
        kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
            1, epKernel::eSchemaVersion2, epKernel::eSchemaReadOnly, t, true);
        const int old = kStored | epKernel::kMemberObsolete;
        r1->addMember(new GradientModeMemberDesc(old));
        r1->addExplicitMemDesc("m_dTolerance", "Double", int64_t(offsetof(FillInfo, m_dTolerance)), -1, old);
        r1->addExplicitMemDesc("m_bKeepAlpha", "Bool", int64_t(offsetof(FillInfo, m_bKeepAlpha)), -1, old);
        r1->addExplicitMemDesc("m_colorSequence", "epIllustration::ColorSequence",
                               int64_t(offsetof(FillInfo, m_colorSequence)), -1, old);

        // Holds the four members of revision 1 again, the mode now with its marker, and adds the
        // ranges, opacity and flips.
        kr::Reference<epKernel::MemberDescHelper> r2 = epKernel::MemberDescHelper::registerEntitySchema(
            2, epKernel::eSchemaVersion8, epKernel::eSchemaWritten, t, true);
        r2->addMember(new GradientModeMemberDesc(kStored));
        r2->addExplicitMemDesc("m_dTolerance", "Double", int64_t(offsetof(FillInfo, m_dTolerance)), -1, kStored);
        r2->addExplicitMemDesc("m_bKeepAlpha", "Bool", int64_t(offsetof(FillInfo, m_bKeepAlpha)), -1, kStored);
        r2->addExplicitMemDesc("m_colorSequence", "epIllustration::ColorSequence",
                               int64_t(offsetof(FillInfo, m_colorSequence)), -1, kStored);
        r2->addExplicitMemDesc("m_uRange", "Double", int64_t(offsetof(FillInfo, m_uRange)), -1, kStored);
        r2->addExplicitMemDesc("m_vRange", "Double", int64_t(offsetof(FillInfo, m_vRange)), -1, kStored);
        r2->addExplicitMemDesc("m_opacity", "Double", int64_t(offsetof(FillInfo, m_opacity)), -1, kStored);
        r2->addExplicitMemDesc("m_uFlip", "Bool", int64_t(offsetof(FillInfo, m_uFlip)), -1, kStored);
        r2->addExplicitMemDesc("m_vFlip", "Bool", int64_t(offsetof(FillInfo, m_vFlip)), -1, kStored);

        // The bias point, which the fill tool places like the two gradient
        // points and which a reopened document must keep.
        kr::Reference<epKernel::MemberDescHelper> r3 = epKernel::MemberDescHelper::registerEntitySchema(
            3, epKernel::eSchemaVersion8, epKernel::eSchemaWritten, t, false);
        r3->addExplicitMemDesc("m_biasPoint", "LPoint2", int64_t(offsetof(FillInfo, m_biasPoint)), -1, kStored);
#pragma GCC diagnostic pop
    }
};

// ---- undo -------------------------------------------------------------------------------

kr::Reference<epKernel::ITxnState> FillInfo::FillInfoTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new FillInfoTxnState());
}

FillInfo::FillInfoTxnState::~FillInfoTxnState() = default;

// Copies the fill's values as they stand before an edit. The position list is made from the same
// keys, and restore() relies on the two agreeing.
bool FillInfo::FillInfoTxnState::cache(void* object, ETxnStateType type)
{
    if (!EntityTxnState::cache(object, type))
        return false;
    // The void pointer is treated as a TransactedObject before the cast down to FillInfo. A direct
    // cast would skip the pointer adjustment that a base class at another offset needs.
    auto* fill = static_cast<FillInfo*>(static_cast<epKernel::TransactedObject*>(object));
    m_mode = fill->m_eGradientMode;
    m_tolerance = fill->m_dTolerance;
    m_keepAlpha = fill->m_bKeepAlpha;
    m_sampleAllLayers = fill->m_sampleAllLayers;
    m_useExpand = fill->m_useExpand;
    m_startPoint = fill->m_startPoint;
    m_endPoint = fill->m_endPoint;
    m_uRange = fill->m_uRange;
    m_vRange = fill->m_vRange;
    m_opacity = fill->m_opacity;
    m_uFlip = fill->m_uFlip;
    m_vFlip = fill->m_vFlip;
    m_keys = fill->m_colorSequence.keys();
    m_leftPositions = positionsOf(m_keys);
    // Nothing has been restored yet; restore() fills this list.
    m_restoredPositions.clear();
    return true;
}

// Swaps instead of copying, so that one state serves undo and redo in turn: after each call it
// holds the values just left. If it held keys at 0 and 1 and the fill has 0, 0.5 and 1, the fill
// ends with two keys and the state with three, ready for the way back.
bool FillInfo::FillInfoTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    // Having nothing to restore counts as success.
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    if (!EntityTxnState::restore(object, status, type))
        return false;
    auto* fill = static_cast<FillInfo*>(static_cast<epKernel::TransactedObject*>(object));
    std::swap(m_mode, fill->m_eGradientMode);
    std::swap(m_tolerance, fill->m_dTolerance);
    std::swap(m_keepAlpha, fill->m_bKeepAlpha);
    std::swap(m_sampleAllLayers, fill->m_sampleAllLayers);
    std::swap(m_useExpand, fill->m_useExpand);
    std::swap(m_startPoint, fill->m_startPoint);
    std::swap(m_endPoint, fill->m_endPoint);
    std::swap(m_uRange, fill->m_uRange);
    std::swap(m_vRange, fill->m_vRange);
    std::swap(m_opacity, fill->m_opacity);
    std::swap(m_uFlip, fill->m_uFlip);
    std::swap(m_vFlip, fill->m_vFlip);

    // The keys swap too: the state keeps the keys being left for the next
    // restore, and both position lists for the reports.
    kr::vector<ColorSequenceIndex> restoring = std::move(m_keys);
    m_keys = fill->m_colorSequence.keys();
    // The old left list describes the keys now coming back, so it becomes the restored list; the
    // new left list is made from the keys that are leaving.
    m_restoredPositions = std::move(m_leftPositions);
    m_leftPositions = positionsOf(m_keys);
    // Keys are paired by index, which makes sense only when both sides have the same number. Going
    // from 0, 0.3, 1 to 0, 0.7, 1 reports one move, from 0.3 to 0.7. The signal goes out before
    // the sequence is replaced, so a listener that reads the fill still finds the old keys.
    if (FillContext* tool = fill->getContext(); tool && m_keys.size() == restoring.size()) {
        for (int j = 0; j < m_keys.size(); ++j)
            if (m_keys[j].position != restoring[j].position)
                tool->keyMovedSignal.emit(m_keys[j].position, restoring[j].position);
    }
    fill->m_colorSequence.restore(restoring);
    // The swaps bypass the setters, so both flags have to be raised by hand.
    fill->m_fillDirty[0] = fill->m_fillDirty[1] = true;
    // Comes last because it compares the two position lists and announces the restored values.
    fill->txnModify();
    return true;
}

// ---- type and creation ------------------------------------------------------------------

bool FillInfo::registerType(epKernel::AddIn* addIn)
{
    // Must outlive this call, since the registration is given its address.
    static epKernel::Creator<FillInfo> creator;
    if (!epDC::dcRegisterEntityType(fillTypeRef(), "FillInfo", addIn, "Entity", &creator))
        return false;
    FillInfoSchema::add(fillTypeRef().get());
    return true;
}

const epKernel::EntityType& FillInfo::type()
{
    // Falls back to the plain entity type until registration, so the reference is valid at any
    // time.
    return fillTypeRef().isNull() ? *Entity::type() : *fillTypeRef();
}

const epKernel::EntityType& FillInfo::getType() const { return type(); }

FillInfo* FillInfo::getAsFillInfo(epKernel::Entity* entity) { return dynamic_cast<FillInfo*>(entity); }

kr::Reference<FillInfo> FillInfo::create(epKernel::Group* group, int flags)
{
    // The null test has to precede the dereference. With a group, an unregistered or refused type
    // gives a null reference; without one, neither is checked.
    if (group && (fillTypeRef().isNull() || !group->isAllowed(*fillTypeRef())))
        return kr::Reference<FillInfo>();
    return epDC::dcCreateMember<FillInfo>(group, flags);
}

kr::Reference<epKernel::Entity> FillInfo::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

// A new fill starts with two transparent black keys at 0 and 1, unplaced gradient points and the
// bias point in the middle.
FillInfo::FillInfo()
    : m_startPoint(unplacedPoint()),
      m_endPoint(unplacedPoint()),
      m_biasPoint(0.5, 0.5),
      m_colorSequence(PaintColor(0.0f, 0.0f, 0.0f, 0.0f), PaintColor(0.0f, 0.0f, 0.0f, 0.0f))
{
    defineTxnStateCreator(&FillInfoTxnState::create);
}

// Differs from the default constructor in its first colours: opaque white at 0 to opaque mid grey
// at 1.
FillInfo::FillInfo(epKernel::IPFContext& context)
    : Entity(context),
      m_startPoint(unplacedPoint()),
      m_endPoint(unplacedPoint()),
      m_biasPoint(0.5, 0.5),
      m_colorSequence(PaintColor(1.0f, 1.0f, 1.0f, 1.0f), PaintColor(0.5f, 0.5f, 0.5f, 1.0f))
{
    defineTxnStateCreator(&FillInfoTxnState::create);
}

FillInfo::~FillInfo() = default;

// Null once the tool is gone, because the fill holds it weakly; callers have to test the result.
FillContext* FillInfo::getContext() const { return m_context.get(); }

// ---- edits ------------------------------------------------------------------------------

void FillInfo::edit(bool dirtyRegion, bool dirtyLook)
{
    // Has to run before the field is assigned, as the transaction state caches the fields as they
    // are at that point. Setters therefore call edit() first and modified() last.
    transact(1);
    if (dirtyRegion)
        m_fillDirty[0] = true;
    // A dirty region makes the look dirty as well, so edit(true, false) raises both flags.
    if (dirtyRegion || dirtyLook)
        m_fillDirty[1] = true;
}

void FillInfo::setFloodFillType(EGradientMode mode)
{
    edit(false, false);
    m_eGradientMode = mode;
    modified(eShape);
}

// Tolerance, flips and opacity raise both dirty flags and report a change of shape.
void FillInfo::setTolerance(double tolerance)
{
    edit(true, true);
    m_dTolerance = tolerance;
    modified(eShape);
}

void FillInfo::setUFlip(bool flip)
{
    edit(true, true);
    m_uFlip = flip;
    modified(eShape);
}

void FillInfo::setVFlip(bool flip)
{
    edit(true, true);
    m_vFlip = flip;
    modified(eShape);
}

void FillInfo::setOpacity(double opacity)
{
    edit(true, true);
    m_opacity = opacity;
    modified(eShape);
}

// The two ranges report a change of appearance and leave the dirty flags as they are.
void FillInfo::setURange(double range)
{
    edit(false, false);
    m_uRange = range;
    modified(eAppearance);
}

void FillInfo::setVRange(double range)
{
    edit(false, false);
    m_vRange = range;
    modified(eAppearance);
}

// The gradient points and the bias point dirty the look alone; the filled region stays valid.
void FillInfo::setStartPoint(const krLinear::Point2& p)
{
    edit(false, true);
    m_startPoint = p;
    modified(eAppearance);
}

void FillInfo::setEndPoint(const krLinear::Point2& p)
{
    edit(false, true);
    m_endPoint = p;
    modified(eAppearance);
}

void FillInfo::setBiasPoint(const krLinear::Point2& p)
{
    edit(false, true);
    m_biasPoint = p;
    modified(eAppearance);
}

void FillInfo::setColorSequence(const ColorSequence& sequence)
{
    edit(false, false);
    // Only the keys are taken over, and an empty list ends up as a single key, so the fill is not
    // left without a colour.
    m_colorSequence.restore(sequence.keys());
    modified(eAppearance);
}

// A position that already has a key recolours it, so the number of keys need not grow.
void FillInfo::addColor(double x, const PaintColor& colour)
{
    edit(false, true);
    m_colorSequence.addColor(x, colour);
    modified(eAppearance);
}

bool FillInfo::removeColor(int index)
{
    // Called before it is known whether the index will be accepted, since the old keys must be
    // cached before they change. A refusal, as for index 0, raises no flag and sends no signal.
    transact(1);
    if (!m_colorSequence.removeColor(index))
        return false;
    m_fillDirty[1] = true;
    modified(eAppearance);
    return true;
}

// An unmatched position becomes index -1, which the sequence refuses.
bool FillInfo::removeColor(double x) { return removeColor(m_colorSequence.getKeyIndex(x)); }

// Follows removeColor() in its order of steps, but accepts index 0, as recolouring the first key
// does not take it away.
bool FillInfo::changeColor(int index, const PaintColor& colour)
{
    transact(1);
    if (!m_colorSequence.changeColor(index, colour))
        return false;
    m_fillDirty[1] = true;
    modified(eAppearance);
    return true;
}

bool FillInfo::changeColor(double x, const PaintColor& colour)
{
    return changeColor(m_colorSequence.getKeyIndex(x), colour);
}

bool FillInfo::moveColor(int index, double x)
{
    transact(1);
    // Moving a key onto another merges them, so indices the caller holds may be out of date after
    // a successful move.
    if (!m_colorSequence.moveColor(index, x))
        return false;
    modified(eAppearance);
    return true;
}

// The index is an int, which selects the overload above and not this one again.
bool FillInfo::moveColor(double from, double to) { return moveColor(m_colorSequence.getKeyIndex(from), to); }

void FillInfo::resetColorSequence()
{
    transact(1);
    // Drops the keys in between; the transaction just opened lets undo bring them back.
    m_colorSequence.reset();
}

void FillInfo::setSampleAllLayers(bool on)
{
    transact(1);
    m_sampleAllLayers = on;
}

void FillInfo::setUseExpand(bool on)
{
    transact(1);
    m_useExpand = on;
}

void FillInfo::setFillDirty(int index, bool dirty)
{
    // A bad index returns before transact(), so it leaves no trace in the transaction.
    if (index < 0 || index > 1)
        return;
    transact(1);
    m_fillDirty[index] = dirty;
    // Same rule as in edit(): raising flag 0 raises flag 1 too. Clearing flag 0 leaves flag 1
    // alone, because the look may still need redoing.
    if (index == 0 && dirty)
        m_fillDirty[1] = true;
}

void FillInfo::resetFillDirtyFlags(bool dirty)
{
    transact(1);
    m_fillDirty[0] = m_fillDirty[1] = dirty;
}

// Keeps no hold on the tool, so a fill does not prolong its life.
void FillInfo::setContext(FillContext* tool) { m_context = epSupport::WeakReference<FillContext>(tool); }

void FillInfo::debug() const
{
    // Two keys at 0 and 1 print as <0:0.000000> <1:1.000000> and a line end.
    for (int i = 0; i < m_colorSequence.getColorSequenceSize(); ++i)
        std::printf("<%d:%f> ", i, m_colorSequence.getColorSequenceIndex(i).position);
    std::printf("\n");
}

// ---- entity overrides -------------------------------------------------------------------

void FillInfo::txnDestroy() { Entity::txnDestroy(); }

// Announces a restored fill and reports the keys that differ. A listener learns about single keys
// only if the tool is alive and has a parent warp context.
void FillInfo::txnModify()
{
    Entity::txnModify();
    if (!canDoModification(true))
        return;
    // Undo and redo change what the fill draws.
    modified(eShape);
    FillContext* tool = getContext();
    if (!tool || !tool->getParentFillWarpContext())
        return;
    // The cast gives null when the current transaction has no state of this kind; there are then
    // no lists to compare.
    const auto* state = dynamic_cast<const FillInfoTxnState*>(getTxnStateInCurrentTxn());
    if (!state)
        return;
    const kr::vector<double>& restored = state->restoredPositions();
    const kr::vector<double>& left = state->leftPositions();
    // Set difference both ways. With 0, 0.5, 1 restored and 0, 1 left, 0.5 is reported as added;
    // with the lists exchanged it is reported as removed.
    for (double x : restored)
        if (!holds(left, x))
            tool->keyAddedSignal.emit(x);
    for (double x : left)
        if (!holds(restored, x))
            tool->keyRemovedSignal.emit(x);
}

void FillInfo::deepCopy(epKernel::CloneContext& context)
{
    Entity::deepCopy(context);
    const auto* source = dynamic_cast<const FillInfo*>(context.getSource());
    // A source that is not a fill leaves this one as its constructor made it.
    if (!source)
        return;
    // Assigned directly and not through the setters, so copying opens no edit and sends no signal
    // for each field.
    m_eGradientMode = source->m_eGradientMode;
    m_dTolerance = source->m_dTolerance;
    m_bKeepAlpha = source->m_bKeepAlpha;
    m_startPoint = source->m_startPoint;
    m_endPoint = source->m_endPoint;
    m_colorSequence.restore(source->m_colorSequence.keys());
    m_sampleAllLayers = source->m_sampleAllLayers;
    m_useExpand = source->m_useExpand;
    m_uRange = source->m_uRange;
    m_vRange = source->m_vRange;
    m_opacity = source->m_opacity;
    m_uFlip = source->m_uFlip;
    m_vFlip = source->m_vFlip;
    // The copy reports to the same tool as its source, again without owning it.
    m_context = source->m_context;
}

kr::Reference<epKernel::Entity> FillInfo::clone(epKernel::CloneContext& context)
{
    return epDC::dcCloneEntity<FillInfo>(context, epDC::dcCloneOwner(context), fillTypeRef().get());
}

// ---- text fill --------------------------------------------------------------------------

struct TextFillInfoAccess {
    // Gives the member description below the address of the slot that the reader fills.
    static epKernel::Entity** slot(TextFillInfo* f) { return &f->m_ioText; }
    static void take(TextFillInfo* f) { f->takeReadText(); }
};

namespace {

// The text reference, written as an entity reference (its identifier and
// reference) and read the same way: a text read earlier in the file is
// found by its identifier, a later one fills the slot when it is read.
class TextReferenceMember : public epKernel::MemberDescBase {
public:
    TextReferenceMember() : MemberDescBase("m_vectorText", textType(), 0, kStored)
    {
        // Marks the member as a reference, matching the kind passed to writeData() and readData()
        // below.
        m_realTypeId = epKernel::pfKindReference;
    }
    void writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity) override
    {
        auto* f = dynamic_cast<TextFillInfo*>(entity);
        if (!f || !writer)
            return;
        // getVectorText() first takes up a text still waiting in the slot, so a fill that was just
        // read is written with its text. The writer gets the address of the pointer, and a fill
        // without a text hands over a null one.
        const void* text = f->getVectorText();
        writer->writeData(&text, textType(), epKernel::pfKindReference);
    }
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity) override
    {
        auto* f = dynamic_cast<TextFillInfo*>(entity);
        if (!f || !reader)
            return;
        // Emptied before the read, so that a read which finds nothing does not leave an older
        // pointer behind.
        epKernel::Entity** s = TextFillInfoAccess::slot(f);
        *s = nullptr;
        reader->readData(s, textType(), epKernel::pfKindReference);
        // Takes a text that is already there. If the slot is still null this does nothing, and
        // getVectorText() picks the text up once it has arrived.
        TextFillInfoAccess::take(f);
    }
    using MemberDescBase::readData;

private:
    // Until text items are registered the reference is any entity, checked
    // when taken.
    static const epKernel::Type* textType()
    {
        // Looked up on each call, because the text type may be registered after this description
        // is made.
        const epKernel::Type* t = epKernel::TypeRegistry::get()->getType("epIllustration::VectorText");
        return t ? t : epKernel::Entity::type();
    }
};

}  // namespace

bool TextFillInfo::registerType(epKernel::AddIn* addIn)
{
    static epKernel::Creator<TextFillInfo> creator;
    if (!epDC::dcRegisterEntityType(textFillTypeRef(), "TextFillInfo", addIn, "FillInfo", &creator))
        return false;
    kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
        1, epKernel::eSchemaVersion8, epKernel::eSchemaWritten, textFillTypeRef().get(), true);
    // Only the text reference is described here; the fill's own members belong to the parent
    // type's schema.
    r1->addMember(new TextReferenceMember());
    return true;
}

const epKernel::EntityType& TextFillInfo::type()
{
    // An unregistered text fill goes by the type of a plain fill.
    return textFillTypeRef().isNull() ? FillInfo::type() : *textFillTypeRef();
}

const epKernel::EntityType& TextFillInfo::getType() const { return type(); }

TextFillInfo* TextFillInfo::getAsTextFillInfo(epKernel::Entity* entity)
{
    return dynamic_cast<TextFillInfo*>(entity);
}

kr::Reference<TextFillInfo> TextFillInfo::create(epKernel::Group* group, int flags)
{
    if (group && (textFillTypeRef().isNull() || !group->isAllowed(*textFillTypeRef())))
        return kr::Reference<TextFillInfo>();
    return epDC::dcCreateMember<TextFillInfo>(group, flags);
}

kr::Reference<epKernel::Entity> TextFillInfo::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

TextFillInfo::TextFillInfo() = default;

TextFillInfo::TextFillInfo(epKernel::IPFContext& context) : FillInfo(context) {}

epKernel::Entity* TextFillInfo::getVectorText() const
{
    // A text read later in the file may have landed in the slot meanwhile. The first call after
    // that connects to it and may recolour the fill, although the method is const.
    if (m_ioText)
        const_cast<TextFillInfo*>(this)->takeReadText();
    return m_vectorText.get();
}

void TextFillInfo::takeReadText()
{
    epKernel::Entity* read = m_ioText;
    if (!read)
        return;
    // Cleared before setVectorText(), whose changes send signals: a listener that calls
    // getVectorText() would otherwise enter here again with the same text.
    m_ioText = nullptr;
    // The slot can hold any entity while the text type is unregistered, so one that is not a text
    // is dropped here.
    if (vectorTextIs(read))
        setVectorText(read);
}

TextFillInfo::~TextFillInfo()
{
    // The text can outlive the fill and would go on signalling a destroyed object. If the text
    // went first, the weak reference is null and nothing is left to disconnect.
    if (epKernel::Entity* text = m_vectorText.get())
        text->getSignal().disconnect(this);
}

// Switches the watched text; null stops the watching and keeps the present colour.
void TextFillInfo::setVectorText(epKernel::Entity* text)
{
    epKernel::Entity* former = m_vectorText.get();
    // Done even when the text stays the same, since the connect below runs in that case too and
    // would otherwise add a second connection.
    if (former)
        former->getSignal().disconnect(this);
    if (text != former) {
        m_vectorText = epSupport::WeakReference<epKernel::Entity>(text);
        updateFillInfo();
    }
    if (text)
        text->getSignal().connect(this, &TextFillInfo::onEntityModifed);
}

void TextFillInfo::onEntityModifed(epKernel::EntityModification& modification)
{
    // Reacts only to changes of the watched text itself, not to a modification that names another
    // entity or none.
    if (modification.getEntity() && modification.getEntity() == m_vectorText.get())
        updateFillInfo();
}

// Takes over the text's font colour as a solid fill. Without a text or a readable colour the fill
// stays as it is.
void TextFillInfo::updateFillInfo()
{
    epKernel::Entity* text = m_vectorText.get();
    PaintColor colour;
    if (!text || !vectorTextFontColor(text, colour))
        return;
    // The literal 0 is an int and so selects the overload by index: the first key, which every
    // sequence has, wherever it is placed.
    changeColor(0, colour);
    setFloodFillType(eFillSolid);
}

void TextFillInfo::deepCopy(epKernel::CloneContext& context)
{
    FillInfo::deepCopy(context);
    // The copy keeps the colours it was given but follows no text until one is set, so later
    // changes to the source's text do not reach it.
    setVectorText(nullptr);
}

kr::Reference<epKernel::Entity> TextFillInfo::clone(epKernel::CloneContext& context)
{
    // Names its own type, as the inherited clone() would make a plain fill.
    return epDC::dcCloneEntity<TextFillInfo>(context, epDC::dcCloneOwner(context), textFillTypeRef().get());
}

}  // namespace epIllustration
