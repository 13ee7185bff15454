// Until the page root and the illustration document live in this library,
// a canvas belongs to neither: there is no content to move and no document
// to tell.
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"

namespace epIllustration {

bool pageRootTransform(Canvas&, const krLinear::AffineMatrix2&) { return false; }

bool illustrationSizeChanged(Canvas&, int, int) { return false; }

}  // namespace epIllustration
