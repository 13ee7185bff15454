// How a document is shown: the rectangle of it on screen, zoomed and
// cropped, and the zoom. Layer chains compute only that area at that
// scale. A plain value, compared by value and never stored.
#pragma once

#include <cstdint>

#include "drawdeck_export.h"

namespace epIllustration {

// x, y, width, height; (0, 0, -1, -1) is the unset rectangle.
struct IntRect {
    int32_t x = 0, y = 0, width = -1, height = -1;

    IntRect() = default;
    IntRect(int32_t x_, int32_t y_, int32_t w, int32_t h) : x(x_), y(y_), width(w), height(h) {}
    bool isSet() const { return width != -1 && height != -1; }
};

class DRAWDECK_API ScreenspaceDimensions {
public:
    enum FilterQuality : int32_t { eLow = 0, eMedium = 1, eHigh = 2 };

    ScreenspaceDimensions() = default;
    explicit ScreenspaceDimensions(const IntRect& all);
    ScreenspaceDimensions(const IntRect& original, const IntRect& zoomed, const IntRect& croppedOriginal,
                          const IntRect& croppedZoomed, float zoom, FilterQuality quality);
    ScreenspaceDimensions(const ScreenspaceDimensions&) = default;
    ScreenspaceDimensions& operator=(const ScreenspaceDimensions&) = default;
    virtual ~ScreenspaceDimensions();

    const IntRect& originalRect() const { return m_original; }
    const IntRect& zoomedRect() const { return m_zoomed; }
    const IntRect& croppedOriginalRect() const { return m_croppedOriginal; }
    const IntRect& croppedZoomedRect() const { return m_croppedZoomed; }
    void setOriginalRect(const IntRect& r) { m_original = r; }
    void setZoomedRect(const IntRect& r) { m_zoomed = r; }
    void setCroppedOriginalRect(const IntRect& r) { m_croppedOriginal = r; }
    void setCroppedZoomedRect(const IntRect& r) { m_croppedZoomed = r; }
    float zoom() const { return m_zoom; }
    void setZoom(float z) { m_zoom = z; }
    FilterQuality filterQuality() const { return m_quality; }
    void setFilterQuality(FilterQuality q) { m_quality = q; }

    // All four rectangles set.
    bool isInitialized() const;
    // Unset rectangles equal each other whatever their other values; a NaN
    // zoom equals nothing.
    bool operator==(const ScreenspaceDimensions& o) const;
    bool operator!=(const ScreenspaceDimensions& o) const { return !(*this == o); }

private:
    IntRect m_original;
    IntRect m_zoomed;
    IntRect m_croppedOriginal;
    IntRect m_croppedZoomed;
    float m_zoom = 1.0f;
    FilterQuality m_quality = eMedium;
};

}  // namespace epIllustration
