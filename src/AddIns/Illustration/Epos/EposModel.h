// Pen documents: layers of strokes of points, every node with the bounding
// box of the points below it, forward cursors over a node's children and the
// counted handle through which a document is shared.
#pragma once

#include "AddIns/Illustration/Epos/EposLog.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>

namespace Epos {

template <class T> struct PropertyEquality {
    static bool equal(const T& a, const T& b) { return a == b; }
};
template <> struct PropertyEquality<double> {
    static bool equal(double a, double b) { return !std::isnan(a) && !std::isnan(b) && a == b; }
};

// A value behind a small polymorphic wrapper. Assigning an equal value
// changes nothing (an equal point keeps its pressure, tilts and time).
template <class T> class Property {
public:
    Property() : value() {}
    Property(const T& v) : value(v) {}
    Property(const Property& other) : value(other.value) {}
    Property& operator=(const Property& other)
    {
        if (!equals(other))
            value = other.value;
        return *this;
    }
    Property& operator=(const T& v) { return *this = Property(v); }
    virtual bool equals(const Property& other) const
    {
        return PropertyEquality<T>::equal(value, other.value);
    }
    virtual ~Property() = default;

    const T& get() const { return value; }
    operator const T&() const { return value; }

private:
    T value;
};

// A pen sample. Points are equal when x, y and z are; pressure, tilts and
// time take no part.
class DRAWDECK_API Point {
public:
    Point() = default;
    Point(double x_, double y_, double z_, uint32_t pressure_, int32_t xtilt_, int32_t ytilt_, uint32_t time_)
        : x(x_), y(y_), z(z_), pressure(pressure_), xtilt(xtilt_), ytilt(ytilt_), timestamp(time_)
    {
    }
    bool operator==(const Point& o) const { return x.equals(o.x) && y.equals(o.y) && z.equals(o.z); }
    bool operator!=(const Point& o) const { return !(*this == o); }

    double length() const;
    float angle() const;
    void rotate(float a);
    void translate(double dx, double dy);
    void rotateTranslate(float a, float dx, float dy);

    Property<double> x{0.0}, y{0.0}, z{0.0};
    Property<uint32_t> pressure{0u};
    Property<int32_t> xtilt{0}, ytilt{0};
    Property<uint32_t> timestamp{0u};
};

struct Bounds {
    Property<Point> min, max;
};

// A node of the document tree: its children by value and their bounds.
template <class T> class Region {
public:
    Region() = default;
    Region(const Region&) = default;
    Region(Region&&) = default;
    Region& operator=(Region&&) = default;
    Region& operator=(const Region&) = default;
    virtual ~Region() = default;

    virtual void append(const T& child)
    {
        if (children.empty())
            bounds = boundsOf(child);
        else
            extendBounds(child);
        children.push_back(child);
    }
    // The same for a child that is not used afterwards: its points move
    // instead of being copied.
    void append(T&& child)
    {
        if (children.empty())
            bounds = boundsOf(child);
        else
            extendBounds(child);
        children.push_back(std::move(child));
    }
    virtual void add(const T& child) { append(child); }
    virtual void prepend(const T& child) = 0;
    virtual void extendBounds(const T& child) = 0;

    size_t size() const { return children.size(); }
    T& back() { return children.back(); }
    const T& back() const { return children.back(); }

    Bounds bounds;
    std::deque<T> children;

protected:
    static Bounds boundsOf(const Point& p)
    {
        Bounds b;
        b.min = p;
        b.max = p;
        return b;
    }
    template <class U> static Bounds boundsOf(const Region<U>& r) { return r.bounds; }
    void prependWithBounds(const T& child)
    {
        if (children.empty())
            bounds = boundsOf(child);
        else
            extendBounds(child);
        children.push_front(child);
    }
    // Lowers `min` towards (x, y) and raises `max` towards (X, Y); a NaN
    // never becomes part of a corner.
    void growTo(double x, double y, double X, double Y)
    {
        const Point& lo = bounds.min.get();
        const Point& hi = bounds.max.get();
        if (x < lo.x.get() || y < lo.y.get()) {
            const double nx = x < lo.x.get() ? x : lo.x.get();
            const double ny = y < lo.y.get() ? y : lo.y.get();
            bounds.min = Point(nx, ny, 0, 0, 0, 0, 0);
        }
        if (X > hi.x.get() || Y > hi.y.get()) {
            const double nx = X > hi.x.get() ? X : hi.x.get();
            const double ny = Y > hi.y.get() ? Y : hi.y.get();
            bounds.max = Point(nx, ny, 0, 0, 0, 0, 0);
        }
    }
};

template <class T> class AnnotatedRegion : public Region<T> {
public:
    std::map<std::string, std::string> annotations;
};

class DRAWDECK_API Stroke : public Region<Point> {
public:
    void prepend(const Point& p) override { prependWithBounds(p); }
    void extendBounds(const Point& p) override { growTo(p.x, p.y, p.x, p.y); }
};

class DRAWDECK_API Layer : public AnnotatedRegion<Stroke> {
public:
    void prepend(const Stroke& s) override { prependWithBounds(s); }
    void extendBounds(const Stroke& s) override
    {
        growTo(s.bounds.min.get().x, s.bounds.min.get().y, s.bounds.max.get().x, s.bounds.max.get().y);
    }
};

class DRAWDECK_API Document : public AnnotatedRegion<Layer> {
public:
    void prepend(const Layer& l) override { prependWithBounds(l); }
    void extendBounds(const Layer& l) override
    {
        growTo(l.bounds.min.get().x, l.bounds.min.get().y, l.bounds.max.get().x, l.bounds.max.get().y);
    }
    // Set by a reader once it has read a whole file without error.
    Property<bool> complete{false};
};

// Walks a region's children front to back.
template <class T> class RegionCursor {
public:
    explicit RegionCursor(const Region<T>& r) : region(&r) {}
    // Null when the region is empty or the cursor is past the back.
    const T* current() const
    {
        return position < region->children.size() ? &region->children[position] : nullptr;
    }
    bool next()
    {
        if (position >= region->children.size())
            return false;
        ++position;
        return true;
    }

private:
    const Region<T>* region;
    size_t position = 0;
};

// A counted handle: the last release deletes the object.
template <class T> class SharedRef {
public:
    SharedRef() = default;
    explicit SharedRef(T* object) : ptr(object), lock(createCriticalSection()), count(new int32_t(1)) {}
    SharedRef(const SharedRef& o) : ptr(o.ptr), lock(o.lock), count(o.count)
    {
        if (lock) {
            ScopedLock guard(lock);
            ++*count;
        }
    }
    SharedRef& operator=(const SharedRef& o)
    {
        if (this != &o) {
            SharedRef copy(o);
            release();
            ptr = copy.ptr;
            lock = copy.lock;
            count = copy.count;
            copy.ptr = nullptr;
            copy.lock = nullptr;
            copy.count = nullptr;
        }
        return *this;
    }
    ~SharedRef() { release(); }

    void release()
    {
        if (!lock)
            return;
        CriticalSection* section = lock;
        enterCriticalSection(section);
        bool last = false;
        if (*count > 0 && --*count == 0) {
            delete count;
            delete ptr;
            last = true;
        }
        leaveCriticalSection(section);
        if (last)
            deleteCriticalSection(section);
        ptr = nullptr;
        lock = nullptr;
        count = nullptr;
    }

    T* get() const { return ptr; }
    T* operator->() const { return ptr; }
    T& operator*() const { return *ptr; }
    int32_t useCount() const { return count ? *count : 0; }

private:
    T* ptr = nullptr;
    CriticalSection* lock = nullptr;
    int32_t* count = nullptr;
};

} // namespace Epos
