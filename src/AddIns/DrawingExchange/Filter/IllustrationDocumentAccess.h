#pragma once
// The illustration model's side of the checks after a drawing import.
#include "AddIns/DrawingExchange/Filter/DWGFileFilter.h"

namespace epDWG {

// Canvas, curves and deletion of an imported illustration; the filter uses
// it unless another access was set.
DRAWINGFILTER_API ImportedDocumentAccess& illustrationDocumentAccess();

}  // namespace epDWG
