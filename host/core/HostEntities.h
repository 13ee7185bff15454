// The host add-in's stored entities: the runner's mark (a number) and the
// pen stroke (its samples and the spline segments fitted to them).
#pragma once

#include <cstdint>
#include <vector>

#include "Kernel/DataModel/Entity.h"
#include "Kernel/ExtensionSystem/AddIn.h"

namespace epKernel {
class IPFContext;
}

namespace krHost {

class HostMark : public epKernel::Entity {
public:
    HostMark() = default;
    explicit HostMark(epKernel::IPFContext& c) : Entity(c) {}
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group*, int);
    const epKernel::EntityType& getType() const override { return *type(); }
    static epKernel::EntityType*& typeSlot();
    static epKernel::EntityType* type() { return typeSlot(); }
    static void registerType(epKernel::AddIn* addIn);
    int32_t value = 0;
};

// One fitted piece of a stroke: a clamped B-spline of `degree` whose
// control points hold `stride` numbers each (x, y, z and, when rational,
// the weight; the coordinates are not multiplied by it).
struct StrokeSegment {
    int32_t degree = 3;
    int32_t stride = 3;
    std::vector<double> knots;
    std::vector<double> controls;
    int controlCount() const { return stride > 0 ? static_cast<int>(controls.size()) / stride : 0; }
};

class HostStroke : public epKernel::Entity {
public:
    HostStroke();
    explicit HostStroke(epKernel::IPFContext& c);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group*, int);
    const epKernel::EntityType& getType() const override { return *type(); }
    static epKernel::EntityType*& typeSlot();
    static epKernel::EntityType* type() { return typeSlot(); }
    static void registerType(epKernel::AddIn* addIn);

    // Canvas units; one pressure and one time stamp per sample.
    std::vector<double> samples; // x0 y0 x1 y1 ...
    std::vector<double> pressures;
    std::vector<double> times;
    std::vector<StrokeSegment> segments;
};

// The host's add-in: registered before the kernel starts, it registers both
// entity types when the kernel starts it.
epKernel::AddIn& hostAddIn();

} // namespace krHost
