// Cropping the document to a rectangle or the selection, and giving the
// canvas a new size with the content anchored at one of nine positions.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "Base/Utility/Intern.h"
#include "Kernel/Transactions/OperationContext.h"
#include "RasterEngine/ImageGraph/WarpSolvers.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

namespace epIllustration {

class Illustration;

// Set the mode, and for eCropToRectangle the rectangle, before applying; the area that was used
// can be read back afterwards.
class DRAWDECK_API CropContext : public epKernel::OperationContext {
public:
    // doApply handles these two values and changes nothing for any other.
    enum ECropMode : int32_t { eCropToRectangle = 0, eCropToSelection = 1 };
    static kr::Reference<CropContext> create(epKernel::OperationContext* parent);
    static CropContext* getAsCropContext(epKernel::OperationContext* context);
    krString::DynamicIString getOperationName() const override;
    bool doStart() override;
    EApplyResult doApply(EApplyOption option) override;

    void setCropMode(ECropMode mode) { m_mode = mode; }
    ECropMode getCropMode() const { return m_mode; }
    // Read in eCropToRectangle mode only; a selection crop ignores it.
    void setCropRectangle(const ::Rect8f& rect) { m_rect = rect; }
    const ::Rect8f& getCropRectangle() const { return m_rect; }
    // Has no width or height until doApply has worked out an area, then keeps the latest one, even
    // an empty one that was refused.
    const ilTile& getNewCanvasSize() const { return m_newSize; }

protected:
    CropContext() = default;
    ~CropContext() override;

private:
    ECropMode m_mode = eCropToRectangle;
    ::Rect8f m_rect;
    ilTile m_newSize{0, 0, 0, 0, 0, 1};
};

// The setters for aspect ratio, its lock and the resolution write to the canvas immediately, so
// doApply has no work left.
class DRAWDECK_API CanvasSizeContext : public epKernel::OperationContext {
public:
    using CanvasOriginPositionType = int32_t;
    static kr::Reference<CanvasSizeContext> create(epKernel::OperationContext* parent);
    static CanvasSizeContext* getAsCanvasSizeContext(epKernel::OperationContext* context);
    krString::DynamicIString getOperationName() const override;
    bool doStart() override { return true; }
    EApplyResult doApply(EApplyOption) override { return 1; }

    // Keeps a plain pointer without holding a reference: the document must outlive its use by
    // setResolution.
    void initialize(Illustration* document) { m_document = document; }
    // Stored unchecked; the range test happens in convertFromPositionType when resize runs.
    void setOriginPosition(CanvasOriginPositionType position) { m_origin = position; }
    CanvasOriginPositionType getOriginPosition() const { return m_origin; }
    int getSizeX() const;
    int getSizeY() const;
    void setEnableLockAspectRatio(bool on);
    bool getEnableLockAspectRatio() const;
    void setAspectRatio(double ratio);
    double getAspectRatio() const;
    void setResolution(int resolution);
    int getResolution() const;
    void resize(int width, int height);

    static CanvasOriginPositionType convertFromCanvasResizeType(Canvas::EResizeType type);
    static Canvas::EResizeType convertFromPositionType(CanvasOriginPositionType position);

protected:
    CanvasSizeContext() = default;
    ~CanvasSizeContext() override;

private:
    Canvas* getCanvas() const;

    // Starts at the bottom left, which is index 6 in the table of positions.
    CanvasOriginPositionType m_origin = 6;
    Illustration* m_document = nullptr;
};

}  // namespace epIllustration
