// The base of the layer effects: the on/off switch, the settings the
// shadow-like effects share, the convolution kernel made from offset size
// and softness, and the interface the effect operator drives them through.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/DocumentModel/ScreenspaceDimensions.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/Entity.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/ImageGraph/Convolution.h"
#include "drawdeck_export.h"

class ilTileManager;

namespace epKernel {
class AddIn;
class CloneContext;
class Group;
class IPFContext;
}  // namespace epKernel

namespace epIllustration {

class Image;
namespace effectpattern {
template <class C>
class FieldsTxnState;
}

// Bounds applied to values that come from documents or callers, so that a
// crafted file can ask neither for a huge kernel nor for a zero divisor.
namespace effectlimits {
constexpr int kMaxSize = 250;
constexpr int kMaxStrength = 100;
}  // namespace effectlimits

// How a filter damages the layer item that owns it: the whole area
// (entire) or its current damage, widened. Until the layer items exist the
// call goes to the document model's pending entries; tests install their
// own. The installer returns the hook it replaces.
using LayerDamageHook = bool (*)(epKernel::Group* owner, bool entire);
DRAWDECK_API LayerDamageHook setLayerDamageHook(LayerDamageHook hook);

class DRAWDECK_API EffectFilter : public epKernel::Entity {
public:
    class DRAWDECK_API EffectFilterTxnState : public epKernel::Entity::EntityTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    protected:
        EffectFilterTxnState() = default;
        ~EffectFilterTxnState() override;

    private:
        bool m_enabled = false;
        int32_t m_lightDirection = 120;
        int32_t m_offsetDistance = 5;
        int32_t m_offsetSize = 3;
        int32_t m_softness = 100;
        int32_t m_opacity = 75;
        int32_t m_noise = 0;
        PaintColor m_color;
        int32_t m_blendMode = 0;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static EffectFilter* getAsEffectFilter(epKernel::Entity* entity);

    void txnModify() override;
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    // The pixels a filter reads to write the output rectangle; the base
    // reads only those it writes.
    virtual void computeInputImageRectAndZoomFactor(const IntRect& outputRect, double outputZoom, IntRect& inputRect,
                                                    double& inputZoom) const;
    virtual void onOutputImageRectChanged() {}
    // Widens the damage (canvas space) by what the filter reads around it.
    virtual void evaluateTileSize(ilTileManager& viewable, ilTileManager& expanded);
    // For output that must be right over need: the tiles to work the filter
    // over and those whose input it reads there (each holding need). False
    // where its output depends on how the damage is cut into tiles. The
    // base works and reads its expanded damage.
    virtual bool workRegion(const ilTileManager& need, ilTileManager& work, ilTileManager& reads);
    // Applies the filter in place over the image's expanded damage.
    virtual void evaluateFilter(Image* image) = 0;
    // Whether at its settings the filter leaves every pixel as it is (a
    // correction that shifts nothing): it then touches no pixel, an edit
    // that ends so is no step, and the effect panel says so.
    virtual bool changesNothing() const { return false; }

    virtual void setEnabled(bool enabled);
    virtual bool enabled() const { return m_enabled; }
    virtual void setLightDirection(int v);
    virtual int getLightDirection() const { return m_lightDirection; }
    virtual void setOffsetDistance(int v);
    virtual int getOffsetDistance() const { return m_offsetDistance; }
    virtual void setOffsetSize(int v);
    virtual int getOffsetSize() const { return m_offsetSize; }
    virtual void setSoftness(int v);
    virtual int getSoftness() const { return m_softness; }
    virtual void setOpacity(int v);
    virtual int getOpacity() const { return m_opacity; }
    virtual void setNoise(int v);
    virtual int getNoise() const { return m_noise; }
    virtual void setColor(PaintColor c);
    virtual PaintColor getColor() const { return m_color; }
    // The layer blend mode, 0 normal to 15.
    virtual void setBlendMode(int32_t mode);
    virtual int32_t getBlendMode() const { return m_blendMode; }

    // Stores the flag with no transaction: the setter of the oldest layout.
    void _io_setEnabled(bool enabled) { m_enabled = enabled; }

    // The kernel for the current offset size and softness, built when stale;
    // the filter keeps the reference.
    ConvolutionKernel* getKernel();
    bool isKernelStale() const { return m_kernelStale; }

    // Bumped by every change of a setting, an undo's too: a picture kept
    // from the filter's last settings compares it.
    uint64_t revision() const { return m_revision; }
    // Whether a pixel of the filter's reads pixels around it (its damage
    // widens).
    bool readsAround();
    // Whether the filter runs on a level of the page (its pixels halved
    // some times) as on the full resolution, its figures scaled to the
    // level: one that reads no pixel around its own, the shadows, a blur.
    virtual bool runsAtLevel() { return !readsAround(); }
    // The filters' figures (sizes, distances) are in pixels of the level
    // while the scope lives, their kernels made for it: a view drawn small
    // runs them on its level. One thread at a time, as the filters.
    class DRAWDECK_API AtLevel {
    public:
        AtLevel(const kr::vector<EffectFilter*>& filters, int level);
        ~AtLevel();
        AtLevel(const AtLevel&) = delete;
        AtLevel& operator=(const AtLevel&) = delete;

    private:
        kr::vector<EffectFilter*> m_filters;
    };
    // A length in full-resolution pixels in those of the level the filter
    // runs at, rounded; the offset size, bounded, rounded up (what the
    // blur reaches).
    int atLevel(int pixels) const;
    float lengthAtLevel(float pixels) const;
    int sizeAtLevel() const;

protected:
    EffectFilter();
    explicit EffectFilter(epKernel::IPFContext& context);
    ~EffectFilter() override;

    virtual ConvolutionKernel* generateKernel();
    // The change of a setting: records the filter, lets the layer know on
    // replay and tells listeners (the graph does not treat it as dirtying).
    template <class T>
    bool changeSetting(T& field, const T& value)
    {
        if (field == value)
            return false;
        transact(1);
        field = value;
        txnModify();
        modified(Entity::eVisibility, nullptr);
        return true;
    }
    // Asks the owning layer item, if any, to damage its whole area or its
    // current damage.
    void damageLayer(bool entire);

private:
    friend class EffectFilterTxnState;
    template <class C>
    friend class effectpattern::FieldsTxnState;
    friend struct EffectFilterSchema;
    void init();

    bool m_enabled = false;
    int32_t m_lightDirection = 120;
    int32_t m_offsetDistance = 5;
    int32_t m_offsetSize = 3;
    int32_t m_softness = 100;
    int32_t m_opacity = 75;
    int32_t m_noise = 0;
    PaintColor m_color;
    int32_t m_blendMode = 0;
    kr::TempReference<ConvolutionKernel> m_kernel;
    bool m_kernelStale = true;
    uint64_t m_revision = 0;
    int m_level = 0;
};

}  // namespace epIllustration
