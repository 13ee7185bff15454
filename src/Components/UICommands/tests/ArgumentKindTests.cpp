// Enumerated, image, label and button arguments, and the argument pane.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "UICommands/ArgumentKinds.h"
#include "UICommands/ArgumentPane.h"
#include "UICommands/DumpFile.h"
#include "UICommands/Errors.h"
#include "UICommands/Names.h"
#include "UICommands/OtherValues.h"
#include "UICommands/ScalarValues.h"
#include "UITestSupport.h"

using namespace krUI;
using krUITest::Recorder;
using krUITest::wide;

TEST(EnumArgument, NewArgumentAndSelection)
{
    kr::Reference<EnumArgument> choice(new EnumArgument);
    EXPECT_EQ(choice->getEnumArgumentKind(), EEnumArgumentKind::Radio1);
    EXPECT_STREQ(enumName(choice->getEnumArgumentKind()), "Radio1");
    // The selection is a plain number that starts at 0 even with no choices, so a caller must
    // check getNumChoices before using it as an index. Selecting 0 explicitly is refused.
    EXPECT_EQ(choice->getSelectedItem(), 0);
    EXPECT_EQ(choice->getNumChoices(), 0);
    EXPECT_THROW(choice->select(0), IndexError);
    EXPECT_THROW(choice->getItem(0), IndexError);
    // The default constructor supplies a selection value of its own, but an explicit null one is
    // refused.
    EXPECT_THROW(kr::Reference<EnumArgument>(new EnumArgument(nullptr)), NullError);

    Recorder seen(choice.get());
    choice->setEnumArgumentKind(EEnumArgumentKind::Popup);
    choice->setEnumArgumentKind(EEnumArgumentKind::Popup);
    // Setting the kind it already has sends nothing, so two calls give one message.
    EXPECT_EQ(seen.count(Message::Appearance), 1u);

    kr::Reference<ArgumentItem> a(new ArgumentItem), b(new ArgumentItem);
    // Returns the index of the new choice, and each single addition sends its own Structure
    // message.
    EXPECT_EQ(choice->addChoice(a.get()), 0);
    EXPECT_EQ(choice->addChoice(b.get()), 1);
    EXPECT_EQ(seen.count(Message::Structure), 2u);
    seen.clear();
    // The selection value's change reaches the argument's listeners.
    choice->select(1);
    EXPECT_EQ(choice->getSelectedItem(), 1);
    ASSERT_EQ(seen.count(), 1u);
    // Listeners do not get the Value message directly: it arrives wrapped as Forward, and rootType
    // tells what started it. Code that looks only at type would miss a change of selection.
    EXPECT_EQ(seen.seen[0].type, Message::Forward);
    EXPECT_EQ(seen.seen[0].rootType, Message::Value);
    // With two choices the valid range is 0 to 1. A refused index leaves the selection at 1.
    EXPECT_THROW(choice->select(2), IndexError);
    EXPECT_THROW(choice->select(-1), IndexError);
    EXPECT_EQ(choice->getSelectedItem(), 1);
}

TEST(EnumArgument, ChoicesAreAddedWholeOrNotAtAll)
{
    kr::Reference<EnumArgument> choice(new EnumArgument);
    kr::Reference<ArgumentItem> a(new ArgumentItem), b(new ArgumentItem), c(new ArgumentItem);
    Recorder seen(choice.get());
    // An empty list is refused like a null choice, not treated as nothing to do.
    EXPECT_THROW(choice->addChoices(kr::vector<ArgumentItem*>()), NullError);
    kr::vector<ArgumentItem*> three;
    three.push_back(a.get());
    three.push_back(b.get());
    three.push_back(c.get());
    EXPECT_EQ(choice->addChoices(three), 3);
    // Three choices added together send one Structure message, where three addChoice calls would
    // send three.
    EXPECT_EQ(seen.count(), 1u);
    EXPECT_EQ(seen.count(Message::Structure), 1u);
    EXPECT_EQ(choice->getItem(2), c.get());

    kr::Reference<ArgumentItem> d(new ArgumentItem);
    kr::vector<ArgumentItem*> again;
    // The new item d stands before the duplicate a, so a version that added items one by one would
    // keep d before failing. The count of 3 and the unchanged message count show that nothing was
    // added.
    again.push_back(d.get());
    again.push_back(a.get());
    EXPECT_THROW(choice->addChoices(again), DuplicateError);
    EXPECT_THROW(choice->addChoice(b.get()), DuplicateError);
    EXPECT_THROW(choice->addChoice(nullptr), NullError);
    EXPECT_EQ(choice->getNumChoices(), 3);
    EXPECT_EQ(seen.count(), 1u);

    // A choice's messages are the argument's; cleared ones are not.
    a->setOrderValue(1.0);
    a->setArgumentControlHint(EArgumentControlHint::Slider);
    EXPECT_EQ(seen.count(Message::Forward), 1u);
    choice->select(2);
    // The argument is false here and true further down. Only true announces the clearing: the
    // Structure count ends at 2, one from addChoices and one from clearChoices(true).
    choice->clearChoices(false);
    EXPECT_EQ(choice->getNumChoices(), 0);
    // Clearing does not touch the selection, which now points past the empty list.
    EXPECT_EQ(choice->getSelectedItem(), 2);
    // Taken as a baseline because select has added a message of its own. The cleared choice b must
    // add nothing to it.
    const size_t before = seen.count();
    b->setArgumentControlHint(EArgumentControlHint::Slider);
    EXPECT_EQ(seen.count(), before);
    choice->clearChoices(true);
    EXPECT_EQ(seen.count(Message::Structure), 2u);
}

TEST(EnumArgument, ResetLeavesTheSelection)
{
    // The caller supplies the selection value and shares it with the argument, so the test can
    // read the selection directly from it.
    kr::Reference<IntValue> selection(new IntValue(0));
    kr::Reference<EnumArgument> choice(new EnumArgument(selection.get()));
    kr::Reference<IntValue> v(new IntValue(4));
    kr::Reference<ArgumentItem> item(new ArgumentItem);
    item->setValue(v.get());
    // Moves the value away from the 4 it was made with, so that a reset shows.
    v->setValue(9);
    choice->addChoice(item.get());
    kr::Reference<ArgumentItem> other(new ArgumentItem);
    choice->addChoice(other.get());
    choice->select(1);
    // Resetting goes through to the choices' values, so v returns from 9 to 4, and it passes over
    // the choice without a value. The selection stays at 1 although its value was made with 0.
    choice->reset();
    EXPECT_EQ(v->getValue(), 4);
    EXPECT_EQ(selection->getValue(), 1);
    EXPECT_EQ(choice->getSelectedValue(), selection.get());
}

TEST(ImageArgument, NeedsAnImageAndReportsResizes)
{
    EXPECT_THROW(kr::Reference<ImageArgument>(new ImageArgument(nullptr)), NullError);
    kr::Reference<ImageValue> image(new ImageValue);
    kr::Reference<ImageArgument> arg(new ImageArgument(image.get()));
    EXPECT_EQ(arg->getImage(), image.get());
    // The cast picks the form of setValue that takes an image. It refuses null and keeps the old
    // image.
    EXPECT_THROW(arg->setValue(static_cast<ImageValue*>(nullptr)), NullError);
    EXPECT_EQ(arg->getImage(), image.get());
    int w = 0, h = 0;
    // Both sizes are -1 until someone requests one.
    arg->getRequestedImageSize(w, h);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);

    struct Log {
        void on(ImageArgument* a) { seen.push_back(a); }
        std::vector<ImageArgument*> seen;
        krRTB::SignalClient client;
    } log;
    arg->imageResizedSignal.connect(&log, &Log::on, log.client);
    // Equal to the size already requested, so nothing is signalled. Of the three calls that
    // follow, the repeated 64 by 32 is silent too, and a change of height alone is enough to fire,
    // which makes two signals.
    arg->resizeImage(-1, -1);
    EXPECT_TRUE(log.seen.empty());
    arg->resizeImage(64, 32);
    arg->resizeImage(64, 32);
    arg->resizeImage(64, 48);
    ASSERT_EQ(log.seen.size(), 2u);
    EXPECT_EQ(log.seen[0], arg.get());
    arg->getRequestedImageSize(w, h);
    EXPECT_EQ(h, 48);

    // Bound to another kind of value there is no image.
    kr::Reference<IntValue> number(new IntValue(1));
    // The qualified call reaches the base class's setValue, which accepts any kind of value.
    // getImage must then check the kind and return null.
    arg->ArgumentItem::setValue(number.get());
    EXPECT_EQ(arg->getImage(), nullptr);
}

TEST(LabelAndButtonArguments, PlainSettings)
{
    kr::Reference<LabelArgument> label(new LabelArgument);
    // Start at 1 so that the zeros below prove getSize wrote to both variables.
    int w = 1, h = 1;
    label->getSize(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(label->getAlignment(), 2);
    Recorder seen(label.get());
    label->setSize(30, 12);
    label->setAlignment(1);
    label->getSize(w, h);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(label->getAlignment(), 1);
    // Size and alignment are plain settings that send no message, so a view already showing the
    // label is not told about them.
    EXPECT_EQ(seen.count(), 0u);

    kr::Reference<ButtonArgument> button(new ButtonArgument);
    kr::Reference<BoolValue> pressed(new BoolValue(false));
    button->setValue(pressed.get());
    Recorder buttonSeen(button.get());
    pressed->setValue(true);
    // A button has no message of its own here; pressing it is heard as the forwarded change of its
    // value.
    EXPECT_EQ(buttonSeen.count(Message::Forward), 1u);
}

TEST(ValueArgument, FormatsAndUnitLabels)
{
    kr::Reference<RealValue> value(new RealValue(1.0));
    kr::Reference<ValueArgument> arg(new ValueArgument(value.get()));
    arg->setFormatReal(3);
    EXPECT_EQ(arg->getDisplayFormat(), ValueArgument::Real);
    EXPECT_EQ(arg->getDisplayPrecision(), 3);
    arg->setFormatInt();
    // Switching to the integer format also sets the precision back from 3 to 0.
    EXPECT_EQ(arg->getDisplayPrecision(), 0);

    kr::Reference<MutableLabel> unit(new MutableLabel(wide("mm")));
    Recorder seen(arg.get());
    arg->setUnitLabel(unit.get());
    arg->setUnitLabel(unit.get());
    // Neither setting the unit label nor setting it again sends a message. Only a change of the
    // label's text does, as a Forward.
    EXPECT_EQ(seen.count(), 0u);
    unit->set(wide("cm"));
    EXPECT_EQ(seen.count(Message::Forward), 1u);
    // Removing the label also stops listening to it, so the change to "in" leaves the count at 1.
    arg->setUnitLabel(nullptr);
    unit->set(wide("in"));
    EXPECT_EQ(seen.count(Message::Forward), 1u);
}

namespace {

// Records each replacement as a pair of previous and next. The pointers hold no reference, so
// after the handler returns the previous one is good only for comparing addresses.
struct PaneLog {
    void on(Argument* previous, Argument* next)
    {
        calls.push_back({previous, next});
        // The previous argument is still alive inside the handler.
        if (previous)
            {
            // Both calls read the previous argument itself, which is valid only if the pane still
            // holds it while the signal runs. The count is kept for a check after the call.
            previousCount = previous->refs();
            (void)previous->getState();
        }
    }
    std::vector<std::pair<Argument*, Argument*>> calls;
    int previousCount = 0;
    krRTB::SignalClient client;
};

}  // namespace

TEST(ArgumentPane, AnnouncesReplacementsWithThePreviousAlive)
{
    kr::Reference<ArgumentPane> pane(new ArgumentPane);
    EXPECT_EQ(pane->getArgument(), nullptr);
    PaneLog log;
    pane->argumentChangedSignal.connect(&log, &PaneLog::on, log.client);

    Argument* first = new ArgumentItem;
    pane->setArgument(first);
    // Setting the argument already held is not a replacement and fires nothing.
    pane->setArgument(first);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].first, nullptr);
    EXPECT_EQ(log.calls[0].second, first);

    // The pane holds the only reference to the first argument.
    kr::Reference<ArgumentItem> second(new ArgumentItem);
    pane->setArgument(second.get());
    ASSERT_EQ(log.calls.size(), 2u);
    // first may be gone by now, so only its address is compared.
    EXPECT_EQ(log.calls[1].first, first);
    EXPECT_GE(log.previousCount, 1);

    // Clearing the pane is announced like any other replacement, with null as the next argument.
    pane->setArgument(nullptr);
    ASSERT_EQ(log.calls.size(), 3u);
    EXPECT_EQ(log.calls[2].first, second.get());
    EXPECT_EQ(log.calls[2].second, nullptr);

    // Made with an argument: nothing is fired.
    PaneLog quiet;
    kr::Reference<ArgumentPane> held(new ArgumentPane(second.get()));
    held->argumentChangedSignal.connect(&quiet, &PaneLog::on, quiet.client);
    EXPECT_EQ(held->getArgument(), second.get());
    EXPECT_TRUE(quiet.calls.empty());
}

namespace {

// Dumps one entity into a fresh temporary file and returns its text.
std::string argumentKindDump(const Entity& entity)
{
    // mkdtemp writes the chosen name into this array, so it cannot be a string literal.
    char folder[] = "/tmp/argdumpXXXXXX";
    if (!mkdtemp(folder))
        return std::string();
    const std::string path = std::string(folder) + "/dump.txt";
    {
        DumpFile file;
        // If the file cannot be opened the function returns empty text, just as when the folder
        // cannot be made. The callers' searches then fail and report it.
        if (file.open(wide(path.c_str()))) {
            entity.dump(file, 0, "subject");
            // Closed before reading, so that the whole dump is in the file.
            file.close();
        }
    }
    std::ifstream in(path);
    // The parentheses around the first iterator keep the line from being read as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file has to go first, since rmdir removes only an empty folder.
    std::remove(path.c_str());
    rmdir(folder);
    return text;
}

}  // namespace

TEST(ArgumentKindDumps, ChoicesValuesAndLists)
{
    kr::Reference<EnumArgument> choice(new EnumArgument);
    kr::Reference<ArgumentItem> a(new ArgumentItem), b(new ArgumentItem);
    choice->addChoice(a.get());
    choice->addChoice(b.get());
    const std::string enumText = argumentKindDump(*choice);
    EXPECT_NE(enumText.find("kind = Radio1"), std::string::npos) << enumText;
    EXPECT_NE(enumText.find("selected"), std::string::npos) << enumText;
    EXPECT_NE(enumText.find("2 choices:"), std::string::npos) << enumText;

    kr::Reference<ValueList> list(new ValueList);
    kr::Reference<IntValue> v(new IntValue(3));
    list->addValue(0.5, v.get());
    // The position is printed with six decimals, so 0.5 appears as 0.500000.
    EXPECT_NE(argumentKindDump(*list).find("position = 0.500000"), std::string::npos);

    kr::Reference<TextValue> text(new TextValue);
    EXPECT_NE(argumentKindDump(*text).find("text value"), std::string::npos);
}
