// Change notices between brush-engine objects, and the damage lists painters
// fill with the rectangles they changed.
#pragma once

#include <vector>
#include <map>
#include <set>

#include "Base/Utility/Signal.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "pixelforge_export.h"

class Observer;

class PIXELFORGE_API Observable {
public:
    Observable() = default;
    Observable(const Observable&) {}
    Observable& operator=(const Observable&) { return *this; }
    virtual ~Observable();
    virtual void attach(Observer* o);
    virtual void detach(Observer* o);
    virtual void notify();

private:
    friend class Observer;
    krRTB::SignalArg<Observable*> notice_;
    std::set<Observer*> observers_;
};

class PIXELFORGE_API Observer : public krRTB::SignalClient {
public:
    Observer() = default;
    Observer(const Observer&) : krRTB::SignalClient() {}
    Observer& operator=(const Observer&) { return *this; }
    virtual ~Observer();
    virtual void update(Observable* source) = 0;
    virtual void disconnect(Observable* source) = 0;
    bool isAttachedTo(Observable* source) const { return connections_.count(source) != 0; }

private:
    friend class Observable;
    void noticed(Observable* source) { update(source); }
    std::map<Observable*, krRTB::Connection*> connections_;
};

class PIXELFORGE_API DamageControl {
public:
    DamageControl() = default;
    DamageControl(const DamageControl&) = default;
    DamageControl& operator=(const DamageControl&) = default;
    virtual ~DamageControl() = default;

    virtual void damage(const ilTile& t);
    bool anyDamaged() const { return head_ < tiles_.size(); }
    // The oldest record; call only while anyDamaged().
    ilTile nextDamaged();
    void resetDamaged()
    {
        tiles_.clear();
        head_ = 0;
    }
    ilTile previewEntireDamaged() const;
    static void BypassIterateDamageRegion(bool on) { BypassIterateDamageRegion_ = on; }

protected:
    static bool BypassIterateDamageRegion_;
    // Oldest first from head_, newest last: records are searched newest
    // first and handed out oldest first.
    std::vector<ilTile> tiles_;
    size_t head_ = 0;
};

// The damage list every painter uses: only overlapping or touching records
// are candidates for a merge; the bypass keeps one growing rectangle.
class PIXELFORGE_API CheckAllDamageControl : public DamageControl {
public:
    void damage(const ilTile& t) override;

private:
    // x, y, x + nx, y + ny of each record in four columns, for a search
    // that rules out four records at a time; wide_ while an end does not fit
    // in 32 bits (the search is then one record at a time). Rebuilt whenever
    // its length does not match the records' (they were cleared).
    std::vector<int32_t> bx0_, by0_, bx1_, by1_;
    bool wide_ = false;
    void setBounds(size_t i);
};
