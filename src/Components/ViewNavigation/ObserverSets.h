// Telling the observers of a widget. The set is walked from a snapshot, and
// an observer removed meanwhile is skipped: any observer may remove any
// other, itself included, while being told.
#pragma once

#include <set>
#include <vector>

namespace Orbwell {

template <class Observer, class Call> void NotifyObserverSet(const std::set<Observer*>& observers, Call call)
{
    const std::vector<Observer*> snapshot(observers.begin(), observers.end());
    for (Observer* o : snapshot)
        if (observers.count(o))
            call(o);
}

// Asks in set order until one observer answers true.
template <class Observer, class Ask> bool AskObserverSet(const std::set<Observer*>& observers, Ask ask)
{
    const std::vector<Observer*> snapshot(observers.begin(), observers.end());
    for (Observer* o : snapshot)
        if (observers.count(o) && ask(o))
            return true;
    return false;
}

} // namespace Orbwell
