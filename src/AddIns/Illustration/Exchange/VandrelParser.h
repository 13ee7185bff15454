// Brings a digital pen's drawing into the layer tree: every pen layer
// becomes a vector layer of pencil strokes, the drawing's extent fitted
// into the middle of the canvas, the pen pressure along each stroke its
// pressure profile.
#pragma once

#include <cstdint>
#include <vector>

#include "AddIns/Illustration/Exchange/LayerTree.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/String.h"
#include "drawdeck_export.h"

namespace Epos {
class Document;
}

namespace epIllustration {

class LayerGroup;

// A point of a stroke's pressure profile: arc-length parameter 0..1 and
// pressure 0..1.
struct PenStampPoint {
    float t = 0.0f;
    float pressure = 0.0f;
};

// Where the import puts what it makes.
class DRAWDECK_API PenLayerTarget {
public:
    virtual ~PenLayerTarget() = default;
    // The canvas size; false when the target belongs to no illustration.
    virtual bool canvasSize(int32_t& width, int32_t& height) = 0;
    // A new vector layer after the existing ones; null when none was made.
    virtual LayerNodeRef createVectorLayer() = 0;
    // A pencil stroke along the canvas points; false when no curve could be
    // made (the stroke is skipped).
    virtual bool addPencilStroke(LayerNodeRef layer, const std::vector<krLinear::Point2>& points,
                                 const std::vector<PenStampPoint>& profile) = 0;
};

class DRAWDECK_API VandrelParser {
public:
    // The pen file (a packet file, else its InkML form) into the group;
    // false for a missing group, an unreadable file, a group outside an
    // illustration or a file from which no stroke was drawn.
    bool import(LayerGroup* group, const krString::IString& path);
    bool import(PenLayerTarget& target, const krString::IString& path);
    // The strokes of a complete document into the target.
    bool importDocumentData(PenLayerTarget& target, const Epos::Document& document);
    // Whether the pen file ends before what it holds does: a packet file
    // whose last packet the end cut, or an InkML document whose markup
    // stops before its root element closes. Such a file imports nothing.
    static bool fileEndsEarly(const krString::IString& path);
};

}  // namespace epIllustration
