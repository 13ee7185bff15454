// The names under which user settings are stored; the texts are what the
// settings store holds, so they never change.
#pragma once

#include "propwell_export.h"

namespace epSupport {

// Holds declarations only: the texts are not visible to code that includes this header, so a key
// cannot serve in a constant expression or a static_assert. An object of the class carries no
// state of its own, and callers name a key through the class, as in SettingKeys::kAppName.
class PROPWELL_API SettingKeys {
public:
    // Copies nothing, since every data member is static. That is also why the default compiles: a
    // non-static const pointer member would make the assignment deleted.
    SettingKeys& operator=(const SettingKeys&) = default;

    // Here and in the keys below, the first const protects the characters and the second the
    // pointer, so a key cannot be turned to another text at run time. Compare keys by their
    // characters: == on two of these pointers compares addresses.
    static const char* const kCompanyName;
    static const char* const kAppName;
    static const char* const kWelcomeStartupShow;
    static const char* const kWorkingLanguageId;
    static const char* const kUtilityWindowGrp;
    static const char* const kPortfolioWindowsGrp;
    static const char* const kUserPrefsGrp;
    static const char* const kRecentFilesGrp;
    static const char* const kNavBarGrp;
    static const char* const kLastSaveFileFilterString;
    static const char* const kPositionKey;
    static const char* const kOffsetKey;
    static const char* const kVisibleKey;
    static const char* const kToolBarKey;
    static const char* const kAttribEditorKey;
    static const char* const kColorEditorKey;
    static const char* const kLayerMgrKey;
    static const char* const kPageMgrKey;
    static const char* const kAssetMgrKey;
    static const char* const kMainDocWindow;
    static const char* const kLastRunScreen;
    static const char* const kWindowPos;
    static const char* const kWindowSize;
    static const char* const kWindowState;
    static const char* const kWindowVisible;
    static const char* const kWindowPeekable;
    static const char* const kIsFirstRun;
    static const char* const kSuppressDWGWarning;
    static const char* const kSuppressImageSaveWarning;
    static const char* const kSuppressPresetDeleteWarning;
    static const char* const kMaxNumRecentFiles;
    static const char* const kMaxUndos;
    static const char* const kRenderDevice;
    static const char* const kRecentFileEntry;
    static const char* const kGuideCurveVisibility;
    static const char* const kLastSaveOpenPath;
    static const char* const kLastImportExportPath;
    static const char* const kLastActiveGallery;
    static const char* const kLastImportExportGalleryPath;
    static const char* const kLastImportExportTexturePath;
    static const char* const kShowCrosshairs;
    static const char* const kShowStampPreview;
    static const char* const kShowOutlineAllBrushes;
    static const char* const kShowOutlineEraser;
    static const char* const kShowOutlineLowIntensityBrush;
    static const char* const kStrokePreview;
    static const char* const kStylusSensitivity;
    static const char* const kLineSnapTolerance;
    static const char* const kEllipseSnapTolerance;
    static const char* const kMinCurveLength;
    static const char* const kCycleSmoothManip;
};

// Without extern, a const object at namespace scope has internal linkage, and this line would be a
// definition lacking its initializer.
PROPWELL_API extern const char* const gApplicationVersion;

}  // namespace epSupport
