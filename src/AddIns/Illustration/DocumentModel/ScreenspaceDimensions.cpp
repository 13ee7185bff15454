/*
 * Builds the values that say which part of a document is shown and at what zoom, and decides when
 * two of them count as the same view.
 */
#include "AddIns/Illustration/DocumentModel/ScreenspaceDimensions.h"

namespace epIllustration {

namespace {

// Two unset rectangles match whatever their position, so (0, 0, -1, -1) equals (5, 5, -1, 7),
// while an unset one never matches a set one.
bool sameRect(const IntRect& a, const IntRect& b)
{
    if (!a.isSet() || !b.isSet())
        return a.isSet() == b.isSet();
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

// One rectangle stands for all four, which fits an uncropped view at zoom 1; zoom and quality keep
// their defaults of 1.0 and eMedium.
ScreenspaceDimensions::ScreenspaceDimensions(const IntRect& all)
    : m_original(all), m_zoomed(all), m_croppedOriginal(all), m_croppedZoomed(all)
{
}

ScreenspaceDimensions::ScreenspaceDimensions(const IntRect& original, const IntRect& zoomed,
                                             const IntRect& croppedOriginal, const IntRect& croppedZoomed, float zoom,
                                             FilterQuality quality)
    : m_original(original),
      m_zoomed(zoomed),
      m_croppedOriginal(croppedOriginal),
      m_croppedZoomed(croppedZoomed),
      m_zoom(zoom),
      m_quality(quality)
{
}

ScreenspaceDimensions::~ScreenspaceDimensions() = default;

bool ScreenspaceDimensions::isInitialized() const
{
    return m_original.isSet() && m_zoomed.isSet() && m_croppedOriginal.isSet() && m_croppedZoomed.isSet();
}

bool ScreenspaceDimensions::operator==(const ScreenspaceDimensions& o) const
{
    return sameRect(m_original, o.m_original) && sameRect(m_zoomed, o.m_zoomed) &&
           sameRect(m_croppedOriginal, o.m_croppedOriginal) && sameRect(m_croppedZoomed, o.m_croppedZoomed) &&
           m_zoom == o.m_zoom && m_quality == o.m_quality;
}

}  // namespace epIllustration
