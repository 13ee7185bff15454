// Temporary folders and whole-file reads for the extension-system tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"

namespace exttest {

// A fresh folder, removed with its contents when the object goes.
class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/kr-ext-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_path = made ? made : "";
    }
    ~TempDir()
    {
        if (!m_path.empty())
            std::system(("rm -rf '" + m_path + "'").c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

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
