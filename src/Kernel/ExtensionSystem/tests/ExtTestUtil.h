// Temporary folders and whole-file reads for the extension-system tests.
#pragma once

#include <initializer_list>
#include <string>

#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Support/tests/SupportTestUtil.h"

namespace exttest {

// Temporary folders and whole files, as the support library's tests use them.
using supporttest::TempDir;
using supporttest::readFile;
using supporttest::writeFile;

inline krString::IString wide(const std::string& text)
{
    return krString::IString(text.c_str(), krString::UTF8Encoding);
}

inline kr::vector<krString::IString> wideList(std::initializer_list<const char*> items)
{
    kr::vector<krString::IString> out;
    for (const char* i : items)
        out.append(wide(i));
    return out;
}

inline std::string utf8(const krString::IString& text)
{
    return text.asUTF8();
}

}  // namespace exttest
