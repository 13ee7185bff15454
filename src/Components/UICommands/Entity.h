// Base of every object of the UI model, its one notification type, and the
// named, labelled and decorated layers most UI objects share.
//
// An entity that changes builds a Message on its stack and fires it through
// messageSignal. An entity that listens to another re-sends that one's
// messages as Forward messages caused by them, so the first link of a chain
// tells what really changed. Delivery is synchronous, newest subscriber
// first.
#pragma once

#include <cstdint>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "UICommands/Signal.h"
#include "cmdstage_export.h"

namespace krOS {
class AppOutput;
}

namespace krUI {

class DumpFile;
class Entity;
class Name;
class Label;
class HelpRef;
class ImageFile;

class CMDSTAGE_API Message {
public:
    enum Type : int32_t {
        Forward = 0,
        Value = 1,
        Name = 2,
        Label = 3,
        State = 4,
        Content = 5,
        Structure = 6,
        Appearance = 7,
        Icon = 8,
        Binding = 9,
    };

    // A root message; a null entity raises NullError.
    Message(const Entity* entity, Type type);
    // A message caused by `cause`; raises NullError for a null entity and
    // CycleError when the entity already sent a link of the chain.
    Message(const Entity* entity, const Message& cause, Type type);
    Message(const Message& other) = default;
    Message& operator=(const Message&) = delete;
    virtual ~Message();

    const Entity* getEntity() const { return m_entity; }
    Type getType() const { return m_type; }
    const Message* causedBy() const { return m_causedBy; }
    bool isRoot() const { return m_causedBy == nullptr; }
    const Message* getRoot() const;
    bool entityPresent(const Entity* entity) const;

    static const char* TypeName(Type type);

private:
    const Entity* m_entity;
    const Message* m_causedBy;
    Type m_type;
};

CMDSTAGE_API const char* enumName(Message::Type type);

// Copies a readable type name into `out` unchanged.
CMDSTAGE_API void getTypeName(krString::CString& out, const char* name);

class CMDSTAGE_API Entity : public kr::ReferenceCount {
public:
    ~Entity() override;

    // Fired once by the destructor; only the Entity layer is left then, so
    // handlers use the pointer to recognise and forget the entity.
    mutable Signal<Entity*> destroyedSignal;
    mutable Signal<Message&> messageSignal;
    // Receiving end of this entity's subscriptions to other entities.
    mutable krRTB::SignalClient signalClient;

    // Re-sends `m` as a Forward message of this entity.
    void forwardMessage(Message& m);

    virtual bool dump(DumpFile& file, int indent, const char* label) const;

    void getTypeName(krString::CString& out) const;
    krString::CString getTypeName() const;

    static int32_t numberOfActiveObjects();
    static void listActiveObjects();
    krOS::AppOutput& appout() const;

protected:
    Entity();
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    virtual void sendMessage(Message& m) const;
    // Sends a message of this entity of type `type` caused by `m`.
    virtual void resendMessage(Message& m, Message::Type type) const;

    // Forward every message of `source` (null: nothing). Twice makes two.
    void connectSignal(const Entity* source);
    // Ends every connection of source's messages bound to this entity.
    void removeSignal(const Entity* source);

    // Replaces an attribute that this entity listens to: stop listening to
    // the old object, hold the new one, then listen to it with `handler`.
    template <class T, class R>
    void assignSubscribed(kr::Reference<T>& slot, T* object, R* receiver,
                          void (R::*handler)(Message&))
    {
        if (slot)
            slot->messageSignal.disconnectInstance(static_cast<void*>(receiver));
        slot = object;
        if (object)
            object->messageSignal.connect(receiver, handler, signalClient);
    }

    friend CMDSTAGE_API void decrementActiveEntities();
};

CMDSTAGE_API void decrementActiveEntities();

class CMDSTAGE_API NamedEntity : public Entity {
public:
    ~NamedEntity() override;

    virtual const Name* getName() const;
    // The name's text, or "<unnamed>".
    const char* nameAsChar() const;
    // A name is set once: ImplError when named already or for a mutable
    // name, NullError for null. Sends a Name message.
    void setName(const Name* name);
    void setName(const krString::CString& text);

    bool dump(DumpFile& file, int indent, const char* label) const override;

protected:
    NamedEntity();

private:
    kr::Reference<const Name> m_name;
};

class CMDSTAGE_API NamedLabeledEntity : public NamedEntity {
public:
    ~NamedLabeledEntity() override;

    virtual const Label* getLabel() const;
    virtual const Label* getToolTip() const;
    virtual const HelpRef* getHelpRef() const;

    // The same object again does nothing; otherwise the new one is held and
    // listened to, and a Label message is sent. Null clears.
    void setLabel(const Label* label);
    void setToolTip(const Label* toolTip);
    void setHelpRef(const HelpRef* helpRef);

    bool dump(DumpFile& file, int indent, const char* label) const override;

protected:
    NamedLabeledEntity();

private:
    kr::Reference<const Label> m_label;
    kr::Reference<const Label> m_toolTip;
    kr::Reference<const HelpRef> m_helpRef;
};

class CMDSTAGE_API IconState {
public:
    enum EState : int32_t { Normal = 0, Disabled = 1, Highlight = 2, Active = 3 };
};

class CMDSTAGE_API IconMode {
public:
    enum EMode : int32_t { Default = 0, Alternate = 1 };
};

CMDSTAGE_API const char* enumName(IconState::EState state);
CMDSTAGE_API const char* enumName(IconMode::EMode mode);

class CMDSTAGE_API DecoratedEntity : public NamedLabeledEntity {
public:
    ~DecoratedEntity() override;

    // Null when unset; ImplError for a state or mode outside its enum.
    virtual ImageFile* getIcon(IconState::EState state, IconMode::EMode mode);
    virtual const ImageFile* getIcon(IconState::EState state, IconMode::EMode mode) const;

    // Always sends an Icon message, also for the icon already set.
    void setIcon(ImageFile* icon, IconState::EState state = IconState::Normal,
                 IconMode::EMode mode = IconMode::Default);
    // Copies the other entity's icons as its getIcon gives them, without
    // listening to them; one Icon message.
    void setIcons(const DecoratedEntity& other);

    bool dump(DumpFile& file, int indent, const char* label) const override;

protected:
    DecoratedEntity();

private:
    void iconModified(Message& m);

    kr::Reference<ImageFile> m_icons[2][4];
};

}  // namespace krUI
