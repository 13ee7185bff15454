// Raise, lower or set the pressure, size factor or intensity factor of
// the stamp points of vector strokes that lie under a painted mask.
#pragma once

#include <cstdint>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "drawdeck_export.h"

class ilSmartImage;
class ilTileManager;

namespace epKernel {
class Entity;
}

namespace epIllustration {

class StampPoint;
class VectorStrokeAttributeBase;

// What the modifiers read of the overwrite-pressure tool.
class DRAWDECK_API OverwritePressureContext {
public:
    virtual ~OverwritePressureContext();
    // 0 pressure, 1 size, 2 intensity.
    virtual int32_t getEffectType() const = 0;
    // 0 add, 1 set, 2 subtract.
    virtual int32_t getEffectMode() const = 0;
    // 0 .. 255.
    virtual int32_t getTolerance() const = 0;
    virtual double getMaxRadius() const = 0;
};

class DRAWDECK_API VectorStrokeModifer : public kr::ReferenceCount {
public:
    VectorStrokeModifer();
    ~VectorStrokeModifer() override;

    virtual void modify(VectorStrokeAttributeBase* attribute, StampPoint& point, double amount);
    bool modifyStampPoint(epKernel::Entity* stroke, int index);
    bool modifyVectorStroke(epKernel::Entity* stroke, const ilTileManager& damage);
    // Consumes the list.
    bool modifyVectorStrokes(kr::vector<epKernel::Entity*>& strokes, const ilTileManager& damage);

    OverwritePressureContext* m_context = nullptr;
    kr::Reference<ilSmartImage> m_maskImage;

protected:
    // The new value by the tool's mode, clamped to [lo, hi].
    double stepped(double current, double step, double amount, double lo, double hi) const;
};

class DRAWDECK_API PressureModifer : public VectorStrokeModifer {
public:
    void modify(VectorStrokeAttributeBase* attribute, StampPoint& point, double amount) override;
};

class DRAWDECK_API SizeModifer : public VectorStrokeModifer {
public:
    void modify(VectorStrokeAttributeBase* attribute, StampPoint& point, double amount) override;
};

class DRAWDECK_API IntensityModifer : public VectorStrokeModifer {
public:
    void modify(VectorStrokeAttributeBase* attribute, StampPoint& point, double amount) override;
};

// The modifier for the tool's effect type; null for another type.
DRAWDECK_API kr::Reference<VectorStrokeModifer> createVectorStrokeModifier(int32_t effectType);

}  // namespace epIllustration
