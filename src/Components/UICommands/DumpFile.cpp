/*
 * Writes a text dump to a file or to standard output, one numbered line at a time. The line
 * counter and the entity record sit in one shared state object: printf advances the counter and
 * writtenEntity stores its value, so a caller must ask about an entity before printing its line.
 * Opening restarts the numbering at 1, and with no stream attached printf does nothing.
 */
#include "UICommands/DumpFile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

#include "Base/Utility/String.h"

namespace krUI {

class DumpFileImpl {
public:
    FILE* file = nullptr;
    int32_t line = 1;
    bool ownsFile = false;
    std::map<const Entity*, int32_t> written;
};

DumpFile::DumpFile() : m_impl(new DumpFileImpl) {}

DumpFile::~DumpFile()
{
    close();
    delete m_impl;
}

bool DumpFile::open(const krString::IString& path)
{
    close();
    static const krwchar stdoutName[] = {u'>', 0};
    if (path == krString::IString(stdoutName)) {
        m_impl->file = stdout;
        m_impl->ownsFile = false;
    } else {
        m_impl->file = std::fopen(path.asUTF8(), "w");
        // A failed fopen leaves neither a stream nor ownership, so close has nothing to do and ok
        // reports false.
        m_impl->ownsFile = m_impl->file != nullptr;
    }
    m_impl->line = 1;
    return m_impl->file != nullptr;
}

void DumpFile::close()
{
    if (m_impl->file) {
        if (m_impl->ownsFile)
            std::fclose(m_impl->file);
        else
            std::fflush(m_impl->file);
    }
    m_impl->file = nullptr;
    m_impl->ownsFile = false;
}

bool DumpFile::ok() const
{
    return m_impl->file != nullptr;
}

void DumpFile::header() const
{
    std::time_t now = std::time(nullptr);
    char when[64] = {0};
    char buf[64];
    if (const char* text = ctime_r(&now, buf)) {
        std::strncpy(when, text, sizeof(when) - 1);
        size_t n = std::strlen(when);
        if (n > 0 && when[n - 1] == '\n')
            when[n - 1] = 0;
    }
    printf(0, "------------------------------------------------\n");
    printf(0, "krUI dump file at: %s\n", when);
    printf(0, "\n");
}

void DumpFile::indentText(int level, char* out, int capacity)
{
    if (capacity <= 0)
        return;
    int n = level > 0 ? 2 * level : 0;
    if (n > capacity - 1)
        n = capacity - 1;
    // Level 3 gives six columns, with bars at 0 and 4 and blanks elsewhere; longer text is cut to
    // leave room for the terminator.
    for (int i = 0; i < n; ++i)
        out[i] = (i % 4 == 0) ? '|' : ' ';
    out[n] = 0;
}

void DumpFile::printf(int indent, const char* format, ...) const
{
    if (!m_impl->file || !format)
        return;
    char pad[512];
    indentText(indent, pad, static_cast<int>(sizeof(pad)));
    std::fprintf(m_impl->file, "%05d: %s", static_cast<int>(m_impl->line), pad);
    va_list args;
    va_start(args, format);
    std::vfprintf(m_impl->file, format, args);
    va_end(args);
    // Only the format is searched and a call adds at most one, so a line feed inside an argument
    // does not advance the number.
    if (std::strchr(format, '\n'))
        ++m_impl->line;
}

int32_t DumpFile::writtenEntity(const Entity* entity) const
{
    auto it = m_impl->written.find(entity);
    if (it != m_impl->written.end())
        return it->second;
    m_impl->written.emplace(entity, m_impl->line);
    return -1;
}

}  // namespace krUI
