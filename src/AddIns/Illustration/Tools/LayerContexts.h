// The commands of the layer panel: delete, reorder, select and switch
// layers; lock, show, channel-lock and fade them. Each is a one-shot
// operation: created, started on a view, given its inputs, applied once and
// ended, every change recorded in its one transaction.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "Base/Utility/Intern.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Transactions/OperationContext.h"
#include "AddIns/Illustration/Tools/LayerCommandMacros.h"
#include "drawdeck_export.h"

namespace epKernel {
class Instance;
class OccurrenceRoot;
}

namespace epIllustration {

class LayerGroup;
class RootLayerGroup;

// The page's layer tree of the document the view shows; null without one.
DRAWDECK_API RootLayerGroup* layerTreeOf(epKernel::OccurrenceRoot* root);


// Holds no inputs of its own: what to delete comes from the view it is started on. A caller can
// ask allowDeleteLayer first and show the reason for a refusal.
class DRAWDECK_API DeleteLayerContext : public epKernel::OperationContext {
    KR_LAYER_COMMAND_BASICS(DeleteLayerContext)
    enum EDeleteLayerState : int32_t { eDeleteAllowed = 0, eNoLayerSelected = 1, eBackgroundSelected = 2,
                                       // Only the allowed state is zero, so used as a condition
                                       // the result is true when the delete is refused. Compare it
                                       // with eDeleteAllowed instead.
                                       eLockedLayerSelected = 3 };
    // Static, so a panel can test a view without creating or starting a context.
    static EDeleteLayerState allowDeleteLayer(epKernel::OccurrenceRoot* root);
};

class DRAWDECK_API ReorderLayerContext : public epKernel::OperationContext {
    KR_LAYER_COMMAND_BASICS(ReorderLayerContext)
    // The list is copied: the caller's may be gone by the apply.
    void setMovedInstances(const kr::vector<epKernel::Instance*>* list);
    // Gives the address of the member, so it is not null even when no list was set. It is valid
    // only while the context lives.
    const kr::vector<epKernel::Instance*>* getMovedInstances() const { return &m_moved; }
    void setTargetGroup(LayerGroup* group) { m_targetGroup = group; }
    LayerGroup* getTargetGroup() const { return m_targetGroup; }
    void setTargetPoint(epKernel::Instance* before) { m_targetPoint = before; }
    epKernel::Instance* getTargetPoint() const { return m_targetPoint; }
    void setConvertColorMode(EConvertColorMode mode) { m_convert = mode; }
    EConvertColorMode getConvertColorMode() const { return m_convert; }

private:
    // The copy holds plain pointers, not the instances themselves. The instances have to stay
    // alive for as long as the context uses them.
    kr::vector<epKernel::Instance*> m_moved;
    LayerGroup* m_targetGroup = nullptr;
    epKernel::Instance* m_targetPoint = nullptr;
    // Stays at -1 until setConvertColorMode is called, and the getter returns it unchanged, so
    // code that switches on the mode has to expect that value.
    EConvertColorMode m_convert = static_cast<EConvertColorMode>(-1);
};

class DRAWDECK_API SelectLayerContext : public epKernel::OperationContext {
    KR_LAYER_COMMAND_BASICS(SelectLayerContext)
    void addSelect(epKernel::Instance* instance, bool primary);
    bool removeSelect(epKernel::Instance* instance);
    void removeAllSelect(bool clearPrimary);
    void setUpdateBlendOptimizer(bool on) { m_updateBlend = on; }
    bool getUpdateBlendOptimizer() const { return m_updateBlend; }
    epKernel::Instance* getPrimary() const { return m_primary; }
    // A reference to the live list, not a snapshot. Copy it before changing the selection while
    // walking it.
    const kr::vector<epKernel::Instance*>& getListed() const { return m_listed; }

private:
    // Kept beside the list rather than as a mark inside it, so code that changes one has to
    // consider the other.
    epKernel::Instance* m_primary = nullptr;
    kr::vector<epKernel::Instance*> m_listed;
    bool m_updateBlend = true;
};

class DRAWDECK_API SwitchLayerContext : public epKernel::OperationContext {
    KR_LAYER_COMMAND_BASICS(SwitchLayerContext)
    void setSwitchedLayerInstance(epKernel::Instance* previous, epKernel::Instance* switched, bool select,
                                  bool replace, bool extend);
    void doSwitch(epKernel::OccurrenceRoot* root);

private:
    epKernel::Instance* m_previous = nullptr;
    epKernel::Instance* m_switched = nullptr;
    // A new context stands at select and replace without extend, with both instances null.
    bool m_select = true;
    bool m_replace = true;
    bool m_extend = false;
};

class DRAWDECK_API SetLayerLockContext : public epKernel::OperationContext {
    KR_LAYER_COMMAND_BASICS(SetLayerLockContext)
    epKernel::Instance* getLayerInstance() const { return m_instance; }
    void setLayerInstance(epKernel::Instance* instance) { m_instance = instance; }
    bool getTargetLock() const { return m_target; }
    void setTargetLock(bool on) { m_target = on; }
    bool isAffectSelectedLayers() const { return m_affectSelected; }
    void setAffectSelectedLayers(bool on) { m_affectSelected = on; }

private:
    epKernel::Instance* m_instance = nullptr;
    // Starts as unlock, so a caller that wants a lock has to ask for it. The visibility command
    // starts the other way, at show.
    bool m_target = false;
    // On by default: a caller that means just the one instance has to switch this off.
    bool m_affectSelected = true;
};

class DRAWDECK_API SetLayerVisibilityContext : public epKernel::OperationContext {
    KR_LAYER_COMMAND_BASICS(SetLayerVisibilityContext)
    epKernel::Instance* getLayerInstance() const { return m_instance; }
    void setLayerInstance(epKernel::Instance* instance) { m_instance = instance; }
    bool getTargetVisibility() const { return m_target; }
    void setTargetVisibility(bool on) { m_target = on; }
    bool isAffectSelectedLayers() const { return m_affectSelected; }
    void setAffectSelectedLayers(bool on) { m_affectSelected = on; }
    void doSwitch(epKernel::OccurrenceRoot* root);

private:
    epKernel::Instance* m_instance = nullptr;
    bool m_target = true;
    bool m_affectSelected = true;
};

// The target is a set of bits built up in the context. lock and unlock edit that set and touch no
// layer. From 0, lock(6) gives 6, lockTransparency gives 7 and unlock(2) then leaves 5.
class DRAWDECK_API SetLayerChannelLockContext : public epKernel::OperationContext {
    KR_LAYER_COMMAND_BASICS(SetLayerChannelLockContext)
    epKernel::Instance* getLayerInstance() const { return m_instance; }
    void setLayerInstance(epKernel::Instance* instance) { m_instance = instance; }
    unsigned getTargetChannelLock() const { return m_target; }
    // Replaces the whole set, so bits gathered by earlier lock or unlock calls are lost. Call it
    // before them.
    void setTargetChannelLock(unsigned bits) { m_target = bits; }
    void lock(unsigned bits) { m_target |= bits; }
    void unlock(unsigned bits) { m_target &= ~bits; }
    // Transparency is bit 0 of the set. The other bits keep their state here and in
    // unlockTransparency.
    void lockTransparency() { lock(1u); }
    void unlockTransparency() { unlock(1u); }
    bool isAffectSelectedLayers() const { return m_affectSelected; }
    void setAffectSelectedLayers(bool on) { m_affectSelected = on; }

private:
    epKernel::Instance* m_instance = nullptr;
    // Starts empty, and setLayerInstance does not load the layer's present bits. To change one bit
    // and keep the rest, pass the present bits to setTargetChannelLock first.
    unsigned m_target = 0;
    bool m_affectSelected = true;
};

class DRAWDECK_API ChangeOpacityContext : public epKernel::OperationContext {
    KR_LAYER_COMMAND_BASICS(ChangeOpacityContext)
    enum EChangeOpacityState : int32_t { eOpacityAllowed = 0, eNoActiveLayer = 1, eSeveralLayers = 2,
                                         eActiveIsBackground = 3, eSelectedLocked = 4, eSelectedHidden = 5,
                                         eActiveLocked = 6, eActiveHidden = 7 };
    // Returns a single state, so when several reasons for refusal hold at once the caller learns
    // of just one.
    static EChangeOpacityState allowChangeOpacity(epKernel::OccurrenceRoot* root);
    double getOpacity() const { return m_opacity; }
    void setOpacity(double value);

private:
    // Negative until an opacity is given, which keeps an unset value apart from a real opacity of
    // 0.
    double m_opacity = -1.0;
};

}  // namespace epIllustration
