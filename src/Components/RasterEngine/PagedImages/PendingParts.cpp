// Operations of the painting interface that is not built yet, answering
// their documented neutral value.
#include "RasterEngine/PagedImages/PagedImageState.h"

int PaintOps::InOperation() { return 0; }

// The paged image that owns a page table is not built yet: no parent has a
// seed, and bounds reported to a parent go nowhere.
#include "RasterEngine/PagedImages/SmartImage.h"

ilImage* SmartImageParentSeed(ilSmartImage*) { return nullptr; }
bool SmartImageParentSeedArea(ilSmartImage*, ilTile&) { return false; }
void SmartImageParentAddToBounds(ilSmartImage*, const ilTile&) {}
