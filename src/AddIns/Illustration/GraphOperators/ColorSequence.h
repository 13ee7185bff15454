// The key colours of a gradient: keys sorted by position in 0..1, never
// two within 1e-8 of each other, the first never removed, and a cosine ease
// between neighbours.
#pragma once

#include "Base/Utility/Vector.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "drawdeck_export.h"

namespace epIllustration {

struct DRAWDECK_API ColorSequenceIndex {
    PaintColor color;
    double position = 0.0;
    ColorSequenceIndex() = default;
    ColorSequenceIndex(const PaintColor& c, double x) : color(c), position(x) {}
};

}  // namespace epIllustration

KR_DECLARE_RELOCATABLE(epIllustration::ColorSequenceIndex);

namespace epIllustration {

class DRAWDECK_API ColorSequence {
public:
    ColorSequence();
    explicit ColorSequence(const PaintColor& c);
    ColorSequence(const PaintColor& a, const PaintColor& b);
    ColorSequence(const ColorSequence&) = default;
    ColorSequence& operator=(const ColorSequence&) = default;
    virtual ~ColorSequence();

    int getColorSequenceSize() const { return int(keys_.size()); }
    // The key within 1e-8 of x, or -1.
    int getKeyIndex(double x) const;
    bool isValidPos(double x) const { return getKeyIndex(x) < 0; }
    // The key is the first at its own position; x is not looked at.
    bool isValidToMoveColor(int index, double x) const;
    // Indices below 0 give the first key, past the end the last.
    const ColorSequenceIndex& getColorSequenceIndex(int i) const;
    ColorSequenceIndex& getColorSequenceIndex(int i);
    PaintColor getKeyColor(int i) const;
    void getKeyColor(int i, double& r, double& g, double& b) const;
    PaintColor getStartColor() const { return getKeyColor(0); }
    PaintColor getEndColor() const { return getKeyColor(getColorSequenceSize() - 1); }

    // Eased between the keys around x; before the first key its colour,
    // past the last key the last key's colour.
    void getColor(double x, PaintColor& out) const;
    PaintColor getColor(double x) const;
    void getColor(double x, double& r, double& g, double& b) const;
    void getBeforeIndex(double x, ColorSequenceIndex& out) const;
    void getAfterIndex(double x, ColorSequenceIndex& out) const;

    // A key at the position is recoloured; otherwise the key is inserted in
    // order.
    void addColor(const ColorSequenceIndex& key);
    void addColor(double x, const PaintColor& c) { addColor(ColorSequenceIndex(c, x)); }
    bool removeColor(int index);
    bool removeColor(double x) { return removeColor(getKeyIndex(x)); }
    bool changeColor(int index, const PaintColor& c);
    bool changeColor(double x, const PaintColor& c) { return changeColor(getKeyIndex(x), c); }
    bool moveColor(int index, double x);
    bool moveColor(double from, double to);
    // Two keys: the first key's colour at 0 and the last key's at 1.
    void reset();
    // The keys as given; none leaves one transparent black key at 0.
    void restore(const kr::vector<ColorSequenceIndex>& keys);
    const kr::vector<ColorSequenceIndex>& keys() const { return keys_; }

    bool operator==(const ColorSequence& o) const;
    bool operator!=(const ColorSequence& o) const { return !(*this == o); }

private:
    // Below 0 the first key, past 1 the last; true when that answered.
    bool outerKey(double x, ColorSequenceIndex& out) const;

    kr::vector<ColorSequenceIndex> keys_;
};

}  // namespace epIllustration
