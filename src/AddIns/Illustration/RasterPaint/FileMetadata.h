// The descriptive fields of a layered picture file, named after the TIFF
// tags that carry them: eight texts, the position, the resolution with its
// unit and the page pair.
#pragma once

#include <cstdint>

#include "drawdeck_export.h"

namespace epIllustration {

class DRAWDECK_API krFileMetadata {
public:
    // Artist, image description, date and time, copyright, make, model,
    // document name, page name.
    static constexpr int kTextCount = 8;

    krFileMetadata();
    krFileMetadata(const krFileMetadata& other);
    krFileMetadata(krFileMetadata&& other) noexcept;
    krFileMetadata& operator=(const krFileMetadata& other);
    krFileMetadata& operator=(krFileMetadata&& other) noexcept;
    ~krFileMetadata();

    // Frees the texts.
    void clear();
    // The texts freed and every field back to its first value.
    void reset();

    // A copy of the text is kept (null: the tag is absent); out-of-range
    // indices are ignored and read as null.
    void setText(int index, const char* text);
    const char* getText(int index) const;

    void setText0(const char* t) { setText(0, t); }
    void setText1(const char* t) { setText(1, t); }
    void setText2(const char* t) { setText(2, t); }
    void setText3(const char* t) { setText(3, t); }
    void setText4(const char* t) { setText(4, t); }
    void setText5(const char* t) { setText(5, t); }
    void setText6(const char* t) { setText(6, t); }
    void setText7(const char* t) { setText(7, t); }
    const char* getText0() const { return getText(0); }
    const char* getText1() const { return getText(1); }
    const char* getText2() const { return getText(2); }
    const char* getText3() const { return getText(3); }
    const char* getText4() const { return getText(4); }
    const char* getText5() const { return getText(5); }
    const char* getText6() const { return getText(6); }
    const char* getText7() const { return getText(7); }

    double getXPosition() const { return m_xPosition; }
    double getYPosition() const { return m_yPosition; }
    void setXPosition(double x) { m_xPosition = x; }
    void setYPosition(double y) { m_yPosition = y; }
    double getXResolution() const { return m_xResolution; }
    double getYResolution() const { return m_yResolution; }
    // 2 per inch, 3 per centimetre.
    uint16_t getResolutionUnit() const { return m_resolutionUnit; }
    void setResolution(double x, double y, int unit) { setResolution(x, y, uint16_t(unit)); }
    void setResolution(double x, double y, uint16_t unit);
    int16_t getPageNumber() const { return m_pageNumber; }
    int16_t getPageCount() const { return m_pageCount; }
    void setPageNumber(int16_t n) { m_pageNumber = n; }
    void setPageCount(int16_t n) { m_pageCount = n; }

private:
    void setDefaults();

    char* m_texts[kTextCount];
    double m_xPosition;
    double m_yPosition;
    double m_xResolution;
    double m_yResolution;
    int16_t m_pageNumber;
    int16_t m_pageCount;
    uint16_t m_resolutionUnit;
};

}  // namespace epIllustration
