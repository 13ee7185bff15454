#pragma once
// The application services the translator gives the CAD database runtime,
// and the start and stop of that runtime with the translator loaded as its
// extension module.
#include "Base/Utility/String.h"
#include "drawingbridge_export.h"
#include "ktdb/KtDb.h"

namespace epDWG {

class DRAWINGBRIDGE_API OrvelHostApplicationService : public KtDbHostApplicationServices {
public:
    static OrvelHostApplicationService& instance();
    const krString::IString& modulePath() const { return m_modulePath; }

    Ostd::ErrorStatus findFile(char16_t* out, int bufferLength, const char16_t* fileName, KtDbDatabase* db,
                               int hint) override;
    Ostd::ErrorStatus getRoamableRootFolder(const char16_t*& folder) override;
    Ostd::ErrorStatus getLocalRootFolder(const char16_t*& folder) override;
    bool loadApp(const char16_t* appName, int reason, bool printit, bool asCmd) override;

    bool m_loaded = false;
    bool m_initialised = false;

private:
    OrvelHostApplicationService();
    krString::IString m_modulePath;
};

DRAWINGBRIDGE_API bool initHostRuntime();
DRAWINGBRIDGE_API bool startHostRuntime();
DRAWINGBRIDGE_API void stopHostRuntime();
DRAWINGBRIDGE_API bool isHostRuntimeStarted();

}  // namespace epDWG

namespace OstdVersionInfo {
DRAWINGBRIDGE_API int releaseMinorVersion();
DRAWINGBRIDGE_API int getDwgVersion(int* dwgVersion);
}  // namespace OstdVersionInfo
