// A one-channel image that holds a selection: 0 not selected, 255 fully
// selected. The selection tools build a new mask (lasso, outline, magic
// wand) and combine it with the stored one; the modify-selection steps,
// invert, select all and clear work on the stored mask directly.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/LineSeg.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"

namespace epIllustration {

class LineSegments;

class DRAWDECK_API MaskImage : public Image {
public:
    // How a new mask combines with the stored one.
    enum EType : int32_t { eReplace = 0, eAdd = 1, eSubtract = 2 };

    class DRAWDECK_API MaskImageTxnState : public ImageTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    protected:
        MaskImageTxnState() = default;
        ~MaskImageTxnState() override;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    static MaskImage* getAsMaskImage(epKernel::Entity* entity);
    // Null when the owner refuses the type; bit 1 of the flags makes the
    // mask transactable.
    static kr::Reference<MaskImage> create(epKernel::Group* owner, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* owner, int flags);

    const epKernel::EntityType& getType() const override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    // A new mask in the owner (the mask's own group for null) sharing
    // this mask's raster image.
    kr::Reference<Image> clone(epKernel::Group* owner) override;
    // An empty mask writes no pixels.
    bool shouldPersistProxy() const override;

    // Enabled while the entity is not suppressed; enable answers the state
    // before the call.
    bool enabled() const { return !isSuppressed(); }
    bool enable(bool on);
    bool isEmpty();
    bool isValid() { return enabled() && !isEmpty(); }

    void clear();
    void maskAll();
    void invert();
    void applyLineSeg(LineSegments* segments, EType mode);
    void applyLineSeg(const kr::vector<kr::vector<LineSeg>>& segments, EType mode);
    void applySequence(const kr::vector<SequencePoint>& outline, EType mode, bool softEdges);
    // The seed's coordinates are truncated to the pixel they fall in;
    // tolerance is on the 0..255 scale.
    void applyContiguousMagicWand(ilWQMImage* source, const ilTile& area, const krLinear::Point2& seed, EType mode,
                                  double tolerance, bool softEdges);
    void applyIncontiguousMagicWand(ilWQMImage* source, const ilTile& area, const krLinear::Point2& seed,
                                    EType mode, double tolerance, bool softEdges);
    void feather(int radius);
    void expand(int radius);
    void contract(int radius);
    void smooth(int radius);

    // The wand's distances: colour differences weighted by the reference's
    // alpha against the alpha difference; plain difference of bytes.
    static int colorDist(uint32_t reference, uint32_t pixel);
    static int colorDist(uint8_t reference, uint8_t pixel);

    MaskImage();
    explicit MaskImage(epKernel::IPFContext& context);

protected:
    ~MaskImage() override;

private:
    enum EModify : int32_t { eFeather, eExpand, eContract, eSmooth };
    bool canvasSize(int& width, int& height);
    void damageCanvas(int width, int height);
    void _blend(kr::TempReference<ilWQMImage> newMask, EType mode);
    void modify(EModify kind, int radius);
};

}  // namespace epIllustration
