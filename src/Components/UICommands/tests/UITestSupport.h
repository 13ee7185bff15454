// Helpers shared by the UI model tests: a concrete entity and a recorder of
// the messages an entity sends.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Base/Utility/ReferenceCount.h"
#include "UICommands/Entity.h"
#include "UICommands/Names.h"

namespace krUITest {

// A decorated entity with the protected wiring made reachable.
class TestEntity : public krUI::DecoratedEntity {
public:
    using krUI::Entity::connectSignal;
    using krUI::Entity::removeSignal;

    void send(krUI::Message::Type type)
    {
        krUI::Message m(this, type);
        sendMessage(m);
    }
};

struct Seen {
    krUI::Message::Type type;
    const krUI::Entity* entity;
    const krUI::Message* cause;
    krUI::Message::Type causeType;
    const krUI::Entity* causeEntity;
    const krUI::Entity* rootEntity;
    krUI::Message::Type rootType;
};

// Records every message of one entity; stops listening when destroyed.
class Recorder {
public:
    explicit Recorder(const krUI::Entity* entity) { entity->messageSignal.connect(this, &Recorder::on, m_client); }

    void on(krUI::Message& m)
    {
        Seen s{m.getType(), m.getEntity(), m.causedBy(), krUI::Message::Forward, nullptr,
               m.getRoot()->getEntity(), m.getRoot()->getType()};
        if (m.causedBy()) {
            s.causeType = m.causedBy()->getType();
            s.causeEntity = m.causedBy()->getEntity();
        }
        seen.push_back(s);
        if (then)
            then(m);
    }

    size_t count() const { return seen.size(); }
    size_t count(krUI::Message::Type t) const
    {
        size_t n = 0;
        for (const Seen& s : seen)
            n += s.type == t;
        return n;
    }
    void clear() { seen.clear(); }

    std::vector<Seen> seen;
    std::function<void(krUI::Message&)> then;

private:
    krRTB::SignalClient m_client;
};

inline krString::IString wide(const char* text)
{
    return krString::IString(text, krString::UTF8Encoding);
}

}  // namespace krUITest
