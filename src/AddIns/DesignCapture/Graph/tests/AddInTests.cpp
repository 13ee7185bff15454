// The design-capture add-in: what its start-up registers and switches on,
// and the lines it prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "AddIns/DesignCapture/Graph/tests/DCTestUtil.h"
#include "Base/OS/AppOutput.h"
#include "Kernel/DataModel/KernelDebug.h"

namespace {

// Runs `f` with the application's output going to a file; what it printed.
template <class F>
std::string addInTestOutputOf(F f)
{
    // mkstemp() writes the final name over the six X's, so the name has to be a writable array.
    // The descriptor serves only to create the file and is closed at once; the stream then opens
    // the file by name.
    char name[] = "/tmp/dcaddinXXXXXX";
    const int fd = ::mkstemp(name);
    // Without a file `f` is not run at all, and the empty result makes the callers' searches for a
    // printed line fail.
    if (fd < 0)
        return std::string();
    ::close(fd);
    krOS::AppOutputStream& out = krOS::AppOutput::getInstance().out;
    out.open(krString::IString(name, krString::UTF8Encoding), false);
    f();
    // Closed before the file is read, so that no text the stream may still hold is missing from
    // the result.
    out.close();
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(name);
    return text.str();
}

}  // namespace

using namespace epDC;
using namespace dctest;

TEST(DCAddIn, StartUpRegistersTheGraphTypesAndHonoursTheDebugModules)
{
    dcAddIn();
    epKernel::AddIn* addIn = epKernel::Application::instance().getAddInRegistry().findAddIn(
        krString::IString("QuendrixQXD:DesignCapture", krString::UTF8Encoding));
    // An assertion that ends the test, since `addIn` is dereferenced below.
    ASSERT_NE(addIn, nullptr);
    // Both switches outlive this test, so their settings are kept here and put back at the end.
    const bool evalWas = debugDCEval().enabled();
    const bool dirtyWas = debugDCDirty().enabled();
    // Both start off and only "eval" is named as a module, so start-up has to turn the first on
    // and leave the second off.
    debugDCEval().enable(false);
    debugDCDirty().enable(false);
    epKernel::debugModule("eval");
    epKernel::debugAddIns().enable(true);
    // With no manager beforehand, the one found after start-up must come from it.
    SolverManager::shutdown();

    const std::string started = addInTestOutputOf([&] { addIn->getStartup()(addIn); });
    EXPECT_NE(started.find("epDC::onStartup()\n"), std::string::npos) << started;
    for (const char* name :
         {"Role", "DCNodeInfo", "epDC::DCGroup", "epDC::DCOperator", "epDC::DCSequentialOperator",
          "epDC::DCInstanceOperator", "epDC::DCFrame", "epDC::DCBaseData", "epDC::DCIntData",
          "epDC::DCBoolData", "epDC::DCDoubleData", "epDC::DCXGroupHolder"})
        EXPECT_NE(epKernel::TypeRegistry::get()->getType(name), nullptr) << name;
    EXPECT_NE(SolverManager::getSolverManager(), nullptr);
    EXPECT_TRUE(debugDCEval().enabled());
    EXPECT_FALSE(debugDCDirty().enabled());

    const std::string stopped = addInTestOutputOf([&] { addIn->getShutdown()(); });
    EXPECT_NE(stopped.find("epDC::onShutdown()\n"), std::string::npos) << stopped;
    EXPECT_EQ(SolverManager::getSolverManager(), nullptr);

    // Shutdown took the manager away; it is started again for tests that run later in this
    // process.
    SolverManager::startup();
    epKernel::debugAddIns().enable(false);
    debugDCEval().enable(evalWas);
    debugDCDirty().enable(dirtyWas);
}
