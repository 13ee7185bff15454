#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Base/Utility/PointerTrackingSignal.h"
#include "Base/Utility/Signal.h"

namespace {

std::vector<std::string> gLog;

struct Receiver : krRTB::SignalClient {
    explicit Receiver(std::string name) : name(std::move(name)) {}
    void onVoid() { gLog.push_back(name); }
    void onInt(int v) { gLog.push_back(name + std::to_string(v)); }
    void onTwo(int v, std::string& s)
    {
        s += name;
        gLog.push_back(name + std::to_string(v));
    }
    std::string name;
};

// A receiver that is not a signal client: only disconnectInstance ends its
// connections.
struct Plain {
    void onInt(int v) { sum += v; }
    int sum = 0;
};

void globalVoid()
{
    gLog.push_back("global");
}

void globalInt(int v)
{
    gLog.push_back("g" + std::to_string(v));
}

class SignalTest : public ::testing::Test {
protected:
    void SetUp() override { gLog.clear(); }
};

TEST_F(SignalTest, NewestConnectionIsCalledFirst)
{
    krRTB::SignalVoid s;
    Receiver a("a"), b("b"), c("c");
    s.connect(&a, &Receiver::onVoid);
    s.connect(&b, &Receiver::onVoid);
    s.connect(&c, &Receiver::onVoid);
    s.connect(&globalVoid);
    s.emit();
    EXPECT_EQ(gLog, (std::vector<std::string>{"global", "c", "b", "a"}));
    EXPECT_EQ(s.numConnections(), 4);
    EXPECT_TRUE(s.isConnected());
}

TEST_F(SignalTest, ArgumentsReachEveryReceiver)
{
    krRTB::Signal2Args<int, std::string&> s;
    Receiver a("a"), b("b");
    s.connect(&a, &Receiver::onTwo);
    s.connect(&b, &Receiver::onTwo);
    std::string acc;
    s.emit(7, acc);
    EXPECT_EQ(acc, "ba");
    EXPECT_EQ(gLog, (std::vector<std::string>{"b7", "a7"}));

    krRTB::SignalArg<int> one;
    one.connect(&globalInt);
    one.connect(&globalInt);  // connecting twice calls twice
    one(3);
    EXPECT_EQ(gLog.size(), 4u);
    one.disconnect(&globalInt);
    EXPECT_EQ(one.numConnections(), 0);
}

// Callback that disconnects its own connection.
struct SelfRemover : krRTB::SignalClient {
    void on(int)
    {
        ++calls;
        signal->disconnect(connection);
    }
    krRTB::SignalArg<int>* signal = nullptr;
    krRTB::Connection* connection = nullptr;
    int calls = 0;
};

TEST_F(SignalTest, CallbackMayDisconnectItself)
{
    krRTB::SignalArg<int> s;
    Receiver first("first"), last("last");
    SelfRemover r;
    r.signal = &s;
    s.connect(&first, &Receiver::onInt);
    r.connection = s.connect(&r, &SelfRemover::on);
    s.connect(&last, &Receiver::onInt);
    s.emit(1);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(gLog, (std::vector<std::string>{"last1", "first1"}));
    EXPECT_EQ(s.numConnections(), 2);
    EXPECT_EQ(r.numSignalConnections(), 0);
    s.emit(2);
    EXPECT_EQ(r.calls, 1);
}

// Callback that ends another connection, connects a new one, or destroys
// the signal.
struct Meddler : krRTB::SignalClient {
    void disconnectOther(int)
    {
        gLog.push_back("meddle");
        signal->disconnect(victim);
    }
    void connectMore(int)
    {
        gLog.push_back("more");
        signal->connect(&extra, &Receiver::onInt);
    }
    void destroySignal(int)
    {
        gLog.push_back("destroy");
        delete signal;
        signal = nullptr;
    }
    krRTB::SignalArg<int>* signal = nullptr;
    krRTB::Connection* victim = nullptr;
    Receiver extra{"extra"};
};

TEST_F(SignalTest, CallbackMayDisconnectALaterConnection)
{
    krRTB::SignalArg<int> s;
    Receiver victim("victim");
    Meddler m;
    m.signal = &s;
    m.victim = s.connect(&victim, &Receiver::onInt);
    s.connect(&m, &Meddler::disconnectOther);
    s.emit(1);
    EXPECT_EQ(gLog, (std::vector<std::string>{"meddle"}));
    EXPECT_EQ(s.numConnections(), 1);
    EXPECT_EQ(victim.numSignalConnections(), 0);
}

TEST_F(SignalTest, ConnectionAddedDuringEmissionWaitsForTheNext)
{
    krRTB::SignalArg<int> s;
    Meddler m;
    m.signal = &s;
    krRTB::Connection* c = s.connect(&m, &Meddler::connectMore);
    s.emit(1);
    EXPECT_EQ(gLog, (std::vector<std::string>{"more"}));
    s.disconnect(c);
    s.emit(2);
    EXPECT_EQ(gLog, (std::vector<std::string>{"more", "extra2"}));
}

TEST_F(SignalTest, CallbackMayDestroyTheSignal)
{
    auto* s = new krRTB::SignalArg<int>;
    Receiver before("before"), after("after");
    Meddler m;
    m.signal = s;
    s->connect(&after, &Receiver::onInt);
    s->connect(&m, &Meddler::destroySignal);
    s->connect(&before, &Receiver::onInt);
    s->emit(5);
    // The emission stops after the destroying callback; the sanitizers
    // check that nothing freed was touched.
    EXPECT_EQ(gLog, (std::vector<std::string>{"before5", "destroy"}));
    EXPECT_EQ(m.signal, nullptr);
    EXPECT_EQ(after.numSignalConnections(), 0);
    EXPECT_EQ(m.numSignalConnections(), 0);
}

// Callback that throws, after ending its own connection or not.
struct Thrower : krRTB::SignalClient {
    void throwNow(int v)
    {
        gLog.push_back("throw" + std::to_string(v));
        throw std::runtime_error("handler failed");
    }
    void disconnectAndThrow(int v)
    {
        signal->disconnect(connection);
        throwNow(v);
    }
    krRTB::SignalArg<int>* signal = nullptr;
    krRTB::Connection* connection = nullptr;
};

TEST_F(SignalTest, AThrowingCallbackLeavesNoConnectionPinned)
{
    krRTB::SignalArg<int> s;
    Receiver later("later");
    Thrower t;
    t.signal = &s;
    s.connect(&later, &Receiver::onInt);
    krRTB::Connection* c = s.connect(&t, &Thrower::throwNow);
    EXPECT_THROW(s.emit(1), std::runtime_error);
    EXPECT_EQ(gLog, (std::vector<std::string>{"throw1"}));  // the emission ends with the throw
    // Not pinned: disconnecting frees the connection at once.
    s.disconnect(c);
    EXPECT_EQ(s.numConnections(), 1);
    EXPECT_EQ(t.numSignalConnections(), 0);
    s.emit(2);
    EXPECT_EQ(gLog, (std::vector<std::string>{"throw1", "later2"}));

    // Ended by its own callback before the throw: freed as the emission
    // unwinds (left pinned, it stayed in the list and leaked).
    t.connection = s.connect(&t, &Thrower::disconnectAndThrow);
    EXPECT_THROW(s.emit(3), std::runtime_error);
    EXPECT_EQ(s.numConnections(), 1);
    EXPECT_EQ(t.numSignalConnections(), 0);
}

TEST_F(SignalTest, BlockingIsCounted)
{
    krRTB::SignalArg<int> s;
    Receiver a("a");
    krRTB::Connection* c = s.connect(&a, &Receiver::onInt);
    s.blockAll();
    s.emit(1);
    EXPECT_TRUE(gLog.empty());
    EXPECT_TRUE(s.isBlocked(c));
    s.unblockAll();
    s.emit(2);
    EXPECT_EQ(gLog, (std::vector<std::string>{"a2"}));
    s.block(c);
    s.block(c);
    s.unblock(c);
    EXPECT_TRUE(s.isBlocked(c));
    s.unblock(c);
    EXPECT_FALSE(s.isBlocked(c));

    krRTB::SignalArg<int> other;
    EXPECT_TRUE(other.isBlocked(c));  // not one of its connections
    other.disconnect(c);              // and not disconnected through it
    EXPECT_EQ(s.numConnections(), 1);
}

TEST_F(SignalTest, DestroyingAClientEndsItsConnectionsEverywhere)
{
    krRTB::SignalArg<int> s1, s2;
    Receiver stay("stay");
    s1.connect(&stay, &Receiver::onInt);
    {
        Receiver gone("gone");
        s1.connect(&gone, &Receiver::onInt);
        s2.connect(&gone, &Receiver::onInt);
        s2.connect(&gone, &Receiver::onInt);
        EXPECT_EQ(gone.numSignalConnections(), 3);
        EXPECT_EQ(s2.numConnections(), 2);
    }
    EXPECT_EQ(s1.numConnections(), 1);
    EXPECT_EQ(s2.numConnections(), 0);
    s1.emit(1);
    s2.emit(2);
    EXPECT_EQ(gLog, (std::vector<std::string>{"stay1"}));
}

TEST_F(SignalTest, DestroyingTheSignalFirstLeavesNoPartners)
{
    Receiver r("r");
    {
        krRTB::SignalVoid s;
        s.connect(&r, &Receiver::onVoid);
        s.connect(&r, &Receiver::onVoid);
        EXPECT_EQ(r.numSignalConnections(), 2);
    }
    EXPECT_EQ(r.numSignalConnections(), 0);
}

TEST_F(SignalTest, DisconnectInstanceRemovesOnlyThatReceiver)
{
    krRTB::SignalArg<int> s;
    Plain p, q;
    s.connect(&p, &Plain::onInt);
    s.connect(&q, &Plain::onInt);
    s.connect(&p, &Plain::onInt);
    s.connect(&globalInt);
    s.disconnect(&p);
    EXPECT_EQ(s.numConnections(), 2);
    s.emit(4);
    EXPECT_EQ(p.sum, 0);
    EXPECT_EQ(q.sum, 4);
    EXPECT_EQ(gLog, (std::vector<std::string>{"g4"}));
}

// A receiver that destroys itself from its callback while a later
// connection of its own is still ahead in the emission.
struct SelfDeleter : krRTB::SignalClient {
    void on(int)
    {
        ++*calls;
        delete this;
    }
    int* calls;
};

TEST_F(SignalTest, ReceiverDestroyedDuringEmissionIsNotCalledAgain)
{
    krRTB::SignalArg<int> s;
    int calls = 0;
    auto* d = new SelfDeleter;
    d->calls = &calls;
    s.connect(d, &SelfDeleter::on);
    s.connect(d, &SelfDeleter::on);
    Receiver r("r");
    s.connect(&r, &Receiver::onInt);
    s.emit(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(s.numConnections(), 1);
    EXPECT_EQ(gLog, (std::vector<std::string>{"r1"}));
}

TEST_F(SignalTest, AsyncSignalFiresTheTargetLater)
{
    krRTB::SignalArg<const std::string&> s;
    struct Sink : krRTB::SignalClient {
        void on(const std::string& v) { got = v; }
        std::string got;
    } sink;
    s.connect(&sink, &Sink::on);
    krRTB::AsyncSignal* a = new krRTB::AsyncSignalArg<krRTB::SignalArg<const std::string&>>(&s, "later");
    EXPECT_TRUE(sink.got.empty());
    a->deliver();
    EXPECT_EQ(sink.got, "later");
    delete a;
}

void trackPointer(const char* what, void* p, int n)
{
    gLog.push_back(std::string(what) + (p ? "+" : "-") + std::to_string(n));
}

TEST_F(SignalTest, PointerTrackingSignalsAreProcessWide)
{
    EXPECT_EQ(&krUtil::getPointerInitSignal(), &krUtil::getPointerInitSignal());
    EXPECT_NE(static_cast<void*>(&krUtil::getPointerInitSignal()),
              static_cast<void*>(&krUtil::getPointerDeleteSignal()));
    krUtil::PointerSignal& acquire = krUtil::getPointerAcquireSignal();
    krRTB::Connection* c = acquire.connect(&trackPointer);
    int x = 0;
    acquire.emit("acq", &x, 2);
    krUtil::getPointerReleaseSignal().emit("rel", &x, 1);
    acquire.disconnect(c);
    EXPECT_EQ(gLog, (std::vector<std::string>{"acq+2"}));
    EXPECT_FALSE(acquire.isConnected());
}

}  // namespace
