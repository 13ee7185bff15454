/* Small helpers for the tessellator's inner loops. C++ only.
 *
 * nux_tss_fmin and nux_tss_fmax answer as the C library's fmin and fmax for
 * every pair (the second value on a tie, as the x86-64 library does; the
 * number when one side is not a number) without the library call, which
 * the compiler keeps to honour not-a-number inputs. The extent and side
 * tests run them by the million.
 *
 * TssLocalVec keeps its first N entries on the stack: the edge lists of a
 * cut or a triangulation hold a handful of entries, and heap vectors cost
 * a few blocks taken and given back for each of tens of thousands of
 * polygons. Only what those lists need is offered. */
#ifndef NUX_TSSLOCAL_H
#define NUX_TSSLOCAL_H

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

inline double nux_tss_fmin(double a, double b) { return a < b || b != b ? a : b; }
inline double nux_tss_fmax(double a, double b) { return a > b || b != b ? a : b; }

template <typename T, size_t N>
class TssLocalVec {
    static_assert(std::is_trivially_copyable<T>::value, "entries are moved as bytes");

public:
    TssLocalVec() = default;
    TssLocalVec(const TssLocalVec &) = delete;
    TssLocalVec &operator=(const TssLocalVec &) = delete;
    ~TssLocalVec()
    {
        if (data_ != local_)
            ::operator delete(data_);
    }
    void push_back(const T &x)
    {
        if (size_ == cap_)
            grow();
        data_[size_++] = x;
    }
    void pop_back() { --size_; }
    void clear() { size_ = 0; }
    T &back() { return data_[size_ - 1]; }
    T &operator[](size_t i) { return data_[i]; }
    const T &operator[](size_t i) const { return data_[i]; }
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    T *begin() { return data_; }
    T *end() { return data_ + size_; }
    const T *begin() const { return data_; }
    const T *end() const { return data_ + size_; }

private:
    void grow()
    {
        T *bigger = static_cast<T *>(::operator new(2 * cap_ * sizeof(T)));
        std::memcpy(static_cast<void *>(bigger), data_, size_ * sizeof(T));
        if (data_ != local_)
            ::operator delete(data_);
        data_ = bigger;
        cap_ *= 2;
    }
    T local_[N];
    T *data_ = local_;
    size_t size_ = 0, cap_ = N;
};

#endif
