/*
 * Lets a layer's effect filters be edited by name, either by the one-shot "effect" command or by a
 * caller that holds the edit open. A fixed table maps filter and setting names to ranges, setters
 * and getters, and the functions here look names up in it. An edit runs through a context that
 * finds the layer's filter of the chosen kind: it is created, started, set, then applied and ended
 * as one step, or ended without one when nothing changes. The table also serves the panel's
 * opening values and the note for settings that do nothing, both worked out on a filter outside
 * the page.
 */
#include "EffectCommands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/EffectFilters/ColorCorrectionEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/ColorReplaceEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/DodgeBurnEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/EffectFilter.h"
#include "AddIns/Illustration/EffectFilters/EffectOperator.h"
#include "AddIns/Illustration/EffectFilters/EmbossEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/InnerGlowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/InnerShadowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/ShadowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/SharpenBlurEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/SymmetryEffectFilter.h"
#include "AddIns/Illustration/Tools/EffectContexts.h"
#include "Base/Utility/Intern.h"
#include "CommandLayer.h"
#include "HostKernel.h"
#include "SessionTools.h"

namespace krHost {

using epIllustration::EffectFilter;

namespace {

using EffectSetter = std::function<void(EffectFilter*, double)>;
using EffectGetter = std::function<double(EffectFilter*)>;

// One named number of a filter. Both bounds are allowed values and are in the units the user
// types; set may convert them, as the replacement's hundredths are. Neither set nor get tests the
// range, so a caller checks low and high before it calls set.
struct EffectSetting {
    const char* name;
    double low, high;
    EffectSetter set;
    EffectGetter get;
    // Where the panel starts when the filter's own first value shows
    // nothing (a kind of none); unset for the filter's own.
    std::optional<double> opensAt = std::nullopt;
};

// One kind of filter. Pointers and references to entries are kept by running edits, so a kind
// handed to HostEffectContext has to live as long as the context does.
struct EffectKind {
    const char* name;
    const char* stepName;
    // Picks the layer's filter of this kind out of its operator's list; the first one it accepts
    // is the one edited.
    std::function<bool(EffectFilter*)> is;
    std::vector<EffectSetting> settings;
    // A filter of the kind as it starts, for its settings' first values.
    std::function<kr::Reference<EffectFilter>()> make;
};

// The test goes by class, so a null pointer fails it and a class derived from Filter passes it.
// Two kinds whose classes derive from one another would therefore need care in getEffectFilter,
// which takes the first match.
template <class Filter> std::function<bool(EffectFilter*)> effectIs()
{
    return [](EffectFilter* f) { return dynamic_cast<Filter*>(f) != nullptr; };
}

template <class Filter> std::function<kr::Reference<EffectFilter>()> effectMake()
{
    return [] { return kr::Reference<EffectFilter>(new Filter()); };
}

// Wraps a setter of one filter class as a setter on the base. Callers must spell out Filter, as in
// effectSet<Glow>, because it cannot be deduced from a lambda through std::function.
template <class Filter> EffectSetter effectSet(std::function<void(Filter*, double)> set)
{
    return [set](EffectFilter* f, double v) {
        // A null filter or one of another class is passed over without a word, so a caller learns
        // nothing from the call about whether the value landed.
        if (Filter* g = dynamic_cast<Filter*>(f))
            set(g, v);
    };
}

// The reading counterpart of effectSet. For a null filter or one of another class it gives 0,
// which looks the same as a true 0.
template <class Filter> EffectGetter effectGet(std::function<double(const Filter*)> get)
{
    return [get](EffectFilter* f) {
        const Filter* g = dynamic_cast<Filter*>(f);
        return g ? get(g) : 0.0;
    };
}

int effectWhole(double v)
{
    return static_cast<int>(std::lround(v));
}

// A replacement starts mapping its source band onto itself, where a shift
// does nothing: each setting of the panel puts the three channels in shift
// mode first, so that what the filter does follows the panel's values
// alone, in whatever order they were set.
EffectSetter effectReplaceSet(std::function<void(epIllustration::ColorReplaceEffectFilter*, double)> set)
{
    using namespace epIllustration;
    return effectSet<ColorReplaceEffectFilter>([set](ColorReplaceEffectFilter* g, double v) {
        // Each mode is written only where it is not shift yet, so a later setting on the same
        // filter goes straight to its value. The value itself comes last, once the three channels
        // are in shift mode.
        if (g->getTargetReplaceModeH() != kReplaceShift)
            g->setTargetReplaceModeH(kReplaceShift, kChannelHue);
        if (g->getTargetReplaceModeS() != kReplaceShift)
            g->setTargetReplaceModeS(kReplaceShift, kChannelSaturation);
        if (g->getTargetReplaceModeL() != kReplaceShift)
            g->setTargetReplaceModeL(kReplaceShift, kChannelLuminance);
        set(g, v);
    });
}

// Shared by the drop shadow and the inner shadow. The accessors used here belong to EffectFilter
// itself, so no cast is needed, unlike in the other kinds' settings. Each call builds a new list,
// and so each of the two kinds owns its own.
std::vector<EffectSetting> effectShadowSettings()
{
    return {{"distance", 0, 1000, [](EffectFilter* f, double v) { f->setOffsetDistance(effectWhole(v)); },
             [](EffectFilter* f) { return double(f->getOffsetDistance()); }},
            {"size", 0, 1000, [](EffectFilter* f, double v) { f->setOffsetSize(effectWhole(v)); },
             [](EffectFilter* f) { return double(f->getOffsetSize()); }},
            {"softness", 0, 100, [](EffectFilter* f, double v) { f->setSoftness(effectWhole(v)); },
             [](EffectFilter* f) { return double(f->getSoftness()); }},
            {"opacity", 0, 100, [](EffectFilter* f, double v) { f->setOpacity(effectWhole(v)); },
             [](EffectFilter* f) { return double(f->getOpacity()); }},
            {"direction", 0, 360, [](EffectFilter* f, double v) { f->setLightDirection(effectWhole(v)); },
             [](EffectFilter* f) { return double(f->getLightDirection()); }},
            {"noise", 0, 100, [](EffectFilter* f, double v) { f->setNoise(effectWhole(v)); },
             [](EffectFilter* f) { return double(f->getNoise()); }}};
}

// The one table behind the command, the panel and the note. Names must stay unique among the
// kinds, and among the settings of a kind: some lookups take the last match, setLayerEffect takes
// the first and effectSettings would list both.
const std::vector<EffectKind>& effectKinds()
{
    using namespace epIllustration;
    using Glow = InnerGlowEffectFilter;
    using Emboss = EmbossEffectFilter;
    using Sharpen = SharpenBlurEffectFilter;
    using Correct = ColorCorrectionEffectFilter;
    using Dodge = DodgeBurnEffectFilter;
    using Replace = ColorReplaceEffectFilter;
    using Mirror = SymmetryEffectFilter;
    // Built on the first call and never changed after, so addresses of its entries hold for the
    // rest of the run. Getters undo their setters' scaling: a colour-replace saturation of 50 is
    // stored as a shift of 0.5 and read back as 50. A last number in a setting, such as blur's 30,
    // is its opensAt.
    static const std::vector<EffectKind> kinds = {
        {"shadow", "Drop Shadow Effect", effectIs<ShadowEffectFilter>(), effectShadowSettings(),
         effectMake<ShadowEffectFilter>()},
        {"inner-shadow", "Inner Shadow Effect", effectIs<InnerShadowEffectFilter>(), effectShadowSettings(),
         effectMake<InnerShadowEffectFilter>()},
        {"inner-glow",
         "Inner Glow Effect",
         effectIs<Glow>(),
         {{"radius", 0, 1000, effectSet<Glow>([](auto* g, double v) { g->setRadius(float(v)); }),
           effectGet<Glow>([](const Glow* g) { return double(g->getRadius()); })},
          {"intensity", 0, 100, effectSet<Glow>([](auto* g, double v) { g->setIntensity(float(v)); }),
           effectGet<Glow>([](const Glow* g) { return double(g->getIntensity()); })}},
         effectMake<Glow>()},
        {"emboss",
         "Emboss Effect",
         effectIs<Emboss>(),
         {{"radius", 0, 1000, effectSet<Emboss>([](auto* g, double v) { g->setRadius(float(v)); }),
           effectGet<Emboss>([](const Emboss* g) { return double(g->getRadius()); })},
          {"angle", 0, 360, effectSet<Emboss>([](auto* g, double v) { g->setAngle(float(v)); }),
           effectGet<Emboss>([](const Emboss* g) { return double(g->getAngle()); })},
          {"intensity", 0, 100, effectSet<Emboss>([](auto* g, double v) { g->setIntensity(float(v)); }),
           effectGet<Emboss>([](const Emboss* g) { return double(g->getIntensity()); })}},
         effectMake<Emboss>()},
        {"sharpen-blur",
         "Sharpen Blur Effect",
         effectIs<Sharpen>(),
         // Kinds: none, sharpen, blur.
         {{"kind", 0, 2, effectSet<Sharpen>([](auto* g, double v) { g->setEffectType(effectWhole(v)); }),
           effectGet<Sharpen>([](const Sharpen* g) { return double(g->getEffectType()); }), Sharpen::kSharpen},
          {"sharpness", 0, 100, effectSet<Sharpen>([](auto* g, double v) { g->setSharpness(float(v)); }),
           effectGet<Sharpen>([](const Sharpen* g) { return double(g->getSharpness()); })},
          // The filter's own strengths move an edge by a few levels: the
          // panel opens where a person sees them work.
          {"sharpen", 0, 100, effectSet<Sharpen>([](auto* g, double v) { g->setSharpenStrength(float(v)); }),
           effectGet<Sharpen>([](const Sharpen* g) { return double(g->getSharpenStrength()); }), 10.0},
          {"blur", 0, 100, effectSet<Sharpen>([](auto* g, double v) { g->setBlurStrength(float(v)); }),
           effectGet<Sharpen>([](const Sharpen* g) { return double(g->getBlurStrength()); }), 30.0}},
         effectMake<Sharpen>()},
        {"colour-correction",
         "Color Correction Effect",
         effectIs<Correct>(),
         {{"brightness", -100, 100, effectSet<Correct>([](auto* g, double v) { g->setBrightness(effectWhole(v)); }),
           effectGet<Correct>([](const Correct* g) { return double(g->getBrightness()); })},
          {"contrast", -100, 100, effectSet<Correct>([](auto* g, double v) { g->setContrast(effectWhole(v)); }),
           effectGet<Correct>([](const Correct* g) { return double(g->getContrast()); })},
          {"hue", -180, 180, effectSet<Correct>([](auto* g, double v) { g->setShiftHue(effectWhole(v)); }),
           effectGet<Correct>([](const Correct* g) { return double(g->getShiftHue()); })},
          {"saturation", -100, 100,
           effectSet<Correct>([](auto* g, double v) { g->setShiftSaturation(effectWhole(v)); }),
           effectGet<Correct>([](const Correct* g) { return double(g->getShiftSaturation()); })},
          {"luminance", -100, 100,
           effectSet<Correct>([](auto* g, double v) { g->setShiftLuminance(effectWhole(v)); }),
           effectGet<Correct>([](const Correct* g) { return double(g->getShiftLuminance()); })}},
         effectMake<Correct>()},
        {"dodge-burn",
         "Dodge Burn Effect",
         effectIs<Dodge>(),
         // Kinds: none, dodge, burn.
         {{"kind", 0, 2, effectSet<Dodge>([](auto* g, double v) { g->setEffectType(effectWhole(v)); }),
           effectGet<Dodge>([](const Dodge* g) { return double(g->getEffectType()); }), Dodge::kDodge},
          {"red", 0, 255, effectSet<Dodge>([](auto* g, double v) { g->setRed(effectWhole(v)); }),
           effectGet<Dodge>([](const Dodge* g) { return double(g->getRed()); })},
          {"green", 0, 255, effectSet<Dodge>([](auto* g, double v) { g->setGreen(effectWhole(v)); }),
           effectGet<Dodge>([](const Dodge* g) { return double(g->getGreen()); })},
          {"blue", 0, 255, effectSet<Dodge>([](auto* g, double v) { g->setBlue(effectWhole(v)); }),
           effectGet<Dodge>([](const Dodge* g) { return double(g->getBlue()); })}},
         effectMake<Dodge>()},
        // Shifts of the colours the tolerance takes round the source: hue
        // in degrees, saturation and luminance in hundredths.
        {"colour-replace",
         "Color Replace Effect",
         effectIs<Replace>(),
         {{"hue", -180, 180, effectReplaceSet([](Replace* g, double v) { g->setTargetShiftH(float(v)); }),
           effectGet<Replace>([](const Replace* g) { return double(g->getTargetShiftH()); })},
          {"saturation", -100, 100,
           effectReplaceSet([](Replace* g, double v) { g->setTargetShiftS(float(v / 100)); }),
           effectGet<Replace>([](const Replace* g) { return double(g->getTargetShiftS()) * 100; })},
          {"luminance", -100, 100,
           effectReplaceSet([](Replace* g, double v) { g->setTargetShiftL(float(v / 100)); }),
           effectGet<Replace>([](const Replace* g) { return double(g->getTargetShiftL()) * 100; })},
          {"tolerance", 0, 1, effectReplaceSet([](Replace* g, double v) { g->setSourceToleranceRange(float(v)); }),
           effectGet<Replace>([](const Replace* g) { return double(g->getSourceToleranceRange()); })}},
         effectMake<Replace>()},
        {"symmetry",
         "Symmetry Effect",
         effectIs<Mirror>(),
         {{"kind", 0, 3, effectSet<Mirror>([](auto* g, double v) { g->setSymmetryType(effectWhole(v)); }),
           effectGet<Mirror>([](const Mirror* g) { return double(g->getSymmetryType()); })},
          {"angle", 0, 360, effectSet<Mirror>([](auto* g, double v) { g->setAngleInDegrees(v); }),
           effectGet<Mirror>([](const Mirror* g) { return g->getAngleInDegrees(); })},
          {"sections", 2, 64, effectSet<Mirror>([](auto* g, double v) { g->setNumRadialSections(effectWhole(v)); }),
           effectGet<Mirror>([](const Mirror* g) { return double(g->getNumRadialSections()); })}},
         effectMake<Mirror>()},
    };
    return kinds;
}

// One filter of a layer, edited as one step of its own.
class HostEffectContext : public epIllustration::LayerEffectContext {
public:
    // The notification waits until the object is fully built and held by a reference. Sent from
    // the constructor of the base, it could not reach the overrides below, which need m_kind.
    static kr::Reference<HostEffectContext> create(epIllustration::LayerGroupItem* item,
                                                   const EffectKind& kind)
    {
        kr::Reference<HostEffectContext> made(new HostEffectContext(item, kind));
        made->notifyContextCreated();
        return made;
    }
    krString::DynamicIString getOperationName() const override
    {
        return krString::intern_dynamic(krString::IString(m_kind.stepName, krString::UTF8Encoding));
    }
    // Searches the layer's filters anew at each call and keeps no pointer, so the answer follows
    // the operator's present list. Null means no item, no operator or no filter of this kind;
    // callers test for it before the edit starts. The pointer is borrowed from the layer.
    EffectFilter* getEffectFilter() const override
    {
        epIllustration::LayerGroupItem* item = getLayerGroupItem();
        epIllustration::EffectOperator* op = item ? item->getEffectOperator() : nullptr;
        if (!op)
            return nullptr;
        for (EffectFilter* f : op->getFilters())
            if (m_kind.is(f))
                return f;
        return nullptr;
    }

private:
    // Private, so that outside code has to go through create and cannot skip its notification.
    HostEffectContext(epIllustration::LayerGroupItem* item, const EffectKind& kind)
        : LayerEffectContext(item), m_kind(kind)
    {
    }
    ~HostEffectContext() override = default;

    // A reference into the static table of effectKinds, not a copy; a kind built on the stack
    // would leave it dangling.
    const EffectKind& m_kind;
};

// Does a whole edit in one run. The arguments are read and checked in full before the layer is
// looked at, so a mistyped setting changes nothing. On false, why holds the reason.
class EffectCommand : public OneShotCommand {
public:
    EffectCommand(epIllustration::Illustration* document, epKernel::OccurrenceRoot* view)
        : m_document(document), m_view(view)
    {
    }
    bool run(const std::vector<std::string>& args, StepLog& log, std::string& why) override
    {
        const EffectKind* kind = nullptr;
        // With no arguments the kind stays null, and the usage line with the filters' names is the
        // answer.
        for (const EffectKind& k : effectKinds())
            if (!args.empty() && args[0] == k.name)
                kind = &k;
        if (!kind) {
            why = "effect <filter> [<setting> <value> ...] | off; filters:";
            for (const EffectKind& k : effectKinds())
                why += std::string(" ") + k.name;
            return false;
        }
        // "off" counts only as the sole word after the filter. In "shadow off size 5" it is taken
        // for a setting's name and refused.
        const bool off = args.size() == 2 && args[1] == "off";
        std::vector<std::pair<const EffectSetting*, double>> given;
        // Walks name and value pairs: for "shadow size 20 opacity 50" i is 1, then 3, and two
        // settings are gathered. With "off" the walk is skipped. A filter name alone gathers none
        // and is still a valid command.
        for (size_t i = 1; !off && i < args.size(); i += 2) {
            const EffectSetting* setting = nullptr;
            for (const EffectSetting& s : kind->settings)
                if (args[i] == s.name)
                    setting = &s;
            char* end = nullptr;
            // A name with no value after it leaves end null, which the test below refuses.
            const double v = i + 1 < args.size() ? std::strtod(args[i + 1].c_str(), &end) : 0.0;
            // A non-null end must stand at the text's close, so "5x" is refused. The range test is
            // written as a negation so that "nan", which strtod reads and which fails every
            // comparison, is refused too.
            if (!setting || !end || *end || !(v >= setting->low && v <= setting->high)) {
                // Lists the ranges of the kind's settings whichever part was wrong. The bounds are
                // whole numbers, so the casts lose nothing; hue reads "-180-180".
                why = std::string(kind->name) + " settings:";
                // Appended, not concatenated: GCC 12's -Wrestrict misfires on a
                // literal plus a temporary string in Release.
                for (const EffectSetting& s : kind->settings)
                    why.append(" ")
                        .append(s.name)
                        .append(" ")
                        .append(std::to_string(static_cast<int>(s.low)))
                        .append("-")
                        .append(std::to_string(static_cast<int>(s.high)));
                return false;
            }
            // Only noted here and set later. A setting given twice is kept twice and set in order,
            // so "size 5 size 9" ends at 9.
            given.emplace_back(setting, v);
        }
        epIllustration::RootLayerGroup* root = m_document->getRootLayerGroup();
        epIllustration::LayerGroupItem* item =
            root && root->getActiveLayer()
                ? epIllustration::LayerGroupItem::getLayerGroupItem(root->getActiveLayer())
                : nullptr;
        if (!item || item->isLockedInHierarchy(false)) {
            why = item ? "the active layer is locked" : "no active layer";
            return false;
        }
        kr::Reference<HostEffectContext> tool = HostEffectContext::create(item, *kind);
        // Asked before start, so a layer without a filter of this kind is refused with no step
        // opened.
        if (!tool->getEffectFilter()) {
            why = "the active layer takes no effects";
            return false;
        }
        // Logged ahead of start, so the line is there even when start refuses.
        log.step(std::string("create ") + kind->stepName);
        if (!tool->start(m_view)) {
            why = "the effect did not start";
            return false;
        }
        // Any form but "off" turns the filter on, so "effect shadow" alone enables it with the
        // values it already has.
        tool->setEnabled(!off);
        for (const auto& [setting, v] : given)
            setting->set(tool->getEffectFilter(), v);
        // Settings that leave the page as it was make no step.
        if (tool->changesNothing()) {
            // The first argument is true here as it is after a refused apply, and false only after
            // an apply that returned 1. Still, this path is a success: it logs "end" and returns
            // true.
            tool->end(true, true, false);
            log.step("end");
            evaluateLayers(m_document);
            return true;
        }
        // Only a result of 1 counts as applied. The context is ended on both outcomes, and before
        // the layers are evaluated, so a refused edit does not stay open.
        const int applied = tool->apply(tool->getOperationName());
        tool->end(applied != 1, true, false);
        log.step(applied == 1 ? "end" : "abort");
        if (applied != 1) {
            why = "the effect was refused";
            return false;
        }
        evaluateLayers(m_document);
        return true;
    }

private:
    // Held as plain pointers and not owned: the document and the view must outlive the command.
    // The run uses the document without a null test.
    epIllustration::Illustration* m_document;
    epKernel::OccurrenceRoot* m_view;
};

} // namespace

// Opens an edit for a caller that keeps it going. It makes the same checks as the command but
// returns the context created and not started, with no value set. A refusal gives an empty
// reference and the reason in why; on success why is left as it was.
kr::Reference<epIllustration::LayerEffectContext> makeLayerEffect(epIllustration::Illustration* document,
                                                                   const std::string& filter, std::string& why)
{
    const EffectKind* kind = nullptr;
    for (const EffectKind& k : effectKinds())
        if (filter == k.name)
            kind = &k;
    if (!kind) {
        why = "no effect filter \"" + filter + "\"";
        return {};
    }
    epIllustration::RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
    epIllustration::LayerGroupItem* item =
        root && root->getActiveLayer() ? epIllustration::LayerGroupItem::getLayerGroupItem(root->getActiveLayer())
                                       : nullptr;
    if (!item || item->isLockedInHierarchy(false)) {
        why = item ? "the active layer is locked" : "no active layer";
        return {};
    }
    kr::Reference<HostEffectContext> tool = HostEffectContext::create(item, *kind);
    if (!tool->getEffectFilter()) {
        why = "the active layer takes no effects";
        return {};
    }
    // The returned reference is made while tool still holds the context, so the context is not
    // released between the two.
    return kr::Reference<epIllustration::LayerEffectContext>(tool.get());
}

// Sets one value on an open edit. The filter name should be that of the kind the context was made
// for, because the setters built by effectSet pass over a filter of another class. An unknown
// filter and an unknown setting both fall through to the last message.
bool setLayerEffect(epIllustration::LayerEffectContext* context, const std::string& filter, const std::string& setting,
                    double value, std::string& why)
{
    for (const EffectKind& k : effectKinds())
        if (filter == k.name)
            for (const EffectSetting& s : k.settings)
                if (setting == s.name) {
                    // Both bounds pass: a tolerance of 0 or 1 is taken, 1.5 is not. The negated
                    // form turns a NaN away as well.
                    if (!(value >= s.low && value <= s.high)) {
                        why = setting + " from " + std::to_string(static_cast<int>(s.low)) + " to " +
                              std::to_string(static_cast<int>(s.high));
                        return false;
                    }
                    if (!context || !context->getEffectFilter()) {
                        why = "no filter to set";
                        return false;
                    }
                    // The value goes to the layer's filter at once, rounded by the setter where
                    // the setting is whole: a brightness of 12.6 is set as 13.
                    s.set(context->getEffectFilter(), value);
                    return true;
                }
    why = "the " + filter + " filter has no setting \"" + setting + "\"";
    return false;
}

// The names in the table's order, gathered once; the returned reference stays valid for the rest
// of the run.
const std::vector<std::string>& effectFilterNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const EffectKind& k : effectKinds())
            out.push_back(k.name);
        return out;
    }();
    return names;
}

// Ranges and opening values for a panel, in the table's order. An unknown filter gives an empty
// list.
std::vector<EffectSettingRange> effectSettings(const std::string& filter)
{
    std::vector<EffectSettingRange> out;
    for (const EffectKind& k : effectKinds())
        if (filter == k.name) {
            // The first values are read off a new filter, not the layer's, so the answer does not
            // depend on what the page already holds.
            const kr::Reference<EffectFilter> fresh = k.make();
            for (const EffectSetting& s : k.settings) {
                // A first value outside the range is moved to the nearest bound: with a range of 2
                // to 64, a 1 would show as 2.
                const double own = std::clamp(s.get(fresh.get()), s.low, s.high);
                const double opens = s.opensAt ? *s.opensAt : own;
                // The last field tells that the panel opens away from the filter's own value, so
                // that showing the panel's number is not the same as having set it. Blur opens at
                // 30 and is marked unless the filter itself starts at 30. Without opensAt the two
                // are copies, so the exact comparison is sound.
                out.push_back({s.name, s.low, s.high, opens, opens != own});
            }
        }
    return out;
}

// Tells the user why the values given would change nothing and what to alter. It is empty when
// they would change something or when the filter is unknown.
std::string effectUnchangedNote(const std::string& filter, const std::vector<std::pair<std::string, double>>& values)
{
    const EffectKind* kind = nullptr;
    for (const EffectKind& k : effectKinds())
        if (filter == k.name)
            kind = &k;
    if (!kind)
        return {};
    // The filter as the panel's values make it, asked what the layer's
    // filter is asked when it draws and when an edit ends: one rule for the
    // note, the pixels and the step.
    // Made outside any document, it is not transacted: the step a try
    // holds open takes nothing of it.
    const kr::Reference<EffectFilter> made = kind->make();
    // Unknown names and values out of range are skipped without a message. A setting not passed in
    // keeps the filter's own first value, not the panel's opensAt, so a caller that wants the
    // panel's state passes what the panel shows.
    for (const auto& [name, v] : values)
        for (const EffectSetting& s : kind->settings)
            if (name == s.name && v >= s.low && v <= s.high)
                s.set(made.get(), v);
    if (!made->changesNothing())
        return {};
    const std::string same = "As set it leaves the page as it is: ";
    using namespace epIllustration;
    // Names one cause at a time, in order: the kind, then the strength, then the sharpness. With
    // kind 0 and sharpen 0 only the kind is named; the strength comes up once a kind is chosen.
    if (const auto* sharpen = dynamic_cast<const SharpenBlurEffectFilter*>(made.get())) {
        const int k = sharpen->getEffectType();
        if (k != SharpenBlurEffectFilter::kSharpen && k != SharpenBlurEffectFilter::kBlur)
            return same + "choose kind 1 or 2.";
        if (sharpen->strength() < 1)
            return same + (k == SharpenBlurEffectFilter::kSharpen ? "raise sharpen to 1 or more."
                                                                   : "raise blur to 1 or more.");
        return same + "raise sharpness from 0.";
    }
    // The advice turns with the kind, as the two are idle at opposite ends: dodge is told to go up
    // from 0, burn to go down from 255.
    if (const auto* dodge = dynamic_cast<const DodgeBurnEffectFilter*>(made.get())) {
        const int k = dodge->getEffectType();
        if (k != DodgeBurnEffectFilter::kDodge && k != DodgeBurnEffectFilter::kBurn)
            return same + "choose kind 1 or 2.";
        return same + (k == DodgeBurnEffectFilter::kDodge ? "raise red, green or blue from 0."
                                                          : "lower red, green or blue from 255.");
    }
    // The other kinds share this general hint.
    return same + "shift a value from 0.";
}

void addEffectCommands(CommandLayer& layer, epIllustration::Illustration* document,
                       epKernel::OccurrenceRoot* view)
{
    // The factory copies the two pointers, not what they point to, so both objects must live as
    // long as the layer may call it. Each call makes a new command, and no state passes from one
    // to the next.
    layer.addCommand("effect", [document, view] { return std::make_unique<EffectCommand>(document, view); });
}

} // namespace krHost
