/*
 * Answers the engine's questions about memory, opacity and timers from one process-wide table of
 * host functions. Each wrapper reads the table on the spot and calls its slot if filled, so a slot
 * filled later takes effect at the next call. The memory defaults combine /proc/meminfo with the
 * process's cgroup files and let the smaller figure win. A source that cannot be read counts as -1
 * internally and comes out as 0 when nothing else is known.
 */
#include "RasterEngine/BrushEngine/ImageCoreCallbacks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

ImageCoreCallbacks& ImageCoreCB()
{
    static ImageCoreCallbacks table;
    return table;
}

namespace {

// One "Name:   value kB" line of /proc/meminfo; -1 when missing.
int64_t coreCbMeminfoKB(const char* name)
{
    FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f)
        return -1;
    char line[256];
    int64_t value = -1;
    const size_t n = std::strlen(name);
    while (std::fgets(line, sizeof line, f)) {
        // The colon test demands the whole name, since strncmp alone would also accept a longer
        // name that starts the same way.
        if (std::strncmp(line, name, n) == 0 && line[n] == ':') {
            value = std::strtoll(line + n + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return value;
}

// A cgroup v2 file holding one number of bytes ("max" means no limit): -1 when
// there is none.
int64_t coreCbCgroupBytes(const char* file)
{
    FILE* f = std::fopen("/proc/self/cgroup", "r");
    if (!f)
        return -1;
    char line[1024];
    char rel[1024] = "";
    while (std::fgets(line, sizeof line, f)) {
        // The entry starting with "0::" is the cgroup v2 one. Without it rel stays empty and the
        // file is looked for directly under /sys/fs/cgroup.
        if (std::strncmp(line, "0::", 3) == 0) {
            std::snprintf(rel, sizeof rel, "%s", line + 3);
            rel[std::strcspn(rel, "\n")] = 0;
            break;
        }
    }
    std::fclose(f);
    char path[1400];
    std::snprintf(path, sizeof path, "/sys/fs/cgroup%s/%s", rel, file);
    f = std::fopen(path, "r");
    if (!f)
        return -1;
    char buf[64] = "";
    const bool got = std::fgets(buf, sizeof buf, f) != nullptr;
    std::fclose(f);
    if (!got || std::strncmp(buf, "max", 3) == 0)
        return -1;
    char* end = nullptr;
    const long long v = std::strtoll(buf, &end, 10);
    return end != buf && v >= 0 ? int64_t(v) : -1;
}

int coreCbNoTimer(int, void (*)(void*), void*) { return 0; }

}  // namespace

int64_t ImageCoreDefaultTotalMemoryKB()
{
    int64_t kb = coreCbMeminfoKB("MemTotal");
    const int64_t limit = coreCbCgroupBytes("memory.max");
    // The limit is in bytes and kb in kilobytes. With 16777216 kB of memory and a limit of
    // 2147483648 bytes, 2097152 kB is returned.
    if (limit >= 0 && (kb < 0 || limit / 1024 < kb))
        kb = limit / 1024;
    return kb < 0 ? 0 : kb;
}

int64_t ImageCoreDefaultAvailableMemoryKB()
{
    int64_t kb = coreCbMeminfoKB("MemAvailable");
    const int64_t limit = coreCbCgroupBytes("memory.max");
    const int64_t current = coreCbCgroupBytes("memory.current");
    if (limit >= 0 && current >= 0) {
        // Usage at or above the limit gives 0, not a negative room that would read as unknown
        // below.
        const int64_t room = limit > current ? (limit - current) / 1024 : 0;
        if (kb < 0 || room < kb)
            kb = room;
    }
    return kb < 0 ? 0 : kb;
}

int64_t ImageCoreTotalMemoryKB()
{
    const ImageCoreCallbacks& cb = ImageCoreCB();
    return cb.totalMemoryKB ? int64_t(cb.totalMemoryKB()) : ImageCoreDefaultTotalMemoryKB();
}

int64_t ImageCoreAvailableMemoryKB()
{
    const ImageCoreCallbacks& cb = ImageCoreCB();
    return cb.availableMemoryKB ? int64_t(cb.availableMemoryKB()) : ImageCoreDefaultAvailableMemoryKB();
}

bool ImageCoreForceFullOpacity()
{
    const ImageCoreCallbacks& cb = ImageCoreCB();
    return cb.forceFullOpacity ? cb.forceFullOpacity() : false;
}

int ImageCoreStartTimer(int interval, void (*callback)(void*), void* data)
{
    const ImageCoreCallbacks& cb = ImageCoreCB();
    // With no host timer the result is 0 and the callback is never called.
    return (cb.startTimer ? cb.startTimer : coreCbNoTimer)(interval, callback, data);
}

void ImageCoreStopTimer(int timerId)
{
    const ImageCoreCallbacks& cb = ImageCoreCB();
    if (cb.stopTimer)
        cb.stopTimer(timerId);
}
