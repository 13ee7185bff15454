// Helpers the class layer's units share; not part of its interface.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace krNUX {
namespace detail {

// A const spline or surface is read from several threads at once: what it
// learns lazily (its box, its weights, its poles) is written once under
// lazyGuard() and published by its flag; the span hints are only hints,
// read and written whole.
std::mutex& lazyGuard();
inline bool published(bool& flag) { return std::atomic_ref<bool>(flag).load(std::memory_order_acquire); }
inline void publish(bool& flag) { std::atomic_ref<bool>(flag).store(true, std::memory_order_release); }
inline bool readWhole(bool& v) { return std::atomic_ref<bool>(v).load(std::memory_order_relaxed); }
inline int readWhole(int& v) { return std::atomic_ref<int>(v).load(std::memory_order_relaxed); }
inline void writeWhole(int& v, int to) { std::atomic_ref<int>(v).store(to, std::memory_order_relaxed); }
inline void writeWhole(bool& v, bool to) { std::atomic_ref<bool>(v).store(to, std::memory_order_relaxed); }

// The last of the spans 0 .. n - 1 whose start t[i] is not above u. When
// the hint's span does not hold u, a bisection over all spans whose
// comparisons compile to selects (random access would mispredict branches
// there), then the walk that settles runs of equal knots.
inline int spanAtOrBelow(const double* t, int n, double u, int hint)
{
    int i = hint < 0 ? 0 : (hint > n - 1 ? n - 1 : hint);
    if (!(t[i] <= u && u < t[i + 1])) {
        int at = 0, len = n;
        while (len > 1) {
            const int half = len / 2;
            at = t[at + half] <= u ? at + half : at;
            len -= half;
        }
        i = at;
    }
    while (i < n - 1 && t[i + 1] <= u)
        ++i;
    while (i > 0 && u < t[i])
        --i;
    return i;
}

// The members of a ring from first on, each once: the walk stops at a null
// link, at its start and at the first member seen twice.
template <class T>
std::vector<T*> ring(T* first)
{
    std::vector<T*> out;
    std::unordered_set<const void*> seen;
    for (T* x = first; x && seen.insert(x).second; x = x->next)
        out.push_back(x);
    return out;
}

// print(FILE*) of the compact objects: each line of print(callback)
// followed by a newline.
inline thread_local FILE* t_printFile = nullptr;
inline void printLineToFile(const char* text) { std::fprintf(t_printFile, "%s\n", text); }

template <class O>
void printToFile(const O& o, FILE* file)
{
    FILE* saved = t_printFile;
    t_printFile = file;
    o.print(&printLineToFile);
    t_printFile = saved;
}

} // namespace detail
} // namespace krNUX
