// The stored description of one fill: its kind, colour keys, gradient
// points, flood-fill tolerance and options, and texture mapping. The fill
// tool edits it and the fill warp operator renders it; two dirty flags carry
// the work between them.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/GraphOperators/ColorSequence.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/Support/ReferenceCount.h"
#include "drawdeck_export.h"

namespace epKernel {
class AddIn;
class CloneContext;
class Group;
class IPFContext;
}  // namespace epKernel

namespace epIllustration {

class FillContext;

class DRAWDECK_API FillInfo : public epKernel::Entity {
public:
    enum EGradientMode : int32_t {
        eFillSolid = 0,
        eFillLinear = 1,
        eFillRadial = 2,
        eFillTexture = 3,
        // What documents of the first revision stored as 3.
        eFillStoredTexture = 4,
    };

    class DRAWDECK_API FillInfoTxnState : public EntityTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;
        // Positions of the keys being restored and of the keys being left
        // by the last restore.
        const kr::vector<double>& restoredPositions() const { return m_restoredPositions; }
        const kr::vector<double>& leftPositions() const { return m_leftPositions; }

    protected:
        FillInfoTxnState() = default;
        ~FillInfoTxnState() override;

    private:
        EGradientMode m_mode = eFillLinear;
        double m_tolerance = 10.0;
        bool m_keepAlpha = false;
        bool m_sampleAllLayers = false;
        bool m_useExpand = false;
        krLinear::Point2 m_startPoint;
        krLinear::Point2 m_endPoint;
        double m_uRange = 1.0;
        double m_vRange = 1.0;
        double m_opacity = 100.0;
        bool m_uFlip = false;
        bool m_vFlip = false;
        kr::vector<ColorSequenceIndex> m_keys;
        kr::vector<double> m_leftPositions;
        kr::vector<double> m_restoredPositions;
    };

    // The marker of a gradient point the tool has not placed.
    static krLinear::Point2 unplacedPoint() { return krLinear::Point2(-1600, -1600); }

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static FillInfo* getAsFillInfo(epKernel::Entity* entity);
    // Null when the group refuses the type; bit 1 of flags makes the fill
    // transactable.
    static kr::Reference<FillInfo> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    FillInfo();
    // A fill being read: white to grey until the file says otherwise.
    explicit FillInfo(epKernel::IPFContext& context);

    EGradientMode getFloodFillType() const { return m_eGradientMode; }
    double getTolerance() const { return m_dTolerance; }
    bool isKeepAlpha() const { return m_bKeepAlpha; }
    const krLinear::Point2& getStartPoint() const { return m_startPoint; }
    const krLinear::Point2& getEndPoint() const { return m_endPoint; }
    const krLinear::Point2& getBiasPoint() const { return m_biasPoint; }
    bool getSampleAllLayers() const { return m_sampleAllLayers; }
    bool getUseExpand() const { return m_useExpand; }
    double getURange() const { return m_uRange; }
    double getVRange() const { return m_vRange; }
    double getOpacity() const { return m_opacity; }
    bool getUFlip() const { return m_uFlip; }
    bool getVFlip() const { return m_vFlip; }
    ColorSequence& getColorSequence() { return m_colorSequence; }
    const ColorSequence& getColorSequence() const { return m_colorSequence; }
    FillContext* getContext() const;
    // 0: the fill region must be recomputed; 1: the fill must be redrawn.
    bool getFillDirty(int index) const { return index >= 0 && index < 2 && m_fillDirty[index]; }
    bool hasFillDirty() const { return m_fillDirty[0] || m_fillDirty[1]; }

    int getColorSequenceSize() const { return m_colorSequence.getColorSequenceSize(); }
    const ColorSequenceIndex& getColorSequenceIndex(int i) const { return m_colorSequence.getColorSequenceIndex(i); }
    ColorSequenceIndex& getColorSequenceIndex(int i) { return m_colorSequence.getColorSequenceIndex(i); }
    PaintColor getColor(int index) const { return m_colorSequence.getKeyColor(index); }
    void getColor(int index, double& r, double& g, double& b) const { m_colorSequence.getKeyColor(index, r, g, b); }
    PaintColor getColor(double x) const { return m_colorSequence.getColor(x); }
    void getColor(double x, double& r, double& g, double& b) const { m_colorSequence.getColor(x, r, g, b); }
    void getBeforeIndex(double x, ColorSequenceIndex& out) const { m_colorSequence.getBeforeIndex(x, out); }
    void getAfterIndex(double x, ColorSequenceIndex& out) const { m_colorSequence.getAfterIndex(x, out); }
    bool isValidPos(double x) const { return m_colorSequence.isValidPos(x); }
    bool isValidToMoveColor(int index, double x) const { return m_colorSequence.isValidToMoveColor(index, x); }

    void setFloodFillType(EGradientMode mode);
    void setTolerance(double tolerance);
    void setUFlip(bool flip);
    void setVFlip(bool flip);
    void setOpacity(double opacity);
    void setURange(double range);
    void setVRange(double range);
    void setStartPoint(const krLinear::Point2& p);
    void setEndPoint(const krLinear::Point2& p);
    void setBiasPoint(const krLinear::Point2& p);
    void setColorSequence(const ColorSequence& sequence);
    void addColor(double x, const PaintColor& colour);
    bool removeColor(int index);
    bool removeColor(double x);
    bool changeColor(int index, const PaintColor& colour);
    bool changeColor(double x, const PaintColor& colour);
    bool moveColor(int index, double x);
    bool moveColor(double from, double to);
    void resetColorSequence();
    void setSampleAllLayers(bool on);
    void setUseExpand(bool on);
    void setKeepAlpha(bool on) { m_bKeepAlpha = on; }
    // Setting flag 0 also sets flag 1.
    void setFillDirty(int index, bool dirty);
    void resetFillDirtyFlags(bool dirty);
    void markModified(EModificationType kind) { modified(kind); }
    void setContext(FillContext* tool);

    // "<index:position> " for every key, then a new line, to standard output.
    void debug() const;

    void txnDestroy() override;
    void txnModify() override;
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

protected:
    ~FillInfo() override;

private:
    friend class FillInfoTxnState;
    friend struct FillInfoSchema;
    // Records the state for undo and sets the dirty flags of an edit.
    void edit(bool dirtyRegion, bool dirtyLook);

    EGradientMode m_eGradientMode = eFillLinear;
    double m_dTolerance = 10.0;
    bool m_bKeepAlpha = false;
    krLinear::Point2 m_startPoint;
    krLinear::Point2 m_endPoint;
    krLinear::Point2 m_biasPoint;
    ColorSequence m_colorSequence;
    // A new or read fill is drawn by the first evaluation after it.
    bool m_fillDirty[2] = {true, true};
    bool m_sampleAllLayers = false;
    bool m_useExpand = false;
    double m_uRange = 1.0;
    double m_vRange = 1.0;
    double m_opacity = 100.0;
    bool m_uFlip = false;
    bool m_vFlip = false;
    epSupport::WeakReference<FillContext> m_context;
};

// A fill bound to a text item: kept a solid fill in the text's font colour.
// The text is followed through a weak reference, so a text destroyed first
// leaves the fill unbound rather than dangling.
class DRAWDECK_API TextFillInfo : public FillInfo {
public:
    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static TextFillInfo* getAsTextFillInfo(epKernel::Entity* entity);
    static kr::Reference<TextFillInfo> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    TextFillInfo();
    explicit TextFillInfo(epKernel::IPFContext& context);

    epKernel::Entity* getVectorText() const;
    void setVectorText(epKernel::Entity* text);
    void onEntityModifed(epKernel::EntityModification& modification);
    void updateFillInfo();

    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

protected:
    ~TextFillInfo() override;

private:
    friend struct TextFillInfoAccess;
    void takeReadText();

    epSupport::WeakReference<epKernel::Entity> m_vectorText;
    // The text as read: filled now, or when the file's forward reference
    // resolves, after the read; taken at the next use.
    mutable epKernel::Entity* m_ioText = nullptr;
};

}  // namespace epIllustration
