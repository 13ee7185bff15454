// A node of the lazy operator graph. Changing a node marks it altered and
// tells its dependants; nothing is recomputed until somebody reads it, and
// then resetCheck brings the inputs up to date first, deepest first.
//
// Single-threaded by contract: the graph and the reset callback have no
// locks, and all operations on one graph come from one thread at a time.
// Nodes of different graphs may be made and destroyed on different threads
// at once (the registry of live nodes is locked).
#pragma once

#include <cstdint>

#include "RasterEngine/ImageGraph/ilTypes.h"

class ilLink;

// Alteration kinds: bits of the altered, set and allowed words.
constexpr uint32_t ilAlteredGeneral = 1;
constexpr uint32_t ilAlteredEnable = 2;
constexpr uint32_t ilAlteredLocal = 0x20000000;
constexpr uint32_t ilAlteredQuiet = 0x40000000;

enum ilLinkEvent : int {
    ilLinkEventAltered = 97,
    ilLinkEventDeleted = 100,
    ilLinkEventInitialized = 105,
};

using ilResetCallback = void (*)(ilLink* node, int event, void* arg);

// An item of a parent or child list.
class PIXELFORGE_API ilLinkListItem : public ilLinkItem {
public:
    ilLinkListItem(ilLink* l, int32_t index) : link(l), inputIndex(index) {}
    ilLink* link;
    int32_t inputIndex;
};

class PIXELFORGE_API ilLink {
public:
    static const ilClassList classList;

    ilLink();
    ilLink(const ilLink&) = delete;
    ilLink& operator=(const ilLink&) = delete;

    virtual int derivesFrom(const ilClassList* record) const { return classList.find(record); }
    virtual const char* getClassName(int level = 0) const { return classList.find(level); }
    virtual ~ilLink();
    virtual void reset();
    virtual void alterAction() {}
    virtual const char* getDefaultDescription() const { return "Link"; }

    // Graph structure.
    ilStatus setParent(ilLink* p, int32_t i);
    ilStatus addParent(ilLink* p);
    ilStatus removeParent(int32_t i);
    ilStatus removeParent(ilLink* p);
    ilLink* getDirectParent(int32_t i);
    ilLink* getParent(int32_t i);
    ilLink* getChild(int32_t i);
    int32_t getNumParents() const { return m_parents.length(); }
    int32_t getNumChildren() const { return m_children.length(); }
    int32_t getMinIndex();
    int32_t getMaxIndex();

    // Alteration and reset.
    // Nothing altered, or a reset already under way: the common case of
    // every pixel access, answered without a call.
    ilStatus resetCheck()
    {
        if ((m_alteredFlags & 0x3fffffffu) == 0 || (m_alteredFlags & 0x80000000u))
            return m_status;
        return resetCheckAltered();
    }
    ilStatus getStatus() { return resetCheck(); }
    ilStatus setStatus(ilStatus s) { return m_status = s; }
    void clearStatus() { m_status = ilStatusOk; }
    uint32_t isAltered(uint32_t mask) const { return m_alteredFlags & mask; }
    bool anyAltered() const { return (m_alteredFlags & 0x3fffffffu) != 0; }
    void resetAltered() { m_alteredFlags = 0; }
    void disableAltered() { m_alteredFlags |= 0x80000000u; }
    void delayResetCheck() { m_alteredFlags |= 0x80000000u; }
    bool inProgress() const { return (m_alteredFlags & 0x80000000u) != 0; }
    ilStatus resumeResetCheck()
    {
        m_alteredFlags &= ~0x80000000u;
        return resetCheck();
    }
    bool isSet(uint32_t mask) const { return (m_setFlags & mask) != 0; }
    void markSet(uint32_t mask) { m_setFlags |= mask; }
    void clearSet(uint32_t mask) { m_setFlags &= ~mask; }
    void setAllowed(uint32_t mask) { m_allowedFlags |= mask; }
    void clearAllowed(uint32_t mask) { m_allowedFlags &= ~mask; }
    bool unalterable(uint32_t mask) const { return (mask & ~m_allowedFlags) != 0; }
    bool neverReset() const { return (m_allowedFlags & 0x80000000u) != 0; }
    void clearNeverReset() { m_allowedFlags &= ~0x80000000u; }
    int32_t getDepth()
    {
        resetCheck();
        return m_depth;
    }
    void mpLock(int, int) {}
    void mpUnlock() {}
    uint32_t getAlteredFlags() const { return m_alteredFlags; }
    uint32_t getSetFlags() const { return m_setFlags; }
    uint32_t getAllowedFlags() const { return m_allowedFlags; }

    // Enabling.
    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }
    void setDisabledIndex(int32_t i);
    int32_t getDisabledIndex() const { return m_disabledIndex; }

    // Related nodes.
    void setRelatedType(int32_t type, bool seesDisabled);
    int32_t getRelatedType() const { return m_relatedType; }
    ilLink* getRelatedChild(int32_t type);
    void setRelatedDelete(bool b) { m_relatedDelete = b; }
    bool getRelatedDelete() const { return m_relatedDelete; }

    // Reset callback, process-wide.
    static void setResetCallback(ilResetCallback fn, void* arg);
    static ilResetCallback getResetCallback();
    static void* getResetCallbackArg();
    static void setResetCallbackDefaultEnabled(int mask, bool all);
    static int getResetCallbackDefaultEnabled();
    void enableResetCallback(int mask) { m_callbackMask = mask; }
    bool isResetCallbackEnabled(int mask) const;

protected:
    ilStatus setAltered(uint32_t kinds);
    void deleteRelated(bool all);
    void removeChild(ilLink* c);
    // A related node that its parent lets go: deleted unless someone else
    // still holds it (images answer through their temporary count).
    virtual void releaseRelated() { delete this; }

    ilStatus m_status = ilStatusOk;
    int32_t m_depth = 0;

private:
    friend struct ilLinkRegistry;
    ilStatus resetCheckAltered();
    void calcDepth();
    ilLink* skipDisabled(ilLink* p);
    ilLinkListItem* findParentItem(int32_t i);
    void callback(int event);

    ilIndexableList m_parents;
    ilIndexableList m_children;
    uint32_t m_alteredFlags = 1;
    uint32_t m_setFlags = 0;
    uint32_t m_allowedFlags = 0x80000003u;
    int32_t m_disabledIndex = 0;
    bool m_enabled = true;
    bool m_relatedSeesDisabled = false;
    bool m_relatedDelete = false;
    int32_t m_relatedType = -1;
    int32_t m_callbackMask = 0;
    ilLink* m_regNext = nullptr;
    ilLink* m_regPrev = nullptr;
};
