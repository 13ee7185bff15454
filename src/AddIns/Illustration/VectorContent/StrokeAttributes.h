// The stored record of how a vector stroke is painted: the brush definition
// and brush settings it was drawn with, its colour and its stamp points.
// Brush settings may be shared with other strokes and with the current
// brush, so every setter paints into a copy.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/VectorContent/StampPoints.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/Entity.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "drawdeck_export.h"

namespace epKernel {
// Forward declarations are enough here because this header uses these types only through pointers,
// references and counted references. Code that calls their members includes their own headers.
class AddIn;
template <class T>
class Creator;
class CloneContext;
class Group;
class IPFContext;
}  // namespace epKernel

namespace epIllustration {

class BrushDefinition;
class BuiltInBrush;
class BuiltInBrushDefinition;
class CustomBrush;
class CustomBrushDefinition;
class Image;

// Common part of every stroke attribute: colour, stamp points, brush definition and brush
// settings. A plain base object answers false to both isBuiltIn() and isCustom(). Each derived
// class turns exactly one of them to true, so callers test these before reading settings that only
// one kind has.
class DRAWDECK_API VectorStrokeAttributeBase : public epKernel::Entity {
public:
    using StampPoint = epIllustration::StampPoint;
    using StampPoints = epIllustration::StampPoints;
    // Style 1 gives a new attribute the default taper.
    enum EStrokeStyle : int32_t { eNoStyle = 0, eDefaultTaper = 1 };

    // Undo record with a slot for each of the four data members of the attribute. Its constructor
    // and destructor are protected, so outside code can neither place one on the stack nor delete
    // it; it is obtained from create() and lives by its reference count.
    class DRAWDECK_API VectorStrokeAttributeBaseState : public EntityTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        // The object arrives as void*, so the compiler cannot check it. The caller must pass the
        // kind of entity this state was made for, here and in restore().
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    protected:
        VectorStrokeAttributeBaseState() = default;
        ~VectorStrokeAttributeBaseState() override;

    private:
        PaintColor m_color;
        StampPoints m_points;
        // Not counted: the kernel keeps a definition an undo may bring back.
        BrushDefinition* m_definition = nullptr;
        // Counted, unlike the definition above: while this record holds the old settings they stay
        // alive, even after the attribute has moved on to a new copy.
        kr::Reference<BrushAttribute> m_attribute;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    // Virtual, so it answers for the object's real class, while the static type() answers for the
    // class it is named on. A derived class that left out this override would report itself as its
    // base.
    const epKernel::EntityType& getType() const override;
    static VectorStrokeAttributeBase* getAsVectorStrokeAttributeBase(epKernel::Entity* entity);
    static kr::Reference<VectorStrokeAttributeBase> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void deepCopy(epKernel::CloneContext& context) override;
    void txnDestroy() override;
    void setMembership(epKernel::Group* group) override;

    // Virtual because the parameters depend on the kind of brush; both derived classes replace it.
    virtual kr::Reference<BrushParams> getBrushParams();
    virtual bool isBuiltIn() const { return false; }
    virtual bool isCustom() const { return false; }

    const PaintColor& getColor() const { return m_color; }
    void setColor(const PaintColor& color);
    const StampPoints& getStampPoints() const { return m_stampPoints; }
    // Hands out the member itself, so edits made through it bypass setStampPoints() and the other
    // setters of this class. Overload resolution picks this version on every non-const attribute,
    // even when the caller only reads; go through a const reference to get the read-only one.
    StampPoints& getStampPoints() { return m_stampPoints; }
    void setStampPoints(const StampPoints& points);
    int getNumOfSPs() const { return m_stampPoints.getNumOfSPs(); }
    // The index goes straight on to the stamp points; this class adds no range check. The same
    // holds for the writable overload.
    const StampPoint& getStampPoint(int i) const { return m_stampPoints.getStampPoint(i); }
    StampPoint& getStampPoint(int i) { return m_stampPoints.getStampPoint(i); }
    int getStampPointIndex(double t) const { return m_stampPoints.getStampPointIndex(t); }
    void addStampPoint(const StampPoint& point);
    void quantizeStampPoints(int count);
    void useDefaultStampPoints();
    bool getUseDefaultStampPoints() const { return m_stampPoints.getUseDefaultStampPoints(); }
    void setUseDefaultStampPoints(bool v);
    bool hasQuantized() const { return m_stampPoints.hasQuantized(); }
    void setQuantized(bool v);
    double getDeltaT() const { return m_stampPoints.getDeltaT(); }
    void setDeltaT(double step);
    // Touches only the stamp points. Colour, definition and settings have no dirty mark in this
    // class.
    void resetDirty() { m_stampPoints.resetDirty(); }

    // Uncounted pointer, null when no definition is set. Take a counted reference if it must
    // outlive a later setBrushDefn(), which can release the old definition.
    BrushDefinition* getBrushDefn() const { return m_definition.get(); }
    void setBrushDefn(kr::Reference<BrushDefinition> definition);
    // 0 without a definition.
    int32_t getBrushType() const;
    // Also uncounted. The settings behind it may belong to other strokes as well, so writing
    // through this pointer would repaint those too; change them through the setters.
    BrushAttribute* getBrushAttribute() const { return m_attribute.get(); }
    void setBrushAttribute(kr::Reference<BrushAttribute> attribute);

protected:
    // The constructors are protected, so the factory needs friendship to reach them. Friendship is
    // not inherited, which is why each derived class names its own Creator again.
    friend class epKernel::Creator<VectorStrokeAttributeBase>;
    VectorStrokeAttributeBase();
    explicit VectorStrokeAttributeBase(epKernel::IPFContext& context);
    ~VectorStrokeAttributeBase() override;
    // Per-class copying step. Both derived classes override it to supply their own kind, whereas
    // neither redeclares clone().
    virtual kr::Reference<VectorStrokeAttributeBase> makeCopy() const;
    // The brush settings copied into a fresh attribute of their own, the one
    // a setter then writes.
    BrushAttribute* ownBrushAttribute();

private:
    void init();

    PaintColor m_color;
    StampPoints m_stampPoints;
    // The live attribute counts its definition, so the definition stays alive for as long as a
    // stroke attribute uses it.
    kr::Reference<BrushDefinition> m_definition;
    kr::Reference<BrushAttribute> m_attribute;
};

// Attribute for strokes drawn with a built-in brush. It adds no data: tip, size, intensity and
// rotation are read from and written to the brush settings held by the base.
class DRAWDECK_API BuiltInVectorStrokeAttribute : public VectorStrokeAttributeBase {
public:
    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static BuiltInVectorStrokeAttribute* getAsBuiltInVectorStrokeAttribute(epKernel::Entity* entity);
    static kr::Reference<BuiltInVectorStrokeAttribute> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    void deepCopy(epKernel::CloneContext& context) override;

    kr::Reference<BrushParams> getBrushParams() override;
    bool isBuiltIn() const override { return true; }

    BuiltInBrushDefinition* getBuiltInBrushDefn() const;
    // The inherited setBrushAttribute() accepts any BrushAttribute, so this class alone does not
    // guarantee that the settings held are of the built-in kind. The getters below therefore need
    // a fallback.
    BuiltInBrushAttribute* getBuiltInBrushAttribute() const;
    // A brush attribute of another kind answers the defaults of a new one.
    int32_t getTip() const;
    void setTip(int32_t tip);
    double getSize(bool clamped) const;
    void setSize(double size);
    double getIntensity(bool clamped) const;
    void setIntensity(double intensity);
    double getRotation() const;
    void setRotation(double rotation);
    const double* getSizeRange() const;
    const double* getIntensityRange() const;
    // Null without a built-in definition.
    kr::Reference<BuiltInBrush> getStrokeBy() const;

protected:
    friend class epKernel::Creator<BuiltInVectorStrokeAttribute>;
    BuiltInVectorStrokeAttribute();
    explicit BuiltInVectorStrokeAttribute(epKernel::IPFContext& context);
    ~BuiltInVectorStrokeAttribute() override;
    kr::Reference<VectorStrokeAttributeBase> makeCopy() const override;

private:
    BuiltInBrushAttribute* writable();
};

// Attribute for strokes drawn with a custom brush. Its data lives in two places: the numeric
// settings and modes in the brush settings, the stamp image in the definition. That is why
// setStampImage() replaces the definition while the other setters work on the settings.
class DRAWDECK_API CustomVectorStrokeAttribute : public VectorStrokeAttributeBase {
public:
    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static CustomVectorStrokeAttribute* getAsCustomVectorStrokeAttribute(epKernel::Entity* entity);
    static kr::Reference<CustomVectorStrokeAttribute> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    void deepCopy(epKernel::CloneContext& context) override;

    kr::Reference<BrushParams> getBrushParams() override;
    bool isCustom() const override { return true; }

    CustomBrushDefinition* getCustomBrushDefn() const;
    CustomBrushAttribute* getCustomBrushAttribute() const;

    double getMinRadius() const;
    // Each end of a range is set separately. To move a radius range from 2..4 up to 6..8, set the
    // maximum first: the steps are 2..8, then 6..8, and the minimum never passes the maximum.
    // Going down, start with the minimum. Opacity works the same way.
    void setMinRadius(double v);
    double getMaxRadius() const;
    void setMaxRadius(double v);
    double getMinOpacity() const;
    void setMinOpacity(double v);
    double getMaxOpacity() const;
    void setMaxOpacity(double v);
    double getAspect() const;
    void setAspect(double v);
    double getRotation() const;
    void setRotation(double v);
    double getSpacingBias() const;
    void setSpacingBias(double v);
    double getSpacingNoise() const;
    void setSpacingNoise(double v);
    double getRotationJitter() const;
    void setRotationJitter(double v);
    bool getRotateToStrokeFlag() const;
    void setRotateToStrokeFlag(bool v);
    BrushProfile::BrushProfileType getProfileType() const;
    void setProfileType(BrushProfile::BrushProfileType v);
    // Returned by value, so editing the result leaves the stroke unchanged until it is passed back
    // to setProfilePoints().
    kr::vector<double> getProfilePoints() const;
    void setProfilePoints(const kr::vector<double>& v);
    BrushAttribute::EStampMode getStampMode() const;
    void setStampMode(BrushAttribute::EStampMode v);
    BrushParams::EBrushMode getBrushMode() const;
    void setBrushMode(BrushParams::EBrushMode v);

    kr::Reference<Image> getStampImage() const;
    // Onto a copy of the definition under a new GUID: strokes that share the
    // old one keep their stamp.
    void setStampImage(kr::Reference<Image> image);
    // Null without a custom definition.
    kr::Reference<CustomBrush> getStrokeBy() const;

protected:
    friend class epKernel::Creator<CustomVectorStrokeAttribute>;
    CustomVectorStrokeAttribute();
    explicit CustomVectorStrokeAttribute(epKernel::IPFContext& context);
    ~CustomVectorStrokeAttribute() override;
    kr::Reference<VectorStrokeAttributeBase> makeCopy() const override;

private:
    // Returns a reference, so readers always get an object and need no null test. It is const
    // because the settings may be shared; writes go through writable().
    const CustomBrushAttribute& settings() const;
    CustomBrushAttribute* writable();
};

}  // namespace epIllustration
