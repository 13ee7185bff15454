// The thread's writes to files as a save sees them: why the last one did
// not reach its file, and how far a long one has got.
//
// The writers note the system's error where a write, a flush, a sync, a
// rename or a file's creation failed; a save clears the note before it
// starts and says the reason when it failed ("The disk is full.").
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "Base/Utility/String.h"
#include "Base/Utility/krTypes.h"

namespace krOS {

// Keeps the first error noted since the last clear; 0 notes nothing.
PLINTHAR_API void noteWriteError(int error);
// The same with the file the failed call was about (one to be made, or
// written): the reason then names its folder, so that a full disk says
// which disk it is.
PLINTHAR_API void noteWriteError(int error, const std::string& file);
// The same with the open file the failed call was about.
PLINTHAR_API void noteWriteErrorOnFile(int error, int fd);
// The folder noted with the error; empty when none was.
PLINTHAR_API std::string writeErrorFolder();
PLINTHAR_API void clearWriteError();
// 0 when nothing was noted.
PLINTHAR_API int lastWriteError();
// The reason in words for the user, a sentence; empty for 0.
PLINTHAR_API std::string writeErrorWords(int error);
// A writer that will not write what it was given (it would spoil the file)
// says why, a sentence for the user; the first since the last clear is kept,
// and clearWriteError clears it.
PLINTHAR_API void noteWriteRefused(const std::string& why);
// Empty when nothing was refused.
PLINTHAR_API std::string writeRefusal();
// The text of a failed save followed by the reason noted (a refusal's
// before the system's, with the folder where one was noted), where there
// is one.
PLINTHAR_API krString::IString withWriteReason(const krString::IString& text);

// A save that takes longer than a moment shows that it goes on: the thread
// that saves installs a reporter for the save's length; the writers on that
// thread, and on threads that write for the save (a Helper each), tell it
// how many bytes reached files, and the saving thread's waits for the
// others tell it that they wait. The reporter hears on the saving thread
// only, at most once an interval, with the bytes written so far.
class PLINTHAR_API WriteProgress {
public:
    using Reporter = std::function<void(uint64_t bytesWritten)>;
    explicit WriteProgress(Reporter reporter,
                           std::chrono::milliseconds interval = std::chrono::milliseconds(100));
    WriteProgress(const WriteProgress&) = delete;
    WriteProgress& operator=(const WriteProgress&) = delete;
    // The reporter installed before takes over again.
    ~WriteProgress();

    // The progress this thread's writes count towards; null when none.
    static WriteProgress* current();
    uint64_t bytesWritten() const { return m_bytes.load(std::memory_order_relaxed); }

    // For its length, the writes of the thread that makes it count towards
    // `progress` (none when null), which outlives it: the saving thread
    // hands its current() to the threads that write for it.
    class PLINTHAR_API Helper {
    public:
        explicit Helper(WriteProgress* progress);
        Helper(const Helper&) = delete;
        Helper& operator=(const Helper&) = delete;
        ~Helper();

    private:
        WriteProgress* m_outer;
    };

    // For its length, what the thread that makes it writes are copies of
    // bytes already counted (a file put together from parts written for
    // it): the reporter still hears that the save goes on, but the count
    // does not grow, so that it stays the bytes the file holds.
    class PLINTHAR_API Copying {
    public:
        Copying();
        Copying(const Copying&) = delete;
        Copying& operator=(const Copying&) = delete;
        ~Copying();

    private:
        bool m_outer;
    };

private:
    friend PLINTHAR_API void noteBytesWritten(uint64_t bytes);
    void advance(uint64_t bytes);

    Reporter m_reporter;
    std::chrono::steady_clock::duration m_interval;
    // Read and written by the saving thread only.
    std::chrono::steady_clock::time_point m_last;
    std::atomic<uint64_t> m_bytes{0};
    WriteProgress* m_outer = nullptr;
    std::thread::id m_owner;
    bool m_reporting = false;
};

// Nothing without a reporter on this thread.
PLINTHAR_API void noteBytesWritten(uint64_t bytes);
inline void noteWriteWaiting() { noteBytesWritten(0); }

}  // namespace krOS
