// File filters and their registry: priority order, finding a filter by a
// file's suffix and operation, the dialogs' filter strings with their
// all-supported and all-files entries, active items and host callbacks.
#include <gtest/gtest.h>

#include <string>

#include "Kernel/Persistence/FileFilter.h"
#include "Kernel/Persistence/tests/PFTestUtil.h"

using namespace epKernel;

namespace filefiltertest {

// asUTF8 may return null, and building a std::string from null is undefined, so null becomes an
// empty string.
std::string ffNarrow(const krString::IString& s) { return s.asUTF8() ? s.asUTF8() : ""; }
krString::IString ffWide(const char* s) { return krString::IString(s, krString::UTF8Encoding); }

// execute never touches its context, so these tests exercise only names, items, order and
// visibility. Visibility is fixed at construction.
class FFTestFilter : public FileFilter {
public:
    explicit FFTestFilter(const char* name, bool visible = true) : FileFilter(krString::CString(name)), m_visible(visible) {}
    bool execute(FileFilterExecuteContext*) override { return true; }
    bool isVisible() const override { return m_visible; }

private:
    bool m_visible;
};

// modes is a bit mask of operations: 3 is 1 | 2, so such an item answers operations 1 and 2 but
// not 8. Extensions are added in the order given, and the filter strings show them in that order.
kr::Reference<FileFilterItem> ffItem(const char* label, int32_t modes, std::initializer_list<const char*> extensions)
{
    kr::Reference<FileFilterItem> item(new FileFilterItem(ffWide(label)));
    item->setModeBits(modes);
    for (const char* e : extensions)
        item->addFileExtension(krString::CString(e));
    return item;
}

// The raw pointers handed to addItem come from references that the caller's initializer list holds
// only until its full expression ends.
kr::Reference<FileFilter> ffFilter(const char* name, std::initializer_list<kr::Reference<FileFilterItem>> items,
                                   bool visible = true)
{
    kr::Reference<FileFilter> f(new FFTestFilter(name, visible));
    for (const auto& i : items)
        f->addItem(i.get());
    return f;
}

// Only showOptions is overridden, so any other question to this callback gets the interface's
// default answer.
struct FFCallback : IFileFilterCallback {
    explicit FFCallback(bool answer) : answer(answer) {}
    bool showOptions(FileFilterExecuteContext*) override
    {
        // Counted before answering, so a call that answers false counts too.
        ++calls;
        return answer;
    }
    bool answer;
    int calls = 0;
};

}  // namespace filefiltertest

using namespace filefiltertest;

TEST(FileFilterRegistry, FiltersStandInPriorityOrderEqualOnesAsRegistered)
{
    FileFilterRegistry r;
    // Added with priorities 2, 1, 2: the lowest number comes first, and the two filters at 2.0
    // keep the order in which they were added, giving svg, native, pen.
    r.addFilter(ffFilter("native", {}).get(), 2.0);
    r.addFilter(ffFilter("svg", {}).get(), 1.0);
    r.addFilter(ffFilter("pen", {}).get(), 2.0);
    ASSERT_EQ(r.getNumFilters(), 3);
    EXPECT_STREQ(r.getFilter(0)->getFilterName().asChar(), "svg");
    EXPECT_STREQ(r.getFilter(1)->getFilterName().asChar(), "native");
    EXPECT_STREQ(r.getFilter(2)->getFilterName().asChar(), "pen");
    EXPECT_EQ(r.getFilterPriority(2), 2.0);
    EXPECT_EQ(r.findFilter(krString::CString("pen")), 2);
    EXPECT_EQ(r.findFilter(krString::CString("none")), -1);
    // Removal is by position, and later filters move up: native goes from index 1 to 0.
    r.removeFilter(0);
    EXPECT_EQ(r.findFilter(krString::CString("native")), 0);
}

TEST(FileFilterRegistry, AFileFindsItsFilterBySuffixAndOperation)
{
    FileFilterRegistry r;
    kr::Reference<FileFilter> exportOnly = ffFilter("svg", {ffItem("Vectors", 8, {"SVG"})});
    // Bits 1 and 2 are set, but the filter is not visible.
    kr::Reference<FileFilter> native = ffFilter("native", {ffItem("Sketch", 3, {"ils"})}, false);
    kr::Reference<FileFilter> viewer = ffFilter("viewer", {ffItem("Vector view", 1, {"svg"})});
    r.addFilter(exportOnly.get(), 1.0);
    r.addFilter(native.get(), 2.0);
    r.addFilter(viewer.get(), 3.0);
    // Upper-case suffixes find lower-case extensions; hidden filters are found.
    EXPECT_EQ(r.getFileFilter(1, ffWide("/tmp/X.ILS")), native.get());
    // An export-only filter is no way to open a file.
    EXPECT_EQ(r.getFileFilter(1, ffWide("a.svg")), viewer.get());
    // The same name as before leads to another filter, because operation 8 matches only the item
    // whose mode is 8.
    EXPECT_EQ(r.getFileFilter(8, ffWide("a.svg")), exportOnly.get());
    EXPECT_EQ(r.getFileFilter(1, ffWide("a.txt")), nullptr);
    EXPECT_EQ(ffNarrow(r.getDefaultFilterString(2, ffWide("b.ils"))), "Sketch (*.ils)");
    // With no file name the first usable visible filter is expected: svg has only bit 8, and
    // native has bit 1 but is hidden, so viewer supplies the string.
    EXPECT_EQ(ffNarrow(r.getDefaultFilterString(1)), "Vector view (*.svg)");
}

TEST(FileFilterRegistry, FilterStringsListItemsThenAllSupportedThenAllFiles)
{
    FileFilterRegistry r;
    r.addFilter(ffFilter("one", {ffItem("One", 1, {"one"})}).get(), 1.0);
    // "Empty" has no extensions and gets no entry. "Again" repeats "one": it keeps its own entry,
    // but the all-supported list names *.one once.
    r.addFilter(ffFilter("two", {ffItem("Two", 1, {"tw", "two"}), ffItem("Empty", 1, {}),
                                 ffItem("Again", 1, {"one"})})
                    .get(),
                2.0);
    r.addFilter(ffFilter("hidden", {ffItem("Hidden", 1, {"hid"})}, false).get(), 3.0);
    krString::IString all;
    EXPECT_EQ(ffNarrow(r.getFileFilterString(1, true, true, krString::CString(), &all)),
              "One (*.one);;Two (*.tw;*.two);;Again (*.one);;All Supported Files (*.one;*.tw;*.two);;"
              "All Files (*.*)");
    EXPECT_EQ(ffNarrow(all), "All Supported Files (*.one;*.tw;*.two)");
    // One item alone gets no all-supported entry.
    EXPECT_EQ(ffNarrow(r.getFileFilterString(1, true, true, krString::CString("one"))), "One (*.one);;All Files (*.*)");
    krString::CString list;
    // Starting at -1 shows that the call itself writes the 0.
    int count = -1;
    EXPECT_EQ(ffNarrow(r.getFileFilterString(1, krString::CString("hidden"), list, count, true, false)), "");
    EXPECT_EQ(count, 0);
    // No item here has bit 2, so nothing is listed, and an empty list gets no all-supported entry.
    EXPECT_EQ(ffNarrow(r.getFileFilterString(2, true, false, krString::CString())), "");
}

TEST(FileFilter, ActiveItemsOptionsAndCallbacks)
{
    kr::Reference<FileFilter> f = ffFilter("f", {ffItem("A", 1, {"a"}), ffItem("B", 2, {"b"})});
    // The match is on the whole entry text, label and pattern together, as a dialog string shows
    // it. Text that matches no item leaves the active item as it was.
    f->setActiveItem(ffWide("B (*.b)"));
    ASSERT_NE(f->getActiveItem(), nullptr);
    EXPECT_EQ(ffNarrow(f->getActiveItem()->getLabel()), "B");
    f->setActiveItem(ffWide("C (*.c)"));
    EXPECT_EQ(ffNarrow(f->getActiveItem()->getLabel()), "B");
    f->reset();
    EXPECT_EQ(f->getActiveItem(), nullptr);
    EXPECT_EQ(f->isFileExtensionSupported(krString::CString("B")), 1);

    krString::IString name = ffWide("x.a");
    // With no callback registered the answer is true.
    EXPECT_TRUE(IFileFilterCallback::invokeShowOptions(f.get(), nullptr));
    kr::Reference<FFCallback> no(new FFCallback(false)), yes(new FFCallback(true)), later(new FFCallback(true));
    f->addCallback(yes.get());
    // A callback that does not handle the save file answers false.
    EXPECT_FALSE(IFileFilterCallback::invokeUpdateSaveFile(f.get(), nullptr, name));
    f->addCallback(no.get());
    f->addCallback(later.get());
    // Callbacks are asked in the order added, yes, no, later, and the first false ends the round,
    // so later is never called.
    EXPECT_FALSE(IFileFilterCallback::invokeShowOptions(f.get(), nullptr));
    EXPECT_EQ(yes->calls, 1);
    EXPECT_EQ(later->calls, 0);

    kr::Reference<FileFilterExecuteContext> c =
        FileFilterExecuteContext::create(FileFilterExecuteContext::eOpen, krOS::Filename(name), nullptr);
    EXPECT_TRUE(c->ok());
    c->setErr(2, ffWide("newer"));
    EXPECT_FALSE(c->ok());
    EXPECT_EQ(c->getErrNo(), 2);
}
