// Errors of document files: their texts by status and kind, the error list
// of a read or write pass with its report, thrown errors, and the packet
// layer's status as a file status.
#include <gtest/gtest.h>

#include <string>

#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/PFErrors.h"
#include "Kernel/Persistence/tests/PFTestUtil.h"

using namespace epKernel;

namespace pferrtest {

// Copies the characters into a std::string, so that the EXPECT_EQ calls below compare text; two
// char pointers would be compared by address.
std::string text(IPFErr& e) { return e.getErr().asUTF8(); }

// Sets the name and the offset; the other members, if the struct has more, keep the values that
// PacketErrData gives them.
PacketErrData packet(const char* name, int64_t offset)
{
    PacketErrData d;
    d.name = krString::intern(krString::CString(name));
    d.offset = offset;
    return d;
}

}  // namespace pferrtest

using namespace pferrtest;

TEST(PFErrors, StatusTextsDependOnTheKindOfError)
{
    // One status with its text on each side. A status may have a reason on one side and none on
    // the other: ePFWriteFileError is blank when read, ePFNewerSoftware blank when written.
    struct Case {
        EPFileStatus status;
        const char* read;
        const char* write;
    };
    const Case cases[] = {
        {ePFFailed, " Read Error: Failed. \n", "Writing Status Error: Failed."},
        {ePFWriteFileError, " Read Error:  \n", "Writing Status Error: Write File Error."},
        {ePFNewerSoftware,
         " Read Error:  The file was created with post-release software and is not supported. \n",
         "Writing Status Error: "},
        {ePFFileMissing, " Read Error:  \n", "Writing Status Error: "},
        {ePFTargetIsFolder, " Read Error:  \n", "Writing Status Error: "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.status);
        kr::Reference<PFReadStatusErr> r = PFReadStatusErr::create(k.status, IPFErr::eStopped);
        EXPECT_EQ(text(*r), k.read);
        // Asked a second time, the text must be the same: building it may not append to what the
        // first call made.
        EXPECT_EQ(text(*r), k.read);
        // The cast picks the overload for an object's address rather than the one for a group.
        // With a null address no "At Error" part may follow the reason.
        kr::Reference<PFWriteStatusErr> w = PFWriteStatusErr::create(static_cast<const void*>(nullptr), k.status,
                                                                     IPFErr::eStopped);
        EXPECT_EQ(text(*w), k.write);
    }
    // An error made from a text gives that text back, without the "Read Error" prefix of the
    // status errors.
    kr::Reference<PFReadErr> plain = PFReadErr::create(krString::IString("as given", krString::UTF8Encoding),
                                                       IPFErr::eIgnored);
    EXPECT_EQ(text(*plain), "as given");
    EXPECT_TRUE(plain->isIgnored());
}

TEST(PFErrors, PacketErrorsNameTheirPacketFileAndAreBuiltOnce)
{
    kr::Reference<PFReadPacketStatusErr> missing =
        PFReadPacketStatusErr::create(packet("GroupDetail.12", 0), ePFPacketFileMissing, IPFErr::eStopped);
    const std::string first = text(*missing);
    EXPECT_EQ(first, " Read Error:  The GroupDetail.12 packet file can not be found.\n");
    // getErr() returns a reference, so equal addresses show that later calls hand out the same
    // string object and do not build another.
    const krString::IString* kept = &missing->getErr();
    EXPECT_EQ(&missing->getErr(), kept);
    EXPECT_EQ(text(*missing), first);

    // The offset is above 4294967295; cut to 32 bits it would be printed as 705032704.
    kr::Reference<PFWritePacketStatusErr> w =
        PFWritePacketStatusErr::create(packet("DocumentSummary", 5000000000LL), ePFDiskFull, IPFErr::eStopped);
    EXPECT_EQ(text(*w), "Writing Status Error: Disk Full.\nErrData:\nFilename: DocumentSummary\nOffset: 5000000000");
}

TEST(PFErrors, WriteStatusErrorsNameTheGroupOrTheObject)
{
    pftest::kernelAddIn();
    kr::Reference<Document> d = Document::create(0);
    kr::Reference<Group> g = Group::create(d.get(), 0);
    kr::Reference<PFWriteStatusErr> unnamed = PFWriteStatusErr::create(g.get(), ePFFailed, IPFErr::eStopped);
    EXPECT_EQ(text(*unnamed), "Writing Status Error: Failed., At Error Group: ID: " + std::to_string(g->getId()));
    g->setName(krString::intern_dynamic(krString::IString("Parts", krString::UTF8Encoding)), -1);
    kr::Reference<PFWriteStatusErr> named = PFWriteStatusErr::create(g.get(), ePFFailed, IPFErr::eStopped);
    EXPECT_EQ(text(*named),
              "Writing Status Error: Failed., At Error Group: ID: " + std::to_string(g->getId()) + ", Name: Parts");
    // Any object will do here, as its address is all that is passed. The address changes from run
    // to run, so the check below covers just the start of the text: rfind with position 0 gives 0
    // only for a matching prefix.
    int object = 0;
    kr::Reference<PFWriteStatusErr> other =
        PFWriteStatusErr::create(static_cast<const void*>(&object), ePFFailed, IPFErr::eStopped);
    EXPECT_EQ(text(*other).rfind("Writing Status Error: Failed., At Error Object Address: [", 0), 0u);
}

TEST(PFErrors, TheContextKeepsErrorsInOrderAndJudgesTheResult)
{
    IPFErrContext writer(1);
    EXPECT_TRUE(writer.good(false));
    // A null error is not stored: the call returns null and the count stays 0.
    EXPECT_EQ(writer.pushErr(kr::Reference<IPFErr>()), nullptr);
    EXPECT_EQ(writer.getNumErrs(), 0);
    // pushErr returns the stored error itself; the pointer is compared below with the first one
    // the context reports, and is not used after reset().
    IPFErr* first = writer.pushErr(PFWriteStatusErr::create(static_cast<const void*>(nullptr), ePFFailed,
                                                            IPFErr::eIgnored));
    // With false one ignored error is enough to spoil the result, with true it is forgiven. The
    // stopped error pushed next spoils both.
    EXPECT_FALSE(writer.good(false));
    EXPECT_TRUE(writer.good(true));
    writer.pushErr(PFWriteErr::create(krString::IString("second", krString::UTF8Encoding), IPFErr::eStopped));
    EXPECT_FALSE(writer.good(true));
    EXPECT_EQ(writer.getBasicErr(), first);
    // The report goes to standard output. Each capture has to be ended by GetCapturedStdout before
    // the next one starts.
    testing::internal::CaptureStdout();
    EXPECT_EQ(writer.reportErr(), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "2 error(s) occured during writing IPF file: \nWriting Status Error: Failed.\nsecond\n");
    writer.reset();
    EXPECT_TRUE(writer.good(false));
    testing::internal::CaptureStdout();
    EXPECT_EQ(writer.reportErr(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // A thrown error is kept before it is raised.
    IPFErrContext reader(0);
    try {
        reader.pushErr(PFReadStatusErr::create(ePFCorruptFile, IPFErr::eThrown));
        ADD_FAILURE() << "not thrown";
    } catch (const kr::Reference<IPFErr>& e) {
        // The exception carries the very error that the context holds, not a second one made from
        // it.
        EXPECT_EQ(e.get(), reader.getLastErr());
    }
    EXPECT_EQ(reader.getNumErrs(), 1);
}

TEST(PFErrors, PacketStatusesMapToFileStatuses)
{
    // Codes 0 to 6 and one value outside on either side. Several codes share ePFFailed, so the
    // packet code cannot be told from the file status.
    const std::pair<int, EPFileStatus> cases[] = {{0, ePFGood},       {1, ePFFailed},  {2, ePFFileOpenError},
                                                  {3, ePFFailed},     {4, ePFCorruptFile}, {5, ePFDiskFull},
                                                  {6, ePFHalted},     {7, ePFFailed},  {-1, ePFFailed}};
    for (const auto& [packetStatus, file] : cases)
        EXPECT_EQ(toFileStatus(packetStatus), file) << packetStatus;
}
