// A translator library for the loader's tests: counts its calls and checks
// that each context operation is handed a reference of its own.
#include "AddIns/DrawingExchange/Filter/TranslatorExports.h"
#include "Kernel/Persistence/FileFilter.h"

#define KR_FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int g_counts[8];  // startup, shutdown, reset, options, page size, open, save, import/export
int g_ownRefs = 0;  // operations that saw more than the caller's reference

bool take(epKernel::FileFilterExecuteContext* c)
{
    if (c && c->refs() >= 2)
        ++g_ownRefs;
    if (c)
        c->unref();
    return true;
}
}  // namespace

KR_FAKE_EXPORT void epDWGTranslator_startup(epKernel::AddIn*) { ++g_counts[0]; }
#ifndef KR_FAKE_LEAVE_OUT_SHUTDOWN
KR_FAKE_EXPORT void epDWGTranslator_shutdown() { ++g_counts[1]; }
#endif
KR_FAKE_EXPORT void epDWGTranslator_reset(epKernel::FileFilter*) { ++g_counts[2]; }
KR_FAKE_EXPORT void epDWGTranslator_getImportedFileOptions(epKernel::FileFilter*, epDWG::DWGImportOptions*,
                                                           const krString::IString&)
{
    ++g_counts[3];
}
KR_FAKE_EXPORT void epDWGTranslator_getPageSize(epKernel::FileFilter*, const krString::IString&, double resolution,
                                                double& width, double& height)
{
    ++g_counts[4];
    width = resolution * 2;
    height = resolution;
}
KR_FAKE_EXPORT bool epDWGTranslator_open(epKernel::FileFilter*, epKernel::FileFilterExecuteContext* c)
{
    ++g_counts[5];
    return take(c);
}
KR_FAKE_EXPORT bool epDWGTranslator_save(epKernel::FileFilter*, epKernel::FileFilterExecuteContext* c, bool saveAs)
{
    ++g_counts[6];
    take(c);
    return saveAs;
}
KR_FAKE_EXPORT bool epDWGTranslator_importFile(epKernel::FileFilter*, epKernel::FileFilterExecuteContext* c)
{
    ++g_counts[7];
    return take(c);
}
KR_FAKE_EXPORT bool epDWGTranslator_exportFile(epKernel::FileFilter*, epKernel::FileFilterExecuteContext* c)
{
    ++g_counts[7];
    return take(c);
}
KR_FAKE_EXPORT const int* fakeTranslatorCounts(int* ownRefs)
{
    *ownRefs = g_ownRefs;
    return g_counts;
}
