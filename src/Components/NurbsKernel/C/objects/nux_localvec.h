/* A short list whose first N entries live on the stack, on the heap only
 * when it grows past them: the kernel's inner loops keep a handful of
 * entries per call, and heap vectors cost a few blocks taken and given back
 * each time. Entries are moved as bytes. C++ only. */
#ifndef NUX_LOCALVEC_H
#define NUX_LOCALVEC_H

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

template <typename T, size_t N>
class NuxLocalVec {
    static_assert(std::is_trivially_copyable<T>::value, "entries are moved as bytes");

public:
    NuxLocalVec() = default;
    NuxLocalVec(const NuxLocalVec &) = delete;
    NuxLocalVec &operator=(const NuxLocalVec &) = delete;
    ~NuxLocalVec()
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
    T *data() { return data_; }
    const T *data() const { return data_; }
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
