// The index of one vector layer's copies of brush definitions: by GUID, to
// find the definition a stroke names, and by brush type, to reuse the copy
// last handed out for new strokes. The layer's group owns the definitions;
// the manager follows them as they join, change key and leave.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/String.h"
#include "drawdeck_export.h"

namespace epKernel {
class Group;
}
namespace epSupport {
class ReferenceCount;
}

namespace epIllustration {

class BrushDefinition;

class DRAWDECK_API BrushDefinitionManager {
public:
    BrushDefinitionManager();
    ~BrushDefinitionManager();
    BrushDefinitionManager(const BrushDefinitionManager&) = delete;
    BrushDefinitionManager& operator=(const BrushDefinitionManager&) = delete;

    static krString::CString createGUID();

    // Names this manager while it lives: a definition may outlive the
    // manager it follows (an undo record's copy dropped with its record).
    std::weak_ptr<BrushDefinitionManager* const> lifetime() const { return m_self; }

    void setGroup(epKernel::Group* group) { m_group = group; }
    epKernel::Group* getGroup() const { return m_group; }
    BrushDefinition* findBrushDefn(const krString::CString& guid) const;
    // The definition last handed out for new strokes of the type, or null.
    BrushDefinition* getBrushDefnOfType(int32_t type) const;
    // The layer's copy of the current run-time definition of the type,
    // shared by strokes until that definition's GUID changes; null without
    // such a brush or without a group.
    // The group holds its definitions only through their users: a copy
    // nobody keeps leaves both maps again.
    kr::Reference<BrushDefinition> getBrushDefn(int32_t type);
    // A copy of the run-time definition of the type under exactly this
    // GUID; null when the GUID is taken.
    kr::Reference<BrushDefinition> createBrushDefn(int32_t type, const krString::CString& guid);
    // A copy in the layer of the definition registered under the GUID,
    // registered under a new GUID; null without such a definition.
    kr::Reference<BrushDefinition> cloneBrushDefn(const krString::CString& guid);
    void registerBrushDefn(BrushDefinition* definition);
    void unregisterBrushDefn(BrushDefinition* definition);
    // A followed definition took a new GUID: it is filed under that one,
    // or dropped when another definition already holds it.
    void guidChanged(BrushDefinition* definition);

    // Undo state: the snapshot copies the maps, a restore swaps them.
    void cache(const BrushDefinitionManager& other);
    void restore(BrushDefinitionManager& other);
    void clear();

    size_t size() const { return m_byGuid.size(); }

private:
    struct Receiver : krRTB::SignalClient {
        BrushDefinitionManager* owner = nullptr;
        void onDestroyed(const epSupport::ReferenceCount* object)
        {
            if (owner)
                owner->onBrushDefnDestory(object);
        }
    };

    void addBrushDefn(BrushDefinition* definition);
    bool removeBrushDefn(BrushDefinition* definition);
    kr::Reference<BrushDefinition> cloneBrushDefn(BrushDefinition* definition);
    void onBrushDefnDestory(const epSupport::ReferenceCount* object);
    void follow(BrushDefinition* definition);
    void enable() { m_enabled = true; }
    void disable() { m_enabled = false; }
    bool isEnabled() const { return m_enabled; }

    Receiver m_receiver;
    std::shared_ptr<BrushDefinitionManager* const> m_self;
    epKernel::Group* m_group = nullptr;
    // Bytewise order of the GUID texts.
    std::map<krString::CString, BrushDefinition*> m_byGuid;
    std::map<int32_t, BrushDefinition*> m_byType;
    bool m_enabled = true;
};

}  // namespace epIllustration
