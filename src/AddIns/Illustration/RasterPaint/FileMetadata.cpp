/*
 * Holds a fixed set of text slots and a few page and resolution numbers, where each slot is null
 * or owns its own malloc'd string. Copying duplicates the strings, while moving hands over the
 * pointers. Freeing goes through clear() or setText(), so a slot must hold null or a malloc'd
 * pointer before either runs.
 */
#include "AddIns/Illustration/RasterPaint/FileMetadata.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace epIllustration {

namespace {

char* copyText(const char* text)
{
    if (!text)
        return nullptr;
    // The count includes the terminator, so "abc" takes 4 bytes; a failed allocation yields null,
    // which reads as no text.
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

}  // namespace

krFileMetadata::krFileMetadata()
{
    for (char*& t : m_texts)
        t = nullptr;
    setDefaults();
}

krFileMetadata::krFileMetadata(const krFileMetadata& other)
    : m_xPosition(other.m_xPosition),
      m_yPosition(other.m_yPosition),
      m_xResolution(other.m_xResolution),
      m_yResolution(other.m_yResolution),
      m_pageNumber(other.m_pageNumber),
      m_pageCount(other.m_pageCount),
      m_resolutionUnit(other.m_resolutionUnit)
{
    for (int i = 0; i < kTextCount; ++i)
        m_texts[i] = copyText(other.m_texts[i]);
}

// Delegating first nulls the slots, since move assignment starts by freeing whatever they hold.
krFileMetadata::krFileMetadata(krFileMetadata&& other) noexcept : krFileMetadata() { *this = std::move(other); }

krFileMetadata& krFileMetadata::operator=(const krFileMetadata& other)
{
    if (this != &other) {
        krFileMetadata copy(other);
        *this = std::move(copy);
    }
    return *this;
}

krFileMetadata& krFileMetadata::operator=(krFileMetadata&& other) noexcept
{
    if (this == &other)
        return *this;
    clear();
    for (int i = 0; i < kTextCount; ++i) {
        m_texts[i] = other.m_texts[i];
        // Without this both objects would free the same string; the source keeps its numbers but
        // loses its texts.
        other.m_texts[i] = nullptr;
    }
    m_xPosition = other.m_xPosition;
    m_yPosition = other.m_yPosition;
    m_xResolution = other.m_xResolution;
    m_yResolution = other.m_yResolution;
    m_pageNumber = other.m_pageNumber;
    m_pageCount = other.m_pageCount;
    m_resolutionUnit = other.m_resolutionUnit;
    return *this;
}

krFileMetadata::~krFileMetadata() { clear(); }

void krFileMetadata::setDefaults()
{
    m_xPosition = m_yPosition = 0.0;
    m_xResolution = m_yResolution = 100.0;
    m_pageNumber = m_pageCount = 0;
    m_resolutionUnit = 2;
}

void krFileMetadata::clear()
{
    for (char*& t : m_texts) {
        std::free(t);
        t = nullptr;
    }
}

void krFileMetadata::reset()
{
    clear();
    setDefaults();
}

// A null text empties the slot, and an index out of range changes nothing.
void krFileMetadata::setText(int index, const char* text)
{
    if (index < 0 || index >= kTextCount)
        return;
    // Copied first: the new text may be the old one.
    char* copy = copyText(text);
    std::free(m_texts[index]);
    m_texts[index] = copy;
}

// The pointer stays owned by this object and dangles once the slot is set again or cleared.
const char* krFileMetadata::getText(int index) const
{
    return index >= 0 && index < kTextCount ? m_texts[index] : nullptr;
}

void krFileMetadata::setResolution(double x, double y, uint16_t unit)
{
    m_xResolution = x;
    m_yResolution = y;
    m_resolutionUnit = unit;
}

}  // namespace epIllustration
