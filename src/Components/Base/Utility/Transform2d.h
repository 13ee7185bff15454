// A per-axis scale and offset for 2D coordinates (texture coordinates, tile
// placements in an atlas).
#pragma once

#include <cstdint>

namespace krUtil {

// Five 32-bit fields in this order; the default is the identity.
//
// orderFlag 0 scales first: x' = x * scaleX + offsetX. Any other value
// moves first: x' = (x + offsetX) * scaleX. The default's 1 also marks an
// untouched (identity) transform; composing clears it.
struct Transform2d {
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    int32_t orderFlag = 1;

    void apply(float& x, float& y) const
    {
        if (orderFlag == 0) {
            x = x * scaleX + offsetX;
            y = y * scaleY + offsetY;
        } else {
            x = (x + offsetX) * scaleX;
            y = (y + offsetY) * scaleY;
        }
    }

    // This transform followed by `following`, as one scale-first transform:
    // the scales multiply and offset = following scale * offset + following
    // offset per axis. An offset-first side is first turned into its
    // scale-first equivalent (its offset times its scale), so the result maps
    // every point as the two would one after the other.
    void compose(const Transform2d& following)
    {
        const float ox = orderFlag == 0 ? offsetX : offsetX * scaleX;
        const float oy = orderFlag == 0 ? offsetY : offsetY * scaleY;
        const float fx = following.orderFlag == 0 ? following.offsetX : following.offsetX * following.scaleX;
        const float fy = following.orderFlag == 0 ? following.offsetY : following.offsetY * following.scaleY;
        scaleX *= following.scaleX;
        scaleY *= following.scaleY;
        offsetX = following.scaleX * ox + fx;
        offsetY = following.scaleY * oy + fy;
        orderFlag = 0;
    }
};

static_assert(sizeof(Transform2d) == 20, "five 32-bit fields");

}  // namespace krUtil
