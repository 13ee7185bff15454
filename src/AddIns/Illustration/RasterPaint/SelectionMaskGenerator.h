// Turns a selection outline into mask pixels: a closed lasso outline by
// even-odd pairing of row crossings, or stored boundary pixels back into
// filled rows. Writes 255 into an empty one-byte image; reads nothing.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/DocumentModel/LineSeg.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/ReferenceCount.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "Base/Utility/Vector.h"
#include "drawdeck_export.h"

class ilSmartImage;
class CachedSmartImage;

namespace epIllustration {

// One directed edge of a closed outline: its start vertex and the vector
// to the next vertex.
struct SequencePoint {
    double x = 0.0, y = 0.0, dx = 0.0, dy = 0.0;
    bool operator==(const SequencePoint& o) const { return x == o.x && y == o.y && dx == o.dx && dy == o.dy; }
};

// One crossing of an outline with a row: columns start..end, flag 1 for a
// horizontal run.
struct BoundaryPoint {
    int32_t start = 0, end = 0, flag = 0;
    bool operator==(const BoundaryPoint& o) const { return start == o.start && end == o.end && flag == o.flag; }
};

class DRAWDECK_API SelectionMaskGenerator {
public:
    explicit SelectionMaskGenerator(kr::TempReference<ilSmartImage> image);
    virtual ~SelectionMaskGenerator();
    SelectionMaskGenerator(const SelectionMaskGenerator&) = delete;
    SelectionMaskGenerator& operator=(const SelectionMaskGenerator&) = delete;

    // One call per generator: the row tables are not cleared between calls.
    void generateImage(const kr::vector<SequencePoint>& outline);
    void generateImage(const kr::vector<kr::vector<LineSeg>>& lists);

private:
    void _initCurrentSize(const kr::vector<SequencePoint>& outline);
    void _scanYOrientation(kr::vector<SequencePoint> outline);
    void _scanList(const kr::vector<kr::vector<LineSeg>>& lists);
    void _scanYOrientation(const kr::vector<LineSeg>& list);
    void _insertElement(int row, int column);
    void _insertElement(int row, const BoundaryPoint& point);
    void fillSpan(int row, int from, int to);

    kr::map<int32_t, kr::vector<int32_t>> rowCrossings_;
    kr::map<int32_t, kr::vector<BoundaryPoint>> rowBoundaryPoints_;
    CachedSmartImage* writer_ = nullptr;
    int32_t maxRow_ = 0, minRow_ = 0, maxColumn_ = 0, minColumn_ = 0;
};

// Fills the outline into the empty mask with one generator; true once
// done (an empty outline leaves the mask empty).
DRAWDECK_API bool selectionMaskGenerateImage(kr::TempReference<ilSmartImage> mask,
                                             const kr::vector<kr::vector<LineSeg>>& lists);
DRAWDECK_API bool selectionMaskGenerateImage(kr::TempReference<ilSmartImage> mask,
                                             const kr::vector<SequencePoint>& outline);

}  // namespace epIllustration
