// Font, image and text values and value lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "UICommands/Application.h"
#include "UICommands/Errors.h"
#include "UICommands/Names.h"
#include "UICommands/OtherValues.h"
#include "UICommands/ScalarValues.h"
#include "UITestSupport.h"

using namespace krUI;
using krUITest::Recorder;
using krUITest::wide;

// Neither the setters nor assign send a message, so code that shows a font cannot count on being
// told of these changes.
TEST(FontValue, SettersAndAssignStaySilent)
{
    kr::Reference<FontValue> font = FontValue::create(wide("Sans"), 11.0f);
    Recorder seen(font.get());
    font->setBold(true);
    font->setFontSize(14.5f);
    kr::Reference<FontValue> other = FontValue::create(wide("Serif"), 9.0f);
    // Name and size are taken over from the other font, and bold, set above on the target, is
    // kept. A value of another kind is refused by returning false, not by throwing.
    EXPECT_TRUE(font->assign(other.get()));
    EXPECT_EQ(seen.count(), 0u);
    EXPECT_TRUE(font->getFontName() == wide("Serif"));
    EXPECT_EQ(font->getFontSize(), 9.0f);
    // The bold flag is the target's own.
    EXPECT_TRUE(font->getBold());
    kr::Reference<IntValue> number(new IntValue(1));
    EXPECT_FALSE(font->assign(number.get()));

    // Without a family the application's font is used.
    kr::Reference<FontValue> standard = FontValue::create();
    // Both defaults are compared with what Application reports, so the test holds whatever font is
    // configured.
    EXPECT_TRUE(standard->getFontName() == Application::getFontName());
    EXPECT_EQ(standard->getFontSize(), static_cast<float>(Application::getNormalFontSize()));
    EXPECT_FALSE(standard->getBold());
}

// The first call reports even though it passes false. After that a repeated value is silent and a
// different one reports, so the count goes 1, 1, 2.
TEST(ImageValue, WaitingIsReportedOnceEachChange)
{
    kr::Reference<ImageValue> image(new ImageValue);
    Recorder seen(image.get());
    image->setWaiting(false);
    EXPECT_EQ(seen.count(Message::State), 1u);
    image->setWaiting(false);
    EXPECT_EQ(seen.count(Message::State), 1u);
    image->setWaiting(true);
    EXPECT_EQ(seen.count(Message::State), 2u);
    EXPECT_TRUE(image->waiting());
}

TEST(ImageValue, ImageDataIsCopiedAndTheBufferReused)
{
    // Giving a size to the constructor does not count as setting an image, and no pixel data
    // exists yet.
    kr::Reference<ImageValue> image(new ImageValue(3, 3));
    EXPECT_FALSE(image->haveSetImage());
    EXPECT_EQ(image->getImageData(), nullptr);
    Recorder seen(image.get());
    // 100 x 50 x 4 is 20000 bytes, the same for 50 x 100, so the second call below can fit into
    // the buffer of the first.
    std::vector<unsigned char> pixels(100 * 50 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 7);
    image->setImageData(50, 100, 4, pixels.data());
    // Kept to compare addresses: it must differ from the caller's buffer, which proves a copy, and
    // must stay the same after the next call, which proves reuse.
    const unsigned char* first = image->getImageData();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, pixels.data());
    // One Value message, and the first waiting report.
    EXPECT_EQ(seen.count(Message::Value), 1u);
    EXPECT_EQ(seen.count(Message::State), 1u);
    EXPECT_TRUE(image->haveSetImage());

    // Byte 0 was 0 in the first upload, so reading 99 back shows that the new pixels were really
    // copied into the reused buffer. The State count stays at 1 because the waiting flag did not
    // change again.
    pixels[0] = 99;
    image->setImageData(100, 50, 4, pixels.data());
    EXPECT_EQ(image->getImageData(), first);
    EXPECT_EQ(image->getWidth(), 100);
    EXPECT_EQ(image->getHeight(), 50);
    EXPECT_EQ(image->getImageData()[0], 99);
    EXPECT_EQ(image->getImageData()[pixels.size() - 1], pixels.back());
    EXPECT_EQ(seen.count(Message::Value), 2u);
    EXPECT_EQ(seen.count(Message::State), 1u);

    // Null pixels free the image with one message, then nothing more.
    image->setImageData(10, 10, 4, nullptr);
    // The 10 x 10 passed with null pixels is ignored and the width drops to 0. haveSetImage stays
    // true, since it tells that an image was set at some time, not that one is held now.
    EXPECT_EQ(image->getImageData(), nullptr);
    EXPECT_EQ(image->getWidth(), 0);
    EXPECT_EQ(seen.count(Message::Value), 3u);
    image->setImageData(10, 10, 4, nullptr);
    EXPECT_EQ(seen.count(Message::Value), 3u);
    EXPECT_TRUE(image->haveSetImage());

    kr::Reference<ImageValue> fresh(new ImageValue);
    Recorder freshSeen(fresh.get());
    // A zero width marks the image as set but sends nothing, as there was no image to free.
    fresh->setImageData(0, 5, 4, pixels.data());
    EXPECT_TRUE(fresh->haveSetImage());
    EXPECT_EQ(freshSeen.count(), 0u);
}

TEST(ImageValue, OutsideSizesAreRefusedWithoutChange)
{
    kr::Reference<ImageValue> image(new ImageValue);
    // Exactly 2 x 2 x 4 bytes. The cases below pass this small buffer with huge sizes, so a
    // refusal has to come before any pixel is read.
    unsigned char pixels[16] = {1, 2, 3, 4};
    image->setImageData(2, 2, 4, pixels);
    Recorder seen(image.get());
    struct Case {
        int w, h, b;
    };
    // Byte counts that wrap in 32 bits, sizes past the cap, odd depths.
    const Case cases[] = {{65536, 65536, 4}, {46341, 46341, 1}, {2, 2, 0}, {2, 2, 5}, {2, 2, -1},
                          {0x7fffffff, 0x7fffffff, 4}};
    for (const Case& c : cases) {
        EXPECT_THROW(image->setImageData(c.w, c.h, c.b, pixels), ImplError) << c.w << "x" << c.h << "x" << c.b;
        // Size, depth and a pixel byte are checked after each throw, so a refused call that had
        // already stored part of its arguments would show up.
        EXPECT_EQ(image->getWidth(), 2);
        EXPECT_EQ(image->getBytesPerPixel(), 4);
        EXPECT_EQ(image->getImageData()[3], 4);
    }
    EXPECT_EQ(seen.count(), 0u);
    // Frees the image with one Value message; a second reset finds nothing to free and is silent.
    image->reset();
    EXPECT_EQ(seen.count(Message::Value), 1u);
    image->reset();
    EXPECT_EQ(seen.count(Message::Value), 1u);
}

TEST(TextValue, LabelDefaultAndSharing)
{
    // The cast selects the constructor that takes a label, so the null check of that constructor
    // is what gets tested.
    EXPECT_THROW(kr::Reference<TextValue>(new TextValue(static_cast<const Label*>(nullptr))), NullError);
    kr::Reference<Label> start(new Label(wide("start")));
    kr::Reference<TextValue> text(new TextValue(start.get()));
    EXPECT_TRUE(text->getValue()->asString() == wide("start"));
    Recorder seen(text.get());
    // Sends a Value message although the text is the same.
    text->markChanged();
    EXPECT_EQ(seen.count(Message::Value), 1u);

    kr::Reference<Label> def(new Label(wide("default")));
    // Setting the default leaves the current text alone and sends nothing, and the refused null
    // adds nothing either, so the count stays at 1.
    text->setDefault(def.get());
    EXPECT_THROW(text->setDefault(nullptr), NullError);
    EXPECT_EQ(seen.count(), 1u);
    // Reset goes through the label, which the value forwards.
    text->reset();
    EXPECT_TRUE(text->getValue()->asString() == wide("default"));
    ASSERT_EQ(seen.count(), 2u);
    EXPECT_EQ(seen.seen[1].type, Message::Forward);
    EXPECT_EQ(seen.seen[1].causeType, Message::Label);
    // The text already equals the default, so the label has no change to report.
    text->reset();
    EXPECT_EQ(seen.count(), 2u);

    // Assigning shares the label object itself instead of copying its text, and takes over the
    // default as well.
    kr::Reference<TextValue> other(new TextValue);
    EXPECT_TRUE(other->assign(text.get()));
    EXPECT_EQ(other->getValue(), text->getValue());
    EXPECT_TRUE(other->getDefault() == wide("default"));
    // Edits of the shared label reach both values' observers.
    Recorder otherSeen(other.get());
    other->getValue()->set(wide("edited"));
    EXPECT_EQ(otherSeen.count(), 1u);
    // The count moves from 2 to 3 with this edit alone, so being the source of an assign sent
    // nothing to the first value's observers.
    EXPECT_EQ(seen.count(), 3u);
}

TEST(ValueList, EntriesAndPositions)
{
    kr::Reference<ValueList> list(new ValueList);
    EXPECT_EQ(list->findPosition(0.5), -1);
    EXPECT_THROW(list->addValue(0.0, nullptr), NullError);
    kr::Reference<IntValue> a(new IntValue(1)), b(new IntValue(2)), c(new IntValue(3));
    Recorder seen(list.get());
    // Two entries may share a position. They keep the order in which they were added, and
    // findPosition returns the first, index 0.
    list->addValue(0.5, a.get());
    list->addValue(0.5, b.get());
    list->addValue(0.9, c.get());
    EXPECT_EQ(seen.count(), 0u);
    EXPECT_EQ(list->findPosition(0.5), 0);
    // Positions match within a small tolerance: a difference of 1e-13 still finds the entry and
    // 1e-11 does not.
    EXPECT_EQ(list->findPosition(0.9 + 1e-13), 2);
    EXPECT_EQ(list->findPosition(0.9 + 1e-11), -1);

    // Entries forward their messages; a removed one no longer does.
    b->setValue(7);
    EXPECT_EQ(seen.count(Message::Forward), 1u);
    // Removing b moves c down to index 1, and its position 0.9 has to move with it.
    list->removeValue(1);
    EXPECT_EQ(list->size(), 2);
    EXPECT_EQ(list->getValue(1), c.get());
    EXPECT_EQ(list->getPosition(1), 0.9);
    b->setValue(8);
    EXPECT_EQ(seen.count(Message::Forward), 1u);
    // Two entries are left, so -1 and 2 lie just outside either end.
    for (int bad : {-1, 2}) {
        EXPECT_THROW(list->removeValue(bad), IndexError);
        EXPECT_THROW(list->getValue(bad), IndexError);
        EXPECT_THROW(list->getPosition(bad), IndexError);
    }
    // Clearing also stops the forwarding, so the change to a below leaves the count at 1.
    list->clear();
    EXPECT_EQ(list->size(), 0);
    a->setValue(5);
    EXPECT_EQ(seen.count(Message::Forward), 1u);
}

TEST(ValueList, AssignClonesWhatItCanAndSkipsTheRest)
{
    kr::Reference<RealValue> r1(new RealValue(1.0)), r2(new RealValue(2.0)), mine(new RealValue(0.0));
    kr::Reference<IntValue> i3(new IntValue(3));
    kr::Reference<ValueList> source(new ValueList), target(new ValueList);
    source->addValue(0.1, r1.get());
    source->addValue(0.2, r2.get());
    source->addValue(0.3, i3.get());
    target->addValue(5.0, mine.get());
    Recorder seen(target.get());
    // Assign succeeds although one entry is dropped, so true does not mean that the lists are now
    // equal.
    EXPECT_TRUE(target->assign(source.get()));
    // The first entry in place, a clone of the second; the integer value
    // cannot be cloned and is left out.
    ASSERT_EQ(target->size(), 2);
    // The existing entry object is kept and takes the value 1.0, while its position changes from
    // 5.0 to 0.1. Pointers to it held elsewhere stay valid.
    EXPECT_EQ(target->getValue(0), mine.get());
    EXPECT_EQ(mine->evalInternal(), 1.0);
    EXPECT_EQ(target->getPosition(0), 0.1);
    ASSERT_NE(target->getValue(1), r2.get());
    EXPECT_EQ(static_cast<RealValue*>(target->getValue(1))->evalInternal(), 2.0);
    EXPECT_EQ(target->getPosition(1), 0.2);
    // The assign may have sent messages of its own, so only the difference counts. One more
    // message means that the clone is connected exactly once.
    const size_t before = seen.count();
    static_cast<RealValue*>(target->getValue(1))->setInternalValue(4.0);
    EXPECT_EQ(seen.count(), before + 1);

    // A shorter source drops the entries past its length.
    kr::Reference<ValueList> shorter(new ValueList);
    shorter->addValue(0.7, r1.get());
    // The entry count falls from 2 to 1. A source that is not a list, as in the next check, makes
    // assign return false.
    EXPECT_TRUE(target->assign(shorter.get()));
    EXPECT_EQ(target->size(), 1);
    EXPECT_FALSE(target->assign(r1.get()));
}
