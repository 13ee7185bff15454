// Messages, forwarding chains, names, labels and icons of UI entities.
#include <gtest/gtest.h>

#include <vector>

#include "UICommands/Errors.h"
#include "UITestSupport.h"

using namespace krUI;
using krUITest::Recorder;
using krUITest::TestEntity;
using krUITest::wide;

namespace {

// Records the order in which listeners are called.
struct Listener {
    // Each initializer names the member outside the brackets and the parameter inside, so the
    // reference member binds to the caller's vector and not to itself.
    Listener(std::vector<int>& log, int id) : log(log), id(id) {}
    void on(Message&) { log.push_back(id); }
    // Notes the call, then drops its own connection while the signal is still delivering the
    // message. It needs source to be set before the first send, as it reads it without a check.
    void onAndLeave(Message&)
    {
        log.push_back(id);
        source->messageSignal.disconnect(this);
    }
    // Held by reference so that all listeners of one test append to the same vector. That shared
    // vector is what turns separate calls into one comparable order, and it has to outlive the
    // listeners.
    std::vector<int>& log;
    int id;
    // Read by onAndLeave only. Listeners that use on can leave it null.
    const Entity* source = nullptr;
    // Handed to connect together with the object and the method. Each listener has its own, so its
    // connections can be counted and ended apart from those of the others.
    krRTB::SignalClient client;
};

// Fails on every message, which breaks off a delivery at a known place in the list.
struct Thrower {
    void on(Message&) { throw ImplError(); }
    krRTB::SignalClient client;
};

}  // namespace

// Connects 1, 2 and 3 in that order and sends once. The log then shows the delivery order
// directly, because each listener adds its own id.
TEST(EntityMessages, NewestSubscriberIsCalledFirst)
{
    kr::Reference<TestEntity> a(new TestEntity);
    std::vector<int> log;
    // Declared after the entity and the log, so the listeners are destroyed before both.
    Listener first(log, 1), second(log, 2), third(log, 3);
    a->messageSignal.connect(&first, &Listener::on, first.client);
    a->messageSignal.connect(&second, &Listener::on, second.client);
    a->messageSignal.connect(&third, &Listener::on, third.client);
    a->send(Message::Value);
    EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
}

// Sends twice, with the leaving listener in the middle of the list, so that there is a neighbour
// on each side that a removal during delivery could skip or call twice.
TEST(EntityMessages, HandlerLeavingDuringDeliveryIsNotCalledAgain)
{
    kr::Reference<TestEntity> a(new TestEntity);
    std::vector<int> log;
    Listener first(log, 1), leaving(log, 2), last(log, 3);
    // Has to come before the first send, since onAndLeave disconnects through this pointer.
    leaving.source = a.get();
    a->messageSignal.connect(&first, &Listener::on, first.client);
    a->messageSignal.connect(&leaving, &Listener::onAndLeave, leaving.client);
    a->messageSignal.connect(&last, &Listener::on, last.client);
    a->send(Message::Value);
    a->send(Message::Value);
    // The first send gives 3, 2, 1: listener 1 is still reached although 2 has just removed
    // itself. The second send gives 3, 1.
    EXPECT_EQ(log, (std::vector<int>{3, 2, 1, 3, 1}));
    EXPECT_EQ(a->messageSignal.numConnections(), 2);
}

// The thrower is connected last and is therefore called first, so the error cuts the delivery
// short before the older listener has its turn.
TEST(EntityMessages, ThrowingHandlerLeavesConnectionsRemovable)
{
    kr::Reference<TestEntity> a(new TestEntity);
    std::vector<int> log;
    Listener before(log, 1);
    Thrower thrower;
    a->messageSignal.connect(&before, &Listener::on, before.client);
    // The returned connection is kept because the test removes exactly this one later. onAndLeave
    // shows the other way, which disconnects by listener.
    krRTB::Connection* c = a->messageSignal.connect(&thrower, &Thrower::on, thrower.client);
    EXPECT_THROW(a->send(Message::Value), ImplError);
    // The older listener comes after the thrower and is not reached.
    EXPECT_TRUE(log.empty());
    // The throw itself disconnects nobody: both listeners are still counted.
    ASSERT_EQ(a->messageSignal.numConnections(), 2);
    // A pin left behind by the throw would keep the item in the list.
    a->messageSignal.disconnect(c);
    EXPECT_EQ(a->messageSignal.numConnections(), 1);
    // A connection is counted on both sides, by the signal and by the listener's client, and the
    // removal has to reach both.
    EXPECT_EQ(thrower.client.numSignalConnections(), 0);
    a->send(Message::Value);
    // The single entry comes from the second send. The list can still be walked after the aborted
    // delivery.
    EXPECT_EQ(log, (std::vector<int>{1}));
}

// Builds the chain a to b to c. The argument of connectSignal is the entity listened to, so a
// change travels from a through b and leaves c as a forwarded message.
TEST(EntityMessages, ForwardChainKeepsRootAndCause)
{
    kr::Reference<TestEntity> a(new TestEntity), b(new TestEntity), c(new TestEntity);
    b->connectSignal(a.get());
    c->connectSignal(b.get());
    Recorder rc(c.get());
    a->send(Message::Value);
    // The recorder sits on c and sees what c itself sends, not the messages of a and b on the way.
    ASSERT_EQ(rc.count(), 1u);
    const krUITest::Seen& s = rc.seen[0];
    EXPECT_EQ(s.type, Message::Forward);
    EXPECT_EQ(s.entity, c.get());
    // The cause is one step back and the root is the start of the chain: c's Forward was caused by
    // b's Forward, which goes back to a's Value.
    EXPECT_EQ(s.causeEntity, b.get());
    EXPECT_EQ(s.causeType, Message::Forward);
    EXPECT_EQ(s.rootEntity, a.get());
    EXPECT_EQ(s.rootType, Message::Value);
}

// Each entity listens to the other. When a sends, b forwards, and a would have to forward a
// message whose chain already holds a. That is refused with CycleError, which comes out of the
// original send.
TEST(EntityMessages, RingOfForwardingRaisesCycleError)
{
    kr::Reference<TestEntity> a(new TestEntity), b(new TestEntity);
    a->connectSignal(b.get());
    b->connectSignal(a.get());
    EXPECT_THROW(a->send(Message::Value), CycleError);
    // The ring fails from either side and for another message type as well.
    EXPECT_THROW(b->send(Message::Label), CycleError);
    // Once one side stops listening the ring is open.
    a->removeSignal(b.get());
    Recorder rb(b.get());
    a->send(Message::Value);
    // b still listens to a, so the change is forwarded once. It ends at b because a no longer
    // listens back.
    EXPECT_EQ(rb.count(Message::Forward), 1u);
}

// Connections are not merged: two connectSignal calls on the same source give two forwards for one
// change, while a single removeSignal takes both away.
TEST(EntityMessages, ConnectingTwiceForwardsTwiceAndRemoveEndsBoth)
{
    kr::Reference<TestEntity> a(new TestEntity), b(new TestEntity);
    b->connectSignal(a.get());
    b->connectSignal(a.get());
    Recorder rb(b.get());
    a->send(Message::State);
    EXPECT_EQ(rb.count(), 2u);
    b->removeSignal(a.get());
    // Empties the record so that the zero below speaks for the second send alone.
    rb.clear();
    a->send(Message::State);
    EXPECT_EQ(rb.count(), 0u);
}

// Builds messages by hand, without a signal, to check the chain that forwarding relies on. A
// message made from a cause links back to it, so root has to live as long as caused.
TEST(EntityMessages, MessageChainQueries)
{
    kr::Reference<TestEntity> a(new TestEntity), b(new TestEntity);
    Message root(a.get(), Message::Value);
    EXPECT_TRUE(root.isRoot());
    EXPECT_EQ(root.getRoot(), &root);
    Message caused(b.get(), root, Message::Forward);
    EXPECT_FALSE(caused.isRoot());
    // The address is compared, so getRoot must hand back the very object the chain began with and
    // not a copy.
    EXPECT_EQ(caused.getRoot(), &root);
    EXPECT_TRUE(caused.entityPresent(a.get()));
    EXPECT_TRUE(caused.entityPresent(b.get()));
    // a is already in the chain as the sender of root, two steps back from the refused message.
    // This is the check that stops a ring of forwarding.
    EXPECT_THROW(Message(a.get(), caused, Message::Forward), CycleError);
    // A sender is required both for a root message and for one with a cause.
    EXPECT_THROW(Message(nullptr, Message::Value), NullError);
    EXPECT_THROW(Message(nullptr, root, Message::Value), NullError);
}

TEST(EntityMessages, TypeNames)
{
    // The position in the array is the enumerator's value, so a type inserted in the middle would
    // shift all names after it.
    const char* expected[] = {"Forward", "Value", "Name",       "Label", "State",
                              "Content", "Structure", "Appearance", "Icon",  "Binding"};
    for (int i = 0; i < 10; ++i)
        EXPECT_STREQ(enumName(static_cast<Message::Type>(i)), expected[i]);
    // The valid values are 0 to 9. This takes the first value past the end, the next line the one
    // before the start.
    EXPECT_THROW(enumName(static_cast<Message::Type>(10)), ImplError);
    EXPECT_THROW(Message::TypeName(static_cast<Message::Type>(-1)), ImplError);
    EXPECT_STREQ(enumName(IconState::Highlight), "Highlight");
    EXPECT_STREQ(enumName(IconMode::Alternate), "Alternate");
    // States run from 0 to 3 and modes from 0 to 1, so 4 and 2 are the first values outside.
    EXPECT_THROW(enumName(static_cast<IconState::EState>(4)), ImplError);
    EXPECT_THROW(enumName(static_cast<IconMode::EMode>(2)), ImplError);
}

// Checks that the last reference going away both announces the entity on destroyedSignal and
// lowers the count of live objects.
TEST(EntityLifecycle, DestroyedSignalAndLiveCount)
{
    // The count covers the whole process, so the test compares with the value at its start rather
    // than with zero.
    const int32_t before = Entity::numberOfActiveObjects();
    const Entity* dying = nullptr;
    // A local struct cannot use the variables of the function around it, so it gets the address of
    // dying and writes through that.
    struct Watcher {
        void on(Entity* e) { *out = e; }
        const Entity** out;
        krRTB::SignalClient client;
    } watcher{&dying, {}};
    // The plain pointer holds no reference. The one made in the block is the only owner, so the
    // end of the block destroys the entity.
    TestEntity* raw = new TestEntity;
    {
        kr::Reference<TestEntity> a(raw);
        EXPECT_EQ(Entity::numberOfActiveObjects(), before + 1);
        a->destroyedSignal.connect(&watcher, &Watcher::on, watcher.client);
    }
    // raw is dangling here. Its value is compared but it must not be dereferenced.
    EXPECT_EQ(dying, raw);
    EXPECT_EQ(Entity::numberOfActiveObjects(), before);
}

// The listening entity dies first, and its death has to take its connection out of the source's
// list.
TEST(EntityLifecycle, DeadListenerStopsForwarding)
{
    kr::Reference<TestEntity> a(new TestEntity);
    {
        kr::Reference<TestEntity> b(new TestEntity);
        b->connectSignal(a.get());
        // Counted while b is alive, so that the zero after the block shows a removal and not a
        // connection that was never made.
        EXPECT_EQ(a->messageSignal.numConnections(), 1);
    }
    EXPECT_EQ(a->messageSignal.numConnections(), 0);
    // There is nothing to compare: the send only has to get through without calling the destroyed
    // b.
    a->send(Message::Value);
}

// A name can be given once. A second attempt throws even with the same text, and a refused name
// leaves the entity as it was.
TEST(NamedEntity, NameIsSetOnce)
{
    kr::Reference<TestEntity> e(new TestEntity);
    EXPECT_STREQ(e->nameAsChar(), "<unnamed>");
    Recorder r(e.get());
    e->setName(krString::CString("pen"));
    EXPECT_STREQ(e->nameAsChar(), "pen");
    EXPECT_EQ(r.count(Message::Name), 1u);
    EXPECT_THROW(e->setName(krString::CString("pen")), ImplError);
    EXPECT_STREQ(e->nameAsChar(), "pen");

    kr::Reference<TestEntity> f(new TestEntity);
    // The cast picks the overload that takes a Name pointer, beside the one used above that takes
    // a text.
    EXPECT_THROW(f->setName(static_cast<const Name*>(nullptr)), NullError);
    kr::Reference<MutableName> mutableName(new MutableName(krString::CString("m")));
    // A MutableName is accepted by the compiler as a Name, so its refusal happens at run time. Its
    // text could change later, which would get round the rule that a name is set once.
    EXPECT_THROW(f->setName(mutableName.get()), ImplError);
    EXPECT_EQ(f->getName(), nullptr);
    // Only the local reference is left, so the refused call kept none.
    EXPECT_EQ(mutableName->refs(), 1);
}

// Follows one label through being set, changed, replaced and removed, with the recorder on the
// owning entity.
TEST(NamedLabeledEntity, LabelMessagesAndForwarding)
{
    kr::Reference<TestEntity> e(new TestEntity);
    kr::Reference<MutableLabel> label(new MutableLabel(wide("Brush")));
    Recorder r(e.get());
    e->setLabel(label.get());
    EXPECT_EQ(r.count(Message::Label), 1u);
    e->setLabel(label.get());
    // Setting the label that is already there sends nothing, so the total stays at one.
    EXPECT_EQ(r.count(), 1u);

    r.clear();
    label->set(wide("Pencil"));
    ASSERT_EQ(r.count(), 1u);
    // A change inside the label reaches the owner's listeners as Forward, whereas setLabel sends
    // Label. The cause tells them which label changed.
    EXPECT_EQ(r.seen[0].type, Message::Forward);
    EXPECT_EQ(r.seen[0].causeType, Message::Label);
    EXPECT_EQ(r.seen[0].causeEntity, label.get());

    // A replaced label is no longer listened to.
    kr::Reference<MutableLabel> other(new MutableLabel(wide("Other")));
    e->setLabel(other.get());
    // Cleared after the replacement, whose own Label message would otherwise be counted below.
    r.clear();
    label->set(wide("Gone"));
    EXPECT_EQ(r.count(), 0u);
    e->setLabel(nullptr);
    EXPECT_EQ(e->getLabel(), nullptr);
    EXPECT_EQ(r.count(Message::Label), 1u);

    kr::Reference<HelpRef> help(new HelpRef(wide("topic")));
    e->setToolTip(other.get());
    e->setHelpRef(help.get());
    EXPECT_EQ(e->getToolTip(), other.get());
    EXPECT_EQ(e->getHelpRef(), help.get());
    // Counted since the last clear: removing the label, setting the tool tip and setting the help
    // reference send one Label message each.
    EXPECT_EQ(r.count(Message::Label), 3u);
}

// An icon is stored for a pair of state and mode. Unlike setLabel, setting the same icon again
// does send again.
TEST(DecoratedEntity, IconsSendAndForward)
{
    kr::Reference<TestEntity> e(new TestEntity);
    kr::Reference<ImageFile> icon(new ImageFile(new Filename(wide("a.png"))));
    Recorder r(e.get());
    e->setIcon(icon.get(), IconState::Active, IconMode::Alternate);
    e->setIcon(icon.get(), IconState::Active, IconMode::Alternate);
    EXPECT_EQ(r.count(Message::Icon), 2u);
    EXPECT_EQ(e->getIcon(IconState::Active, IconMode::Alternate), icon.get());
    EXPECT_EQ(e->getIcon(IconState::Active, IconMode::Default), nullptr);
    // Set twice, yet listened to once.
    EXPECT_EQ(icon->messageSignal.numConnections(), 1);

    r.clear();
    icon->setFilename(new Filename(wide("b.png")));
    ASSERT_EQ(r.count(), 1u);
    // The entity passes an icon's change on as Icon and not as Forward, so listeners see one type
    // for a new icon and for a changed one. The cause separates the two.
    EXPECT_EQ(r.seen[0].type, Message::Icon);
    EXPECT_EQ(r.seen[0].causeType, Message::Value);
    EXPECT_EQ(r.seen[0].causeEntity, icon.get());

    // The third argument is left out, so only the state is out of range here. The next line does
    // the same for the mode.
    EXPECT_THROW(e->setIcon(icon.get(), static_cast<IconState::EState>(4)), ImplError);
    EXPECT_THROW(e->getIcon(IconState::Normal, static_cast<IconMode::EMode>(-1)), ImplError);
}

// setIcons hands over the icons themselves but makes no connection to them, so later changes of an
// icon reach the source's listeners and not the copy's.
TEST(DecoratedEntity, CopiedIconsAreNotListenedTo)
{
    kr::Reference<TestEntity> source(new TestEntity), copy(new TestEntity);
    kr::Reference<ImageFile> icon(new ImageFile(new Filename(wide("a.png"))));
    source->setIcon(icon.get(), IconState::Disabled);
    Recorder r(copy.get());
    copy->setIcons(*source);
    EXPECT_EQ(r.count(Message::Icon), 1u);
    EXPECT_EQ(copy->getIcon(IconState::Disabled, IconMode::Default), icon.get());
    // The three references are the local one, the source's and the copy's: the icon is shared, not
    // duplicated.
    EXPECT_EQ(icon->refs(), 3);
    r.clear();
    icon->setFilename(new Filename(wide("b.png")));
    EXPECT_EQ(r.count(), 0u);
}

// Setters compare before they send, so a listener is called only when the text really differs.
TEST(Names, MutableTextsSendOnlyOnChange)
{
    kr::Reference<MutableLabel> label(new MutableLabel());
    Recorder r(label.get());
    label->erase();
    label->set(krString::CString("x"));
    label->set(krString::CString("x"));
    label->set(wide("y"));
    label->erase();
    // Erasing the empty label and setting x a second time send nothing. Setting x, setting y and
    // the last erase send one message each.
    EXPECT_EQ(r.count(Message::Label), 3u);
    EXPECT_TRUE(label->isEmpty());

    kr::Reference<MutableName> name(new MutableName(krString::CString("n")));
    Recorder rn(name.get());
    name->set(krString::CString("n"));
    name->set(krString::CString("m"));
    name->erase();
    name->erase();
    // The change from n to m and the first erase count. Setting n again and erasing an empty name
    // do not.
    EXPECT_EQ(rn.count(Message::Name), 2u);
    EXPECT_THROW(name->set(static_cast<const Name*>(nullptr)), NullError);
    EXPECT_THROW(label->set(static_cast<const Label*>(nullptr)), NullError);
}

// Equivalence compares contents of separate objects. For labels, names and file names a null
// argument is an error.
TEST(Names, Equivalence)
{
    kr::Reference<Label> a(new Label(wide("Größe"))), b(new Label(wide("Größe")));
    EXPECT_TRUE(equivalent(a.get(), b.get()));
    // Compares bytes, so the literals in this file must be compiled as UTF-8.
    EXPECT_STREQ(a->asUTF8(), "Größe");
    EXPECT_THROW(equivalent(a.get(), static_cast<const Label*>(nullptr)), NullError);

    kr::Reference<Name> n1(new Name(krString::CString("a"))), n2(new Name(krString::CString("b")));
    EXPECT_FALSE(equivalent(n1.get(), n2.get()));
    EXPECT_TRUE(*n1 < krString::CString("b"));
    EXPECT_THROW(equivalent(static_cast<const Name*>(nullptr), n2.get()), NullError);

    kr::Reference<Filename> upper(new Filename(wide("A.png"))), lower(new Filename(wide("a.png")));
    // File names that differ only in case are different.
    EXPECT_FALSE(equivalent(upper.get(), lower.get()));
    EXPECT_THROW(equivalent(upper.get(), static_cast<const Filename*>(nullptr)), NullError);

    // The first image shares upper while the second gets a new Filename made from it, so they can
    // only match by the name held.
    kr::Reference<ImageFile> i1(new ImageFile(upper.get())), i2(new ImageFile(new Filename(upper.get())));
    EXPECT_TRUE(equivalent(i1.get(), i2.get()));
    // Image files differ from the other types here: a null argument gives false and does not
    // throw.
    EXPECT_FALSE(equivalent(i1.get(), static_cast<const ImageFile*>(nullptr)));
    EXPECT_THROW(ImageFile(nullptr), NullError);
    EXPECT_THROW(Filename(static_cast<const Filename*>(nullptr)), NullError);
}

// The setter compares the Filename object and not its text, in contrast to the mutable labels and
// names.
TEST(Names, ImageFileSendsOnlyForAnotherFile)
{
    kr::Reference<Filename> f(new Filename(wide("a.png")));
    kr::Reference<ImageFile> image(new ImageFile(f.get()));
    Recorder r(image.get());
    image->setFilename(f.get());
    EXPECT_EQ(r.count(), 0u);
    image->setFilename(new Filename(wide("a.png")));
    // The new Filename has the same text as the old one, yet being another object is enough for a
    // message.
    EXPECT_EQ(r.count(Message::Value), 1u);
    // The image has released the replaced name, which leaves the local reference.
    EXPECT_EQ(f->refs(), 1);
    EXPECT_THROW(image->setFilename(nullptr), NullError);
}
