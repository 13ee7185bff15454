#include "Base/OS/WriteProblem.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace krOS {

namespace {

int& writeProblem()
{
    static thread_local int error = 0;
    return error;
}

std::string& writeRefused()
{
    static thread_local std::string why;
    return why;
}

}  // namespace

void noteWriteError(int error)
{
    if (error != 0 && writeProblem() == 0)
        writeProblem() = error;
}

void clearWriteError()
{
    writeProblem() = 0;
    writeRefused().clear();
}

void noteWriteRefused(const std::string& why)
{
    if (writeRefused().empty())
        writeRefused() = why;
}

std::string writeRefusal() { return writeRefused(); }

int lastWriteError() { return writeProblem(); }

std::string writeErrorWords(int error)
{
    switch (error) {
    case 0: return std::string();
    case ENOSPC: return "The disk is full.";
    case EDQUOT: return "The disk quota is used up.";
    case EFBIG: return "The file would be larger than the system allows.";
    case EACCES:
    case EPERM: return "The folder or the file may not be written.";
    case EROFS: return "The disk is read-only.";
    case EIO: return "The disk could not be written.";
    default: return std::string(std::strerror(error)) + ".";
    }
}

krString::IString withWriteReason(const krString::IString& text)
{
    const std::string why = !writeRefused().empty() ? writeRefused() : writeErrorWords(lastWriteError());
    if (why.empty())
        return text;
    const char* head = text.asUTF8();
    return krString::IString(((head && *head ? std::string(head) + " " : std::string()) + why).c_str(),
                             krString::UTF8Encoding);
}

// ---- progress

namespace {

WriteProgress*& currentWriteProgress()
{
    static thread_local WriteProgress* current = nullptr;
    return current;
}

bool& copyingCountedBytes()
{
    static thread_local bool copying = false;
    return copying;
}

}  // namespace

WriteProgress::WriteProgress(Reporter reporter, std::chrono::milliseconds interval)
    : m_reporter(std::move(reporter)), m_interval(interval), m_last(std::chrono::steady_clock::now()),
      m_outer(currentWriteProgress()), m_owner(std::this_thread::get_id())
{
    currentWriteProgress() = this;
}

WriteProgress::~WriteProgress() { currentWriteProgress() = m_outer; }

WriteProgress* WriteProgress::current() { return currentWriteProgress(); }

WriteProgress::Helper::Helper(WriteProgress* progress) : m_outer(currentWriteProgress())
{
    currentWriteProgress() = progress;
}

WriteProgress::Helper::~Helper() { currentWriteProgress() = m_outer; }

WriteProgress::Copying::Copying() : m_outer(copyingCountedBytes()) { copyingCountedBytes() = true; }

WriteProgress::Copying::~Copying() { copyingCountedBytes() = m_outer; }

void WriteProgress::advance(uint64_t bytes)
{
    const uint64_t total = m_bytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    // The reporter shows what the saving thread shows (a window's title):
    // the helpers' bytes wait for its next write or wait.
    if (std::this_thread::get_id() != m_owner)
        return;
    const auto now = std::chrono::steady_clock::now();
    // A reporter that writes a file of its own does not hear of it again.
    if (m_reporting || !m_reporter || now - m_last < m_interval)
        return;
    m_last = now;
    m_reporting = true;
    m_reporter(total);
    m_reporting = false;
}

void noteBytesWritten(uint64_t bytes)
{
    if (WriteProgress* progress = currentWriteProgress())
        progress->advance(copyingCountedBytes() ? 0 : bytes);
}

}  // namespace krOS
