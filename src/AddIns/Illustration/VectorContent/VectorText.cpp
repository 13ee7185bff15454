/*
 * Implements a text entity placed in a box of four corners, and the font description entity it
 * refers to. Setters call transact(1) before changing a field, so that a transaction state can
 * hold the old fields; undo and redo swap them with the live ones. The text's counted reference
 * keeps its description alive, as the group is told not to own it. On reading, the description
 * arrives through m_ioFont and moves to m_fontInfo at once or in doPostRestoreUpdate. Static box
 * functions do the geometry, so it also works on a box that belongs to no text.
 */
#include "AddIns/Illustration/VectorContent/VectorText.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Persistence/PFMemberKinds.h"
#include "Kernel/Persistence/PFReadInterface.h"
#include "Kernel/Persistence/PFWriteInterface.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epIllustration {

namespace {

// Given to every stored member of both entities: it is written to the file and takes part in
// transactions.
constexpr int kTextStored = epKernel::kMemberPersistent | epKernel::kMemberTransacted;

// Holds null until registerType has run. A static inside a function is built on first use, so it
// does not depend on the order in which globals are initialised.
kr::Reference<epKernel::EntityType>& fontTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

kr::Reference<epKernel::EntityType>& textTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// The value types of the stored members, registered once by whichever
// class comes first.
void registerValueTypes(epKernel::AddIn* addIn)
{
    if (!epKernel::Type::getType(krString::intern("PaintColor")))
        PaintColorType::registerType(addIn);
    if (!epKernel::Type::getType(krString::intern("Rect8f")))
        Rect8fType::registerType(addIn);
}

// Shared by all font descriptions. A new range applies to later size changes; sizes already stored
// are not clamped again.
int s_minPixel = 10, s_maxPixel = 512;
double s_minPoint = 10.0, s_maxPoint = 512.0;

}  // namespace

// ---- font description --------------------------------------------------------------------

class FontInfo::FontInfoTxnState : public EntityTxnState {
public:
    static kr::Reference<epKernel::ITxnState> create()
    {
        return kr::Reference<epKernel::ITxnState>(new FontInfoTxnState());
    }
    bool cache(void* object, ETxnStateType type) override
    {
        const bool ok = EntityTxnState::cache(object, type);
        // A void pointer must be cast back to the type it was made from, here TransactedObject,
        // before going down to FontInfo; a direct cast could give a wrong address.
        if (ok)
            m_fields = static_cast<FontInfo*>(static_cast<epKernel::TransactedObject*>(object))->m_f;
        return ok;
    }
    bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override
    {
        // Having nothing to restore counts as success.
        if (!epKernel::needRestoreTxnState(status, type))
            return true;
        const bool ok = EntityTxnState::restore(object, status, type);
        auto* f = static_cast<FontInfo*>(static_cast<epKernel::TransactedObject*>(object));
        // Swapping instead of copying lets one state serve both directions. If the weight went
        // from 50 to 75, the state holds 50; undo makes 50 live and leaves 75 in the state, and
        // redo swaps them again.
        std::swap(m_fields, f->m_f);
        f->Entity::txnModify();
        return ok;
    }

protected:
    FontInfoTxnState() = default;
    ~FontInfoTxnState() override = default;

private:
    Fields m_fields;
};

// Describes the fields of m_f to the kernel by name, value type and byte offset. A field added to
// Fields is neither stored nor described until it gets a line here.
struct FontInfoAccess {
    static void schema(epKernel::EntityType* t)
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        kr::Reference<epKernel::MemberDescHelper> r = epKernel::MemberDescHelper::registerEntitySchema(
            1, epKernel::eSchemaVersion8, epKernel::eSchemaWritten, t, true);
        // Offsets are counted from the start of FontInfo, so the position of m_f is added to each
        // field's position within it: 96 and 24 would give 120.
        const int64_t base = int64_t(offsetof(FontInfo, m_f));
        r->addExplicitMemDesc("m_color", "PaintColor", base + int64_t(offsetof(Fields, color)), -1, kTextStored);
        r->addExplicitMemDesc("m_family", "String", base + int64_t(offsetof(Fields, family)), -1, kTextStored);
        r->addExplicitMemDesc("m_pixelSize", "Int", base + int64_t(offsetof(Fields, pixelSize)), -1, kTextStored);
        r->addExplicitMemDesc("m_pointSize", "Double", base + int64_t(offsetof(Fields, pointSize)), -1, kTextStored);
        r->addExplicitMemDesc("m_weight", "Int", base + int64_t(offsetof(Fields, weight)), -1, kTextStored);
        // The setter takes an EStyle but the kernel handles the member as an Int, so the field has
        // to keep the size of an int. The same holds for m_capitalization.
        r->addExplicitMemDesc("m_style", "Int", base + int64_t(offsetof(Fields, style)), -1, kTextStored);
        r->addExplicitMemDesc("m_underline", "Bool", base + int64_t(offsetof(Fields, underline)), -1, kTextStored);
        r->addExplicitMemDesc("m_overline", "Bool", base + int64_t(offsetof(Fields, overline)), -1, kTextStored);
        r->addExplicitMemDesc("m_strikeOut", "Bool", base + int64_t(offsetof(Fields, strikeOut)), -1, kTextStored);
        r->addExplicitMemDesc("m_kerning", "Bool", base + int64_t(offsetof(Fields, kerning)), -1, kTextStored);
        r->addExplicitMemDesc("m_stretch", "Int", base + int64_t(offsetof(Fields, stretch)), -1, kTextStored);
        r->addExplicitMemDesc("m_letterSpacing", "Int", base + int64_t(offsetof(Fields, letterSpacing)), -1, kTextStored);
        r->addExplicitMemDesc("m_wordSpacing", "Double", base + int64_t(offsetof(Fields, wordSpacing)), -1, kTextStored);
        r->addExplicitMemDesc("m_capitalization", "Int", base + int64_t(offsetof(Fields, capitalization)), -1,
                              kTextStored);
#pragma GCC diagnostic pop
    }
    using Fields = FontInfo::Fields;
};

bool FontInfo::registerType(epKernel::AddIn* addIn)
{
    // Static because its address is handed to the registration and has to stay valid after this
    // function returns.
    static epKernel::Creator<FontInfo> creator;
    if (!epDC::dcRegisterEntityType(fontTypeRef(), "epIllustration::FontInfo", addIn, "Entity", &creator))
        return false;
    registerValueTypes(addIn);
    FontInfoAccess::schema(fontTypeRef().get());
    return true;
}

// Before registration this falls back to the type of Entity, so the reference returned is valid
// but is not yet that of a font description.
const epKernel::EntityType& FontInfo::type() { return fontTypeRef().isNull() ? *Entity::type() : *fontTypeRef(); }
const epKernel::EntityType& FontInfo::getType() const { return type(); }
FontInfo* FontInfo::getAsFontInfo(epKernel::Entity* entity) { return dynamic_cast<FontInfo*>(entity); }

kr::Reference<FontInfo> FontInfo::create(epKernel::Group* group, int flags)
{
    if (group && !group->isAllowed(type()))
        return kr::Reference<FontInfo>();
    return epDC::dcCreateMember<FontInfo>(group, flags);
}

// Copies the fields of another description into a new entity; the result is null if the group does
// not allow this type.
kr::Reference<FontInfo> FontInfo::create(const FontInfo& other, epKernel::Group* group, int flags)
{
    if (group && !group->isAllowed(type()))
        return kr::Reference<FontInfo>();
    kr::Reference<FontInfo> made(new FontInfo());
    // Written directly, without transact(1), before the entity joins a group, so the values are
    // complete when addEntity and notifyEntityCreated run.
    made->m_f = other.m_f;
    if (group)
        group->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
    // Bit 2 of the flags makes the entity transactable: flags 3 and 2 do, flags 1 does not.
    made->setTransactable((flags & 2) != 0);
    made->notifyEntityCreated();
    return made;
}

// The group passed in is ignored; the entity is made outside any group.
kr::Reference<epKernel::Entity> FontInfo::createEntity(epKernel::Group*, int flags)
{
    return kr::Reference<epKernel::Entity>(create(nullptr, flags).get());
}

kr::Reference<epKernel::Entity> FontInfo::clone(epKernel::CloneContext& context)
{
    return epDC::dcCloneEntity<FontInfo>(context, epDC::dcCloneOwner(context), &type());
}

void FontInfo::deepCopy(epKernel::CloneContext& context)
{
    Entity::deepCopy(context);
    // A source of another type leaves the values set by construction.
    if (auto* source = dynamic_cast<FontInfo*>(context.getSource()))
        m_f = source->m_f;
}

FontInfo::FontInfo() { init(); }
FontInfo::FontInfo(epKernel::IPFContext& context) : Entity(context) { init(); }
FontInfo::~FontInfo() = default;

void FontInfo::init()
{
    defineTxnStateCreator(&FontInfoTxnState::create);
    // The text that refers to it owns it, not the group.
    setGroupOwns(false);
}

// Generates a setter that opens the change first and then stores the value as given, without a
// range check. transact(1) has to precede the assignment, or the cached state would already
// contain the new value.
#define KR_FONT_SETTER(Name, Type, field)                                                                          \
    void FontInfo::Name(Type v)                                                                                    \
    {                                                                                                              \
        transact(1);                                                                                               \
        m_f.field = v;                                                                                             \
    }
KR_FONT_SETTER(setColor, const PaintColor&, color)
KR_FONT_SETTER(setFamily, const krString::IString&, family)
KR_FONT_SETTER(setWeight, int, weight)
KR_FONT_SETTER(setStyle, EStyle, style)
KR_FONT_SETTER(setUnderline, bool, underline)
KR_FONT_SETTER(setOverline, bool, overline)
KR_FONT_SETTER(setStrikeOut, bool, strikeOut)
KR_FONT_SETTER(setKerning, bool, kerning)
KR_FONT_SETTER(setStretch, int, stretch)
KR_FONT_SETTER(setLetterSpacing, int, letterSpacing)
KR_FONT_SETTER(setWordSpacing, double, wordSpacing)
KR_FONT_SETTER(setCapitalization, ECapitalization, capitalization)
#undef KR_FONT_SETTER

void FontInfo::setPixelSize(int size)
{
    // Pixel size and point size exclude each other: setting one clamps it to its range and sets
    // the other to -1, which marks it as not in use.
    transact(1);
    // With the initial range 10 to 512, 5 becomes 10 and 600 becomes 512. Unlike std::clamp, this
    // nesting is defined even if the minimum exceeds the maximum; the minimum then wins.
    m_f.pixelSize = std::max(s_minPixel, std::min(size, s_maxPixel));
    m_f.pointSize = -1.0;
}

void FontInfo::setPointSize(double size)
{
    transact(1);
    // The range is separate from the pixel range, and fractions survive: 12.5 stays 12.5 and the
    // pixel size becomes -1.
    m_f.pointSize = std::max(s_minPoint, std::min(size, s_maxPoint));
    m_f.pixelSize = -1;
}

void FontInfo::setFontPixelSizeRange(int min, int max)
{
    // Stored as given, with no check that min is below max.
    s_minPixel = min;
    s_maxPixel = max;
}

void FontInfo::getFontPixelSizeRange(int& min, int& max)
{
    min = s_minPixel;
    max = s_maxPixel;
}

void FontInfo::setFontPointSizeRange(double min, double max)
{
    s_minPoint = min;
    s_maxPoint = max;
}

void FontInfo::getFontPointSizeRange(double& min, double& max)
{
    min = s_minPoint;
    max = s_maxPoint;
}

// ---- text ----------------------------------------------------------------------------------

namespace {

// Corner k of the box as stored: corners 0, 3, 2, 1 are the points 0 to 3.
constexpr int kSlot[4] = {0, 3, 2, 1};

krLinear::Point2 cornerOf(const Rect8f& r, int k)
{
    // Corner 1 is in slot 3, so its coordinates are v[6] and v[7], and corner 3 is in v[2] and
    // v[3]. The unturned box from (0,0) to (7,7) is therefore stored as 0,0, 0,7, 7,7, 7,0.
    const int s = kSlot[k];
    return krLinear::Point2(r.v[2 * s], r.v[2 * s + 1]);
}

void setCornerOf(Rect8f& r, int k, const krLinear::Point2& p)
{
    const int s = kSlot[k];
    // The box holds floats while points are computed in double, so a corner read back may differ
    // slightly from the one set.
    r.v[2 * s] = static_cast<float>(p[0]);
    r.v[2 * s + 1] = static_cast<float>(p[1]);
}

krLinear::Point2 mid(const krLinear::Point2& a, const krLinear::Point2& b)
{
    return krLinear::Point2((a[0] + b[0]) / 2, (a[1] + b[1]) / 2);
}

// Unit direction from the second point to the first; note that the target comes first. The two
// points must differ for it to have a meaning.
krLinear::Vector2 towards(const krLinear::Point2& to, const krLinear::Point2& from)
{
    krLinear::Vector2 d = to - from;
    d.normalize();
    return d;
}

}  // namespace

class VectorText::VectorTextTxnState : public EntityTxnState {
public:
    static kr::Reference<epKernel::ITxnState> create()
    {
        return kr::Reference<epKernel::ITxnState>(new VectorTextTxnState());
    }
    bool cache(void* object, ETxnStateType type) override
    {
        const bool ok = EntityTxnState::cache(object, type);
        if (!ok)
            return ok;
        auto* t = static_cast<VectorText*>(static_cast<epKernel::TransactedObject*>(object));
        // Takes the bare pointer only, so changes made inside the description are not part of this
        // state; FontInfo records those in its own.
        m_font = t->m_fontInfo.get();
        m_string = t->m_string;
        m_box = t->m_boundingBox;
        m_pivot = t->m_xformPivot;
        m_rotate = t->m_xformRotate;
        m_visibility = t->m_visibility;
        return ok;
    }
    bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override
    {
        if (!epKernel::needRestoreTxnState(status, type))
            return true;
        const bool ok = EntityTxnState::restore(object, status, type);
        if (!ok)
            return ok;
        auto* t = static_cast<VectorText*>(static_cast<epKernel::TransactedObject*>(object));
        // The description swapped out stays alive while the notices run.
        if (epKernel::TransactionManager* manager = t->getActiveTxnMgr())
            if (epKernel::TxnManagerHelper* helper = epKernel::TxnManagerHelper::get(manager))
                if (!t->m_fontInfo.isNull())
                    helper->pushRefholder(t->m_fontInfo.get());
        // Exchanged by hand because one side is a counted reference and the other a bare pointer.
        // The live pointer is saved before the assignment overwrites it, so that redo can put it
        // back.
        FontInfo* live = t->m_fontInfo.get();
        t->m_fontInfo = kr::Reference<FontInfo>(m_font);
        m_font = live;
        std::swap(m_string, t->m_string);
        std::swap(m_box, t->m_boundingBox);
        std::swap(m_pivot, t->m_xformPivot);
        std::swap(m_rotate, t->m_xformRotate);
        std::swap(m_visibility, t->m_visibility);
        // Runs after all the swaps and marks the text for a full redraw, so the display follows
        // the restored values.
        t->txnModify();
        return ok;
    }

protected:
    VectorTextTxnState() = default;
    ~VectorTextTxnState() override = default;

private:
    // Not counted: the kernel keeps a description an undo may bring back.
    FontInfo* m_font = nullptr;
    krString::IString m_string;
    Rect8f m_box;
    krLinear::Point2 m_pivot{0, 0};
    double m_rotate = 0.0;
    bool m_visibility = true;
};

namespace {

// The font reference: written as an entity reference; read into a slot that
// the reader fills now or once the description's packet is read.
class FontMember : public epKernel::MemberDescBase {
public:
    // The address of FontInfo::type() is kept here, so FontInfo has to be registered before
    // VectorText; otherwise this member would be described with the type of Entity.
    FontMember() : MemberDescBase("m_fontInfo", &FontInfo::type(), 0, kTextStored)
    {
        m_realTypeId = epKernel::pfKindReference;
    }
    void writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity) override;
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity) override;
    using MemberDescBase::readData;
};

}  // namespace

// Gives the schema and FontMember access to the read slot, to takeReadFont and to the offsets of
// the stored members.
struct VectorTextAccess {
    static epKernel::Entity** slot(VectorText* t) { return &t->m_ioFont; }
    static void take(VectorText* t) { t->takeReadFont(); }
    static void schema(epKernel::EntityType* type)
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
            1, epKernel::eSchemaVersion8, epKernel::eSchemaWritten, type, true);
        r1->addMember(new FontMember());
        r1->addExplicitMemDesc("m_string", "String", int64_t(offsetof(VectorText, m_string)), -1, kTextStored);
        r1->addExplicitMemDesc("m_boundingBox", "Rect8f", int64_t(offsetof(VectorText, m_boundingBox)), -1, kTextStored);
        r1->addExplicitMemDesc("m_xformPivot", "LPoint2", int64_t(offsetof(VectorText, m_xformPivot)), -1, kTextStored);
        r1->addExplicitMemDesc("m_xformRotate", "Double", int64_t(offsetof(VectorText, m_xformRotate)), -1, kTextStored);
        // Visibility has a schema of its own, numbered 2, so the member list of schema 1 stays as
        // it is. Members added later should not be put into either existing list.
        kr::Reference<epKernel::MemberDescHelper> r2 = epKernel::MemberDescHelper::registerEntitySchema(
            2, epKernel::eSchemaVersion8, epKernel::eSchemaWritten, type, false);
        r2->addExplicitMemDesc("m_visibility", "Bool", int64_t(offsetof(VectorText, m_visibility)), -1, kTextStored);
#pragma GCC diagnostic pop
    }
};

namespace {

void FontMember::writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity)
{
    auto* t = dynamic_cast<VectorText*>(entity);
    if (!t || !writer)
        return;
    // A text without a description writes a null reference, as the cast keeps null. The pointer is
    // made an Entity pointer because readData fills an Entity slot.
    const void* font = static_cast<const epKernel::Entity*>(t->getFontInfo().get());
    writer->writeData(&font, &FontInfo::type(), epKernel::pfKindReference);
}

void FontMember::readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity)
{
    auto* t = dynamic_cast<VectorText*>(entity);
    if (!t || !reader)
        return;
    // The slot is a member of the text, not a local variable, because the reader may fill it long
    // after this function has returned.
    epKernel::Entity** s = VectorTextAccess::slot(t);
    *s = nullptr;
    reader->readData(s, &FontInfo::type(), epKernel::pfKindReference);
    // Takes the description if the reader could resolve it at once. If the slot is still null this
    // does nothing, and doPostRestoreUpdate tries again.
    VectorTextAccess::take(t);
}

}  // namespace

bool VectorText::registerType(epKernel::AddIn* addIn)
{
    static epKernel::Creator<VectorText> creator;
    if (!epDC::dcRegisterEntityType(textTypeRef(), "epIllustration::VectorText", addIn, "Entity", &creator))
        return false;
    registerValueTypes(addIn);
    VectorTextAccess::schema(textTypeRef().get());
    return true;
}

const epKernel::EntityType& VectorText::type() { return textTypeRef().isNull() ? *Entity::type() : *textTypeRef(); }
const epKernel::EntityType& VectorText::getType() const { return type(); }
VectorText* VectorText::getAsVectorText(epKernel::Entity* entity) { return dynamic_cast<VectorText*>(entity); }

// Makes a text with a fresh description and adds both to the group, if there is one. The result is
// null when the group does not allow texts.
kr::Reference<VectorText> VectorText::create(epKernel::Group* group, int flags)
{
    if (group && !group->isAllowed(type()))
        return kr::Reference<VectorText>();
    kr::Reference<VectorText> made(new VectorText());
    kr::Reference<FontInfo> font = FontInfo::create(nullptr, flags);
    if (group) {
        group->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
        group->addEntity(kr::Reference<epKernel::Entity>(font.get()), true);
    }
    made->setTransactable((flags & 2) != 0);
    made->notifyEntityCreated();
    // Until this call the local reference keeps the description alive, since its group does not
    // own it. The call comes after setTransactable, so it goes through transact(1) on an entity
    // that is already set up.
    made->setFontInfo(font);
    return made;
}

kr::Reference<epKernel::Entity> VectorText::createEntity(epKernel::Group*, int flags)
{
    return kr::Reference<epKernel::Entity>(create(nullptr, flags).get());
}

kr::Reference<epKernel::Entity> VectorText::clone(epKernel::CloneContext& context)
{
    return epDC::dcCloneEntity<VectorText>(context, epDC::dcCloneOwner(context), &type());
}

void VectorText::deepCopy(epKernel::CloneContext& context)
{
    Entity::deepCopy(context);
    auto* source = dynamic_cast<VectorText*>(context.getSource());
    if (!source)
        return;
    // The copy's own group comes first; the group of the clone context is used only while the copy
    // belongs to none. Both may be null, and then the description stays without a group.
    epKernel::Group* target = getMembership() ? getMembership() : context.getGroup();
    kr::Reference<FontInfo> font;
    if (FontInfo* f = source->m_fontInfo.get()) {
        // The description is cloned as well, so that changing the font of the copy leaves the
        // source alone. The outer context is passed along as the parent of the inner one.
        epKernel::CloneContext inner = epKernel::CloneContext::cloneEntity(f, target, &context);
        font = kr::Reference<FontInfo>(FontInfo::getAsFontInfo(f->clone(inner).get()));
    }
    // A text always has a description: a source without one gives the
    // copy the default one.
    if (font.isNull())
        font = FontInfo::create(nullptr, 2);
    // A clone that already belongs to a group is not added a second time.
    if (target && !font->getMembership())
        target->addEntity(kr::Reference<epKernel::Entity>(font.get()), true);
    m_fontInfo = font;
    m_string = source->m_string;
    m_boundingBox = source->m_boundingBox;
    m_xformPivot = source->m_xformPivot;
    m_xformRotate = source->m_xformRotate;
    m_visibility = source->m_visibility;
}

VectorText::VectorText() { init(); }
VectorText::VectorText(epKernel::IPFContext& context) : Entity(context) { init(); }
VectorText::~VectorText() = default;

void VectorText::init()
{
    defineTxnStateCreator(&VectorTextTxnState::create);
    // Starts with a 7 by 7 box, the smallest that isValidBoundingBox accepts. This also marks the
    // content as dirty, so a new text gets drawn.
    setBoundingBox(krLinear::Point2(0, 0), krLinear::Point2(7, 0), krLinear::Point2(7, 7), krLinear::Point2(0, 7));
}

void VectorText::takeReadFont()
{
    // Empties the slot before looking at the type, so each entity read is considered once and
    // repeated calls do no harm.
    epKernel::Entity* read = m_ioFont;
    if (!read)
        return;
    m_ioFont = nullptr;
    // Anything but a font description here is bad data and left alone.
    if (FontInfo* f = FontInfo::getAsFontInfo(read))
        m_fontInfo = kr::Reference<FontInfo>(f);
}

void VectorText::doPostRestoreUpdate()
{
    Entity::doPostRestoreUpdate();
    // Second chance for a description whose packet came after the text's own, when the slot was
    // still null in FontMember::readData.
    takeReadFont();
}

void VectorText::txnDestroy()
{
    // Releases the description before the base class destroys the text's state.
    m_fontInfo = kr::Reference<FontInfo>();
    Entity::txnDestroy();
}

void VectorText::txnModify()
{
    // The redraw marks are set only if modification is allowed at this moment; the base class is
    // told in either case.
    if (canDoModification(true)) {
        update();
        m_dirty = eDirtyContent;
    }
    Entity::txnModify();
}

void VectorText::update() { modified(eAppearance); }

void VectorText::setString(const krString::IString& s)
{
    transact(1);
    m_string = s;
    m_dirty = eDirtyContent;
}

void VectorText::setFontInfo(kr::Reference<FontInfo> font)
{
    transact(1);
    m_fontInfo = font;
    m_dirty = eDirtyContent;
}

void VectorText::setVisibility(bool on)
{
    transact(1);
    m_visibility = on;
    // A redraw of the glyphs still pending covers the visibility too.
    if (m_dirty != eDirtyContent)
        m_dirty = eDirtyVisibility;
}

void VectorText::setXformPivot(const krLinear::Point2& p)
{
    // Pivot and rotation leave m_dirty alone, unlike the string, the font and the box, so changing
    // them does not ask for the glyphs to be drawn again.
    transact(1);
    m_xformPivot = p;
}

void VectorText::setXformRotate(double degrees)
{
    transact(1);
    m_xformRotate = degrees;
}

void VectorText::setBoundingBox(const krLinear::Point2& p0, const krLinear::Point2& p1, const krLinear::Point2& p2,
                                const krLinear::Point2& p3)
{
    setBoundingBox(boxThrough(p0, p1, p2, p3));
}

Rect8f VectorText::boxThrough(const krLinear::Point2& p0, const krLinear::Point2& p1, const krLinear::Point2& p2,
                              const krLinear::Point2& p3)
{
    Rect8f box;
    setCornerOf(box, 0, p0);
    setCornerOf(box, 1, p1);
    setCornerOf(box, 2, p2);
    setCornerOf(box, 3, p3);
    return box;
}

void VectorText::setBoundingBox(const krLinear::Point2& origin, int w, int h)
{
    // Builds an unturned box from its corner 0: origin (10,20) with w 100 and h 30 gives (10,20),
    // (110,20), (110,50) and (10,50). The sizes are not raised to the minimum of 7 here.
    setBoundingBox(origin, origin + krLinear::Vector2(w, 0), origin + krLinear::Vector2(w, h),
                   origin + krLinear::Vector2(0, h));
}

void VectorText::setBoundingBox(const Rect8f& box)
{
    // All the other overloads end here, so this is the one place where a box change is recorded
    // and marked.
    transact(1);
    m_boundingBox = box;
    m_dirty = eDirtyContent;
}

krLinear::Point2 VectorText::getCorner(ETextCorner corner) const { return boxCorner(m_boundingBox, corner); }

krLinear::Vector2 VectorText::getBound(ETextBound edge) const { return boxBound(m_boundingBox, edge); }

krLinear::Point2 VectorText::boxCorner(const Rect8f& box, ETextCorner corner)
{
    // A corner out of range gives (0,0), which cannot be told apart from a real corner there.
    if (corner < 0 || corner > 3)
        return krLinear::Point2(0, 0);
    return cornerOf(box, corner);
}

krLinear::Vector2 VectorText::boxBound(const Rect8f& box, ETextBound edge)
{
    if (edge < 0 || edge > 3)
        return krLinear::Vector2(0, 0);
    // Edge k runs from corner k to the next one, and the modulo closes the ring: edge 3 goes from
    // corner 3 back to corner 0.
    return cornerOf(box, (edge + 1) % 4) - cornerOf(box, edge);
}

krLinear::Point2 VectorText::getCenter() const
{
    float x = 0, y = 0;
    // Averages the stored points directly; their slot order does not matter for a sum. The 7 by 7
    // start box gives 14 / 4 = 3.5 for both coordinates.
    for (int k = 0; k < 4; ++k) {
        x += m_boundingBox.v[2 * k];
        y += m_boundingBox.v[2 * k + 1];
    }
    return krLinear::Point2(x / 4.0f, y / 4.0f);
}

// Width is the length of edge 0 and height that of edge 3, so both stay right for a turned box.
double VectorText::getWidth() const { return getBound(eBound0).length(); }
double VectorText::getHeight() const { return getBound(eBound3).length(); }

bool VectorText::isValidBoundingBox() const
{
    // All four edges are measured, since the corners are free and opposite edges need not be
    // equal.
    for (int k = 0; k < 4; ++k)
        if (getBound(static_cast<ETextBound>(k)).length() < 7.0)
            return false;
    return true;
}

double VectorText::getGlobalRotate() const { return boxRotate(m_boundingBox); }

// Returns the angle of edge 0 against the x axis in degrees, from 0 up to but not including 360. A
// box with an edge shorter than 7 has no usable direction and counts as unturned.
double VectorText::boxRotate(const Rect8f& box)
{
    for (int k = 0; k < 4; ++k)
        if (boxBound(box, static_cast<ETextBound>(k)).length() < 7.0)
            return 0.0;
    const krLinear::Vector2 a(1, 0);
    krLinear::Vector2 b = boxBound(box, eBound0);
    b.normalize();
    double d = a[0] * b[0] + a[1] * b[1];
    // Near 1 and -1 the cosine hardly changes, so angles within about a quarter of a degree of 0
    // or 180 are reported as exactly that.
    if (std::fabs(d - 1) <= 1e-5)
        return 0.0;
    if (std::fabs(d + 1) <= 1e-5)
        return 180.0;
    // Rounding may push the product just past 1 or -1, where acos would return NaN.
    d = std::clamp(d, -1.0, 1.0);
    const double angle = std::acos(d) * 180.0 / M_PI;
    // acos gives only 0 to 180, so the sign of the cross product picks the side. Edge (10,10)
    // gives 45 with a positive sign; edge (10,-10) also gives 45 but a negative sign, hence 315.
    const double cross = b[1] * a[0] - b[0] * a[1];
    return cross < 0 ? 360.0 - angle : angle;
}

// Gives the box a new size while one part of it stays in place. New corners are laid out along the
// directions of the present edges, so a turned box keeps its rotation. A type out of range changes
// nothing.
void VectorText::resizeBoundingBox(EResizeType type, int w, int h)
{
    if (type < eResizeCentre || type > eResizeKeepCorner3)
        return;
    // Both sizes are raised to the minimum edge of 7, so 3 or a negative size becomes 7.
    const double W = std::max(w, 7), H = std::max(h, 7);
    const krLinear::Point2 c0 = getCorner(eCorner0), c1 = getCorner(eCorner1), c2 = getCorner(eCorner2),
                           c3 = getCorner(eCorner3);
    krLinear::Point2 n0, n1, n2, n3;
    // Keeping a corner: u runs along its width edge, v along its height edge.
    auto fromCorner = [&](const krLinear::Point2& kept, const krLinear::Point2& alongW,
                          const krLinear::Point2& alongH, krLinear::Point2& nw, krLinear::Point2& nh,
                          krLinear::Point2& nwh) {
        // The directions are taken from the old corners, and the fourth corner is the kept one
        // moved along both, so the result is always a parallelogram.
        const krLinear::Vector2 u = towards(alongW, kept), v = towards(alongH, kept);
        nw = kept + W * u;
        nh = kept + H * v;
        nwh = kept + W * u + H * v;
    };
    switch (type) {
    case eResizeCentre: {
        // The directions lead from the centre to the middles of the four edges. Widening the start
        // box to 21 by 7 has m at (3.5,3.5) and moves corner 0 to (3.5 - 10.5, 3.5 - 3.5) = (-7,0)
        // and corner 1 to (14,0).
        const krLinear::Point2 m = mid(c0, c2);
        const krLinear::Vector2 tl = towards(mid(c3, c0), m), tb = towards(mid(c1, c0), m),
                                tr = towards(mid(c1, c2), m), tt = towards(mid(c3, c2), m);
        n0 = m + (W / 2) * tl + (H / 2) * tb;
        n1 = m + (H / 2) * tb + (W / 2) * tr;
        n2 = m + (W / 2) * tr + (H / 2) * tt;
        n3 = m + (H / 2) * tt + (W / 2) * tl;
        break;
    }
    case eResizeKeepTop:
        // Only the height applies when the top or bottom edge is kept; w is ignored. With h 20 the
        // start box keeps (0,7) and (7,7), and corner 0 moves to (0,7 - 20) = (0,-13).
        n3 = c3;
        n2 = c2;
        n0 = c3 + H * towards(c0, c3);
        n1 = c2 + H * towards(c1, c2);
        break;
    case eResizeKeepBottom:
        n0 = c0;
        n1 = c1;
        n3 = c0 + H * towards(c3, c0);
        n2 = c1 + H * towards(c2, c1);
        break;
    case eResizeKeepLeft:
        // Keeping the left or right edge is the counterpart: only the width applies and h is
        // ignored.
        n3 = c3;
        n0 = c0;
        n2 = c3 + W * towards(c2, c3);
        n1 = c0 + W * towards(c1, c0);
        break;
    case eResizeKeepRight:
        n1 = c1;
        n2 = c2;
        n0 = c1 + W * towards(c0, c1);
        n3 = c2 + W * towards(c3, c2);
        break;
    case eResizeKeepCorner0:
        n0 = c0;
        // The arguments are the kept corner, its neighbour along the width, its neighbour along
        // the height, and then the new corners in the same order with the opposite one last.
        fromCorner(c0, c1, c3, n1, n3, n2);
        break;
    case eResizeKeepCorner1:
        n1 = c1;
        fromCorner(c1, c0, c2, n0, n2, n3);
        break;
    case eResizeKeepCorner2:
        n2 = c2;
        fromCorner(c2, c3, c1, n3, n1, n0);
        break;
    case eResizeKeepCorner3:
        n3 = c3;
        fromCorner(c3, c2, c0, n2, n0, n1);
        break;
    }
    Rect8f box;
    setCornerOf(box, 0, n0);
    setCornerOf(box, 1, n1);
    setCornerOf(box, 2, n2);
    setCornerOf(box, 3, n3);
    // The finished box is set in one call, so the resize is one recorded change and no half-moved
    // box can be seen.
    setBoundingBox(box);
}

}  // namespace epIllustration
