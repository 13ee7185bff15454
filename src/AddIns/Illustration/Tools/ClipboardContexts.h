// Cut, copy and paste of layers through the kernel's group clipboard: the
// copied layer items, and the selected area of the selected layers kept as
// the page's clipboard image. Vector content pasted back into its own
// layer moves further with each paste.
#pragma once

#include "AddIns/Illustration/Tools/LayerCommandMacros.h"
#include "Base/Utility/Intern.h"
#include "Base/Utility/ReferenceCount.h"
#include "Kernel/Transactions/OperationContext.h"
#include "drawdeck_export.h"

namespace epKernel {
class OccurrenceRoot;
}

namespace epIllustration {

class DRAWDECK_API CutLayerContext : public epKernel::OperationContext {
    KR_LAYER_COMMAND_BASICS(CutLayerContext)
    static bool allowCutLayer(epKernel::OccurrenceRoot* root);
};

class DRAWDECK_API CopyLayerContext : public epKernel::OperationContext {
    KR_LAYER_COMMAND_BASICS(CopyLayerContext)
    static bool allowCopyLayer(epKernel::OccurrenceRoot* root);
};

class DRAWDECK_API PasteLayerContext : public epKernel::OperationContext {
    KR_LAYER_COMMAND_BASICS(PasteLayerContext)
    static bool allowPasteLayer(epKernel::OccurrenceRoot* root);
    // The x offset (y is its negative) of vector content pasted for the
    // paste count d: into its own layer 20 d, elsewhere 20 (d - 1).
    static double pasteOffset(int pasteCount, bool intoSourceGroup);
};

}  // namespace epIllustration
