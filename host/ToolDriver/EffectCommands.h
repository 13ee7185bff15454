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
// saturation, luminance, tolerance) and symmetry (kind, angle, sections).
#pragma once

#include <string>
#include <vector>

namespace epKernel {
class OccurrenceRoot;
}
namespace epIllustration {
class Illustration;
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
};
const std::vector<std::string>& effectFilterNames();
std::vector<EffectSettingRange> effectSettings(const std::string& filter);

} // namespace krHost
