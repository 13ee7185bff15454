// Error objects, their listing by the error manager, the console report
// and the error log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Error.h"
#include "Kernel/ExtensionSystem/tests/ExtTestUtil.h"

using namespace epKernel;

namespace errtest {

// Checks how error objects reach the error manager, how they are raised, and how they are written
// as XML, as a console report and as a log file. An error is listed by its handled flag: setting
// the flag adds it to its category and clearing the flag takes it out. The manager is a singleton,
// so the tests that inspect its lists call clearAll first and again at the end. Errors are held by
// reference while the manager lists them.
kr::Reference<Error> make(int category, const char* text, bool derived = false)
{
    ErrorInfo info(nullptr, krString::IString(u"src/x"), krString::IString(u"f"), 7);
    return derived ? ErrNonexistentLocalizedString::Create(category, info, exttest::wide(text))
                   : Error::Create(category, info, exttest::wide(text));
}

}  // namespace errtest

TEST(ErrorManager, ListsExactlyTheHandledErrors)
{
    ErrorManager& m = ErrorManager::GetInstance();
    m.clearAll();
    EXPECT_FALSE(m.hasError());
    kr::Reference<Error> e = errtest::make(Error::ePartialError, "one");
    EXPECT_EQ(m.getLastError(), nullptr);
    e->setHandled(true);
    // Setting the flag a second time must not list the error twice, so the count below stays 1.
    e->setHandled(true);
    EXPECT_EQ(m.getErrorsBy(Error::ePartialError).size(), 1);
    EXPECT_EQ(m.getLastError(), e.get());
    e->setHandled(false);
    EXPECT_EQ(m.getErrorsBy(Error::ePartialError).size(), 0);
    EXPECT_EQ(m.getLastError(), nullptr);
    EXPECT_TRUE(m.hasError());  // the category stays until clearAll
    m.clearAll();
    EXPECT_FALSE(m.hasError());
    // Asking for a category without errors gives an empty list, so callers need not check hasError
    // first.
    EXPECT_EQ(m.getErrorsBy(Error::eFatal).size(), 0);
}

TEST(ErrorManager, OrderedByCategoryThenListingAndFoundByType)
{
    ErrorManager& m = ErrorManager::GetInstance();
    m.clearAll();
    // The fatal error is handled first but expected last. Categories come first in the order,
    // warnings before fatal errors, and within a category the order of handling counts: w1, w2, f.
    kr::Reference<Error> fatal = errtest::make(Error::eFatal, "f");
    kr::Reference<Error> warn1 = errtest::make(Error::eWarning, "w1", true);
    kr::Reference<Error> warn2 = errtest::make(Error::eWarning, "w2");
    fatal->setHandled(true);
    warn1->setHandled(true);
    warn2->setHandled(true);
    kr::vector<kr::Reference<Error>> all;
    ASSERT_EQ(m.getAllErrors(all), 3);
    EXPECT_EQ(all[0].get(), warn1.get());
    EXPECT_EQ(all[1].get(), warn2.get());
    EXPECT_EQ(all[2].get(), fatal.get());
    kr::vector<kr::Reference<Error>> found = m.findErrors("ErrNonexistentLocalizedString");
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].get(), warn1.get());
    // The type name is matched exactly. w2 and f are plain errors, while w1 is of a derived type
    // and is not counted.
    EXPECT_EQ(m.findErrors("Error").size(), 2);
    m.clearAll();
}

TEST(ErrorRaising, ThrowsUnlessOnlyRecorded)
{
    ErrorManager& m = ErrorManager::GetInstance();
    m.clearAll();
    ErrorInfo info(nullptr, krString::IString(u"a"), krString::IString(u"b"), 1);
    // With both flags true the error is recorded and the call returns false. With both false, as
    // below, it is thrown and the manager does not list it.
    EXPECT_FALSE(raiseKernelError(Error::eWarning, info, krString::IString(u"kept"), true, true));
    EXPECT_EQ(m.getErrorsBy(Error::eWarning).size(), 1);
    try {
        // The thrown object is a counted reference to the error and not a std::exception, so a
        // handler has to name that reference type.
        raiseKernelError(Error::eAbort, info, krString::IString(u"thrown"), false, false);
        FAIL() << "nothing thrown";
    } catch (const kr::Reference<Error>& e) {
        EXPECT_EQ(e->getDescription(), krString::IString(u"thrown"));
        EXPECT_FALSE(e->isHandled());
    }
    EXPECT_EQ(m.getErrorsBy(Error::eAbort).size(), 0);
    m.clearAll();
}

TEST(ErrorElement, FourLinesWithEscapedValues)
{
    AddIn* addIn = new AddIn("QuendrixQXD:ErrTest", nullptr, nullptr);
    ErrorInfo info(addIn, krString::IString(u"src/f.cpp"), krString::IString(u"fn"), 12);
    // The number 7 yields an empty category attribute, so a category without a name still gives
    // well-formed output. The text mixes quotes, an angle bracket and an ampersand to cover the
    // escapes.
    kr::Reference<Error> e = Error::Create(7, info, exttest::wide("say \"a<b\" & go"));
    EXPECT_EQ(exttest::utf8(e->asXml()),
              "<Error category=\"\" type=\"Error\" addin=\"QuendrixQXD:ErrTest\"\n"
              "     file=\"src/f.cpp\" line=\"12\"\n"
              "     fun=\"fn\"\n"
              "     description=\"say &quot;a&lt;b&quot; &amp; go\"/>");
    // No add-in: an empty name rather than a crash.
    kr::Reference<Error> bare = errtest::make(Error::eWarning, "x");
    EXPECT_NE(exttest::utf8(bare->asXml()).find("addin=\"\""), std::string::npos);
}

TEST(ErrorManager, PrintAllReportAndWellFormedLog)
{
    ErrorManager& m = ErrorManager::GetInstance();
    m.clearAll();
    kr::Reference<Error> e = errtest::make(Error::ePartialError, "quote \" amp & lt <");
    e->setHandled(true);
    testing::internal::CaptureStdout();
    m.printAll();
    const std::string report = testing::internal::GetCapturedStdout();
    // rfind with position 0 can match only at the very start, so this tests the beginning of the
    // report and not just any occurrence.
    EXPECT_EQ(report.rfind("\n" + std::string(62, '-') + "\nTimestamp: ", 0), 0u) << report;
    // Each search starts where the last header was found, which proves the order too. All four
    // headers appear although only a partial error is listed. The log differs: it leaves out empty
    // categories, as the check for Warning shows.
    size_t at = 0;
    for (const char* header : {"\nWarning:\n", "\nPartial Error:\n", "\nAbort:\n", "\nFatal:\n"}) {
        size_t found = report.find(header, at);
        ASSERT_NE(found, std::string::npos) << header;
        at = found;
    }
    EXPECT_NE(report.find("quote &quot; amp &amp; lt &lt;"), std::string::npos);

    // printAll writes the log as well as the console report, so the file can only be checked after
    // that call.
    const std::string log = exttest::readFile(exttest::utf8(ErrorManager::logPath()));
    EXPECT_EQ(log.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Content>\n  <!--Timestamp: ", 0), 0u) << log;
    EXPECT_NE(log.find("  <!--Partial Error-->\n  <Error category=\"ePartialError\""), std::string::npos) << log;
    EXPECT_NE(log.find("\n         file=\"src/x\" line=\"7\"\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Warning-->"), std::string::npos);
    // The closing tag has 10 characters and the newline makes 11, so nothing may follow the end of
    // the root element.
    EXPECT_EQ(log.substr(log.size() - 11), "</Content>\n");
    const std::string check = "xmllint --noout '" + exttest::utf8(ErrorManager::logPath()) + "' 2>/dev/null";
    // The outside check runs only where xmllint is installed; elsewhere the string checks above
    // stand alone.
    if (std::system("xmllint --version >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(check.c_str()), 0) << log;
    }
    m.clearAll();
}
