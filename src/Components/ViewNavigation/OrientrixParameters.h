// Settings of the orientation cube: sizes, placement, colours, switches and
// times. The cube reads them in place, so a change shows at its next update
// or draw.
#pragma once

#include "orbwellnav_export.h"

#include <cstdint>

namespace Orbwell {

// Plain values with usable defaults, so a new object works unchanged and a copy shares nothing
// with its source. Declaring the copy operations and the destructor suppresses implicit moves, so
// moving an object copies it.
class ORBWELLNAV_API OrientrixParameters {
public:
    // The fixed 32-bit underlying type lets a value outside the list be stored, so code that
    // switches on it needs a fallback.
    enum Size : int32_t { Automatic = 0, Tiny = 1, Small = 2, Normal = 3, Large = 4 };
    // The viewport corner that holds the cube; any other value is placed
    // like BottomLeft.
    enum Location : int32_t { TopRight = 0, BottomRight = 1, TopLeft = 2, BottomLeft = 3 };

    // Has to be spelled out, because declaring the copy constructor removes the implicit default
    // one.
    OrientrixParameters() = default;
    OrientrixParameters(const OrientrixParameters&) = default;
    OrientrixParameters& operator=(const OrientrixParameters&) = default;
    virtual ~OrientrixParameters();

    Size size = Automatic;
    Location location = TopRight;
    float inactiveOpacity = 0.5f;
    bool visible = true;
    bool interactionDisabled = false;
    // One size for each named step of Size; Automatic has no entry here and has a fraction further
    // down instead.
    int largeSize = 170;
    int normalSize = 120;
    int smallSize = 70;
    int tinySize = 35;
    float automaticSizeFraction = 0.17f;
    bool showOverlayParts = true;
    bool showHomeButton = true;
    bool showUCSMenu = false;
    bool showFaceLabels = true;
    bool highlightHoveredPart = true;
    bool highlightClosestPart = true;
    bool showCompass = false;
    bool pickGeometry = true;
    bool facesOnly = false;
    bool alwaysShowOverlay = false;
    bool dragToOrbit = true;
    bool snapOrbitWhileDragging = true;
    int dragThreshold = 4;
    float compassSectorScale = 1.03f;
    float innerHalfSize = 0.06f;
    float edgeWidth = 0.035f;
    float partInset = 0.0f;
    float faceArrowSize = 0.025f;
    float faceArrowGap = 0.035f;
    float shadowMargin = 0.0625f;
    float groundOffset = 0.0175f;
    float compassRingMargin = 0.2f;
    float compassLetterDistance = 0.1f;
    float compassAngleOffset = 0.0f;
    float rotateArrowsSize = 0.5f;
    float homeButtonSize = 0.14f;
    float homeButtonX = 0.77f, homeButtonY = 0.125f;
    float homeButtonCompassX = 1.2f, homeButtonCompassY = 0.125f;
    float lockIndicatorSize = 0.14f;
    // The locked positions lie 0.14 further along X than the unlocked ones, which is the default
    // lockIndicatorSize: 0.77 becomes 0.91, and with the compass 1.2 becomes 1.34. Changing that
    // size does not move them, so adjust them together.
    float homeButtonLockedX = 0.91f, homeButtonLockedY = 0.125f;
    float homeButtonLockedCompassX = 1.34f, homeButtonLockedCompassY = 0.125f;
    float menuButtonSize = 0.12f;
    // Mirrors the home button's defaults with X and Y exchanged: (0.77, 0.125) there, (0.125,
    // 0.77) here.
    float menuButtonX = 0.125f, menuButtonY = 0.77f;
    float menuButtonCompassX = 0.125f, menuButtonCompassY = 1.2f;
    float ucsMenuX = 0.45f, ucsMenuY = 0.86f;
    float ucsMenuCompassX = 0.675f, ucsMenuCompassY = 1.4f;
    // The colour arrays hold three components from 0 to 1 and no alpha; opacities are separate
    // fields.
    float faceColor[3] = {0.89f, 0.89f, 0.89f};
    float hoverColor[3] = {0.71f, 0.84f, 0.95f};
    float closestColor[3] = {0.74f, 0.77f, 0.81f};
    float outlineColor[3] = {0.44f, 0.44f, 0.44f};
    float highlightOutlineColor[3] = {0.0f, 0.38f, 0.75f};
    float labelColor[3] = {0.14f, 0.17f, 0.21f};
    float shadowOpacity = 0.5f;
    float compassOpacity = 1.0f;
    float labelOpacity = 0.75f;
    float transitionTime = 0.5f;
    float dragOrbitMultiplier = 10.0f;
    bool transitionFitToBounds = true;
    bool keepOrbitUpright = true;
    bool transitionUpright = false;
    bool overrideTransitionUpright = false;
    bool ucsFollowsWorld = true;
    float fieldOfView = 15.0f;
    float cameraDistance = 0.9f;
    float boxOffsetX = -0.05f, boxOffsetY = -0.05f;
    float compassScale = 1.5f;
    int marginX = 0, marginY = 0;
};

} // namespace Orbwell
