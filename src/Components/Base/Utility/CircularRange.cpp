// Circular ranges, worked on a ring of twice the size: a wrapped range is
// the single interval [first, last + modulus], an unwrapped one appears
// twice, as [first, last] and [first + modulus, last + modulus].
#include "Base/Utility/CircularRange.h"

#include <algorithm>

namespace krUtil {

namespace {

struct RingInterval {
    int64_t a;
    int64_t b;
};

// The interval forms of a valid range on the doubled ring.
int representations(const CircularRange& r, RingInterval out[2])
{
    const int64_t m = r.modulus();
    if (r.isWrapped()) {
        out[0] = {r.first(), r.last() + m};
        return 1;
    }
    out[0] = {r.first(), r.last()};
    out[1] = {r.first() + m, r.last() + m};
    return 2;
}

bool meets(const RingInterval& x, const RingInterval& y)
{
    return x.a <= y.b && y.a <= x.b;
}

bool touches(const RingInterval& x, const RingInterval& y)
{
    return x.b + 1 >= y.a && y.b + 1 >= x.a;
}

}  // namespace

CircularRange::CircularRange(int first, int last, int modulus)
    : m_first(first), m_last(last), m_modulus(modulus)
{
    if (modulus < 1 || (first == -1 && last == -1)) {
        setEmpty();
        return;
    }
    canonicalize();
}

void CircularRange::canonicalize()
{
    if (m_modulus < 1) {
        setEmpty();
        return;
    }
    if (m_first == -1 && m_last == -1)
        return;
    m_first %= m_modulus;
    m_last %= m_modulus;
    if (m_first == m_last + 1) {
        m_first = 0;
        m_last = m_modulus - 1;
    }
}

void CircularRange::setFromInterval(int64_t a, int64_t b)
{
    const int64_t m = m_modulus;
    if (b < a) {
        setEmpty();
        return;
    }
    if (b - a + 1 >= m) {
        m_first = 0;
        m_last = m_modulus - 1;
        return;
    }
    m_first = static_cast<int32_t>(((a % m) + m) % m);
    m_last = static_cast<int32_t>(((b % m) + m) % m);
    canonicalize();
}

bool CircularRange::contains(int index) const
{
    if (!valid() || index < 0 || index >= m_modulus)
        return false;
    if (isWrapped())
        return index >= m_first || index <= m_last;
    return index >= m_first && index <= m_last;
}

bool CircularRange::contains(const CircularRange& other) const
{
    if (!valid() || !other.valid())
        return false;
    if (full())
        return true;
    if (other.isWrapped() && !isWrapped())
        return false;
    RingInterval mine[2], theirs[2];
    const int nm = representations(*this, mine);
    const int nt = representations(other, theirs);
    for (int i = 0; i < nt; ++i)
        for (int j = 0; j < nm; ++j)
            if (theirs[i].a >= mine[j].a && theirs[i].b <= mine[j].b)
                return true;
    return false;
}

bool CircularRange::overlaps(const CircularRange& other) const
{
    if (!valid() || !other.valid())
        return false;
    RingInterval mine[2], theirs[2];
    const int nm = representations(*this, mine);
    const int nt = representations(other, theirs);
    for (int i = 0; i < nm; ++i)
        for (int j = 0; j < nt; ++j)
            if (meets(mine[i], theirs[j]))
                return true;
    return false;
}

int CircularRange::distance(int index) const
{
    if (!valid())
        return -1;
    if (contains(index))
        return 0;
    if (isWrapped())
        return std::min(m_first - index, index - m_last);
    if (index < m_first)
        return std::min(m_first - index, m_modulus + index - m_last);
    return std::min(m_first - index + m_modulus, index - m_last);
}

CircularRange CircularRange::firstHalf() const
{
    CircularRange r;
    r.m_modulus = m_modulus;
    if (!valid())
        return r;
    if (isWrapped()) {
        const int end = ((m_first + m_last + m_modulus + 1) / 2 - 1) % m_modulus;
        r.m_first = m_first;
        r.m_last = end;
        r.canonicalize();
        return r;
    }
    const int end = (m_first + m_last + 1) / 2 - 1;
    if (end < m_first)
        return r;  // a single index has an empty first half
    r.m_first = m_first;
    r.m_last = end;
    r.canonicalize();
    return r;
}

CircularRange CircularRange::secondHalf() const
{
    CircularRange r;
    r.m_modulus = m_modulus;
    if (!valid())
        return r;
    r.m_first = isWrapped() ? ((m_first + m_last + m_modulus + 1) / 2) % m_modulus
                            : (m_first + m_last + 1) / 2;
    r.m_last = m_last;
    r.canonicalize();
    return r;
}

bool CircularRange::merge(const CircularRange& other)
{
    if (full())
        return true;
    if (other.full()) {
        *this = other;
        return true;
    }
    if (!valid() || !other.valid() || m_modulus != other.m_modulus)
        return false;
    RingInterval mine[2], theirs[2];
    const int nm = representations(*this, mine);
    const int nt = representations(other, theirs);
    for (int i = 0; i < nm; ++i) {
        for (int j = 0; j < nt; ++j) {
            if (touches(mine[i], theirs[j])) {
                setFromInterval(std::min(mine[i].a, theirs[j].a), std::max(mine[i].b, theirs[j].b));
                return true;
            }
        }
    }
    return false;
}

bool CircularRange::intersect(const CircularRange& other)
{
    if (!valid())
        return false;
    if (!other.valid()) {
        setEmpty();
        return false;
    }
    if (full()) {
        *this = other;
        return true;
    }
    if (other.full())
        return true;

    const int64_t m = m_modulus;
    if (!isWrapped() && !other.isWrapped()) {
        const int start = std::max(m_first, other.m_first);
        const int end = std::min(m_last, other.m_last);
        if (start > end) {
            setEmpty();
            return false;
        }
        m_first = start;
        m_last = end;
        return true;
    }
    if (isWrapped() && other.isWrapped()) {
        // Both hold the wrap point; the common part is one piece exactly
        // when the gaps between their ends overlap or touch.
        const RingInterval gapA{m_last + 1, m_first - 1};
        const RingInterval gapB{other.m_last + 1, other.m_first - 1};
        if (!touches(gapA, gapB)) {
            setEmpty();
            return false;
        }
        m_first = std::max(m_first, other.m_first);
        m_last = std::min(m_last, other.m_last);
        canonicalize();
        return true;
    }
    // One wrapped range against both copies of the unwrapped one.
    const CircularRange& w = isWrapped() ? *this : other;
    const CircularRange& u = isWrapped() ? other : *this;
    const RingInterval wi{w.m_first, w.m_last + m};
    const RingInterval copies[2] = {{u.m_first, u.m_last}, {u.m_first + m, u.m_last + m}};
    RingInterval found[2];
    int n = 0;
    for (const RingInterval& c : copies) {
        const RingInterval x{std::max(wi.a, c.a), std::min(wi.b, c.b)};
        if (x.a <= x.b)
            found[n++] = x;
    }
    if (n != 1) {
        setEmpty();
        return false;
    }
    setFromInterval(found[0].a, found[0].b);
    return true;
}

void CircularRange::subtract(const CircularRange& other, CircularRange& piece1, CircularRange& piece2) const
{
    if (!valid())
        return;
    if (other.full())
        return;
    if (!other.valid() || !overlaps(other)) {
        piece1 = *this;
        return;
    }
    const int64_t m = m_modulus;
    RingInterval pieces[2];
    int n = 1;
    pieces[0] = isWrapped() ? RingInterval{m_first, m_last + m} : RingInterval{m_first, m_last};

    // Every placement of `other` near this range, in increasing order.
    RingInterval theirs[2];
    const int nt = representations(other, theirs);
    RingInterval placements[8];
    int np = 0;
    for (int k = -1; k <= 1; ++k)
        for (int j = 0; j < nt; ++j)
            placements[np++] = {theirs[j].a + k * m, theirs[j].b + k * m};
    // Six at most: sorted in place (std::sort's unbounded branches made
    // the optimiser see reads past the array).
    for (int i = 1; i < np; ++i)
        for (int j = i; j > 0 && placements[j].a < placements[j - 1].a; --j)
            std::swap(placements[j], placements[j - 1]);

    for (int p = 0; p < np; ++p) {
        const RingInterval& o = placements[p];
        RingInterval next[4];
        int nn = 0;
        for (int i = 0; i < n; ++i) {
            const RingInterval& t = pieces[i];
            if (!meets(t, o)) {
                next[nn++] = t;
                continue;
            }
            if (o.a > t.a) {
                next[nn++] = {t.a, o.a - 1};
                if (o.b < t.b)
                    next[nn++] = {o.b + 1, t.b};
            } else if (o.b < t.b) {
                next[nn++] = {o.b + 1, t.b};
            }
        }
        n = std::min(nn, 2);
        for (int i = 0; i < n; ++i)
            pieces[i] = next[i];
    }

    CircularRange out[2];
    for (int i = 0; i < n; ++i) {
        out[i].m_modulus = m_modulus;
        out[i].setFromInterval(pieces[i].a, pieces[i].b);
    }
    if (n >= 1)
        piece1 = out[0];
    if (n >= 2)
        piece2 = out[1];
}

void merge(kr::vector<CircularRange>& list, const CircularRange& range)
{
    if (!range.valid())
        return;
    CircularRange pending = range;
    for (;;) {
        bool merged = false;
        for (int i = 0; i < list.size(); ++i) {
            CircularRange joined = list[i];
            if (joined.merge(pending)) {
                list.erase(list.begin() + i);
                pending = joined;
                merged = true;
                break;
            }
        }
        if (!merged) {
            list.append(pending);
            return;
        }
    }
}

void subtract(kr::vector<CircularRange>& list, const CircularRange& range)
{
    kr::vector<CircularRange> result;
    for (const CircularRange& r : list) {
        CircularRange a, b;
        r.subtract(range, a, b);
        if (a.valid())
            result.append(a);
        if (b.valid())
            result.append(b);
    }
    list.swap(result);
}

}  // namespace krUtil
