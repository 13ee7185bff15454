// Effect brushes: a brush mode that paints an altered copy of the layer
// (blurred, sharpened, dodged or burnt) instead of a colour. The stroke
// engine asks for the effect image once per stroke and keeps it while the
// brush compares equal.
#pragma once

#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/ImageGraph/ColorSpaces.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "pixelforge_export.h"

class ilImage;
class ilSmartImage;

class PIXELFORGE_API EffectBrush {
public:
    EffectBrush() = default;
    EffectBrush(const EffectBrush&) {}
    EffectBrush& operator=(const EffectBrush&) { return *this; }
    virtual ~EffectBrush();

    // A new smart image holding the effect of the source, or null when the
    // source is null or not a smart image.
    virtual kr::TempReference<ilSmartImage> generateEffectImage(kr::TempReference<ilImage> source) = 0;
    virtual bool isEqual(const EffectBrush* other) const = 0;
};

class PIXELFORGE_API EffectBrushBlur : public EffectBrush {
public:
    explicit EffectBrushBlur(float radius) : m_radius(radius) {}
    kr::TempReference<ilSmartImage> generateEffectImage(kr::TempReference<ilImage> source) override;
    bool isEqual(const EffectBrush* other) const override;
    float getRadius() const { return m_radius; }

private:
    float m_radius;
};

class PIXELFORGE_API EffectBrushSharpen : public EffectBrush {
public:
    EffectBrushSharpen(float radius, float sharpness) : m_radius(radius), m_sharpness(sharpness) {}
    kr::TempReference<ilSmartImage> generateEffectImage(kr::TempReference<ilImage> source) override;
    bool isEqual(const EffectBrush* other) const override;

private:
    float m_radius;
    float m_sharpness;
};

class PIXELFORGE_API EffectBrushDodge : public EffectBrush {
public:
    EffectBrushDodge(ColorAdjustParm::SelectionType selection, float amount, PaintColor color)
        : m_selection(selection), m_amount(amount), m_color(color)
    {
    }
    kr::TempReference<ilSmartImage> generateEffectImage(kr::TempReference<ilImage> source) override;
    bool isEqual(const EffectBrush* other) const override;

private:
    ColorAdjustParm::SelectionType m_selection;
    float m_amount;
    PaintColor m_color;
};

class PIXELFORGE_API EffectBrushBurn : public EffectBrush {
public:
    EffectBrushBurn(ColorAdjustParm::SelectionType selection, float amount, PaintColor color)
        : m_selection(selection), m_amount(amount), m_color(color)
    {
    }
    kr::TempReference<ilSmartImage> generateEffectImage(kr::TempReference<ilImage> source) override;
    bool isEqual(const EffectBrush* other) const override;

private:
    ColorAdjustParm::SelectionType m_selection;
    float m_amount;
    PaintColor m_color;
};
