#include "EffectCommands.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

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

struct EffectSetting {
    const char* name;
    double low, high;
    EffectSetter set;
};

struct EffectKind {
    const char* name;
    const char* stepName;
    std::function<bool(EffectFilter*)> is;
    std::vector<EffectSetting> settings;
};

template <class Filter> std::function<bool(EffectFilter*)> effectIs()
{
    return [](EffectFilter* f) { return dynamic_cast<Filter*>(f) != nullptr; };
}

template <class Filter> EffectSetter effectSet(std::function<void(Filter*, double)> set)
{
    return [set](EffectFilter* f, double v) {
        if (Filter* g = dynamic_cast<Filter*>(f))
            set(g, v);
    };
}

int effectWhole(double v)
{
    return static_cast<int>(std::lround(v));
}

std::vector<EffectSetting> effectShadowSettings()
{
    return {{"distance", 0, 1000, [](EffectFilter* f, double v) { f->setOffsetDistance(effectWhole(v)); }},
            {"size", 0, 1000, [](EffectFilter* f, double v) { f->setOffsetSize(effectWhole(v)); }},
            {"softness", 0, 100, [](EffectFilter* f, double v) { f->setSoftness(effectWhole(v)); }},
            {"opacity", 0, 100, [](EffectFilter* f, double v) { f->setOpacity(effectWhole(v)); }},
            {"direction", 0, 360, [](EffectFilter* f, double v) { f->setLightDirection(effectWhole(v)); }},
            {"noise", 0, 100, [](EffectFilter* f, double v) { f->setNoise(effectWhole(v)); }}};
}

const std::vector<EffectKind>& effectKinds()
{
    using namespace epIllustration;
    static const std::vector<EffectKind> kinds = {
        {"shadow", "Drop Shadow Effect", effectIs<ShadowEffectFilter>(), effectShadowSettings()},
        {"inner-shadow", "Inner Shadow Effect", effectIs<InnerShadowEffectFilter>(), effectShadowSettings()},
        {"inner-glow",
         "Inner Glow Effect",
         effectIs<InnerGlowEffectFilter>(),
         {{"radius", 0, 1000,
           effectSet<InnerGlowEffectFilter>([](auto* g, double v) { g->setRadius(float(v)); })},
          {"intensity", 0, 100,
           effectSet<InnerGlowEffectFilter>([](auto* g, double v) { g->setIntensity(float(v)); })}}},
        {"emboss",
         "Emboss Effect",
         effectIs<EmbossEffectFilter>(),
         {{"radius", 0, 1000,
           effectSet<EmbossEffectFilter>([](auto* g, double v) { g->setRadius(float(v)); })},
          {"angle", 0, 360, effectSet<EmbossEffectFilter>([](auto* g, double v) { g->setAngle(float(v)); })},
          {"intensity", 0, 100,
           effectSet<EmbossEffectFilter>([](auto* g, double v) { g->setIntensity(float(v)); })}}},
        {"sharpen-blur",
         "Sharpen Blur Effect",
         effectIs<SharpenBlurEffectFilter>(),
         {{"kind", 0, 1,
           effectSet<SharpenBlurEffectFilter>([](auto* g, double v) { g->setEffectType(effectWhole(v)); })},
          {"sharpness", 0, 100,
           effectSet<SharpenBlurEffectFilter>([](auto* g, double v) { g->setSharpness(float(v)); })},
          {"sharpen", 0, 100,
           effectSet<SharpenBlurEffectFilter>([](auto* g, double v) { g->setSharpenStrength(float(v)); })},
          {"blur", 0, 100,
           effectSet<SharpenBlurEffectFilter>([](auto* g, double v) { g->setBlurStrength(float(v)); })}}},
        {"colour-correction",
         "Color Correction Effect",
         effectIs<ColorCorrectionEffectFilter>(),
         {{"brightness", -100, 100, effectSet<ColorCorrectionEffectFilter>([](auto* g, double v) {
               g->setBrightness(effectWhole(v));
           })},
          {"contrast", -100, 100,
           effectSet<ColorCorrectionEffectFilter>([](auto* g, double v) { g->setContrast(effectWhole(v)); })},
          {"hue", -180, 180,
           effectSet<ColorCorrectionEffectFilter>([](auto* g, double v) { g->setShiftHue(effectWhole(v)); })},
          {"saturation", -100, 100, effectSet<ColorCorrectionEffectFilter>([](auto* g, double v) {
               g->setShiftSaturation(effectWhole(v));
           })},
          {"luminance", -100, 100, effectSet<ColorCorrectionEffectFilter>([](auto* g, double v) {
               g->setShiftLuminance(effectWhole(v));
           })}}},
        {"dodge-burn",
         "Dodge Burn Effect",
         effectIs<DodgeBurnEffectFilter>(),
         {{"kind", 0, 1,
           effectSet<DodgeBurnEffectFilter>([](auto* g, double v) { g->setEffectType(effectWhole(v)); })},
          {"red", 0, 255,
           effectSet<DodgeBurnEffectFilter>([](auto* g, double v) { g->setRed(effectWhole(v)); })},
          {"green", 0, 255,
           effectSet<DodgeBurnEffectFilter>([](auto* g, double v) { g->setGreen(effectWhole(v)); })},
          {"blue", 0, 255,
           effectSet<DodgeBurnEffectFilter>([](auto* g, double v) { g->setBlue(effectWhole(v)); })}}},
        {"colour-replace",
         "Color Replace Effect",
         effectIs<ColorReplaceEffectFilter>(),
         {{"hue", -180, 180,
           effectSet<ColorReplaceEffectFilter>([](auto* g, double v) { g->setTargetShiftH(float(v)); })},
          {"saturation", -100, 100,
           effectSet<ColorReplaceEffectFilter>([](auto* g, double v) { g->setTargetShiftS(float(v)); })},
          {"luminance", -100, 100,
           effectSet<ColorReplaceEffectFilter>([](auto* g, double v) { g->setTargetShiftL(float(v)); })},
          {"tolerance", 0, 1, effectSet<ColorReplaceEffectFilter>([](auto* g, double v) {
               g->setSourceToleranceRange(float(v));
           })}}},
        {"symmetry",
         "Symmetry Effect",
         effectIs<SymmetryEffectFilter>(),
         {{"kind", 0, 3,
           effectSet<SymmetryEffectFilter>([](auto* g, double v) { g->setSymmetryType(effectWhole(v)); })},
          {"angle", 0, 360,
           effectSet<SymmetryEffectFilter>([](auto* g, double v) { g->setAngleInDegrees(v); })},
          {"sections", 2, 64, effectSet<SymmetryEffectFilter>([](auto* g, double v) {
               g->setNumRadialSections(effectWhole(v));
           })}}},
    };
    return kinds;
}

// One filter of a layer, edited as one step of its own.
class HostEffectContext : public epIllustration::LayerEffectContext {
public:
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
    HostEffectContext(epIllustration::LayerGroupItem* item, const EffectKind& kind)
        : LayerEffectContext(item), m_kind(kind)
    {
    }
    ~HostEffectContext() override = default;

    const EffectKind& m_kind;
};

class EffectCommand : public OneShotCommand {
public:
    EffectCommand(epIllustration::Illustration* document, epKernel::OccurrenceRoot* view)
        : m_document(document), m_view(view)
    {
    }
    bool run(const std::vector<std::string>& args, StepLog& log, std::string& why) override
    {
        const EffectKind* kind = nullptr;
        for (const EffectKind& k : effectKinds())
            if (!args.empty() && args[0] == k.name)
                kind = &k;
        if (!kind) {
            why = "effect <filter> [<setting> <value> ...] | off; filters:";
            for (const EffectKind& k : effectKinds())
                why += std::string(" ") + k.name;
            return false;
        }
        const bool off = args.size() == 2 && args[1] == "off";
        std::vector<std::pair<const EffectSetting*, double>> given;
        for (size_t i = 1; !off && i < args.size(); i += 2) {
            const EffectSetting* setting = nullptr;
            for (const EffectSetting& s : kind->settings)
                if (args[i] == s.name)
                    setting = &s;
            char* end = nullptr;
            const double v = i + 1 < args.size() ? std::strtod(args[i + 1].c_str(), &end) : 0.0;
            if (!setting || !end || *end || !(v >= setting->low && v <= setting->high)) {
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
        if (!tool->getEffectFilter()) {
            why = "the active layer takes no effects";
            return false;
        }
        log.step(std::string("create ") + kind->stepName);
        if (!tool->start(m_view)) {
            why = "the effect did not start";
            return false;
        }
        tool->setEnabled(!off);
        for (const auto& [setting, v] : given)
            setting->set(tool->getEffectFilter(), v);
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
    epIllustration::Illustration* m_document;
    epKernel::OccurrenceRoot* m_view;
};

} // namespace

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
    return kr::Reference<epIllustration::LayerEffectContext>(tool.get());
}

bool setLayerEffect(epIllustration::LayerEffectContext* context, const std::string& filter, const std::string& setting,
                    double value, std::string& why)
{
    for (const EffectKind& k : effectKinds())
        if (filter == k.name)
            for (const EffectSetting& s : k.settings)
                if (setting == s.name) {
                    if (!(value >= s.low && value <= s.high)) {
                        why = setting + " from " + std::to_string(static_cast<int>(s.low)) + " to " +
                              std::to_string(static_cast<int>(s.high));
                        return false;
                    }
                    if (!context || !context->getEffectFilter()) {
                        why = "no filter to set";
                        return false;
                    }
                    s.set(context->getEffectFilter(), value);
                    return true;
                }
    why = "the " + filter + " filter has no setting \"" + setting + "\"";
    return false;
}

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

std::vector<EffectSettingRange> effectSettings(const std::string& filter)
{
    std::vector<EffectSettingRange> out;
    for (const EffectKind& k : effectKinds())
        if (filter == k.name)
            for (const EffectSetting& s : k.settings)
                out.push_back({s.name, s.low, s.high});
    return out;
}

void addEffectCommands(CommandLayer& layer, epIllustration::Illustration* document,
                       epKernel::OccurrenceRoot* view)
{
    layer.addCommand("effect", [document, view] { return std::make_unique<EffectCommand>(document, view); });
}

} // namespace krHost
