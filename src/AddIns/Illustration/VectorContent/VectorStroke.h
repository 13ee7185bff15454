// One painted stroke of a vector layer: the layer's editable curve paired
// with the stroke attribute that says how it is painted. The layer's
// stroke rasterizer reads the repaint level, the last drawn area and the
// safe radii to repaint only what changed.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/VectorContent/VectorStrokeAttributeType.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Kernel/DataModel/Entity.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "drawdeck_export.h"

class ilWQMImage;
class ioReadContext;
class ioWriteContext;

namespace epKernel {
class AddIn;
template <class T>
class Creator;
class CloneContext;
class Group;
class IPFContext;
class IPFReadInterface;
class IPFWriteInterface;
}  // namespace epKernel
namespace epCommonModel {
class NurbsCurve;
}

namespace epIllustration {

class BrushPreset;
class VectorStrokeAttributeBase;

class DRAWDECK_API VectorStroke : public epKernel::Entity {
public:
    enum EDirty : int32_t { eDirtyNone = 0, eDirtyStampPoints = 1, eDirtyAll = 2 };

    class DRAWDECK_API VectorStrokeTxnState : public EntityTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    protected:
        VectorStrokeTxnState() = default;
        ~VectorStrokeTxnState() override;

    private:
        epKernel::Entity* m_curve = nullptr;
        // Not counted: the kernel keeps an attribute an undo may bring back.
        VectorStrokeAttributeBase* m_attribute = nullptr;
        bool m_guide = false;
        bool m_visible = true;
        bool m_quantized = false;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static VectorStroke* getAsVectorStroke(epKernel::Entity* entity);
    static kr::Reference<VectorStroke> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void deepCopy(epKernel::CloneContext& context) override;
    void txnDestroy() override;
    void txnModify() override;
    void doPostRestoreUpdate() override;

    void setNurbsCurve(epCommonModel::NurbsCurve* curve);
    epCommonModel::NurbsCurve* getNurbsCurve() const;
    epKernel::EntityKey getNurbsCurveKey() const;
    // Arc length at tolerance 1; 0 without a curve or when the kernel fails.
    double getCurveLength() const;
    void setCurveVisibility(bool visible);
    virtual void setVisibilityAndLockState(bool visible, bool locked);
    void updateCurvePointsColor(bool active);

    void setStrokeAttribute(kr::Reference<VectorStrokeAttributeBase> attribute);
    // Switches the stroke to another brush kind, keeping its colour, stamp
    // points and as much of its size and opacity as the kind allows. Only
    // strokes of a vector layer, and only the pencil, marker, pen, airbrush,
    // paint brush and custom kinds.
    void setStrokeAttribute(int32_t brushType);
    void applyBrushPreset(BrushPreset* preset);
    // The stroke's brush saved as a preset; false for a guide curve or a
    // stroke without attribute.
    bool createBrushPreset(uint64_t id, const krString::IString& name, bool custom);
    kr::Reference<VectorStrokeAttributeBase> getStrokeAttribute() const;

    bool isGuideCurve() const { return m_guide; }
    // For callers that hold only the curve: its shader's scheme tells.
    static bool isGuideCurve(epCommonModel::NurbsCurve* curve);
    void setGuideCurveState(bool guide);
    bool getStrokeVisibility() const { return m_visible; }
    void setStrokeVisibility(bool visible);

    // The level only rises until resetDirty; notify reports an appearance
    // change whatever the level became.
    void setDirty(EDirty level, bool notify);
    EDirty getDirty() const { return m_dirty; }
    void resetDirty();
    ilTileManager& getLastStrokeBound() { return m_lastBound; }

    bool hasQuantized() const { return m_quantized; }
    // Once per curve: 1, 21, 41 or 81 stamp points by curve length.
    void quantizeStampPoints();

    // The largest painted radius at the stamp point; 0 without attribute.
    double getSafeRadius(int index) const;
    // The largest over first..last (first alone when last < first), plus 1.
    double getSafeRadius(int first, int last) const;
    // Whether some point of the curve lies on a set pixel of the mask (a
    // smart image).
    bool intersectWithMask(kr::TempReference<ilWQMImage> mask);

    // Reading setter of the stored curve: the stamp points read with it are
    // quantized already.
    void _io_setNurbsCurve(epCommonModel::NurbsCurve* curve);
    void _io_writeAttributeData(epKernel::IPFWriteInterface* writer) const;
    void _io_readAttributeData(epKernel::IPFReadInterface* reader, int revision);

    // The attribute sub-packet after the two entity references: the brush
    // settings (when the attribute has them) and the colour, stamp-point
    // flags, points and step. The reader answers false on bad or truncated
    // data and leaves the attribute as it was then.
    static void writeAttributeFields(ioWriteContext& out, const VectorStrokeAttributeBase& attribute);
    static bool readAttributeFields(ioReadContext& in, int32_t kind, VectorStrokeAttributeBase& attribute);

protected:
    friend class epKernel::Creator<VectorStroke>;
    VectorStroke();
    explicit VectorStroke(epKernel::IPFContext& context);
    ~VectorStroke() override;

private:
    friend struct VectorStrokeSchema;
    void init();
    void takeReadAttribute();

    // A member of the layer's graph, neither owned nor counted.
    epKernel::Entity* m_curve = nullptr;
    kr::Reference<VectorStrokeAttributeBase> m_attribute;
    bool m_guide = false;
    bool m_visible = true;
    bool m_quantized = false;
    ilTileManager m_lastBound;
    EDirty m_dirty = eDirtyNone;
    // Filled by the reader of the attribute sub-packet until the attribute
    // entity is known.
    epKernel::Entity* m_ioAttribute = nullptr;
    epKernel::Entity* m_ioDefinition = nullptr;
    kr::Reference<VectorStrokeAttributeBase> m_ioFields;
    int32_t m_ioKind = 0;
    VectorStrokeAttributeType::Slot m_ioLegacy;
};

}  // namespace epIllustration
