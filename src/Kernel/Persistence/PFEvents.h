// Events of reading and writing native documents, to which add-ins connect
// handlers by priority, and the list of entities to redraw after a read.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "docframe_export.h"

namespace epKernel {

class Entity;

// Open ranges: a priority or timing is any 32-bit value.
enum EPFEventPriority : int32_t {};
enum EPFEventTiming : int32_t {};

class DOCFRAME_API IPFEventArgs {};

// Handlers are known by address.
class DOCFRAME_API IUtilPFEventHandler {};

class DOCFRAME_API IPFEventContext {
public:
    explicit IPFEventContext(IPFEventArgs* args) : IPFEventContext(args, EPFEventTiming(0)) {}
    IPFEventContext(IPFEventArgs* args, EPFEventTiming timing) : m_args(args), m_timing(timing) {}
    IPFEventContext(const IPFEventContext& other) = default;
    IPFEventContext& operator=(const IPFEventContext& other) = default;
    virtual ~IPFEventContext();

    bool isCancelled() const { return m_cancelled; }
    void setCancelled(bool on) { m_cancelled = on; }
    bool isHandled() const { return m_handled; }
    void setHandled(bool on) { m_handled = on; }
    IPFEventArgs* getArgs() const { return m_args; }
    void setArgs(IPFEventArgs* args) { m_args = args; }
    EPFEventTiming getTiming() const { return m_timing; }
    void setTiming(EPFEventTiming timing) { m_timing = timing; }

private:
    bool m_cancelled = false;
    bool m_handled = false;
    IPFEventArgs* m_args;
    EPFEventTiming m_timing;
};

class DOCFRAME_API PFEventObject {
public:
    struct Entry {
        IUtilPFEventHandler* handler;
        EPFEventPriority priority;
    };
    class PFEventObjectImpl;

    PFEventObject();
    // A copy shares the handler list.
    PFEventObject(const PFEventObject& other) = default;
    PFEventObject& operator=(const PFEventObject& other) = default;
    virtual ~PFEventObject();

    bool hasImpl() const { return m_impl != nullptr; }
    // The handlers by descending priority, equal ones in connection order.
    const std::vector<Entry>& getHandlers() const;

private:
    friend class IPFEventConnector;
    std::shared_ptr<PFEventObjectImpl> m_impl;
};

class DOCFRAME_API IPFEventConnector {
public:
    IPFEventConnector() = default;
    explicit IPFEventConnector(const PFEventObject& object) : m_object(object) {}

    // False for a handler already connected.
    bool connect(IUtilPFEventHandler* handler, EPFEventPriority priority);
    void disconnect(IUtilPFEventHandler* handler);
    void disconnectAll();
    PFEventObject& getEventObject() { return m_object; }

    static bool connect(PFEventObject& object, IUtilPFEventHandler* handler, EPFEventPriority priority);
    static bool connect(IPFEventConnector& connector, IUtilPFEventHandler* handler, EPFEventPriority priority);
    static void disconnect(PFEventObject& object, IUtilPFEventHandler* handler);
    static void disconnect(IPFEventConnector& connector, IUtilPFEventHandler* handler);
    static void disconnectAll(PFEventObject& object);
    static void disconnectAll(IPFEventConnector& connector);

private:
    PFEventObject m_object;
};

// Entities to redraw after a document was read.
class DOCFRAME_API PFSceneUpdaterManager {
public:
    static PFSceneUpdaterManager& instance();
    static void destruct();
    // False for an entity already listed.
    bool addSceneUpdater(Entity* entity);
    // Tells every listed entity, in order, that its appearance changed.
    void updateScene();
    static bool exists();

    virtual ~PFSceneUpdaterManager();

private:
    PFSceneUpdaterManager() = default;
    bool hasSceneUpdater(Entity* entity) const;
    std::vector<Entity*> m_entities;
};

DOCFRAME_API void pfPushSceneUpdater(Entity* entity);
// Runs the update and drops the list; nothing without a list.
DOCFRAME_API void pfUpdateScene();

}  // namespace epKernel
