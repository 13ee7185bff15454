// The translator's runtime started for each test from the folder CTest
// names in KR_DRAWINGBRIDGE_DIR, and stopped after it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "AddIns/DrawingExchange/Bridge/HostApplicationService.h"
#include "Kernel/ExtensionSystem/AddInFiles.h"

namespace bridgetest {

struct BridgeRuntime : ::testing::Test {
    void SetUp() override
    {
        const char* bridge = std::getenv("KR_DRAWINGBRIDGE_DIR");
        if (!bridge)
            GTEST_SKIP() << "run through CTest to find the translator";
        epKernel::AddInFileLocation::getInstance().scanDirectory(
            krString::IString(bridge, krString::UTF8Encoding), false);
        ASSERT_TRUE(epDWG::startHostRuntime());
    }
    void TearDown() override { epDWG::stopHostRuntime(); }
    // Whether SetUp left the test to run.
    bool started() const { return !IsSkipped() && !HasFatalFailure(); }
};

}  // namespace bridgetest
