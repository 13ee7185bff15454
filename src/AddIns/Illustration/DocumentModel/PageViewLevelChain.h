// An item's own chain run at a level: its effects, their figures scaled to
// the level, and its opacity, as its own stages lay them at the full
// resolution.
#pragma once

#include <cstdint>
#include <vector>

#include "Base/Utility/Vector.h"
#include "RasterEngine/ImageGraph/ilTypes.h"

class ilImage;
class ilSmartImage;

namespace epIllustration {

class EffectFilter;
class Image;
class LayerGroupItem;

kr::vector<EffectFilter*> pageViewFiltersOf(const LayerGroupItem* item);

// Whether the item's chain gives its input as it is: no effect, and an
// opacity its opacity stage copies at.
bool pageViewChainIdentity(const LayerGroupItem* item);

// Whether the chain runs at a level as at the full resolution: each of
// its effects does (with perPixel, none reads around its pixel).
bool pageViewChainRuns(const LayerGroupItem* item, bool perPixel);

// Where the chain starts: its effects' input.
Image* pageViewChainInput(const LayerGroupItem* item);

// The chain's effects and their settings as one number.
uint64_t pageViewChainOf(const LayerGroupItem* item);

// The tiles (level pixels) widened by what the chain's effects reach
// from them at the level, each way: what a change of its input there
// changes of its output, and what its output there reads.
void pageViewChainReach(const kr::vector<EffectFilter*>& filters, int level, std::vector<ilTile>& tiles);

// The item's chain over the tile (level pixels) from its input's level
// (null: none) into out: its effects, their figures scaled to the level,
// over what they read around the tile, then its opacity, as its own
// stages lay them.
void pageViewRunChain(const LayerGroupItem* item, int level, ilSmartImage* input, const ilTile& t, ilSmartImage* out);

// A folder's opacity over its composite, as the folder's own chain lays it.
void pageViewFade(ilImage* from, ilSmartImage* to, double opacity, const ilTile& p);

} // namespace epIllustration
