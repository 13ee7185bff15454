// The layer effects of the active layer, each switched on with its
// settings, or off, as one step:
//
//   effect <filter> [<setting> <value> ...]   on, with the settings given
//   effect <filter> off
//
// Filters and their settings: shadow and inner-shadow (distance, size,
// softness, opacity, direction, noise), inner-glow (radius, intensity),
// emboss (radius, angle, intensity), sharpen-blur (kind, sharpness, sharpen,
// blur), colour-correction (brightness, contrast, hue, saturation,
// luminance), dodge-burn (kind, red, green, blue), colour-replace (hue,
// saturation, luminance shifts of the colours within its tolerance of the
// source, tolerance) and symmetry (kind, angle, sections).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Base/Utility/ReferenceCount.h"

namespace epKernel {
class OccurrenceRoot;
}
namespace epIllustration {
class Illustration;
class LayerEffectContext;
}

namespace krHost {

class CommandLayer;

void addEffectCommands(CommandLayer& layer, epIllustration::Illustration* document,
                       epKernel::OccurrenceRoot* view);
// The filters by their names in scripts, and each one's settings with
// the range it takes.
struct EffectSettingRange {
    std::string name;
    double low, high;
    // What the panel starts with: a new filter's own value, or one that
    // shows the effect where that shows nothing (then given to the filter
    // as if typed).
    double initial;
    bool differsFromFilter;
};
const std::vector<std::string>& effectFilterNames();
std::vector<EffectSettingRange> effectSettings(const std::string& filter);
// What the panel says when the filter at these settings (name, value)
// leaves every pixel as it is (a correction or a replacement that shifts
// nothing, a dodge by black, a burn by white, kind none, a strength under
// 1), and how to see it work; empty otherwise. The filter's own
// changesNothing() decides, as it does for its pixels and the edit's step.
std::string effectUnchangedNote(const std::string& filter, const std::vector<std::pair<std::string, double>>& values);
// The active layer's filter made for an edit of its own: what is set on
// it up to the context's apply is one step. Null with why for an unknown
// filter or a layer that takes none. Not started.
kr::Reference<epIllustration::LayerEffectContext> makeLayerEffect(epIllustration::Illustration* document,
                                                                   const std::string& filter, std::string& why);
// One setting of the filter the context edits, checked against its range.
bool setLayerEffect(epIllustration::LayerEffectContext* context, const std::string& filter, const std::string& setting,
                    double value, std::string& why);

} // namespace krHost
