// Value types of the illustration's plain values: how brush parameter
// blocks, tiles, pixels, outline records, paint colours and quadrilaterals
// are written into and read from the document's packet stream. Each type
// writes one sub-packet; null interfaces or values write and read nothing.
#pragma once

#include "Kernel/DataModel/ValueTypes.h"
#include "drawdeck_export.h"

namespace epIllustration {

// Corners (x, y) of a quadrilateral in the order P0, P1, P2, P3.
struct Rect8f {
    float v[8] = {};
};

#define KR_ILLUSTRATION_VALUE_TYPE(Class)                                       \
    class DRAWDECK_API Class : public epKernel::ValueType {                     \
    public:                                                                     \
        explicit Class(epKernel::AddIn* addIn);                                 \
        static bool registerType(epKernel::AddIn* addIn);                       \
        int size() const override;                                              \
        void writeData(epKernel::IPFWriteInterface* out, const void* value) const override; \
        void readData(epKernel::IPFReadInterface* in, void* value) const override; \
                                                                                \
    protected:                                                                  \
        ~Class() override = default;                                            \
    };

// `ilTile`: six int32.
KR_ILLUSTRATION_VALUE_TYPE(ILTileType)
// `ilPixel`: the element count, then one byte or a 32-bit word.
KR_ILLUSTRATION_VALUE_TYPE(ILPixelType)
// `LineSeg`: three int32.
KR_ILLUSTRATION_VALUE_TYPE(LineSegType)
// `PaintColor`: one packed 32-bit word, red in the low byte.
KR_ILLUSTRATION_VALUE_TYPE(PaintColorType)
// `Rect8f`: a version, then eight floats (four in version 1).
KR_ILLUSTRATION_VALUE_TYPE(Rect8fType)

// "epIllustration::ColorSequence": a count, then per key a packed colour
// and a position; read keys are added in stored order to a fresh sequence.
KR_ILLUSTRATION_VALUE_TYPE(ColorSequenceType)
#undef KR_ILLUSTRATION_VALUE_TYPE

// "WarpEngine": a packet value whose value is the engine itself
// (`WarpEngine*`); a sub-packet with the engine's versioned description.
class DRAWDECK_API WarpEngineType : public epKernel::ValueType {
public:
    explicit WarpEngineType(epKernel::AddIn* addIn);
    static bool registerType(epKernel::AddIn* addIn);
    bool isGenericValue() const override { return false; }
    bool isPacketValue() const override { return true; }
    void writeData(epKernel::IPFWriteInterface* out, const void* value) const override;
    // An empty sub-packet leaves the engine as it is.
    void readData(epKernel::IPFReadInterface* in, void* value) const override;

protected:
    ~WarpEngineType() override = default;
};

// A brush parameter block (`BrushParams`); images and profiles are not stored.
class DRAWDECK_API BrushParamsType : public epKernel::ValueType {
public:
    explicit BrushParamsType(epKernel::AddIn* addIn);
    static bool registerType(epKernel::AddIn* addIn);
    // The name under which brush tip definitions find this type.
    static const krString::ConstantCString& getBrushParamsTypeName();
    int size() const override;
    void writeData(epKernel::IPFWriteInterface* out, const void* value) const override;
    // The value is the block itself; stored profile values are appended.
    void readData(epKernel::IPFReadInterface* in, void* value) const override;

protected:
    ~BrushParamsType() override = default;
};

}  // namespace epIllustration
