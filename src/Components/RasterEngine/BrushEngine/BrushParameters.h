// What describes a brush for comparison (colour, falloff profile, shape and
// texture sources, an optional reference stamp), and the image blender that
// fills and copies rectangles through a painter with named blend functions.
#pragma once

#include <cstdint>

#include "Base/Utility/ReferenceCount.h"
#include "RasterEngine/BrushEngine/GenericFunction.h"
#include "RasterEngine/BrushEngine/ImagePaintObj.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/BrushEngine/PaintOps.h"

class PIXELFORGE_API BrushStampReferenceStamp {
public:
    static constexpr int kNameSize = 128;

    BrushStampReferenceStamp();
    // Names longer than 127 characters are cut; a null name is "none".
    explicit BrushStampReferenceStamp(const char* name);
    BrushStampReferenceStamp(const BrushStampReferenceStamp&) = default;
    BrushStampReferenceStamp& operator=(const BrushStampReferenceStamp&) = default;
    virtual ~BrushStampReferenceStamp();

    virtual BrushStampReferenceStamp* Clone() const = 0;
    virtual bool IsEqualTo(const BrushStampReferenceStamp* other) const = 0;
    virtual ilImage* GetRefImage() { return nullptr; }
    virtual float GetXOff() { return 0; }
    virtual float GetYOff() { return 0; }

    bool IsBrushStampReferenceType(const char* name) const;
    bool IsEqual(const BrushStampReferenceStamp* other) const;
    const char* name() const { return name_; }

private:
    char name_[kNameSize];
};

class PIXELFORGE_API BrushParameters {
public:
    BrushParameters() = default;
    BrushParameters(const BrushParameters& o);
    BrushParameters& operator=(const BrushParameters& o);
    ~BrushParameters();

    BrushStampReferenceStamp* stamp() const { return ref_stamp; }
    void setStamp(BrushStampReferenceStamp* s);
    kr::Reference<ImagePaintObj> GetBrushShape() const { return shape; }
    kr::Reference<ImagePaintObj> GetBrushTexture() const { return texture; }
    void SetBrushShape(kr::Reference<ImagePaintObj> s) { shape = s; }
    void SetBrushTexture(kr::Reference<ImagePaintObj> t) { texture = t; }
    bool BrushRGBAIsDifferent(const BrushParameters& o) const;
    bool BrushShapeIsDifferent(const BrushParameters& o) const;

    float rgba[4] = {0, 0, 0, 0};
    BrushProfile profile;
    kr::Reference<ImagePaintObj> shape;
    kr::Reference<ImagePaintObj> texture;
    BrushStampReferenceStamp* ref_stamp = nullptr;
    // The first two are floats that take part in the shape comparison.
    uint32_t shape_values[5] = {0, 0, 0, 0, 0};
};

class PIXELFORGE_API ImageBlender : public kr::ReferenceCount {
public:
    enum BlendFunc : int { Replace = 0, Over = 1, Behind = 2, DestinationIn = 3, DestinationOut = 4 };

    explicit ImageBlender(kr::TempReference<ilImage> target);
    ImageBlender(const ImageBlender& o) : kr::ReferenceCount(o), painter_(o.painter_) {}
    ImageBlender& operator=(const ImageBlender& o)
    {
        painter_ = o.painter_;
        return *this;
    }
    ~ImageBlender() override;

    void SetBlendFunc(BlendFunc f);
    // The function whose pair the painter holds; Replace for any other pair
    // (the painter is left as it is).
    BlendFunc GetBlendFunc() const;
    int fillTile(int x, int y, int w, int h, unsigned int* colour);
    int copyTile(int x, int y, int w, int h, kr::TempReference<ilImage> src, int sx, int sy, const ilConfig* config);
    kr::TempReference<ilImage> GetTargetImage() const;
    PaintOps* painter() const { return painter_.get(); }

private:
    kr::Reference<PaintOps> painter_;
};
