// Operations around the texts of a vector layer: the order of their images
// in the layer's curve blend, and hit tests against a text's box.
#pragma once

#include "Base/Linear/Point.h"
#include "drawdeck_export.h"

namespace epKernel {
class Entity;
}

namespace epIllustration {

class Image;
class VectorLayer;

class DRAWDECK_API VectorTextUtil {
public:
    // The image becomes input `index` of the layer's curve blend (appended
    // for an index below 0 or past the end), once, and the layer repaints
    // over it. False without a layer, image or curve blend.
    static bool registerTextImage(VectorLayer* layer, Image* image, int index);
    // Strictly inside the box of corners c0..c3 (c0 to c3 along the text's
    // baseline, c0 to c1 across it).
    static bool isPointOnText(const krLinear::Point2 corners[4], const krLinear::Point2& point);
    // The same for a text item; false while text items are not built.
    static bool isPointOnText(epKernel::Entity* text, const krLinear::Point2& point);
};

}  // namespace epIllustration
