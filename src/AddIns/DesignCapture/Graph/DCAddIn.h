// The graph's stored types. The add-in registers them at its start-up;
// programs that run without it (tests, benchmarks) register them under an
// add-in of their own.
#pragma once

#include "intentgraph_export.h"

namespace epKernel {
class AddIn;
}

namespace epDC {

INTENTGRAPH_API void registerGraphTypes(epKernel::AddIn* addIn);

}  // namespace epDC
