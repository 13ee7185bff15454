/*
 * Keeps the list of manipulators that asked for all events and passes mouse and tablet events on
 * to them. Joining the list connects to the manipulator's destruction signal and leaving it
 * disconnects, so the raw pointers held here are dropped when an object announces its end.
 */
#include "AddIns/CommonModel/Display/RootManipulator.h"

#include "inputkinds/InputEvents.h"

namespace epCommonModel {

RootManipulator::RootManipulator()
{
    m_watch.owner = this;
}

RootManipulator::~RootManipulator() = default;

int RootManipulator::findManip(const Manipulator* m) const
{
    for (int i = 0; i < m_registered.size(); ++i)
        if (m_registered[i] == m)
            return i;
    return -1;
}

void RootManipulator::setReceiveAllEvents(Manipulator* manipulator, bool on)
{
    if (!manipulator)
        return;
    const int index = findManip(manipulator);
    const epSupport::ReferenceCount* counted = manipulator;
    if (on && index < 0) {
        m_registered.push_back(manipulator);
        counted->destructionSignal.connect(&m_watch, &Watch::onDestroyed);
    } else if (!on && index >= 0) {
        m_registered.erase(m_registered.begin() + index);
        counted->destructionSignal.disconnect(&m_watch);
    }
}

void RootManipulator::manipDeleted(const epSupport::ReferenceCount* object)
{
    for (int i = 0; i < m_registered.size(); ++i) {
        // The signal hands over a base pointer, so each entry is converted to that base before the
        // comparison; the dying object is never cast down.
        const epSupport::ReferenceCount* counted = m_registered[i];
        if (counted == object) {
            m_registered.erase(m_registered.begin() + i);
            object->destructionSignal.disconnect(&m_watch);
            return;
        }
    }
}

void RootManipulator::setupTransform(CallInfo& call, Manipulator* m, krLinear::AffineMatrix& matrix)
{
    // Recursing before accumulating applies the outermost manipulator's placement first and that
    // of m last.
    if (Manipulator* parent = dynamic_cast<Manipulator*>(m->getParent()))
        setupTransform(call, parent, matrix);
    m->accumulateTransform(call, matrix);
}

template <class E>
void RootManipulator::forward(CallInfo& call, E& event)
{
    const int count = m_registered.size();
    // The count is taken once, so manipulators registered by a handler wait for the next event;
    // the second test ends the loop if handlers shrink the list.
    for (int i = 0; i < count && i < m_registered.size(); ++i) {
        Manipulator* m = m_registered[i];
        if (m->isSuspended() || m->isReceivingEvents())
            continue;
        // Keeps m alive should its own handler release it.
        kr::Reference<Manipulator> hold(m);
        krLinear::AffineMatrix matrix(1.0);
        setupTransform(call, m, matrix);
        m->manipEvent(call, event, matrix);
    }
}

void RootManipulator::forwardEvent(CallInfo& call, krUI::MouseEvent& event)
{
    forward(call, event);
}

void RootManipulator::forwardEvent(CallInfo& call, krUI::TabletEvent& event)
{
    forward(call, event);
}

}  // namespace epCommonModel
