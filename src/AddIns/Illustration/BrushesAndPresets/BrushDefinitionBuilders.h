// The built-in catalogue states every brush as one expression on a
// temporary builder: the builder makes the stored definition up front,
// offers one chainable setter per property, and when the statement ends
// files the run-time brush in the brush list and leaves a committed copy
// with the registry, which keeps the definitions alive until shut-down.
#pragma once

#include <cstdint>
#include <vector>

#include "AddIns/Illustration/BrushesAndPresets/BrushTipDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrushDefinition.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "RasterEngine/BrushEngine/GenericFunction.h"
#include "drawdeck_export.h"

namespace epIllustration {

class BrushTipDefinition;
class BuiltInBrushDefinition;
class CustomBrushDefinition;

// Copies are shallow: the defaulted copy duplicates only the counted reference in m_tip, so both
// builders refer to one BrushTipDefinition and a change made to it through one shows in the other.
class DRAWDECK_API BuiltInTipDefn {
public:
    BuiltInTipDefn(const krString::CString& tipName, const krString::IString& label);
    virtual ~BuiltInTipDefn();
    BuiltInTipDefn(const BuiltInTipDefn&) = default;
    BuiltInTipDefn& operator=(const BuiltInTipDefn&) = default;

    // A plain pointer that adds no count: it stays good only while a builder or another reference
    // still holds the tip.
    BrushTipDefinition* getTip() const { return m_tip.get(); }
    // The setters return a builder reference so that calls can be chained. On a temporary, that
    // reference ends with the full expression: BuiltInTipDefn& t = BuiltInTipDefn(name,
    // label).aspect(0.5); compiles but leaves t dangling after the semicolon. Copy the builder if
    // it must last longer.
    BuiltInTipDefn& aspect(double v);
    BuiltInTipDefn& rotation(double v);
    BuiltInTipDefn& spacingBias(double v);
    BuiltInTipDefn& spacingNoise(double v);
    BuiltInTipDefn& rotateJitter(double v);
    BuiltInTipDefn& rotateToStroke(bool v);
    BuiltInTipDefn& profile(BrushProfile::BrushProfileType type);
    BuiltInTipDefn& profilePoints(const kr::vector<double>& points);
    BuiltInTipDefn& maskName(const krString::CString& name);
    BuiltInTipDefn& stampTextureName(const krString::CString& name);
    BuiltInTipDefn& radiusMinMaxFactors(double min, double max);
    BuiltInTipDefn& opacityMinMaxFactors(double min, double max);

private:
    kr::Reference<BrushTipDefinition> m_tip;
};

// A copy shares the definition through m_definition but takes its own m_committed, so two copies
// can disagree on whether the brush is filed. The destructor goes by the flag of the object being
// destroyed, so a copy made only for keeping has to carry the flag.
class DRAWDECK_API BuiltInBrushDefn {
public:
    BuiltInBrushDefn(int32_t type, const krString::CString& name, const krString::IString& label);
    BuiltInBrushDefn(const BuiltInBrushDefn& other) = default;
    BuiltInBrushDefn& operator=(const BuiltInBrushDefn& other) = default;
    // Files the brush unless committed.
    virtual ~BuiltInBrushDefn();

    BuiltInBrushDefinition* getDefinition() const { return m_definition.get(); }
    bool isCommitted() const { return m_committed; }
    // Taken by value: a chained argument is an lvalue, so the parameter is a second builder on the
    // same tip definition, not a second tip.
    BuiltInBrushDefn& tip(BuiltInTipDefn tip);
    BuiltInBrushDefn& guid(const krString::CString& text);
    BuiltInBrushDefn& icon(const krString::CString& path);
    BuiltInBrushDefn& tipIndexDefault(int32_t index);
    BuiltInBrushDefn& sizeMinMax(double min, double max);
    BuiltInBrushDefn& sizeDefault(double v);
    BuiltInBrushDefn& intensityDefault(double v);
    BuiltInBrushDefn& minRadiusCurve(double a, double b, double c);
    BuiltInBrushDefn& maxRadiusCurve(double a, double b, double c);
    BuiltInBrushDefn& minOpacityCurve(double a, double b, double c);
    BuiltInBrushDefn& maxOpacityCurve(double a, double b, double c);
    BuiltInBrushDefn& strengthCurve(double a, double b, double c);
    BuiltInBrushDefn& sharpnessCurve(double a, double b, double c);

private:
    kr::Reference<BuiltInBrushDefinition> m_definition;
    bool m_committed = false;
};

// Counts references and commits like BuiltInBrushDefn, but the stamp properties (aspect, rotation,
// spacing, profile, mask, texture) are set on the brush itself, so there is no tip() step.
class DRAWDECK_API CustomBrushDefn {
public:
    CustomBrushDefn(int32_t type, const krString::CString& name, const krString::IString& label);
    CustomBrushDefn(const CustomBrushDefn& other) = default;
    CustomBrushDefn& operator=(const CustomBrushDefn& other) = default;
    virtual ~CustomBrushDefn();

    CustomBrushDefinition* getDefinition() const { return m_definition.get(); }
    bool isCommitted() const { return m_committed; }
    CustomBrushDefn& guid(const krString::CString& text);
    CustomBrushDefn& icon(const krString::CString& path);
    CustomBrushDefn& minRadius(double v);
    CustomBrushDefn& maxRadius(double v);
    CustomBrushDefn& minOpacity(double v);
    CustomBrushDefn& maxOpacity(double v);
    CustomBrushDefn& aspect(double v);
    CustomBrushDefn& rotation(double v);
    CustomBrushDefn& spacingBias(double v);
    CustomBrushDefn& spacingNoise(double v);
    CustomBrushDefn& rotateToStroke(bool v);
    CustomBrushDefn& profile(BrushProfile::BrushProfileType type);
    CustomBrushDefn& profilePoints(const kr::vector<double>& points);
    CustomBrushDefn& maskName(const krString::CString& name);
    CustomBrushDefn& stampTextureName(const krString::CString& name);

private:
    kr::Reference<CustomBrushDefinition> m_definition;
    bool m_committed = false;
};

class DRAWDECK_API BrushDefnRegistry {
public:
    // Made on first use; deleted by the process shut-down signal.
    static BrushDefnRegistry* getInstance();
    void addBrush(const BuiltInBrushDefn& builder);
    void addBrush(const CustomBrushDefn& builder);
    void shutdown(bool);
    size_t builtInCount() const { return m_builtIn.size(); }
    // This is the live list, not a copy: a later addBrush may reallocate it and end references and
    // iterators taken from it.
    const std::vector<BuiltInBrushDefn>& builtIns() const { return m_builtIn; }
    const std::vector<CustomBrushDefn>& customs() const { return m_custom; }
    size_t customCount() const { return m_custom.size(); }
    virtual ~BrushDefnRegistry();

private:
    BrushDefnRegistry();
    // Passes the shut-down signal on to the registry; while owner is null a notice does nothing.
    struct Receiver : krRTB::SignalClient {
        BrushDefnRegistry* owner = nullptr;
        void onShutdown(bool forced)
        {
            // The call stays last: shut-down deletes the registry, and this receiver is a member
            // of it, so no field may be read afterwards.
            if (owner)
                owner->shutdown(forced);
        }
    };
    Receiver m_receiver;
    // Builders are held by value and have no move operations, so when the vector grows it copies
    // them and destroys the old ones, running their destructors. Stored elements must already be
    // committed, or growth would file the brushes again.
    std::vector<BuiltInBrushDefn> m_builtIn;
    std::vector<CustomBrushDefn> m_custom;
};

}  // namespace epIllustration
