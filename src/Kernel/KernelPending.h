// Operations of later kernel parts that the data model already calls. Each
// answers its failure value from KernelPending.cpp until its own file takes
// it over; the file only shrinks.
#pragma once

#include "Base/Utility/String.h"
#include "docframe_export.h"

namespace epKernel {

class AddIn;

namespace pending {

// Type registrations of classes whose types arrive later: each answers
// false (nothing registered).
DOCFRAME_API bool registerGalleryGroupType(AddIn* addIn);
DOCFRAME_API bool registerPresetType(AddIn* addIn);
DOCFRAME_API bool registerPresetGalleryType(AddIn* addIn);

}  // namespace pending
}  // namespace epKernel
