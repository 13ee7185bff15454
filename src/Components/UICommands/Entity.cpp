/*
 * Implements the change notification that UI objects share and the layers that add a name, labels
 * and icons. A setter stores the new value first and then sends a message, so handlers that read
 * it back see the new state. Labels, tooltips, help references and icons set through setIcon are
 * subscribed to, and their messages come out again from the owner with the original linked as the
 * cause. Dumping runs through the same layers: an override calls its base first and adds its
 * details only when the base reports a first visit.
 */
#include "UICommands/Entity.h"

#include <cinttypes>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

#include "Base/OS/AppOutput.h"
#include "UICommands/DumpFile.h"
#include "UICommands/Errors.h"
#include "UICommands/Names.h"

namespace krUI {

namespace {
int32_t g_activeEntities = 0;
}

// ---- messages ---------------------------------------------------------------

Message::Message(const Entity* entity, Type type) : m_entity(entity), m_causedBy(nullptr), m_type(type)
{
    if (!entity)
        throw NullError();
}

// The cause is kept by address, not copied, so it must outlive this message. Nested delivery
// ensures that, because each cause sits in a stack frame further up.
Message::Message(const Entity* entity, const Message& cause, Type type)
    : m_entity(entity), m_causedBy(&cause), m_type(type)
{
    if (!entity)
        throw NullError();
    // Stops endless forwarding when entities listen to each other: if A's message reaches B and
    // B's forward returns to A, the chain already holds A and the third message throws.
    if (cause.entityPresent(entity))
        throw CycleError();
}

Message::~Message() = default;

const Message* Message::getRoot() const
{
    const Message* m = this;
    while (m->m_causedBy)
        m = m->m_causedBy;
    return m;
}

bool Message::entityPresent(const Entity* entity) const
{
    for (const Message* m = this; m; m = m->m_causedBy)
        if (m->m_entity == entity)
            return true;
    return false;
}

const char* Message::TypeName(Type type)
{
    static const char* const names[] = {"Forward", "Value",     "Name",       "Label", "State",
                                        "Content", "Structure", "Appearance", "Icon",  "Binding"};
    if (static_cast<uint32_t>(type) >= sizeof(names) / sizeof(names[0]))
        throw ImplError();
    return names[type];
}

const char* enumName(Message::Type type)
{
    return Message::TypeName(type);
}

void getTypeName(krString::CString& out, const char* name)
{
    out = name;
}

// ---- entity -----------------------------------------------------------------

Entity::Entity()
{
    ++g_activeEntities;
}

Entity::~Entity()
{
    destroyedSignal.emit(this);
    --g_activeEntities;
}

void Entity::sendMessage(Message& m) const
{
    messageSignal.emit(m);
}

void Entity::resendMessage(Message& m, Message::Type type) const
{
    // The linked message lives only until emit returns, so a handler must not keep its address.
    // The emit does not go through sendMessage, so an override of that method does not see
    // messages resent here.
    Message caused(this, m, type);
    messageSignal.emit(caused);
}

void Entity::forwardMessage(Message& m)
{
    resendMessage(m, Message::Forward);
}

void Entity::connectSignal(const Entity* source)
{
    if (source)
        source->messageSignal.connect(this, &Entity::forwardMessage, signalClient);
}

void Entity::removeSignal(const Entity* source)
{
    if (source)
        source->messageSignal.disconnectInstance(static_cast<void*>(this));
}

void Entity::getTypeName(krString::CString& out) const
{
    const char* raw = typeid(*this).name();
    int status = 0;
    // With null buffers the function allocates its result with malloc, hence the free below, which
    // also accepts null after a failure. The raw name is used when demangling fails.
    char* readable = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    krUI::getTypeName(out, status == 0 && readable ? readable : raw);
    std::free(readable);
}

krString::CString Entity::getTypeName() const
{
    krString::CString out;
    getTypeName(out);
    return out;
}

int32_t Entity::numberOfActiveObjects()
{
    return g_activeEntities;
}

void Entity::listActiveObjects() {}

krOS::AppOutput& Entity::appout() const
{
    return krOS::AppOutput::getInstance();
}

void decrementActiveEntities()
{
    --g_activeEntities;
}

bool Entity::dump(DumpFile& file, int indent, const char* label) const
{
    const int32_t line = file.writtenEntity(this);
    const krString::CString type = getTypeName();
    const uintptr_t address = reinterpret_cast<uintptr_t>(this);
    const int refs = static_cast<int>(this->refs());
    if (label) {
        if (line == -1)
            file.printf(indent, "entity %s \"%s\" (refs = %d, ptr = 0x%08" PRIXPTR ")\n", type.asChar(),
                        label, refs, address);
        else
            file.printf(indent, "entity %s \"%s\" (refs = %d, ptr = 0x%08" PRIXPTR ") written on line %d\n",
                        type.asChar(), label, refs, address, static_cast<int>(line));
    } else {
        if (line == -1)
            file.printf(indent, "entity %s (refs = %d, ptr = 0x%08" PRIXPTR ")\n", type.asChar(), refs, address);
        else
            file.printf(indent, "entity %s (refs = %d, ptr = 0x%08" PRIXPTR ") written on line %d\n",
                        type.asChar(), refs, address, static_cast<int>(line));
    }
    // False tells the overrides to skip their details, which also ends the recursion when entities
    // refer to each other.
    return line == -1;
}

// ---- named entity -----------------------------------------------------------

NamedEntity::NamedEntity() = default;
NamedEntity::~NamedEntity() = default;

const Name* NamedEntity::getName() const
{
    return m_name.get();
}

const char* NamedEntity::nameAsChar() const
{
    const Name* name = getName();
    return name ? name->asChar() : "<unnamed>";
}

void NamedEntity::setName(const Name* name)
{
    // Tested before the null check, so a second call throws ImplError even for a null name. The
    // tests all come before the assignment, so a refused call changes nothing and sends nothing.
    if (m_name)
        throw ImplError();
    if (!name)
        throw NullError();
    if (dynamic_cast<const MutableName*>(name))
        throw ImplError();
    m_name = name;
    Message m(this, Message::Name);
    sendMessage(m);
}

void NamedEntity::setName(const krString::CString& text)
{
    // Held here so that a refused name is released.
    kr::Reference<const Name> name(new Name(text));
    setName(name.get());
}

bool NamedEntity::dump(DumpFile& file, int indent, const char* label) const
{
    if (!Entity::dump(file, indent, label))
        return false;
    if (const Name* name = getName())
        name->dump(file, indent + 1, "name");
    else
        file.printf(indent + 1, "name = <null>\n");
    return true;
}

// ---- named labelled entity --------------------------------------------------

NamedLabeledEntity::NamedLabeledEntity() = default;
NamedLabeledEntity::~NamedLabeledEntity() = default;

const Label* NamedLabeledEntity::getLabel() const
{
    return m_label.get();
}

const Label* NamedLabeledEntity::getToolTip() const
{
    return m_toolTip.get();
}

const HelpRef* NamedLabeledEntity::getHelpRef() const
{
    return m_helpRef.get();
}

void NamedLabeledEntity::setLabel(const Label* label)
{
    if (label == m_label.get())
        return;
    // The cast gives receiver and handler the same class, which the template needs to deduce R. It
    // also makes the receiver the same Entity address that removeSignal passes when disconnecting.
    assignSubscribed(m_label, label, static_cast<Entity*>(this), &Entity::forwardMessage);
    Message m(this, Message::Label);
    sendMessage(m);
}

void NamedLabeledEntity::setToolTip(const Label* toolTip)
{
    if (toolTip == m_toolTip.get())
        return;
    assignSubscribed(m_toolTip, toolTip, static_cast<Entity*>(this), &Entity::forwardMessage);
    // A tooltip change carries the Label type too, as does a new help reference, so a listener
    // cannot tell them apart by type alone.
    Message m(this, Message::Label);
    sendMessage(m);
}

void NamedLabeledEntity::setHelpRef(const HelpRef* helpRef)
{
    if (helpRef == m_helpRef.get())
        return;
    assignSubscribed(m_helpRef, helpRef, static_cast<Entity*>(this), &Entity::forwardMessage);
    Message m(this, Message::Label);
    sendMessage(m);
}

bool NamedLabeledEntity::dump(DumpFile& file, int indent, const char* label) const
{
    if (!NamedEntity::dump(file, indent, label))
        return false;
    if (const Label* l = getLabel())
        l->dump(file, indent + 1, "Label");
    if (const Label* t = getToolTip())
        t->dump(file, indent + 1, "ToolTip");
    if (const HelpRef* h = getHelpRef())
        h->dump(file, indent + 1, "HelpRef");
    return true;
}

// ---- icons ------------------------------------------------------------------

const char* enumName(IconState::EState state)
{
    switch (state) {
    case IconState::Normal: return "Normal";
    case IconState::Disabled: return "Disabled";
    case IconState::Highlight: return "Highlight";
    case IconState::Active: return "Active";
    }
    throw ImplError();
}

const char* enumName(IconMode::EMode mode)
{
    switch (mode) {
    case IconMode::Default: return "Default";
    case IconMode::Alternate: return "Alternate";
    }
    throw ImplError();
}

namespace {
void checkIconSlot(IconState::EState state, IconMode::EMode mode)
{
    // The limits match the slot array of two modes by four states. A state of -1 becomes
    // 4294967295 after the cast and is refused.
    if (static_cast<uint32_t>(state) > 3u || static_cast<uint32_t>(mode) > 1u)
        throw ImplError();
}
}  // namespace

DecoratedEntity::DecoratedEntity() = default;
DecoratedEntity::~DecoratedEntity() = default;

ImageFile* DecoratedEntity::getIcon(IconState::EState state, IconMode::EMode mode)
{
    checkIconSlot(state, mode);
    return m_icons[mode][state].get();
}

const ImageFile* DecoratedEntity::getIcon(IconState::EState state, IconMode::EMode mode) const
{
    checkIconSlot(state, mode);
    return m_icons[mode][state].get();
}

void DecoratedEntity::setIcon(ImageFile* icon, IconState::EState state, IconMode::EMode mode)
{
    checkIconSlot(state, mode);
    assignSubscribed(m_icons[mode][state], icon, this, &DecoratedEntity::iconModified);
    Message m(this, Message::Icon);
    sendMessage(m);
}

void DecoratedEntity::setIcons(const DecoratedEntity& other)
{
    static const IconState::EState order[] = {IconState::Normal, IconState::Highlight, IconState::Active,
                                              IconState::Disabled};
    // Reads through the other entity's const virtual getter, so its overrides decide what is
    // copied; the cast only restores the slot's non-const type. The message waits until all eight
    // slots are filled.
    for (IconMode::EMode mode : {IconMode::Default, IconMode::Alternate})
        for (IconState::EState state : order)
            m_icons[mode][state] = const_cast<ImageFile*>(other.getIcon(state, mode));
    Message m(this, Message::Icon);
    sendMessage(m);
}

void DecoratedEntity::iconModified(Message& m)
{
    // Sent as Icon instead of Forward, so listeners can handle an edited image like a replaced
    // one; only the edited case has a cause.
    resendMessage(m, Message::Icon);
}

bool DecoratedEntity::dump(DumpFile& file, int indent, const char* label) const
{
    if (!NamedLabeledEntity::dump(file, indent, label))
        return false;
    // Rows follow the IconMode values and columns the IconState values, so a changed enum order
    // needs the same change here. The slots are read directly, not through getIcon.
    static const char* const labels[2][4] = {
        {"icon", "icon disabled", "icon highlight", "icon active"},
        {"alt icon", "alt icon disabled", "alt icon highlight", "alt icon active"}};
    for (int mode = 0; mode < 2; ++mode)
        for (int state = 0; state < 4; ++state)
            if (const ImageFile* icon = m_icons[mode][state].get())
                icon->dump(file, indent + 1, labels[mode][state]);
    return true;
}

}  // namespace krUI
