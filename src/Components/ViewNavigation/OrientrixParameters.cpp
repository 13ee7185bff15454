/*
 * Gives the settings class an out-of-line virtual destructor with nothing to release.
 */
#include "ViewNavigation/OrientrixParameters.h"

namespace Orbwell {

OrientrixParameters::~OrientrixParameters() = default;

} // namespace Orbwell
