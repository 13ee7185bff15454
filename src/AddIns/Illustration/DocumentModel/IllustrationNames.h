// Interned names of the illustration's stored types, members and graph
// roles. Members are found by these names, so every user takes them from
// here rather than spelling them again.
#pragma once

#include "Base/Utility/Intern.h"

namespace epIllustration {
namespace names {

// Generates one accessor function for each name, so that code looking up a type, member or graph
// role can share a single interned string. Each function holds its string in a local static that
// is interned on the first call and returned by reference, so later calls cost no new interning
// and the reference can be kept. The quoted text is the lookup key and may differ from the
// function's name: backgroundInstance() yields "Canvas", while canvasSize() yields "Canvas_Size".
// Renaming a function therefore only affects source code, but changing its text changes what is
// looked up.
#define KR_ILLUSTRATION_NAME(fn, text)                          \
    inline const krString::ConstantCString& fn()                \
    {                                                           \
        static const krString::ConstantCString s = krString::intern(text); \
        return s;                                               \
    }

// Member images, operators and filters of layer items.
KR_ILLUSTRATION_NAME(layerImage, "LayerImage")
KR_ILLUSTRATION_NAME(effectOutputImage, "EffectOutputImage")
KR_ILLUSTRATION_NAME(effectOp, "EffectOp")
KR_ILLUSTRATION_NAME(transparentOp, "TransparentOp")
KR_ILLUSTRATION_NAME(transformWarpOp, "TransformWarpOp")
KR_ILLUSTRATION_NAME(symmetryEffectFilter, "SymmetryEffectFilter")
KR_ILLUSTRATION_NAME(proxyOp, "ProxyOp")
KR_ILLUSTRATION_NAME(proxyOutputImage, "ProxyOutputImage")
KR_ILLUSTRATION_NAME(blendOp, "BlendOp")
KR_ILLUSTRATION_NAME(layerGroupPreEffectImage, "LayerGroupPreEffectImage")
KR_ILLUSTRATION_NAME(maskLineSegments, "MaskLineSegments")
KR_ILLUSTRATION_NAME(paintImg, "PaintImg")
KR_ILLUSTRATION_NAME(backgroundLayerTexture, "BackgroundLayerTexture")

// Fixed children of a page root.
KR_ILLUSTRATION_NAME(maskImage, "MaskImage")
KR_ILLUSTRATION_NAME(addOnMaskImage, "AddOnMaskImage")
KR_ILLUSTRATION_NAME(compositeMaskImage, "CompositeMaskImage")
KR_ILLUSTRATION_NAME(maskToLineSegmentOp, "MaskToLineSegmentOp")
KR_ILLUSTRATION_NAME(addOnMaskOp, "AddOnMaskOp")
KR_ILLUSTRATION_NAME(transientMaskImage, "TransientMaskImage")
KR_ILLUSTRATION_NAME(canvasSize, "Canvas_Size")
KR_ILLUSTRATION_NAME(backgroundInstance, "Canvas")
KR_ILLUSTRATION_NAME(frisketLayerGroup, "FrisketLayerGroup")
KR_ILLUSTRATION_NAME(modelInstance, "RootLayer_ModelGroup")

// Roles of the design-capture wiring.
KR_ILLUSTRATION_NAME(roleInputImage, "RoleInputImage")
KR_ILLUSTRATION_NAME(roleOutputImage, "RoleOutputImage")
KR_ILLUSTRATION_NAME(roleWarpMaskInput, "RoleWarp_MaskInput")
KR_ILLUSTRATION_NAME(roleWarpMaskFrisketInput, "RoleWarp_MaskFrisketInput")
KR_ILLUSTRATION_NAME(roleWarpMaskOutput, "RoleWarp_MaskOutput")
KR_ILLUSTRATION_NAME(roleEffectFilter, "RoleEffectFilter")

// A vector layer's chain: its rasterised strokes and the stack of its
// stroke, fill and text images.
KR_ILLUSTRATION_NAME(curveStrokeBlendOp, "CurveStrokeBlendOp")
KR_ILLUSTRATION_NAME(rasterVectorStrokesOp, "RasterVectorStrokesOp")
KR_ILLUSTRATION_NAME(strokeImage, "StrokeImage")
KR_ILLUSTRATION_NAME(roleBlendInput, "RoleBlend_Input")
KR_ILLUSTRATION_NAME(roleBlendOutput, "RoleBlend_Output")
KR_ILLUSTRATION_NAME(roleVectorOutputImage, "RoleVector_Output_Image")
KR_ILLUSTRATION_NAME(roleVectorInputVectorStroke, "RoleVector_Input_VectorStroke")
KR_ILLUSTRATION_NAME(roleVectorInputVectorCurve, "RoleVector_Input_VectorCurve")
KR_ILLUSTRATION_NAME(roleVectorInputVector, "RoleVector_Input_Vector")
KR_ILLUSTRATION_NAME(roleVectorOutput, "RoleVector_Output")
KR_ILLUSTRATION_NAME(roleVectorInputVectorFillRegion, "RoleVector_Input_VectorFillRegion")
KR_ILLUSTRATION_NAME(roleVectorOutputFillBoundLL, "RoleVector_Output_FillBound_LL")
KR_ILLUSTRATION_NAME(roleVectorOutputFillBoundUR, "RoleVector_Output_FillBound_UR")
KR_ILLUSTRATION_NAME(roleVectorInputText, "RoleVector_Input_Text")
KR_ILLUSTRATION_NAME(roleTextToImageInputText, "RoleTextToImageOp_Input_Text")
KR_ILLUSTRATION_NAME(roleTextToImageOutputImage, "RoleTextToImageOp_Output_Image")
KR_ILLUSTRATION_NAME(roleTextToImageOutputBoundLL, "RoleTextToImageOp_Output_ImageBound_LL")
KR_ILLUSTRATION_NAME(roleTextToImageOutputBoundUR, "RoleTextToImageOp_Output_ImageBound_UR")
KR_ILLUSTRATION_NAME(roleVectorOutputVectorFill, "RoleVector_Output_VectorFill")

// Value types.
KR_ILLUSTRATION_NAME(brushParamsType, "BrushParams")
KR_ILLUSTRATION_NAME(ilTileType, "ILTile")
KR_ILLUSTRATION_NAME(ilPixelType, "ILPixel")
KR_ILLUSTRATION_NAME(lineSegType, "LineSeg")
KR_ILLUSTRATION_NAME(paintColorType, "PaintColor")
KR_ILLUSTRATION_NAME(rect8fType, "Rect8f")
KR_ILLUSTRATION_NAME(colorSequenceType, "epIllustration::ColorSequence")
KR_ILLUSTRATION_NAME(warpEngineType, "WarpEngine")

#undef KR_ILLUSTRATION_NAME

}  // namespace names
}  // namespace epIllustration
