// The pen library tests' fixture: the log pointed at a fresh folder and its
// debug lines collected.
#pragma once

#include "AddIns/Illustration/Epos/EposLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

inline std::vector<std::string> debugLines;
inline void CollectLine(const char* line)
{
    debugLines.push_back(line);
}

// Points the log at a fresh folder, so "epos.log" lands there.
struct LogFolder : ::testing::Test {
    std::filesystem::path folder;
    void SetUp() override
    {
        char name[] = "/tmp/epos-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        Epos::setLogFolder(folder.string());
        debugLines.clear();
        Epos::setDebugOutputSink(&CollectLine);
        Epos::setLogLevel(Epos::LogWarning);
    }
    void TearDown() override
    {
        Epos::setDebugOutputSink(nullptr);
        Epos::setLogLevel(Epos::LogWarning);
        Epos::setLogFolder(std::string());
        std::filesystem::remove_all(folder);
    }
    std::string LogFile() const
    {
        std::ifstream in(folder / "epos.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};
