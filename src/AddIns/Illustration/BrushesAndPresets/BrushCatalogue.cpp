/*
 * Holds the built-in brushes as two constant tables and turns them into definitions through
 * builder objects. One table lists the tips of all brushes in a row, the other lists the brushes,
 * and a brush names its tips by first index and count. createBuiltInBrushes walks the brush table,
 * converts the tips it points at with makeTip and lets the builder file the brush when it goes out
 * of scope. The custom brush is spelled out separately at the end, so it comes last.
 */
#include "AddIns/Illustration/BrushesAndPresets/BrushCatalogue.h"

#include <cstdint>

#include "AddIns/Illustration/BrushesAndPresets/BrushDefinitionBuilders.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "Kernel/ExtensionSystem/AddIn.h"

namespace epIllustration {

namespace {

// One tip as plain data. The rows are filled by position, so a field added or moved here means
// touching each row and the macro below.
struct TipRow {
    const char* name;
    // Key of the label in the language package; makeTip passes the plain name along with it.
    const char* key;
    // Minimum and maximum factor. Equal numbers, as in {1, 1}, leave no spread; the ballpoint's
    // {0.1, 1} has one.
    double radius[2];
    double opacity[2];
    double spacing;
    bool rotateToStroke;
    double jitter;
    // Number of a BrushProfileType, cast in makeTip without a check.
    int profile;
    char points;  // 0 none, 'A' or 'B'
    // Mask and texture file names; nullptr leaves the builder's setting untouched.
    const char* mask;
    const char* texture;
};

// One brush as plain data, also filled by position. The triples are the three values of a response
// curve, in order from its low to its high end.
struct BrushRow {
    // A number of Brush::EBrushType; 3 also makes the tips slanted and stretched.
    int32_t type;
    const char* name;
    const char* icon;
    const char* guid;
    double size[2];
    // Lies within the size limits above in each row, as with the pencil's 2 between 0.1 and 12.
    double sizeDefault;
    double intensityDefault;
    double radiusMin[3], radiusMax[3], opacityMin[3], opacityMax[3], strength[3], sharpness[3];
    // Counts from the brush's own first tip, not from the start of kTips: the airbrush has 1 and
    // starts at row 9, so its default is row 10, Medium.
    int tipDefault;
    // The brush owns rows firstTip to firstTip + tipCount - 1 of kTips.
    int firstTip, tipCount;
};

// Falloff points of the marker tips (profile 2 does not draw them) and of
// the soft tips (profile 9 draws them).
const kr::vector<double>& pointsA()
{
    // Four pairs of position and value: 1 at both ends, 0.5 from 0.25 to 0.75. Built on first use
    // and shared by the tips that ask for it.
    static const kr::vector<double> p = {0, 1, 0.25, 0.5, 0.75, 0.5, 1, 1};
    return p;
}

const kr::vector<double>& pointsB()
{
    // Eight pairs forming a symmetric bump: 0 at the ends, 1 between 0.491667 and 0.508333.
    static const kr::vector<double> p = {0, 0, 0.225, 0.245763, 0.366667, 0.737288, 0.491667, 1,
                                         0.508333, 1, 0.633333, 0.737288, 0.775, 0.245763, 1, 0};
    return p;
}

// Expands to three rows in the order hard, medium, soft. The first argument is the spacing of the
// medium and soft rows, while hard stays at 0.2; the second makes the soft row turn with the
// stroke.
#define KR_HARD_MEDIUM_SOFT(medium, softStroke)                                                                     \
    {"Hard", "lclzBrushTipHard", {1, 1}, {0.18, 0.18}, 0.2, false, 0, 2, 0, nullptr, nullptr},                      \
        {"Medium", "lclzBrushTipMedium", {1.2, 1.2}, {0.75, 0.75}, medium, false, 0, 0, 0, nullptr, nullptr},       \
        {"Soft", "lclzBrushTipSoft", {1.25, 1.25}, {1, 1}, medium, softStroke, 0, 9, 'B', nullptr, nullptr}

// Addressed by position alone. Inserting or removing a row shifts those after it, so the firstTip
// of later brushes and the index notes must move with it. Each macro line counts as three rows.
const TipRow kTips[] = {
    // Pencil 0..2
    {"Sharp", "lclzPencilSharp", {1, 1}, {1, 1}, 1, false, 0, 0, 0, "pencil.png", nullptr},
    {"Medium", "lclzBrushTipMedium", {1, 1}, {0.9, 0.9}, 0.8, true, 100, 0, 0, "pencil.png",
     "texture_stamp_pencil_medium.png"},
    {"Dull", "lclzPencilDull", {1, 1}, {0.9, 0.9}, 0.8, true, 100, 0, 0, "pencil.png", "texture_stamp_pencil_dull.png"},
    // Marker 3..5
    {"New", "lclzMarkerNew", {1, 1}, {1, 1}, 1, false, 0, 2, 'A', "marker.png", "texture_stamp_marker_new.png"},
    {"Medium", "lclzBrushTipMedium", {1, 1}, {1, 1}, 1, false, 0, 2, 'A', "marker.png",
     "texture_stamp_marker_medium.png"},
    {"Coarse", "lclzBrushTipCoarse", {1, 1}, {1, 1}, 1, false, 0, 2, 'A', "marker.png",
     "texture_stamp_marker_coarse.png"},
    // Pen 6..8
    {"Ballpoint", "lclzPenBallpoint", {0.1, 1}, {0.1, 1}, 1, false, 0, 0, 0, "Pen.png", nullptr},
    {"HardFelt", "lclzPenHardFelt", {1, 1}, {1, 1}, 1, false, 0, 0, 0, "pen.png", nullptr},
    {"SoftFelt", "lclzPenSoftFelt", {0.1, 1}, {1, 1}, 1, false, 0, 0, 0, "pen.png", nullptr},
    // Airbrush 9..11
    {"Hard", "lclzBrushTipHard", {1, 1}, {0.18, 0.18}, 0.15, false, 0, 4, 0, nullptr, nullptr},
    {"Medium", "lclzBrushTipMedium", {1.2, 1.2}, {0.75, 0.75}, 0.6, false, 0, 0, 0, nullptr, nullptr},
    {"Soft", "lclzBrushTipSoft", {1.2, 1.2}, {0.18, 0.18}, 0.15, true, 0, 0, 0, nullptr,
     "texture_stamp_airbrush_tilt.png"},
    // PaintBrush 12..14
    {"Fine", "lclzPaintBrushFine", {1, 1}, {1, 1}, 0.15, false, 0, 2, 0, "paintbrush.png",
     "texture_stamp_paint_fine.png"},
    {"Medium", "lclzBrushTipMedium", {1, 1}, {1, 1}, 0.15, false, 0, 2, 0, "paintbrush.png",
     "texture_stamp_paint_medium.png"},
    {"Coarse", "lclzBrushTipCoarse", {1, 1}, {1, 1}, 0.15, false, 0, 2, 0, "paintbrush.png",
     "texture_stamp_paint_coarse.png"},
    // Solidbrush 15
    {"ExtremeSolid", "lclzSolidbrushHard", {1, 1}, {1, 1}, 0.15, false, 0, 5, 0, nullptr, nullptr},
    // Eraser 16..18
    {"Hard", "lclzBrushTipHard", {1, 1}, {0.2, 0.2}, 0.15, false, 0, 4, 0, nullptr, nullptr},
    {"Medium", "lclzBrushTipMedium", {1.2, 1.2}, {0.75, 0.75}, 0.6, false, 0, 0, 0, nullptr, nullptr},
    {"Soft", "lclzBrushTipSoft", {1.25, 1.25}, {1, 1}, 0.6, false, 0, 9, 'B', nullptr, nullptr},
    // Sharpen 19..21, blur 22..24
    KR_HARD_MEDIUM_SOFT(0.6, false),
    KR_HARD_MEDIUM_SOFT(0.6, false),
    // Dodge 25..27 (its soft tip turns with the stroke), burn 28..30
    KR_HARD_MEDIUM_SOFT(0.4, true),
    KR_HARD_MEDIUM_SOFT(0.4, false),
    // Smear 31..33
    {"Hard", "lclzBrushTipHard", {1, 1}, {1, 1}, 1, false, 0, 4, 0, nullptr, nullptr},
    {"Medium", "lclzBrushTipMedium", {1, 1}, {1, 1}, 1, false, 0, 0, 0, nullptr, nullptr},
    {"Soft", "lclzBrushTipSoft", {1, 1}, {1, 1}, 1, false, 0, 9, 'B', nullptr, nullptr},
};
#undef KR_HARD_MEDIUM_SOFT

// Fills two fields of a row at once, radiusMin and radiusMax, with the same curve. The airbrush
// row uses it as well as the effect brushes.
#define KR_EFFECT_CURVES {2, 255, 512}, {2, 255, 512}

// Row order is filing order. Solidbrush has no icon and a single tip; the others have three.
const BrushRow kBrushes[] = {
    {2, "Pencil", "ui/epIllustrationUI/BrushPuck01_Pencil.png", "BC9ED286-30FA-4645-B4DF-70E6B4334B81", {0.1, 12}, 2,
     50, {1, 2, 2}, {1, 6, 12}, {0.01, 0.01, 0.01}, {5, 50, 80}, {0, 0, 0}, {0, 0, 0}, 0, 0, 3},
    {3, "Marker", "ui/epIllustrationUI/BrushPuck02_Marker.png", "A8C4B91F-8B74-4eed-929B-A3172B7BB1E4", {8, 128}, 20,
     80, {8, 70, 128}, {8, 70, 128}, {0, 50, 80}, {0, 50, 80}, {0, 0, 0}, {0, 0, 0}, 0, 3, 3},
    {4, "Pen", "ui/epIllustrationUI/BrushPuck03_Pen.png", "AECCBF0E-5075-4a74-848A-37F1697DF581", {0.1, 12}, 2, 50,
     {0.1, 6, 12}, {0.1, 6, 12}, {1, 50, 80}, {1, 50, 100}, {0, 0, 0}, {0, 0, 0}, 0, 6, 3},
    {5, "Airbrush", "ui/epIllustrationUI/BrushPuck04_Airbrush.png", "34F0CA22-6E36-4778-B8B2-11AD7FC23891", {2, 512},
     100, 25, KR_EFFECT_CURVES, {0, 0, 0}, {1, 7.5, 70}, {0, 0, 0}, {0, 0, 0}, 1, 9, 3},
    {6, "PaintBrush", "ui/epIllustrationUI/BrushPuck05_Brush.png", "91F5D5E2-D3D1-4518-928E-395BD10EFE39", {2, 128},
     20, 80, {1, 1, 1}, {3, 72.5, 128}, {0, 0, 0}, {1, 10, 40}, {0, 0, 0}, {0, 0, 0}, 1, 12, 3},
    {7, "Solidbrush", nullptr, "8BB13565-F2C6-43e6-9993-F6FAA9285D21", {1, 256}, 1, 100, {1, 128, 256},
     {1, 128, 256}, {100, 100, 100}, {100, 100, 100}, {0, 0, 0}, {0, 0, 0}, 0, 15, 1},
    {8, "Eraser", "ui/epIllustrationUI/BrushPuck06_Eraser.png", "B5A52819-D4BD-499f-914A-5557A1EA50C6", {0.1, 512},
     100, 50, {0.1, 256, 512}, {0.1, 256, 512}, {0, 0, 0}, {1, 10, 70}, {0, 0, 0}, {0, 0, 0}, 0, 16, 3},
    {12, "SharpenBrush", "ui/epIllustrationUI/BrushPuck01_Airbrush.png", "B86321DB-FFA2-461e-A523-E1CC82D293AE",
     {2, 512}, 100, 25, KR_EFFECT_CURVES, {0, 0, 0}, {1, 7.5, 40}, {4, 4, 4}, {0, 5, 10}, 1, 19, 3},
    {13, "BlurBrush", "ui/epIllustrationUI/BrushPuck01_Airbrush.png", "FFFDE0A6-8C40-4d86-9A06-6536640B702E",
     {2, 512}, 100, 25, KR_EFFECT_CURVES, {0, 0, 0}, {1, 7.5, 40}, {0, 16, 32}, {0, 0, 0}, 1, 22, 3},
    {14, "DodgeBrush", "ui/epIllustrationUI/BrushPuck01_Airbrush.png", "C697BAE5-956F-4813-9501-E26B51D30658",
     {2, 512}, 100, 25, KR_EFFECT_CURVES, {0, 0, 0}, {10, 10, 10}, {0, 0.5, 1}, {0, 0, 0}, 1, 25, 3},
    {15, "BurnBrush", "ui/epIllustrationUI/BrushPuck01_Airbrush.png", "BC67DF30-80C4-4e9e-868B-20694CB86FDD",
     {2, 512}, 100, 25, KR_EFFECT_CURVES, {0, 0, 0}, {10, 10, 10}, {0, 0.5, 1}, {0, 0, 0}, 1, 28, 3},
    {16, "SmearBrush", "ui/epIllustrationUI/BrushPuck01_Airbrush.png", "EB7F88EC-14A0-4997-AEAB-5DD3A703EED8",
     {2, 512}, 100, 25, KR_EFFECT_CURVES, {20, 70, 90}, {20, 70, 90}, {0, 0, 0}, {0, 0, 0}, 1, 31, 3},
};
#undef KR_EFFECT_CURVES

// Turns one row into a tip. The marker flag comes from the brush, as the rows hold neither aspect
// nor rotation; its 45 matches the rotation a marker's attribute starts with.
BuiltInTipDefn makeTip(const TipRow& t, bool marker)
{
    const krString::IString label =
        epKernel::AddIn::LclzGetLocalizedString(getAddIn(), t.key, krString::IString(t.name, krString::UTF8Encoding));
    BuiltInTipDefn tip(t.name, label);
    tip.radiusMinMaxFactors(t.radius[0], t.radius[1])
        .opacityMinMaxFactors(t.opacity[0], t.opacity[1])
        .aspect(marker ? 1.85 : 1)
        .rotation(marker ? 45 : 0)
        .spacingBias(t.spacing)
        .spacingNoise(0)
        .rotateToStroke(t.rotateToStroke)
        .rotateJitter(t.jitter)
        .profile(static_cast<BrushProfile::BrushProfileType>(t.profile));
    // Any other letter, including 0, leaves the tip without points.
    if (t.points == 'A')
        tip.profilePoints(pointsA());
    else if (t.points == 'B')
        tip.profilePoints(pointsB());
    if (t.mask)
        tip.maskName(t.mask);
    if (t.texture)
        tip.stampTextureName(t.texture);
    return tip;
}

}  // namespace

void createBuiltInBrushes()
{
    for (const BrushRow& b : kBrushes) {
        // The plain name doubles as the label here; it does not pass through the language lookup
        // that tip labels do.
        BuiltInBrushDefn brush(b.type, b.name, krString::IString(b.name, krString::UTF8Encoding));
        if (b.icon)
            brush.icon(b.icon);
        brush.sizeMinMax(b.size[0], b.size[1])
            .minRadiusCurve(b.radiusMin[0], b.radiusMin[1], b.radiusMin[2])
            .maxRadiusCurve(b.radiusMax[0], b.radiusMax[1], b.radiusMax[2])
            .sizeDefault(b.sizeDefault)
            .minOpacityCurve(b.opacityMin[0], b.opacityMin[1], b.opacityMin[2])
            .maxOpacityCurve(b.opacityMax[0], b.opacityMax[1], b.opacityMax[2])
            .intensityDefault(b.intensityDefault)
            .strengthCurve(b.strength[0], b.strength[1], b.strength[2])
            .sharpnessCurve(b.sharpness[0], b.sharpness[1], b.sharpness[2])
            .tipIndexDefault(b.tipDefault)
            .guid(b.guid);
        // Tips are added in table order, which is what gives tipIndexDefault its meaning.
        for (int i = 0; i < b.tipCount; ++i)
            brush.tip(makeTip(kTips[b.firstTip + i], b.type == 3));
        // The end of the scope files the brush.
    }
    // The builder is an unnamed temporary: it lives until the closing semicolon, so the setters in
    // the chain have run before it is destroyed. Unlike the built-in brushes it takes absolute
    // radii and opacities and has no tips.
    CustomBrushDefn(19, "CustomBrush", krString::IString(u"CustomBrush"))
        .icon("ui/epIllustrationUI/advanceBrush.png")
        .minRadius(20)
        .maxRadius(50)
        .minOpacity(0.25)
        .maxOpacity(0.5)
        .aspect(1)
        .rotation(0)
        .spacingBias(0.8)
        .spacingNoise(0)
        .rotateToStroke(false)
        .profile(static_cast<BrushProfile::BrushProfileType>(0))
        .guid("7133FD71-006E-41df-AC7B-FB647C65CD12");
}

// Reports success in every case. There is no guard against a second call, which would run through
// the tables again.
bool buildBrushCatalogue()
{
    createBuiltInBrushes();
    return true;
}

}  // namespace epIllustration
