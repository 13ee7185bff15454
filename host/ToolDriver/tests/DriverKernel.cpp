// The kernel started once for the test program, as the host starts it.
#include <gtest/gtest.h>

#include "HostKernel.h"

namespace {

// Runs one kernel around the whole test program, started before the first test and stopped after
// the last.
class KernelEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static char name[] = "tooldriver_session_tests";
        // Static, so the pointers outlive SetUp; the closing null is not in the count of 1.
        static char* argv[] = {name, nullptr};
        krHost::HostKernelOptions options;
        options.configPath = KR_DRIVER_CONFIG;
        krHost::HostFailure failure;
        ASSERT_TRUE(m_kernel.start("tooldriver_session_tests", 1, argv, options, failure))
            << failure.step << ": " << failure.detail;
    }
    void TearDown() override { m_kernel.stop(); }

private:
    krHost::HostKernel m_kernel;
};

// Registered during static initialization, before the tests run; gtest owns the environment and
// deletes it.
const ::testing::Environment* const g_kernel = ::testing::AddGlobalTestEnvironment(new KernelEnvironment);

}  // namespace
