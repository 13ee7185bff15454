// A limit on the size of the files this process writes, for the life of
// the object: a write past it fails with EFBIG, as one on a full disk fails
// with ENOSPC, and needs no privilege to set (SIGXFSZ is ignored meanwhile,
// so the write answers instead of ending the process).
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace krtest {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        m_set = ::getrlimit(RLIMIT_FSIZE, &m_was) == 0;
        rlimit small = m_was;
        small.rlim_cur = bytes;
        m_set = m_set && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit()
    {
        if (m_set)
            ::setrlimit(RLIMIT_FSIZE, &m_was);
        std::signal(SIGXFSZ, m_signal);
    }
    bool set() const { return m_set; }

private:
    rlimit m_was {};
    bool m_set = false;
    void (*m_signal)(int) = nullptr;
};

}  // namespace krtest
