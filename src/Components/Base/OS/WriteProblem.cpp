#include "Base/OS/WriteProblem.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace krOS {

namespace {

int& writeProblem()
{
    static thread_local int error = 0;
    return error;
}

// The folder of the first error's file. Kept in place, so that noting it
// needs no memory: a write that failed for want of it is noted too.
constexpr std::size_t kFolderBytes = 4096;

char* writeFolder()
{
    static thread_local char folder[kFolderBytes];
    return folder;
}

void keepFolderOf(const char* file, std::size_t length)
{
    char* folder = writeFolder();
    folder[0] = 0;
    if (!file || length == 0 || length >= kFolderBytes)
        return;
    std::size_t slash = length;
    while (slash > 0 && file[slash - 1] != '/')
        --slash;
    if (slash == 0) {
        folder[0] = '.';
        folder[1] = 0;
        return;
    }
    // "/name" is in the root folder.
    const std::size_t n = slash == 1 ? 1 : slash - 1;
    std::memcpy(folder, file, n);
    folder[n] = 0;
}

std::string& writeRefused()
{
    static thread_local std::string why;
    return why;
}

}  // namespace

void noteWriteError(int error)
{
    if (error != 0 && writeProblem() == 0) {
        writeProblem() = error;
        writeFolder()[0] = 0;
    }
}

void noteWriteError(int error, const std::string& file)
{
    if (error != 0 && writeProblem() == 0) {
        writeProblem() = error;
        keepFolderOf(file.c_str(), file.size());
    }
}

void noteWriteErrorOnFile(int error, int fd)
{
    if (error == 0 || writeProblem() != 0)
        return;
    writeProblem() = error;
    writeFolder()[0] = 0;
    char link[32];
    char path[kFolderBytes];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = fd >= 0 ? ::readlink(link, path, sizeof path) : -1;
    // Only a path of the file system (not a pipe's or a socket's name).
    if (n > 0 && static_cast<std::size_t>(n) < sizeof path && path[0] == '/')
        keepFolderOf(path, static_cast<std::size_t>(n));
}

std::string writeErrorFolder() { return writeFolder(); }

void clearWriteError()
{
    writeProblem() = 0;
    writeFolder()[0] = 0;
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

namespace {

// The system's reason with the folder where it arose: the disk that holds
// it for a disk's failure, the folder itself for a refused access.
std::string placedWords(int error, const std::string& folder)
{
    std::string words = writeErrorWords(error);
    if (words.empty() || folder.empty())
        return words;
    // Of a file, not of a place.
    if (error != ENOSPC && error != EDQUOT && error != EROFS && error != EIO && error != EACCES && error != EPERM)
        return words;
    if (words.back() == '.')
        words.pop_back();
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    case EIO: return words + " (the disk that holds " + folder + ").";
    default: return words + " (" + folder + ").";
    }
}

}  // namespace

krString::IString withWriteReason(const krString::IString& text)
{
    const std::string why =
        !writeRefused().empty() ? writeRefused() : placedWords(lastWriteError(), writeErrorFolder());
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
