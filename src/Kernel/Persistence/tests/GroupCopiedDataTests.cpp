// Copies of groups: the copy-info file that describes them, the copy of the
// document's file they come from, and the folders a clear may delete.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/GroupCopiedData.h"
#include "Kernel/Persistence/PFPackage.h"
#include "Kernel/Support/XML.h"
#include "Kernel/Persistence/tests/PFTestUtil.h"

using namespace epKernel;

namespace copydatatest {

// A string without UTF-8 data gives a null pointer, which std::string cannot be built from, so it
// becomes "".
std::string copyNarrow(const krString::IString& s) { return s.asUTF8() ? s.asUTF8() : ""; }
krString::IString copyWide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }
bool copyExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Every test starts and ends without a copy.
struct CopyFixture : ::testing::Test {
    void SetUp() override
    {
        pftest::kernelAddIn();
        // The description lies under one name that every copy shares, so a copy left by an earlier
        // test would add to the counts the tests check.
        GroupCopiedData::clear();
    }
    void TearDown() override { GroupCopiedData::clear(); }
};

}  // namespace copydatatest

using namespace copydatatest;

TEST_F(CopyFixture, CopyingTwoGroupsDescribesBothWithTheFirstsFile)
{
    pftest::TempFolder dir;
    kr::Reference<Document> doc = Document::create(0);
    kr::Reference<Group> root = Group::create(doc.get(), 0);
    root->setIsRootGroup(true);
    kr::Reference<Group> plain = Group::create(doc.get(), 0);
    plain->setName(krString::intern_dynamic(u"Plain"), -1);
    doc->setDefaultGroup(root->getId());
    doc->setFilename(copyWide(dir / "source.ils"));
    // The save comes before the copying because the records are given a copy of the document's
    // file, which has to exist on disk by then.
    ASSERT_TRUE(doc->save(false, true));

    EXPECT_TRUE(GroupCopiedData::hasInfoOf(GroupCopiedData::eNoCopy));
    EXPECT_EQ(GroupCopiedData::getCopiedDataNumber(), 0);
    GroupCopiedData first, second;
    // The flag is true for the first group of a copy and starts the description. The false below
    // adds the second group to it, so both records end up with one file and one folder.
    root->onCopy(first, true);
    second.m_relatedGroupIds = {5, 7};
    plain->onCopy(second, false);

    EXPECT_EQ(GroupCopiedData::getCopiedDataNumber(), 2);
    EXPECT_TRUE(GroupCopiedData::hasInfoOf(GroupCopiedData::eRootGroup));
    // The answer depends on the first record alone: record 1 is an eGroup, as restore(1) shows
    // further down, yet asking for eGroup gives false.
    EXPECT_FALSE(GroupCopiedData::hasInfoOf(GroupCopiedData::eGroup));
    // The document's own file stays; the copy is a copy of it.
    EXPECT_TRUE(copyExists(dir / "source.ils"));
    ASSERT_FALSE(first.m_filePath.isEmpty());
    EXPECT_TRUE(copyExists(copyNarrow(first.m_filePath)));
    EXPECT_EQ(copyNarrow(second.m_filePath), copyNarrow(first.m_filePath));
    EXPECT_EQ(copyNarrow(second.m_fileFolder), copyNarrow(first.m_fileFolder));
    EXPECT_TRUE(PFFileOperations::isPrivateFolder(first.m_fileFolder));

    // One basic element and one element per group.
    kr::Reference<epSupport::XMLDocument> xml = epSupport::XMLDocument::load(GroupCopiedData::getCopyinfoLogFilename());
    ASSERT_FALSE(xml.isNull());
    const kr::vector<epSupport::XMLNode> children = xml->getRootNode().getChildren();
    // Two groups and the basic element make 3 children, so record n is child n + 1: restore(1)
    // reads what children[2] holds.
    ASSERT_EQ(children.size(), 3);
    EXPECT_EQ(copyNarrow(children[0].getName()), "BasicInfo");
    EXPECT_EQ(copyNarrow(children[1].getName()), "Group");
    // Each identifier is followed by a semicolon, the last one too: {5, 7} becomes "5;7;" and an
    // empty list becomes "".
    EXPECT_EQ(copyNarrow(children[2].getProperty(copyWide("RelatedGroupIds"))), "5;7;");
    EXPECT_EQ(copyNarrow(children[1].getProperty(copyWide("RelatedGroupIds"))), "");

    GroupCopiedData back;
    ASSERT_TRUE(back.restore(1));
    EXPECT_EQ(back.m_groupId, plain->getId());
    EXPECT_EQ(copyNarrow(back.m_groupName), "Plain");
    EXPECT_EQ(back.m_type, GroupCopiedData::eGroup);
    EXPECT_EQ(back.m_relatedGroupIds, (kr::vector<uint64_t>{5, 7}));
    EXPECT_EQ(copyNarrow(back.m_documentId), copyNarrow(doc->getDocumentId().asString()));
    EXPECT_EQ(back.m_processId, static_cast<int32_t>(::getpid()));
    // The same object is filled again on purpose: the 5 and 7 from record 1 must be replaced by
    // record 0's empty list, not kept or added to.
    ASSERT_TRUE(back.restore(0));
    EXPECT_EQ(back.m_type, GroupCopiedData::eRootGroup);
    EXPECT_TRUE(back.m_relatedGroupIds.empty());
    // Indexes outside the copied groups change nothing.
    GroupCopiedData untouched;
    // 99 is a marker: a failed restore that had already begun to write its fields would change it.
    // With two records, 2 is the first index past the end.
    untouched.m_groupId = 99;
    EXPECT_FALSE(untouched.restore(2));
    EXPECT_FALSE(untouched.restore(-1));
    EXPECT_EQ(untouched.m_groupId, 99u);

    // A clear takes the copy's folder and the description away.
    const std::string folder = copyNarrow(first.m_fileFolder);
    GroupCopiedData::clear();
    EXPECT_FALSE(copyExists(folder));
    EXPECT_FALSE(copyExists(copyNarrow(GroupCopiedData::getCopyinfoLogFilename())));
    EXPECT_EQ(GroupCopiedData::getCopiedDataNumber(), 0);
    EXPECT_FALSE(back.restore(0));
}

TEST_F(CopyFixture, LargeIdentifiersAndComponentsSurviveTheFile)
{
    GroupCopiedData data;
    data.m_type = GroupCopiedData::eComponent;
    // The values break narrower number types. 2^40 + 3 cut to 32 bits would be 3, 2^31 + 1 is
    // negative as a signed 32-bit number, and the last one is -15 as a signed 64-bit number and
    // too large for a double to hold exactly.
    data.m_groupId = (uint64_t(1) << 40) + 3;
    data.m_relatedGroupIds = {(uint64_t(1) << 31) + 1, uint64_t(0xFFFFFFFFFFFFFFF1ull)};
    // These characters have a meaning of their own in XML, so the name only comes back whole if it
    // is escaped on writing and unescaped on reading.
    data.m_groupName = copyWide("Bolt <&> \"M6\"");
    ASSERT_TRUE(data.save(true));
    GroupCopiedData back;
    ASSERT_TRUE(back.restore(0));
    EXPECT_EQ(back.m_groupId, data.m_groupId);
    EXPECT_EQ(back.m_relatedGroupIds, data.m_relatedGroupIds);
    EXPECT_EQ(copyNarrow(back.m_groupName), "Bolt <&> \"M6\"");
    EXPECT_TRUE(GroupCopiedData::hasInfoOf(GroupCopiedData::eComponent));
}

// The file names the folder a clear deletes: anything but a private folder
// of this user's is left alone.
TEST_F(CopyFixture, AClearDeletesNoFolderItDidNotMake)
{
    pftest::TempFolder dir;
    const std::string foreign = dir / "keep";
    // The folder belongs to this user and has mode 0700, so owner and mode alone must not be
    // enough for a clear to delete it.
    ASSERT_EQ(::mkdir(foreign.c_str(), 0700), 0);
    const std::string kept = foreign + "/kept.txt";
    { std::FILE* f = std::fopen(kept.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    // The link itself lies in the private root but leads out of it. The process number keeps the
    // names of test runs at the same time apart.
    const std::string link = copyNarrow(PFFileOperations::privateRoot()) + "/orvelID-Copy.link" + std::to_string(::getpid());
    ASSERT_EQ(::symlink(foreign.c_str(), link.c_str()), 0);
    // The three names are a folder elsewhere, a link that leads there, and a path that starts with
    // the private root but climbs out through "..", which a plain comparison of prefixes would
    // accept.
    for (const std::string& named : {foreign, link, copyNarrow(PFFileOperations::privateRoot()) + "/../x"}) {
        GroupCopiedData data;
        data.m_fileFolder = copyWide(named);
        data.m_filePath = copyWide(named + "/f.ils");
        // Saving takes the folder's name as given, so it is the clear that has to refuse it.
        ASSERT_TRUE(data.save(true));
        GroupCopiedData::clear();
        EXPECT_TRUE(copyExists(kept)) << named;
        // The description goes even when its folder is left alone, so a refused name does not
        // linger as a copy.
        EXPECT_EQ(GroupCopiedData::getCopiedDataNumber(), 0) << named;
    }
    ::unlink(link.c_str());
}
