/*
 * Defines the text behind the SettingKeys constants, along with the application's version string.
 * The members are plain pointers to string literals and nothing here runs or depends on order. A
 * value stored under one of these texts is found again only under the same text, so changing a
 * literal cuts the link to whatever was saved with the old one.
 */
#include "Kernel/Support/SettingKeys.h"

namespace epSupport {

// Both the characters and the pointer are const. Initialised from a literal, the constants are
// ready before dynamic initialisation begins, so constructors of static objects can use them.
const char* const SettingKeys::kCompanyName = "Quendrix";
const char* const SettingKeys::kAppName = "Quillcraft Vereroru";
const char* const SettingKeys::kWelcomeStartupShow = "WelcomeStartupShowValue";
const char* const SettingKeys::kWorkingLanguageId = "WorkingLanguageId";
const char* const SettingKeys::kUtilityWindowGrp = "UtilityWindows";
const char* const SettingKeys::kPortfolioWindowsGrp = "PortfolioWindows";
const char* const SettingKeys::kUserPrefsGrp = "UserPreferences";
const char* const SettingKeys::kRecentFilesGrp = "RecentFiles";
const char* const SettingKeys::kNavBarGrp = "NavigationBar";
const char* const SettingKeys::kLastSaveFileFilterString = "LastSaveFileFilterString";
const char* const SettingKeys::kPositionKey = "Position";
const char* const SettingKeys::kOffsetKey = "Offset";
// The text differs from the constant's name here and in several lines below, such as
// kLastRunScreen with "WindowScreen" and kGuideCurveVisibility with "GuideCurveMode". Search
// stored settings for the literal, not for the identifier.
const char* const SettingKeys::kVisibleKey = "ShowNavBar";
const char* const SettingKeys::kToolBarKey = "ToolBar";
const char* const SettingKeys::kAttribEditorKey = "AttributeEditor";
const char* const SettingKeys::kColorEditorKey = "ColorEditor";
const char* const SettingKeys::kLayerMgrKey = "LayerManager";
const char* const SettingKeys::kPageMgrKey = "PageManager";
const char* const SettingKeys::kAssetMgrKey = "AssetManager";
const char* const SettingKeys::kMainDocWindow = "DocumentWindow";
const char* const SettingKeys::kLastRunScreen = "WindowScreen";
const char* const SettingKeys::kWindowPos = "WindowPos";
const char* const SettingKeys::kWindowSize = "WindowSize";
const char* const SettingKeys::kWindowState = "WindowInternalState";
const char* const SettingKeys::kWindowVisible = "WindowVisible";
const char* const SettingKeys::kWindowPeekable = "WindowPeekable";
const char* const SettingKeys::kIsFirstRun = "FirstRun";
const char* const SettingKeys::kSuppressDWGWarning = "SuppressDWGWarning";
const char* const SettingKeys::kSuppressImageSaveWarning = "SuppressImageSaveWarning";
const char* const SettingKeys::kSuppressPresetDeleteWarning = "SuppressPresetDeleteWarning";
const char* const SettingKeys::kMaxNumRecentFiles = "MaxRecentFiles";
const char* const SettingKeys::kMaxUndos = "MaxUndos";
const char* const SettingKeys::kRenderDevice = "RenderDevice";
// A different text from the "RecentFiles" of kRecentFilesGrp; the two are not interchangeable.
const char* const SettingKeys::kRecentFileEntry = "RecentFilePath";
const char* const SettingKeys::kGuideCurveVisibility = "GuideCurveMode";
const char* const SettingKeys::kLastSaveOpenPath = "LastOpenSavePath";
const char* const SettingKeys::kLastImportExportPath = "LastImportExportPath";
const char* const SettingKeys::kLastActiveGallery = "LastActiveGallery";
const char* const SettingKeys::kLastImportExportGalleryPath = "LastImportExportGalleryPath";
const char* const SettingKeys::kLastImportExportTexturePath = "LastImportExportTexturePath";
const char* const SettingKeys::kShowCrosshairs = "ShowCrosshairs";
const char* const SettingKeys::kShowStampPreview = "ShowStampPreview";
const char* const SettingKeys::kShowOutlineAllBrushes = "ShowOutlineAll";
const char* const SettingKeys::kShowOutlineEraser = "ShowOutlineEraser";
const char* const SettingKeys::kShowOutlineLowIntensityBrush = "ShowOutlineLowIntensity";
const char* const SettingKeys::kStrokePreview = "StrokePreview";
const char* const SettingKeys::kStylusSensitivity = "StylusSensitivity";
const char* const SettingKeys::kLineSnapTolerance = "LineSnapTolerance";
const char* const SettingKeys::kEllipseSnapTolerance = "EllipseSnapTolerance";
const char* const SettingKeys::kMinCurveLength = "MinimumCurveLength";
const char* const SettingKeys::kCycleSmoothManip = "CycleSmoothManip";

// A const pointer at namespace scope has internal linkage unless an earlier declaration makes it
// extern, so other source files can link to it only if the header declares it that way. The value
// is text, so comparing it with == would compare addresses.
const char* const gApplicationVersion = "1901.01.01";

}  // namespace epSupport
