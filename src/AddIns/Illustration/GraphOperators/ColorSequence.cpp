/*
 * Holds a gradient's keys in one vector and answers colour queries by scanning it from the front.
 * The scans rely on the keys being in ascending order, which addColor() keeps by inserting before
 * the first greater position. Constructors, removeColor() and restore() each leave at least one
 * key, so indexing after a clamp is valid. restore() takes keys as they come, which leaves order
 * and spacing to its caller.
 */
#include "AddIns/Illustration/GraphOperators/ColorSequence.h"

#include <cmath>

namespace epIllustration {

namespace {

// The comparison is strict: two positions exactly this far apart are separate keys.
constexpr double kSamePosition = 1e-8;

bool samePosition(double a, double b)
{
    return std::fabs(a - b) < kSamePosition;
}

}  // namespace

ColorSequence::ColorSequence()
{
    keys_.push_back(ColorSequenceIndex(PaintColor(), 0.0));
}

ColorSequence::ColorSequence(const PaintColor& c)
{
    keys_.push_back(ColorSequenceIndex(c, 0.0));
}

ColorSequence::ColorSequence(const PaintColor& a, const PaintColor& b)
{
    keys_.push_back(ColorSequenceIndex(a, 0.0));
    keys_.push_back(ColorSequenceIndex(b, 1.0));
}

ColorSequence::~ColorSequence() = default;

int ColorSequence::getKeyIndex(double x) const
{
    // The first match wins, so of two restored keys at one position only the earlier is found by
    // position.
    for (int i = 0; i < getColorSequenceSize(); ++i)
        if (samePosition(keys_[size_t(i)].position, x))
            return i;
    return -1;
}

bool ColorSequence::isValidToMoveColor(int index, double) const
{
    if (index < 0 || index >= getColorSequenceSize())
        return false;
    // False for a key that has an earlier one within the tolerance. addColor() creates no such
    // pair, but restore() does not check for one.
    return getKeyIndex(keys_[size_t(index)].position) == index;
}

const ColorSequenceIndex& ColorSequence::getColorSequenceIndex(int i) const
{
    const int n = getColorSequenceSize();
    // With three keys, index 7 gives key 2 and index -4 gives key 0.
    return keys_[size_t(i < 0 ? 0 : (i >= n ? n - 1 : i))];
}

ColorSequenceIndex& ColorSequence::getColorSequenceIndex(int i)
{
    const int n = getColorSequenceSize();
    return keys_[size_t(i < 0 ? 0 : (i >= n ? n - 1 : i))];
}

PaintColor ColorSequence::getKeyColor(int i) const
{
    return keys_.empty() ? PaintColor() : getColorSequenceIndex(i).color;
}

void ColorSequence::getKeyColor(int i, double& r, double& g, double& b) const
{
    const PaintColor c = getKeyColor(i);
    r = c.r;
    g = c.g;
    b = c.b;
}

// Ends are settled first, then the scan stops at the first key at or beyond x and blends it with
// the one before. With a single key every x gives that key's colour.
void ColorSequence::getColor(double x, PaintColor& out) const
{
    const int n = getColorSequenceSize();
    if (x <= 0.0 || n == 1) {
        out = getKeyColor(0);
        return;
    }
    if (x >= 1.0) {
        out = getKeyColor(n - 1);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const ColorSequenceIndex& k = keys_[size_t(i)];
        if (samePosition(k.position, x)) {
            out = k.color;
            return;
        }
        if (x < k.position) {
            // The first key may sit above 0, after restore() for instance; there is no key before
            // it to blend with.
            if (i == 0) {
                out = k.color;
                return;
            }
            const ColorSequenceIndex& p = keys_[size_t(i - 1)];
            // The previous key was neither near x nor beyond it, and this key lies above x, so the
            // divisor is greater than zero and t falls between 0 and 1.
            const float t = float((x - p.position) / (k.position - p.position));
            // Eases t along half a cosine wave, flat at both keys: t = 0 gives 0, 0.25 gives about
            // 0.146, 0.5 gives 0.5 and 1 gives 1.
            const float h = (std::cos((t + 1.0f) * 3.1415927f) + 1.0f) * 0.5f;
            out.r = p.color.r + (k.color.r - p.color.r) * h;
            out.g = p.color.g + (k.color.g - p.color.g) * h;
            out.b = p.color.b + (k.color.b - p.color.b) * h;
            out.a = p.color.a + (k.color.a - p.color.a) * h;
            out.Clamp();
            return;
        }
    }
    // Past the last key the gradient holds its last colour rather than
    // falling to transparent black.
    out = getKeyColor(n - 1);
}

PaintColor ColorSequence::getColor(double x) const
{
    PaintColor c;
    getColor(x, c);
    return c;
}

void ColorSequence::getColor(double x, double& r, double& g, double& b) const
{
    const PaintColor c = getColor(x);
    r = c.r;
    g = c.g;
    b = c.b;
}

bool ColorSequence::outerKey(double x, ColorSequenceIndex& out) const
{
    // No keys: nothing to give, out stays.
    if (keys_.empty())
        return true;
    // 0 and 1 themselves are not outside, so the callers' own scans deal with them.
    if (x < 0.0 || x > 1.0) {
        out = x < 0.0 ? keys_.front() : keys_.back();
        return true;
    }
    return false;
}

void ColorSequence::getBeforeIndex(double x, ColorSequenceIndex& out) const
{
    if (outerKey(x, out))
        return;
    for (int i = 0; i < int(keys_.size()); ++i) {
        // Compared exactly, unlike getKeyIndex(): for x a hair below a key, the key before it is
        // the answer.
        if (keys_[size_t(i)].position == x) {
            out = keys_[size_t(i)];
            return;
        }
        if (keys_[size_t(i)].position > x) {
            out = keys_[size_t(i == 0 ? 0 : i - 1)];
            return;
        }
    }
}

void ColorSequence::getAfterIndex(double x, ColorSequenceIndex& out) const
{
    if (outerKey(x, out))
        return;
    // The keys ascend, so the first one at or past x is the nearest. If there is none, out keeps
    // what the caller put in it.
    for (const ColorSequenceIndex& k : keys_)
        if (k.position >= x) {
            out = k;
            return;
        }
}

void ColorSequence::addColor(const ColorSequenceIndex& key)
{
    const int at = getKeyIndex(key.position);
    if (at >= 0) {
        // Only the colour changes; the key keeps its own position, even if the one asked for
        // differs by less than the tolerance.
        keys_[size_t(at)].color = key.color;
        return;
    }
    for (int i = 0; i < int(keys_.size()); ++i)
        if (keys_[size_t(i)].position > key.position) {
            keys_.insert(keys_.begin() + i, key);
            return;
        }
    keys_.push_back(key);
}

bool ColorSequence::removeColor(int index)
{
    // Index 0 is refused to keep the first key, and the -1 that getKeyIndex() gives for no match
    // is refused with it.
    if (index <= 0 || index >= getColorSequenceSize())
        return false;
    keys_.erase(keys_.begin() + index);
    return true;
}

bool ColorSequence::changeColor(int index, const PaintColor& c)
{
    if (index < 0 || index >= getColorSequenceSize())
        return false;
    keys_[size_t(index)].color = c;
    return true;
}

// Takes the key out and adds its colour again at x, so the order is restored by addColor().
// Landing on another key merges the two: with keys at 0, 0.4 and 1, moving the middle one to 1
// recolours the last and leaves two keys.
bool ColorSequence::moveColor(int index, double x)
{
    if (!isValidToMoveColor(index, x))
        return false;
    // Copied before the removal, which shifts later keys into this slot.
    const PaintColor c = keys_[size_t(index)].color;
    removeColor(index);
    addColor(x, c);
    return true;
}

bool ColorSequence::moveColor(double from, double to)
{
    const int index = getKeyIndex(from);
    return index >= 0 && moveColor(index, to);
}

void ColorSequence::reset()
{
    // Both colours are copied before the vector is cleared. From a single key, both new keys get
    // its colour.
    const PaintColor first = getStartColor(), last = getEndColor();
    keys_.clear();
    keys_.push_back(ColorSequenceIndex(first, 0.0));
    keys_.push_back(ColorSequenceIndex(last, 1.0));
}

void ColorSequence::restore(const kr::vector<ColorSequenceIndex>& keys)
{
    keys_ = keys;
    if (keys_.empty())
        keys_.push_back(ColorSequenceIndex(PaintColor(), 0.0));
}

bool ColorSequence::operator==(const ColorSequence& o) const
{
    if (keys_.size() != o.keys_.size())
        return false;
    for (int i = 0; i < int(keys_.size()); ++i) {
        const ColorSequenceIndex &a = keys_[size_t(i)], &b = o.keys_[size_t(i)];
        // Exact comparison: keys that getKeyIndex() would take for the same position can still
        // make two sequences unequal.
        if (a.position != b.position || a.color.r != b.color.r || a.color.g != b.color.g || a.color.b != b.color.b ||
            a.color.a != b.color.a)
            return false;
    }
    return true;
}

}  // namespace epIllustration
