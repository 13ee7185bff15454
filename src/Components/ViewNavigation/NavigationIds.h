// Identifiers shared with the host: keys it reports and pointer shapes the
// library asks for.
#pragma once

namespace Orbwell {

enum KeyID : int {
    KeyShift = 0,
    KeyCtrl = 1,
    KeyWheelHotKey = 2,
    KeyUp = 3,
    KeyDown = 4,
    KeyRight = 5,
    KeyLeft = 6,
    KeyDelete = 7,
    KeyCancel = 8,
    KeyWalkSlower = 9,
    KeyWalkFaster = 10,
    KeyFastWalk = 11,
    KeyPlay = 12,
};

enum CursorID : int {
    CursorArrow = 0,
    CursorOrbit = 1,
    CursorZoom = 2,
    CursorPan = 3,
    CursorLook = 4,
    CursorLookAt = 5,
    CursorWalk = 6,
    CursorWalkUp = 7,
    CursorWalkDown = 8,
    CursorWalkRight = 9,
    CursorWalkLeft = 10,
    CursorWalkUpRight = 11,
    CursorWalkUpLeft = 12,
    CursorWalkDownRight = 13,
    CursorWalkDownLeft = 14,
    CursorFastWalkUp = 15,
    CursorFastWalkDown = 16,
    CursorFastWalkRight = 17,
    CursorFastWalkLeft = 18,
    CursorFastWalkUpRight = 19,
    CursorFastWalkUpLeft = 20,
    CursorFastWalkDownRight = 21,
    CursorFastWalkDownLeft = 22,
    CursorNoTarget = 23,
    CursorOverCube = 24,
    CursorWidgetDefault = 26,
    CursorUnset = 27,
    CursorNone = 28,
};

} // namespace Orbwell

namespace Orbwell {

// Texture resources the host loads; the library names values by widget.
enum TextureID : int {
    TextureRewindThumbnailFrame = 89,
    TextureRewindThumbnailFrameHighlighted = 90,
    TextureRewindBracket = 91,
    TextureRewindBracketSnapped = 92,
    TextureRewindNoThumbnail = 100,
    TextureNone = 185,
};

// Texts the host supplies; the renderer turns some ranges into pictures.
enum StringID : int {
    StringNone = 102,
};

enum ModelID : int { ModelPivotSphere = 0, ModelPivotHalo = 1 };

enum MenuID : int {
    MenuTourBuildingWheel = 0,
    MenuViewObjectWheel = 1,
    MenuFullNavigationWheel = 2,
    Menu2DWheel = 3,
    MenuOrientationCube = 4,
    MenuStoryboardShot = 5,
};

} // namespace Orbwell
