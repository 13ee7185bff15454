// The definition of one of the system's built-in brush kinds: defaults,
// size range, the response curves that turn a brush's size and intensity
// into the brush engine's radius and opacity ranges, and its tips.
#pragma once

#include <cstdint>
#include <vector>

#include "AddIns/Illustration/BrushesAndPresets/BrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushTipDefinition.h"
#include "Base/Utility/Vector.h"
#include "drawdeck_export.h"

namespace epIllustration {

class BrushTipDefinition;

class DRAWDECK_API BuiltInBrushDefinition : public BrushDefinition {
public:
    // Undo keeps the tip list, counted.
    class DRAWDECK_API BuiltInBrushDefinitionTxnState : public BrushDefinitionTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    protected:
        BuiltInBrushDefinitionTxnState() = default;
        ~BuiltInBrushDefinitionTxnState() override;

    private:
        // Not counted: the kernel keeps the tips an undo may bring back,
        // and the record may outlive them at teardown.
        kr::vector<BrushTipDefinition*> m_tips;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static BuiltInBrushDefinition* getAsBuiltInBrushDefinition(epKernel::Entity* entity);
    static kr::Reference<BuiltInBrushDefinition> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    void deepCopy(epKernel::CloneContext& context) override;
    void txnDestroy() override;
    // The tips go into the file ahead of the definition that names them.
    void write(epKernel::IPFWriteInterface* writer, bool skipIfDefined) override;

    bool isBuiltIn() const override { return true; }
    // The current tip's.
    void setStampTexture(const krString::IString& name, bool dropImage) override;
    const krString::IString& getStampTexture() const override;
    void setStampImage(kr::Reference<Image> image) override;
    using BrushDefinition::setStampImage;
    kr::Reference<Image> getStampImage() const override;
    kr::Reference<BrushParams> generateBrushParameters(const Brush* brush) override;

    double* getSizeRange() { return m_sizeRange; }
    const double* getSizeRange() const { return m_sizeRange; }
    static const double* getIntensityRange();
    double* getRadiusMinCurve() { return m_radiusCurves[0]; }
    double* getRadiusMaxCurve() { return m_radiusCurves[1]; }
    double* getOpacityMinCurve() { return m_opacityCurves[0]; }
    double* getOpacityMaxCurve() { return m_opacityCurves[1]; }
    double* getSharpnessCurve() { return m_sharpnessCurve; }
    double* getStrengthCurve() { return m_strengthCurve; }
    const double* getSharpnessCurve() const { return m_sharpnessCurve; }
    const double* getStrengthCurve() const { return m_strengthCurve; }

    double getSizeDefault() const { return m_sizeDefault; }
    void setSizeDefault(double v) { m_sizeDefault = v; }
    double getIntensityDefault() const { return m_intensityDefault; }
    void setIntensityDefault(double v) { m_intensityDefault = v; }
    int32_t getTipDefault() const { return m_tipDefault; }
    void setTipDefault(int32_t v) { m_tipDefault = v; }
    int32_t getSelectionTypeDefault() const { return m_selectionTypeDefault; }
    void setSelectionTypeDefault(int32_t v) { m_selectionTypeDefault = v; }
    int32_t getCurrentTip() const { return m_currentTip; }
    // Another tip drops the cached stamp source.
    void setCurrentTip(int32_t tip);

    // Recorded for undo.
    void addTipDefn(BrushTipDefinition* tip);
    // Null outside the list.
    BrushTipDefinition* getTipDefn(int32_t index) const;
    int32_t getNumOfTipDefn() const { return static_cast<int32_t>(m_tips.size()); }
    // Per tip; an index outside the list answers empty and changes nothing.
    const krString::IString& getStampTexture(int32_t tip) const;
    void setStampTexture(int32_t tip, const krString::IString& name, bool dropImage);
    kr::Reference<Image> getStampImage(int32_t tip) const;
    void setStampImage(int32_t tip, kr::Reference<Image> image);

    // Ranges of size and intensity as the brush engine's radius and opacity
    // ranges; false (out untouched) for a tip outside the list.
    bool computeMinMaxRadius(double size, int32_t tip, double out[2], bool mapped) const;
    bool computeMinMaxOpacity(double intensity, int32_t tip, double out[2], bool mapped) const;
    static void computeMappedRange(double x, const double range[2], const double scale[2], const double curves[2][3],
                                   double out[2]);
    static void computeRange(double x, const double range[2], const double scale[2], const double curves[2][3],
                             double out[2]);

protected:
    friend class epKernel::Creator<BuiltInBrushDefinition>;
    friend struct BuiltInBrushDefinitionSchema;
    BuiltInBrushDefinition();
    explicit BuiltInBrushDefinition(epKernel::IPFContext& context);
    ~BuiltInBrushDefinition() override;
    kr::Reference<BrushDefinition> makeCopy() const override;
    // Tips join the group their definition joins: a file stores them as
    // entities of their own.
    void setMembership(epKernel::Group* group) override;

private:
    void init();
    void adoptTip(BrushTipDefinition* tip);

    double m_sizeDefault = 0;
    double m_intensityDefault = 0;
    int32_t m_tipDefault = 0;
    int32_t m_selectionTypeDefault = 0;
    double m_sizeRange[2] = {0, 0};
    double m_radiusCurves[2][3] = {};
    double m_opacityCurves[2][3] = {};
    double m_sharpnessCurve[3] = {};
    double m_strengthCurve[3] = {};
    kr::vector<kr::Reference<BrushTipDefinition>> m_tips;
    int32_t m_currentTip = 0;
    // Reading slots of the stored tip references.
    std::vector<epKernel::Entity*> m_ioTipSlots;
};

}  // namespace epIllustration
