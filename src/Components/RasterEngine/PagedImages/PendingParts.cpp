// Operations of the painting interface that is not built yet, answering
// their documented neutral value.
#include "RasterEngine/PagedImages/PagedImageState.h"

int PaintOps::InOperation() { return 0; }
