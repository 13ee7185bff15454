// kr::vector: a growable contiguous array over the type-erased
// kr::VectorImpl.
//
// The implementation never sees the element type: it copies and destroys
// through a constant table that the template supplies, and it grows and
// shifts the storage bytewise (realloc, memmove). Element types must
// therefore be relocatable (Base/Utility/Relocatable.h).
//
// Growth: adding one element to a full vector raises the capacity by 8
// below a capacity of 32 and doubles it from then on (0, 8, 16, 24, 32, 64,
// ...); operations that add several elements size the storage to exactly
// what they need.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

#include "Base/Utility/Relocatable.h"
#include "Base/Utility/krTypes.h"

namespace kr {

class PLINTHAR_API VectorImpl {
public:
    using CopyOneFn = void (*)(void* dst, const void* src);
    using CopyRunFn = void (*)(void* dst, const void* src, int n);
    using DestroyOneFn = void (*)(void* p);
    using DestroyRunFn = void (*)(void* p, int n);
    using DistanceFn = int64_t (*)(const void* last, const void* first);
    using ConstructOneFn = void (*)(void* p);
    using ConstructRunFn = void (*)(void* p, int n);

    // Element-type table; a null entry means there is nothing to do.
    struct TypeUtil {
        CopyOneFn copyOne;
        CopyRunFn copyRun;
        DestroyOneFn destroyOne;
        DestroyRunFn destroyRun;
        DistanceFn distance;
        int32_t elementSize;
    };

    // Table for elements that are plain pointers (bucket arrays).
    static const TypeUtil pointerTypeUtil;

    explicit VectorImpl(const TypeUtil* typeUtil)
        : m_data(nullptr), m_size(0), m_capacity(0), m_typeUtil(typeUtil)
    {
    }
    VectorImpl(int n, ConstructRunFn construct, const TypeUtil* typeUtil);
    VectorImpl(int n, const void* value, const TypeUtil* typeUtil);
    VectorImpl(const VectorImpl& other);
    VectorImpl& operator=(const VectorImpl& other);
    // Inline, and the helpers take values: a vector whose address never
    // escapes lets the compiler keep its members in registers.
    ~VectorImpl()
    {
        if (m_data)
            releaseStorage(m_data, m_size, m_typeUtil);
    }

    // Initialisers for raw memory: they do not release earlier contents.
    void initialize(const TypeUtil* typeUtil);
    void initialize(int n, ConstructRunFn construct, const TypeUtil* typeUtil);
    void initialize(int n, const void* value, const TypeUtil* typeUtil);
    void initialize(const VectorImpl& other);

    // Destroys the elements and frees the storage; the vector is empty
    // and holds no storage afterwards.
    void freeStorage();

    int size() const { return m_size; }
    int capacity() const { return m_capacity; }
    void* data() const { return m_data; }
    const TypeUtil* typeUtil() const { return m_typeUtil; }

    void reserve(int n);
    void setSize(int n, ConstructRunFn construct);
    void setSize(int n, const void* value);

    void append(const void* value);
    void append(const void* value, CopyOneFn copy);
    void append(ConstructOneFn construct);
    void appendAndAssignPtr(const void* p);
    void* appendAndReturnPtr();
    void append(const VectorImpl& other);

    void* insertAndReturnPtr(void* pos);
    void* insert(void* pos, const void* value);
    void* insert(void* pos, const void* value, CopyOneFn copy);
    void* insert(void* pos, ConstructOneFn construct);
    void* insertAndAssignPtr(void* pos, const void* p);
    void* insert(void* pos, int n, const void* value);
    void* insert(void* pos, const void* first, const void* last);
    void* insert(void* pos, const void* first, const void* last, DistanceFn distance,
                 CopyRunFn copyRun);

    void assign(const void* first, const void* last);
    void assign(const void* first, const void* last, DistanceFn distance, CopyRunFn copyRun);
    void copy(const VectorImpl& other);

    void clear();
    void eraseBack();
    void* erase(void* pos);
    void* erase(void* first, void* last);
    void swap(VectorImpl& other);

protected:
    struct Storage {
        void* data;
        int32_t capacity;
    };
    // Storage after one growth step of the rule (bytewise reallocation).
    static Storage grownStorage(void* data, int32_t capacity, int32_t elementSize);
    // Destroys `size` elements and frees the storage.
    static void releaseStorage(void* data, int32_t size, const TypeUtil* typeUtil);

    void* append();
    void* insert(void* pos);
    void destruct(void* p);
    void destructRange(void* p, int n);
    void* setCapacity(int n);
    void* growByOne();
    void growByOneAndAssignPtr(const void* p);

    char* bytes() const { return static_cast<char*>(m_data); }
    size_t byteOffset(int n) const { return static_cast<size_t>(n) * m_typeUtil->elementSize; }

    void* m_data;
    int32_t m_size;
    int32_t m_capacity;
    const TypeUtil* m_typeUtil;

private:
    void reallocExactly(int n);
    int indexOf(const void* p) const;
    int posIndex(const void* pos) const;
    // Takes back an opened gap whose element could not be made.
    void closeGap(int at);
};

// The element table of one element type.
template <class T>
struct VectorTypeUtil {
    static void copyOne(void* dst, const void* src) { ::new (dst) T(*static_cast<const T*>(src)); }
    static void copyRun(void* dst, const void* src, int n)
    {
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (n > 0)
                std::memcpy(dst, src, static_cast<size_t>(n) * sizeof(T));
        } else {
            T* d = static_cast<T*>(dst);
            const T* s = static_cast<const T*>(src);
            for (int i = 0; i < n; ++i)
                ::new (d + i) T(s[i]);
        }
    }
    static void destroyOne(void* p) { static_cast<T*>(p)->~T(); }
    static void destroyRun(void* p, int n)
    {
        T* e = static_cast<T*>(p);
        for (int i = 0; i < n; ++i)
            e[i].~T();
    }
    static int64_t distance(const void* last, const void* first)
    {
        return static_cast<const T*>(last) - static_cast<const T*>(first);
    }
    static void valueInitRun(void* p, int n)
    {
        if constexpr (std::is_trivially_default_constructible_v<T>) {
            if (n > 0)
                std::memset(p, 0, static_cast<size_t>(n) * sizeof(T));
        } else {
            T* e = static_cast<T*>(p);
            for (int i = 0; i < n; ++i)
                ::new (e + i) T();
        }
    }

    static constexpr bool trivialDestroy = std::is_trivially_destructible_v<T>;
    static constexpr VectorImpl::TypeUtil table = {
        &copyOne,
        &copyRun,
        trivialDestroy ? nullptr : &destroyOne,
        trivialDestroy ? nullptr : &destroyRun,
        &distance,
        static_cast<int32_t>(sizeof(T)),
    };
};

template <class T>
class vector : protected VectorImpl {
    static_assert(is_relocatable_v<T>,
                  "kr::vector moves its elements bytewise: declare the type with "
                  "KR_DECLARE_RELOCATABLE when it holds no pointer into itself");
    static_assert(sizeof(T) <= 0x7fffffff, "element too large");

    using Util = VectorTypeUtil<T>;

public:
    using value_type = T;
    using size_type = int;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;

    vector() : VectorImpl(&Util::table) {}
    // n value-initialised elements (numbers are 0).
    explicit vector(int n) : VectorImpl(n, &Util::valueInitRun, &Util::table) {}
    vector(int n, const T& value) : VectorImpl(n, static_cast<const void*>(&value), &Util::table) {}
    vector(const T* first, const T* last) : VectorImpl(&Util::table) { assign(first, last); }
    vector(std::initializer_list<T> list) : VectorImpl(&Util::table)
    {
        assign(list.begin(), list.end());
    }
    vector(const vector& other) : VectorImpl(other) {}
    vector(vector&& other) noexcept : VectorImpl(&Util::table) { VectorImpl::swap(other); }
    ~vector() = default;

    vector& operator=(const vector& other)
    {
        VectorImpl::copy(other);
        return *this;
    }
    vector& operator=(vector&& other) noexcept
    {
        if (this != &other) {
            VectorImpl::freeStorage();
            VectorImpl::swap(other);
        }
        return *this;
    }
    vector& operator=(std::initializer_list<T> list)
    {
        assign(list.begin(), list.end());
        return *this;
    }

    // The type-erased implementation, for code that works on it directly.
    VectorImpl& impl() { return *this; }
    const VectorImpl& impl() const { return *this; }

    int size() const { return m_size; }
    int capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    bool isEmpty() const { return m_size == 0; }

    T* data() { return static_cast<T*>(m_data); }
    const T* data() const { return static_cast<const T*>(m_data); }
    iterator begin() { return data(); }
    iterator end() { return data() + m_size; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + m_size; }
    const_iterator cbegin() const { return data(); }
    const_iterator cend() const { return data() + m_size; }

    T& operator[](int i) { return data()[i]; }
    const T& operator[](int i) const { return data()[i]; }
    T& front() { return data()[0]; }
    const T& front() const { return data()[0]; }
    T& back() { return data()[m_size - 1]; }
    const T& back() const { return data()[m_size - 1]; }

    void reserve(int n) { VectorImpl::reserve(n); }
    // Grows with value-initialised elements or shrinks from the end.
    void setSize(int n) { VectorImpl::setSize(n, &Util::valueInitRun); }
    void setSize(int n, const T& value) { VectorImpl::setSize(n, static_cast<const void*>(&value)); }
    void resize(int n) { setSize(n); }
    void resize(int n, const T& value) { setSize(n, value); }

    void append(const T& value)
    {
        const int n = m_size;
        const T* src = &value;
        if (n == m_capacity) {
            T* old = data();
            // The value may be one of our own elements: find it again after
            // the storage moved.
            const bool own = src >= old && src < old + n;
            const Storage grown = grownStorage(m_data, m_capacity, static_cast<int32_t>(sizeof(T)));
            m_data = grown.data;
            m_capacity = grown.capacity;
            if (own)
                src = data() + (src - old);
        }
        ::new (static_cast<void*>(data() + n)) T(*src);
        m_size = n + 1;
    }
    void append(T&& value)
    {
        const int n = m_size;
        if (n == m_capacity) {
            T* old = data();
            if (&value >= old && &value < old + n) {
                append(static_cast<const T&>(value));
                return;
            }
            const Storage grown = grownStorage(m_data, m_capacity, static_cast<int32_t>(sizeof(T)));
            m_data = grown.data;
            m_capacity = grown.capacity;
        }
        ::new (static_cast<void*>(data() + n)) T(std::move(value));
        m_size = n + 1;
    }
    void push_back(const T& value) { append(value); }
    void push_back(T&& value) { append(std::move(value)); }
    template <class... Args>
    T& emplace_back(Args&&... args)
    {
        const int n = m_size;
        if (n < m_capacity) {
            // No reallocation, so arguments that name our own elements stay
            // valid: built in place, counted once built.
            T* p = ::new (static_cast<void*>(data() + n)) T(std::forward<Args>(args)...);
            m_size = n + 1;
            return *p;
        }
        T tmp(std::forward<Args>(args)...);
        append(std::move(tmp));
        return back();
    }
    // Appends an uninitialised element (counted in the size) for the caller
    // to construct in place.
    T* appendAndReturnPtr() { return static_cast<T*>(VectorImpl::appendAndReturnPtr()); }
    template <class U = T, class = std::enable_if_t<std::is_pointer_v<U>>>
    void appendAndAssignPtr(U p)
    {
        VectorImpl::appendAndAssignPtr(static_cast<const void*>(p));
    }
    void append(const vector& other) { VectorImpl::append(static_cast<const VectorImpl&>(other)); }

    iterator insert(const_iterator pos, const T& value)
    {
        const int at = static_cast<int>(pos - data());
        // Copy first: the value may be one of our elements, and a throwing
        // copy leaves the vector untouched.
        alignas(T) unsigned char copy[sizeof(T)];
        T* made = ::new (static_cast<void*>(copy)) T(value);
        const int n = m_size;
        if (n == m_capacity) {
            try {
                const Storage grown = grownStorage(m_data, m_capacity, static_cast<int32_t>(sizeof(T)));
                m_data = grown.data;
                m_capacity = grown.capacity;
            } catch (...) {
                made->~T();
                throw;
            }
        }
        T* gap = data() + at;
        if (n > at)
            std::memmove(static_cast<void*>(gap + 1), static_cast<const void*>(gap),
                         static_cast<size_t>(n - at) * sizeof(T));
        // Relocate the copy into the gap.
        std::memcpy(static_cast<void*>(gap), static_cast<const void*>(copy), sizeof(T));
        m_size = n + 1;
        return gap;
    }
    iterator insert(const_iterator pos, int n, const T& value)
    {
        return static_cast<T*>(
            VectorImpl::insert(const_cast<T*>(pos), n, static_cast<const void*>(&value)));
    }
    iterator insert(const_iterator pos, const T* first, const T* last)
    {
        return static_cast<T*>(VectorImpl::insert(const_cast<T*>(pos), static_cast<const void*>(first),
                                                  static_cast<const void*>(last)));
    }
    template <class U = T, class = std::enable_if_t<std::is_pointer_v<U>>>
    iterator insertAndAssignPtr(const_iterator pos, U p)
    {
        return static_cast<T*>(
            VectorImpl::insertAndAssignPtr(const_cast<T*>(pos), static_cast<const void*>(p)));
    }

    void assign(const T* first, const T* last)
    {
        VectorImpl::assign(static_cast<const void*>(first), static_cast<const void*>(last));
    }
    void copy(const vector& other) { VectorImpl::copy(other); }

    void clear() { VectorImpl::clear(); }
    void eraseBack() { VectorImpl::eraseBack(); }
    void pop_back() { VectorImpl::eraseBack(); }
    iterator erase(const_iterator pos) { return static_cast<T*>(VectorImpl::erase(const_cast<T*>(pos))); }
    iterator erase(const_iterator first, const_iterator last)
    {
        return static_cast<T*>(VectorImpl::erase(const_cast<T*>(first), const_cast<T*>(last)));
    }
    void swap(vector& other) { VectorImpl::swap(other); }
    void freeStorage() { VectorImpl::freeStorage(); }

    friend bool operator==(const vector& a, const vector& b)
    {
        if (a.size() != b.size())
            return false;
        for (int i = 0; i < a.size(); ++i)
            if (!(a[i] == b[i]))
                return false;
        return true;
    }
    friend bool operator!=(const vector& a, const vector& b) { return !(a == b); }
};

// A vector holds no pointer into itself.
template <class T>
struct is_relocatable<vector<T>> : std::true_type {};

}  // namespace kr
