/*
 * Keeps one process-wide factory pointer, null until a caller installs one; install hands back the
 * pointer it replaced so that the caller can put it back, and deletes nothing.
 */
#include "AddIns/Illustration/SelectionManipulators/TextToolInterfaces.h"

namespace epIllustration {

namespace {
TextHandleFactory* s_handleFactory = nullptr;
}

TextTool::~TextTool() = default;
TextTransformTool::~TextTransformTool() = default;
TextHandleFactory::~TextHandleFactory() = default;
TextCanvasPane::~TextCanvasPane() = default;

TextHandleFactory* TextHandleFactory::get()
{
    return s_handleFactory;
}

TextHandleFactory* TextHandleFactory::install(TextHandleFactory* factory)
{
    TextHandleFactory* old = s_handleFactory;
    s_handleFactory = factory;
    return old;
}

} // namespace epIllustration
