// The layer operations of the layers panel beyond the basic ones: folders
// (made, entered, left), masks (a luminance-mask layer over a layer, in a
// folder of their own; inverted, deleted), blend modes and merges. Each is
// one step of the page's history.
//
//   add-folder <name ...>        a folder on top of the active layer's folder
//   into <layer> <folder>        the layer moves to the top of the folder
//   out <layer>                  the layer moves out of its folder, above it
//   add-mask <layer>             the layer and an empty mask over it go into a
//                                folder where the layer was; the mask is active
//   invert-mask <mask>           what the mask hides it shows, and back
//   delete-mask <mask>           the mask goes; the layer shows whole again
//   blend <layer> <mode>         normal, multiply, darken, colour-burn, lighten,
//                                screen, colour-dodge, overlay, soft-light,
//                                hard-light, hue, saturation, colour
//   merge visible|group|all      the visible layers, the active folder, or all
//   crop-selection               the page cut to the selection's bounds
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace epKernel {
class Instance;
class OccurrenceRoot;
} // namespace epKernel
namespace epIllustration {
class Illustration;
}

namespace krHost {

class CommandLayer;

// The layer a script or the panel names; null for none.
using LayerByName = std::function<epKernel::Instance*(const std::string&)>;

void addLayerCommands(CommandLayer& layer, epIllustration::Illustration* document,
                      epKernel::OccurrenceRoot* view, LayerByName byName);
// The blend modes by their names in scripts, in value order (0 to 13).
const std::vector<std::string>& blendModeNames();
// A mask layer: a luminance mask (blend mode 14) or its inverse (15).
bool isMaskLayer(epKernel::Instance* instance);

} // namespace krHost
