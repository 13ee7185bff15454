#include "AddIns/CommonModel/KzrBridge/KzrCurveData.h"

namespace epKzr {

EPKZRReactor::~EPKZRReactor() = default;

}  // namespace epKzr
