// Reduces a one-byte mask to its boundary pixels: each inside pixel with a
// neighbour outside, and bits for the sides that face outside. Works page
// by page; pages of one solid value cost only their borders.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/DocumentModel/LineSeg.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

class ilSmartImage;
class SmartImgPage;

namespace epIllustration {

class DRAWDECK_API ImageToLineSegsConvertor {
public:
    ImageToLineSegsConvertor(kr::TempReference<ilSmartImage> image, ilTile area);
    virtual ~ImageToLineSegsConvertor();
    ImageToLineSegsConvertor(const ImageToLineSegsConvertor&) = delete;
    ImageToLineSegsConvertor& operator=(const ImageToLineSegsConvertor&) = delete;

    // Inside is above 128. The area is clipped to the width by height of
    // the illustration, whose edges count as outside. No list when nothing
    // is inside, else one list; sorted by row, then column, on request.
    kr::vector<kr::vector<LineSeg>> doConvert(int width, int height, bool sort);

private:
    kr::vector<kr::vector<LineSeg>> doConvert(int width, int height, unsigned char threshold);
    void convertSolidPage(SmartImgPage* page, int pageX, int pageY, int width, int height, kr::vector<LineSeg>& list,
                          unsigned char threshold);
    void convertPixelPage(SmartImgPage* page, int pageX, int pageY, int width, int height, kr::vector<LineSeg>& list,
                          unsigned char threshold);
    bool isSolidInside(int pageX, int pageY, unsigned char threshold);
    // Outside the converter's area or at most the threshold.
    bool isMasked(int x, int y, unsigned char threshold);

    kr::TempReference<ilSmartImage> image_;
    int32_t firstColumn_ = 0;
    int32_t endColumn_ = 0;
    int32_t firstRow_ = 0;
    int32_t endRow_ = 0;
};

}  // namespace epIllustration
