// The top of a view's manipulator tree: the routing treats it specially
// (hit test, start and end of interactions), and it forwards position
// events to the manipulators that asked for all of them.
#pragma once

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "Base/Utility/Vector.h"
#include "curvewright_export.h"

namespace epCommonModel {

class CURVEWRIGHT_API RootManipulator : public Manipulator {
public:
    RootManipulator();

    bool isRootManip() const override { return true; }

    // Never consumes: each registered manipulator that is not suspended and
    // not on the active chain gets the event with its tree's placement.
    void forwardEvent(CallInfo& call, krUI::MouseEvent& event);
    void forwardEvent(CallInfo& call, krUI::TabletEvent& event);

    int numRegistered() const { return m_registered.size(); }
    Manipulator* registered(int index) const { return m_registered[index]; }

protected:
    ~RootManipulator() override;
    void setReceiveAllEvents(Manipulator* manipulator, bool on) override;
    void manipDeleted(const epSupport::ReferenceCount* object);

private:
    template <class E>
    void forward(CallInfo& call, E& event);
    static void setupTransform(CallInfo& call, Manipulator* m, krLinear::AffineMatrix& matrix);
    int findManip(const Manipulator* m) const;

    struct Watch : krRTB::SignalClient {
        RootManipulator* owner = nullptr;
        void onDestroyed(const epSupport::ReferenceCount* object) { owner->manipDeleted(object); }
    };
    Watch m_watch;
    kr::vector<Manipulator*> m_registered;
};

}  // namespace epCommonModel
