#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "Base/OS/AppMain.h"
#include "Base/OS/Filename.h"
#include "Kernel/Support/ApplicationFiles.h"
#include "SupportTestUtil.h"

using epSupport::ApplicationFiles;
using krString::IString;

namespace {

std::string s(const IString& t)
{
    return t.asUTF8();
}

IString u8(const std::string& t)
{
    return IString(t.c_str(), krString::UTF8Encoding);
}

bool exists(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

// A private home: the user folder is made below it.
class PrivateHome : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", m_home.file("config").c_str(), 1);
    }
    supporttest::TempDir m_home;
};

}  // namespace

// The process-wide object computes its user folder once; every test of this
// program shares it, so this fixture comes first and fixes it.
TEST_F(PrivateHome, FoldersAndUserCopies)
{
    ApplicationFiles& files = ApplicationFiles::getInstance();
    const std::string user = s(files.getUserDirectory());
    EXPECT_EQ(user, m_home.file("config/Quendrix/QuillcraftDesigner/2.0"));
    EXPECT_TRUE(exists(user));

    // Binaries: the base library's folder; resources beside them.
    const std::string bin = s(files.getBinLocation());
    EXPECT_EQ(bin, s(krOS::AppMain::getInstance().getBaseLocation()));
    const std::string parent = s(krOS::Filename(files.getBinLocation()).dirname());
    EXPECT_EQ(s(files.getResourceLocation()), s(krOS::Filename(u8(parent), u8("Resources")).name()));
    files.setResourceLocation(u8("res/ui"));
    EXPECT_EQ(s(files.getResourceLocation()), bin + "/res/ui");
    EXPECT_EQ(s(ApplicationFiles::resourceFile(u8("x.qss"))), bin + "/res/ui/x.qss");
    files.setResourceLocation(u8("/opt/r"));
    EXPECT_EQ(s(files.getResourceLocation()), "/opt/r");

    // A default file beside the binaries.
    const std::string name = "kr_default_" + std::to_string(getpid()) + ".txt";
    supporttest::writeFile(bin + "/" + name, "default");
    IString dest;
    EXPECT_TRUE(ApplicationFiles::useUserFile(dest, u8(name)));
    EXPECT_EQ(s(dest), user + "/" + name);
    EXPECT_EQ(supporttest::readFile(user + "/" + name), "default");

    // An edited user copy is never overwritten from the default.
    supporttest::writeFile(user + "/" + name, "edited");
    IString again;
    EXPECT_TRUE(ApplicationFiles::useUserFile(again, u8(name)));
    EXPECT_EQ(supporttest::readFile(user + "/" + name), "edited");

    // Another destination gets a fresh copy of the user file.
    IString elsewhere = u8(m_home.file("copy.txt"));
    supporttest::writeFile(m_home.file("copy.txt"), "old");
    EXPECT_TRUE(ApplicationFiles::useUserFile(elsewhere, u8(name)));
    EXPECT_EQ(supporttest::readFile(m_home.file("copy.txt")), "edited");

    // The destination is the user copy: nothing copied.
    IString same = u8(user + "/" + name);
    EXPECT_TRUE(ApplicationFiles::useUserFile(same, u8(name)));
    EXPECT_EQ(supporttest::readFile(user + "/" + name), "edited");
    std::remove((bin + "/" + name).c_str());

    // No default and no user copy.
    IString none;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ApplicationFiles::useUserFile(none, u8("kr_missing_default.txt")));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("useDefaultFile failed- could not copy the default file ("),
              std::string::npos);

    // Once computed the user folder is not made again.
    std::system(("rm -rf '" + user + "'").c_str());
    EXPECT_EQ(s(files.getUserDirectory()), user);
    EXPECT_FALSE(exists(user));
}

TEST(ApplicationFilesShared, FirstDataDirOrNothing)
{
    // Each case needs a fresh object; the accessor's is fixed once computed.
    class Fresh : public ApplicationFiles {
    public:
        Fresh() = default;
    };
    setenv("XDG_DATA_DIRS", "/srv/share:/usr/share", 1);
    EXPECT_EQ(s(Fresh().getQDRXCommonAppDataFolder()), "/srv/share/Quendrix");
    setenv("XDG_DATA_DIRS", "relative:/usr/share", 1);
    EXPECT_EQ(s(Fresh().getQDRXCommonAppDataFolder()), "");
    unsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(s(Fresh().getQDRXCommonAppDataFolder()), "/usr/local/share/Quendrix");

    const char* home = std::getenv("HOME");
    const std::string saved = home ? home : "";
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_EQ(s(Fresh().getUserDirectory()), "");
    if (home)
        setenv("HOME", saved.c_str(), 1);
}
