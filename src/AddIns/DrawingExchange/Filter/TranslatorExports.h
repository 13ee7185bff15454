#pragma once
// The translator's exported functions, looked up by name in the library the
// filter loads. A context operation is handed one reference of the context
// and releases it before it returns, on every path.
#include "Base/Utility/String.h"

namespace epKernel {
class AddIn;
class FileFilter;
class FileFilterExecuteContext;
}  // namespace epKernel

namespace epDWG {
class DWGImportOptions;

using TranslatorStartupFn = void (*)(epKernel::AddIn* translatorAddIn);
using TranslatorShutdownFn = void (*)();
using TranslatorResetFn = void (*)(epKernel::FileFilter* filter);
using TranslatorImportOptionsFn = void (*)(epKernel::FileFilter* filter, DWGImportOptions* options,
                                           const krString::IString& fileName);
using TranslatorPageSizeFn = void (*)(epKernel::FileFilter* filter, const krString::IString& source,
                                      double resolution, double& width, double& height);
using TranslatorContextFn = bool (*)(epKernel::FileFilter* filter, epKernel::FileFilterExecuteContext* context);
using TranslatorSaveFn = bool (*)(epKernel::FileFilter* filter, epKernel::FileFilterExecuteContext* context,
                                  bool saveAs);

// Names carry a prefix of their own: "open" and "shutdown" are C library names.
#define EP_DWG_TRANSLATOR_EXPORT(name) "epDWGTranslator_" #name
}  // namespace epDWG
