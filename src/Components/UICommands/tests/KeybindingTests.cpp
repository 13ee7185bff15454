// Key bindings: the parse of binding texts, messages and dumps.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "UICommands/DumpFile.h"
#include "UICommands/Errors.h"
#include "UICommands/Keybinding.h"
#include "UITestSupport.h"

#if KR_HAVE_QT6
#include <QKeySequence>
#include <QString>
#endif

using namespace krUI;
using krUITest::Recorder;

namespace {

// What a parse leaves behind. The modifier and key are also read after a failure, when they show
// how far the parse got.
struct Parsed {
    bool ok;
    int32_t modifier;
    int32_t key;
};

// The constructor throws on a bad text while compile reports it by its result. So the binding
// starts with a valid text, which compile then replaces.
Parsed parse(const char* text)
{
    kr::Reference<Keybinding> b(new Keybinding(krString::CString("a")));
    const bool ok = b->compile(krString::CString(text));
    return {ok, b->getModifier(), b->getKey()};
}

// Failed rows keep the modifiers read before the error. In "ctrl+shift" the last word is taken as
// the key, so only Ctrl remains; in "S+Ctrl" the first word is no modifier, so none does.
const struct {
    const char* text;
    bool ok;
    int32_t modifier;
    int32_t key;
} kCases[] = {
    {"Ctrl+Shift+S", true, Keybinding::Ctrl | Keybinding::Shift, 'S'},
    {"shift+ctrl+s", true, Keybinding::Ctrl | Keybinding::Shift, 'S'},
    {"CTRL+SHIFT+s", true, Keybinding::Ctrl | Keybinding::Shift, 'S'},
    {"Ctrl++", true, Keybinding::Ctrl, '+'},
    {"Alt+Alt+X", true, Keybinding::Alt, 'X'},
    {"Meta+F5", true, Keybinding::Meta, Key_F1 + 4},
    {"alt+shift+meta+ctrl+Home", true, 15, Key_Home},
    {"Delete", true, 0, Key_Delete},
    {"+", true, 0, '+'},
    {"ctrl+", false, Keybinding::Ctrl, -1},
    {"", false, 0, -1},
    {"Ctrl+Nothing", false, Keybinding::Ctrl, -1},
    {"S+Ctrl", false, 0, -1},
    {"ctrl+shift", false, Keybinding::Ctrl, -1},
};

}  // namespace

TEST(Keybindings, TextsParseToModifiersAndKey)
{
    for (const auto& c : kCases) {
        const Parsed p = parse(c.text);
        EXPECT_EQ(p.ok, c.ok) << c.text;
        EXPECT_EQ(p.modifier, c.modifier) << c.text;
        EXPECT_EQ(p.key, c.key) << c.text;
    }
}

TEST(Keybindings, NamesMessagesAndErrors)
{
    kr::Reference<Keybinding> b(new Keybinding(krString::CString("shift+ctrl+s")));
    // The order of the names is fixed and does not follow the text, which had shift first.
    EXPECT_STREQ(b->modifierName().asChar(), "Ctrl+Shift+");
    EXPECT_STREQ(b->keyName().asChar(), "S");
    Recorder r(b.get());
    b->setKey(krString::CString("Alt+Meta+PgUp"));
    EXPECT_EQ(r.count(Message::Binding), 1u);
    EXPECT_STREQ(b->modifierName().asChar(), "Alt+Meta+");
    // PgUp is accepted as input, but the key has one name for output.
    EXPECT_STREQ(b->keyName().asChar(), "PageUp");

    // A failed setKey is silent but not without effect: no message is sent, yet the old
    // Alt+Meta+PageUp is gone and the partly parsed Ctrl stays with no key.
    EXPECT_THROW(b->setKey(krString::CString("ctrl+")), KeybindingError);
    EXPECT_EQ(r.count(), 1u);
    EXPECT_EQ(b->getKey(), Key_None);
    EXPECT_EQ(b->getModifier(), Keybinding::Ctrl);
    EXPECT_STREQ(b->keyName().asChar(), "<Error!>");
    EXPECT_THROW(Keybinding(krString::CString("")), KeybindingError);
    EXPECT_THROW(Keybinding(krString::CString("shift+unknown")), KeybindingError);
}

// The toolkit turns a binding into a key sequence as the modifier bits
// shifted left by 25 plus the key; for printable keys the key names are
// Qt's key codes, so Qt's parse of the same text must agree.
TEST(Keybindings, AgreeWithQtKeySequences)
{
#if KR_HAVE_QT6
    for (const auto& c : kCases) {
        // Rows that fail have no key to compare, and keys above 126 lie outside the printable
        // range.
        if (!c.ok || c.key > 126)
            continue;
        const QKeySequence seq(QString::fromUtf8(c.text));
        ASSERT_EQ(seq.count(), 1) << c.text;
        // For Ctrl+Shift+S both sides are (3 << 25) + 83 = 100663379. The key stays below bit 25,
        // so adding equals combining the bits.
        EXPECT_EQ(seq[0].toCombined(), (c.modifier << 25) + c.key) << c.text;
    }
#else
    GTEST_SKIP() << "Qt 6 is not available";
#endif
}

// Dumps a binding after a failed setKey, so the line shows the remaining modifier and the error
// text in place of a key.
TEST(Keybindings, DumpShowsTheBinding)
{
    kr::Reference<Keybinding> b(new Keybinding(krString::CString("ctrl+alt+f2")));
    EXPECT_THROW(b->setKey(krString::CString("meta+")), KeybindingError);
    char path[] = "/tmp/uikeyXXXXXX";
    // mkstemp writes the final name into the array, which is why path is not a pointer to a
    // literal. The descriptor is closed because DumpFile opens the file by name.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        // The block ends the life of the dump file before the text is read back.
        DumpFile file;
        ASSERT_TRUE(file.open(krUITest::wide(path)));
        b->dump(file, 0, "keybinding");
    }
    std::ifstream in(path);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    // Removed before the comparison, so a mismatch does not leave the file behind.
    std::remove(path);
    EXPECT_EQ(second, "00002: | keybinding = Meta+<Error!>");
}
