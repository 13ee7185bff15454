// The metadata record of picture files: first values, owned texts and
// copies that own their own texts.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "AddIns/Illustration/RasterPaint/FileMetadata.h"

using epIllustration::krFileMetadata;

namespace {

// Checks the value semantics of krFileMetadata: its defaults, its ownership of texts, and copying
// and moving. This helper states the defaults in one place, null texts, zero positions, resolution
// 100 by 100 with unit 2 and page numbers of zero, and the first test applies it both to a new
// record and to one that was changed and then reset. A changed default therefore has to be updated
// here.
void expectFirstValues(const krFileMetadata& md)
{
    for (int i = 0; i < krFileMetadata::kTextCount; ++i)
        EXPECT_EQ(md.getText(i), nullptr) << i;
    EXPECT_EQ(md.getXPosition(), 0.0);
    EXPECT_EQ(md.getYPosition(), 0.0);
    EXPECT_EQ(md.getXResolution(), 100.0);
    EXPECT_EQ(md.getYResolution(), 100.0);
    EXPECT_EQ(md.getResolutionUnit(), 2);
    EXPECT_EQ(md.getPageNumber(), 0);
    EXPECT_EQ(md.getPageCount(), 0);
}

}  // namespace

TEST(FileMetadata, FreshAndResetRecordsHoldTheFirstValues)
{
    krFileMetadata md;
    expectFirstValues(md);
    md.setText0("artist");
    md.setText7("page");
    md.setXPosition(3.5);
    md.setYPosition(-2);
    // Different values for the two axes, so a swap of x and y would show in the check of 72 below.
    md.setResolution(300.0, 72.0, 3);
    md.setPageNumber(4);
    // A negative count is stored as given, neither clamped nor rejected.
    md.setPageCount(-1);
    EXPECT_EQ(md.getYResolution(), 72.0);
    EXPECT_EQ(md.getResolutionUnit(), 3);
    EXPECT_EQ(md.getPageCount(), -1);
    md.reset();
    expectFirstValues(md);
    md.setText2("x");
    // Like reset, clear must drop the texts.
    md.clear();
    EXPECT_EQ(md.getText2(), nullptr);
}

TEST(FileMetadata, TextsAreOwnedCopies)
{
    krFileMetadata md;
    std::string artist = "first";
    md.setText0(artist.c_str());
    // Changes the caller's buffer after the call; a record that had kept the pointer would now
    // read "Xirst".
    artist[0] = 'X';
    EXPECT_STREQ(md.getText0(), "first");
    md.setText0("second");
    EXPECT_STREQ(md.getText0(), "second");
    // Its own text again: the copy is made before the old one goes.
    md.setText0(md.getText0());
    EXPECT_STREQ(md.getText0(), "second");
    // Null empties the slot, and the getter then returns null rather than an empty string.
    md.setText0(nullptr);
    EXPECT_EQ(md.getText0(), nullptr);

    // Each accessor reaches its own slot.
    void (krFileMetadata::*setters[8])(const char*) = {
        &krFileMetadata::setText0, &krFileMetadata::setText1, &krFileMetadata::setText2, &krFileMetadata::setText3,
        &krFileMetadata::setText4, &krFileMetadata::setText5, &krFileMetadata::setText6, &krFileMetadata::setText7};
    const char* (krFileMetadata::*getters[8])() const = {
        &krFileMetadata::getText0, &krFileMetadata::getText1, &krFileMetadata::getText2, &krFileMetadata::getText3,
        &krFileMetadata::getText4, &krFileMetadata::getText5, &krFileMetadata::getText6, &krFileMetadata::getText7};
    // All slots are written before any is read, so a setter reaching the wrong slot is caught: if
    // setText3 wrote slot 2, getText2 would return "3". The temporary strings die after each call,
    // which again relies on the copy.
    for (int i = 0; i < 8; ++i)
        (md.*setters[i])(std::to_string(i).c_str());
    for (int i = 0; i < 8; ++i) {
        EXPECT_STREQ((md.*getters[i])(), std::to_string(i).c_str());
        // Compares addresses, not characters: the named getter and the indexed one must return the
        // same stored text.
        EXPECT_EQ((md.*getters[i])(), md.getText(i));
    }
    // Indices just past either end, 8 and -1, are ignored on writing and read as null.
    md.setText(8, "ignored");
    md.setText(-1, "ignored");
    EXPECT_EQ(md.getText(8), nullptr);
    EXPECT_EQ(md.getText(-1), nullptr);
}

TEST(FileMetadata, CopiesAndMovesKeepTextsApart)
{
    krFileMetadata a;
    a.setText1("description");
    a.setResolution(118.11, 118.11, 3);
    krFileMetadata b(a);
    ASSERT_NE(b.getText1(), nullptr);
    // The pointers must differ; equal text at a shared address would leave two records owning one
    // buffer.
    EXPECT_NE(b.getText1(), a.getText1());
    a.setText1("changed");
    EXPECT_STREQ(b.getText1(), "description");
    EXPECT_EQ(b.getResolutionUnit(), 3);

    krFileMetadata c;
    c.setText5("old");
    c = b;
    EXPECT_STREQ(c.getText1(), "description");
    // Assignment replaces the whole record: b has no text 5, so the old one in c must go.
    EXPECT_EQ(c.getText5(), nullptr);
    const krFileMetadata& same = c;
    // Source and target are the same object here, so an assignment that freed its texts before
    // copying them would lose the description.
    c = same;
    EXPECT_STREQ(c.getText1(), "description");

    krFileMetadata d(std::move(c));
    EXPECT_STREQ(d.getText1(), "description");
    // Reading c after the move is deliberate: the class promises that a moved-from record holds no
    // text, so one owner remains.
    EXPECT_EQ(c.getText1(), nullptr);
    krFileMetadata e;
    e = std::move(d);
    EXPECT_STREQ(e.getText1(), "description");
    // Exact comparison is fine, as the number is only handed on from a through b, c and d to e,
    // with no arithmetic.
    EXPECT_EQ(e.getXResolution(), 118.11);
}
