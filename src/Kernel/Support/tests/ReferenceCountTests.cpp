/*
 * Tests the intrusive ReferenceCount base and the WeakReference that follows its destruction
 * signal. Counted records deletions in g_deleted, and Observer records the signal and can take a
 * new reference while it runs. Tests that read g_deleted reset it first, and those that read the
 * live object count compare it with a value taken at their start, since both are shared by the
 * whole process.
 */
#include <gtest/gtest.h>

#include <atomic>

#include <thread>
#include <vector>

#include "Base/Utility/ReferenceCount.h"
#include "Kernel/Support/ReferenceCount.h"

using epSupport::ReferenceCount;
using epSupport::WeakReference;

namespace {

// Objects die on several threads at once in the counter test.
std::atomic<int> g_deleted{0};

class Counted : public ReferenceCount {
public:
    Counted() = default;
    Counted(const Counted& o) = default;
    ~Counted() override { ++g_deleted; }
};

// Adds nothing but a type of its own, for the type name test.
class DerivedCounted : public Counted {};

// Watches one object's destruction signal; may take it back.
struct Observer : krRTB::SignalClient {
    int calls = 0;
    const ReferenceCount* seen = nullptr;
    bool resurrect = false;
    void onDestroyed(const ReferenceCount* object)
    {
        ++calls;
        seen = object;
        // Runs while the count is zero and before the delete, so a reference taken here keeps the
        // object alive.
        if (resurrect)
            object->ref();
    }
};

}  // namespace

TEST(SupportReferenceCount, LastReleaseSignalsOnceThenDeletes)
{
    g_deleted = 0;
    Counted* c = new Counted();
    // A new object starts at zero, not one; the first holder has to call ref().
    EXPECT_EQ(c->refs(), 0);
    Observer obs;
    c->destructionSignal.connect(&obs, &Observer::onDestroyed);
    c->ref();
    c->ref();
    c->unref();
    EXPECT_EQ(c->refs(), 1);
    EXPECT_EQ(obs.calls, 0);
    c->unref();
    EXPECT_EQ(obs.calls, 1);
    EXPECT_EQ(obs.seen, c);
    EXPECT_EQ(g_deleted, 1);
}

TEST(SupportReferenceCount, ObserverThatRefsResurrects)
{
    g_deleted = 0;
    Counted* c = new Counted();
    Observer obs;
    obs.resurrect = true;
    c->destructionSignal.connect(&obs, &Observer::onDestroyed);
    c->ref();
    c->unref();
    // The release brought the count to 0, the observer raised it to 1, and the delete was skipped.
    EXPECT_EQ(c->refs(), 1);
    EXPECT_EQ(g_deleted, 0);
    obs.resurrect = false;
    // With the observer passive, the next release signals a second time and then deletes, so calls
    // reaches 2.
    c->unref();
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(obs.calls, 2);
}

TEST(SupportReferenceCount, UnbalancedReleaseGoesNegative)
{
    g_deleted = 0;
    Counted c;
    Observer obs;
    c.destructionSignal.connect(&obs, &Observer::onDestroyed);
    // The count goes from 0 to -1 without a signal or a delete. The object lives on the stack, so
    // a delete here would be fatal.
    c.unref();
    EXPECT_EQ(c.refs(), -1);
    EXPECT_EQ(obs.calls, 0);
    EXPECT_EQ(g_deleted, 0);
}

TEST(SupportReferenceCount, CopiesStartAfreshAndLiveObjectsAreCounted)
{
    const int32_t before = ReferenceCount::numberOfActiveObjects();
    kr::Reference<Counted> a(new Counted());
    a->ref();
    a->ref();
    Observer obs;
    a->destructionSignal.connect(&obs, &Observer::onDestroyed);
    {
        // The reference and the two ref() calls give a count of 3 and the observer adds a
        // connection; the copy takes over neither, yet counts as a live object.
        Counted copy(*a);
        EXPECT_EQ(copy.refs(), 0);
        EXPECT_EQ(copy.destructionSignal.numConnections(), 0);
        EXPECT_EQ(ReferenceCount::numberOfActiveObjects(), before + 2);
        // Assignment leaves both counts alone, since each belongs to the holders of its own
        // object.
        copy = *a;
        EXPECT_EQ(copy.refs(), 0);
        EXPECT_EQ(a->refs(), 3);
    }
    EXPECT_EQ(ReferenceCount::numberOfActiveObjects(), before + 1);
    // Two releases undo the two explicit ref() calls; clearing the reference then drops the last
    // one and deletes the object.
    a->unref();
    a->unref();
    a = nullptr;
    EXPECT_EQ(ReferenceCount::numberOfActiveObjects(), before);

    // Nothing is listed: the callback would abort.
    ReferenceCount::listActiveObjects([](const ReferenceCount*, krString::CString&) { std::abort(); });
}

TEST(SupportReferenceCount, LiveCounterIsExactAcrossThreads)
{
    const int32_t before = ReferenceCount::numberOfActiveObjects();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            // Four threads create and destroy 5,000 objects each. One lost update among those
            // 20,000 pairs would leave the live count off its starting value.
            for (int i = 0; i < 5000; ++i) {
                kr::Reference<Counted> c(new Counted());
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(ReferenceCount::numberOfActiveObjects(), before);
}

TEST(SupportReferenceCount, TypeNameIsTheDerivedClass)
{
    // Held through a reference to the base class, so the name must come from the object's dynamic
    // type.
    kr::Reference<Counted> d(new DerivedCounted());
    krString::CString name;
    d->getTypeName(name);
    EXPECT_STREQ(name.asChar(), "(anonymous namespace)::DerivedCounted");
    EXPECT_STREQ(d->getTypeName().asChar(), name.asChar());
}

TEST(SupportWeakReference, ReadsNullOnceTheTargetGoes)
{
    kr::Reference<Counted> c(new Counted());
    WeakReference<Counted> w1(c.get());
    WeakReference<Counted> w2(w1);
    WeakReference<Counted> w3;
    EXPECT_EQ(w3.get(), nullptr);
    w3 = w1;
    // One connection for each weak reference that has a target; w3 had none until this assignment.
    EXPECT_EQ(c->destructionSignal.numConnections(), 3);
    w3 = w2;  // same target: no new connection
    w3 = *&w3;  // self-assignment, on purpose
    EXPECT_EQ(c->destructionSignal.numConnections(), 3);
    EXPECT_EQ(w1.get(), c.get());
    // c was the only counted holder. Weak references do not keep the target alive, and its
    // destruction signal sets them to null.
    c = nullptr;
    EXPECT_EQ(w1.get(), nullptr);
    EXPECT_EQ(w2.get(), nullptr);
    EXPECT_EQ(w3.get(), nullptr);
}

TEST(SupportWeakReference, ReassignmentLeavesTheOldTarget)
{
    kr::Reference<Counted> a(new Counted());
    kr::Reference<Counted> b(new Counted());
    WeakReference<Counted> w(a.get());
    // The temporary has a connection to b of its own, which ends with the statement, so only that
    // of w remains.
    w = WeakReference<Counted>(b.get());
    EXPECT_EQ(a->destructionSignal.numConnections(), 0);
    EXPECT_EQ(b->destructionSignal.numConnections(), 1);
    {
        WeakReference<Counted> shortLived(b.get());
    }
    EXPECT_EQ(b->destructionSignal.numConnections(), 1);
    w = WeakReference<Counted>();
    EXPECT_EQ(w.get(), nullptr);
    EXPECT_EQ(b->destructionSignal.numConnections(), 0);
}
