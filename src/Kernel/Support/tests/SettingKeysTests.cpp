/*
 * Compares the setting key constants with literal texts, so that an edited key shows up as a
 * failed comparison. The work is done by one table of pairs and a loop over it, followed by a
 * separate check of the application version text. The table is kept by hand: a constant that has
 * no row is not checked, so a new key needs a row of its own.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Kernel/Support/SettingKeys.h"

using epSupport::SettingKeys;

// Users' stored settings are found again only under these exact texts.
TEST(SettingKeys, TextsAreExact)
{
    // Both members point at constant text; nothing is copied or owned.
    struct Case {
        const char* key;
        const char* text;
    };
    // A constant's name does not always predict its text, so take the text from the definition:
    // kVisibleKey is ShowNavBar, kLastRunScreen is WindowScreen and kWindowState is
    // WindowInternalState. Renaming a constant is harmless to stored data, while changing its text
    // is not.
    const Case cases[] = {
        {SettingKeys::kCompanyName, "Quendrix"},
        {SettingKeys::kAppName, "Quillcraft Vereroru"},
        {SettingKeys::kWelcomeStartupShow, "WelcomeStartupShowValue"},
        {SettingKeys::kWorkingLanguageId, "WorkingLanguageId"},
        {SettingKeys::kUtilityWindowGrp, "UtilityWindows"},
        {SettingKeys::kPortfolioWindowsGrp, "PortfolioWindows"},
        {SettingKeys::kUserPrefsGrp, "UserPreferences"},
        {SettingKeys::kRecentFilesGrp, "RecentFiles"},
        {SettingKeys::kNavBarGrp, "NavigationBar"},
        {SettingKeys::kLastSaveFileFilterString, "LastSaveFileFilterString"},
        {SettingKeys::kPositionKey, "Position"},
        {SettingKeys::kOffsetKey, "Offset"},
        {SettingKeys::kVisibleKey, "ShowNavBar"},
        {SettingKeys::kToolBarKey, "ToolBar"},
        {SettingKeys::kAttribEditorKey, "AttributeEditor"},
        {SettingKeys::kColorEditorKey, "ColorEditor"},
        {SettingKeys::kLayerMgrKey, "LayerManager"},
        {SettingKeys::kPageMgrKey, "PageManager"},
        {SettingKeys::kAssetMgrKey, "AssetManager"},
        {SettingKeys::kMainDocWindow, "DocumentWindow"},
        {SettingKeys::kLastRunScreen, "WindowScreen"},
        {SettingKeys::kWindowPos, "WindowPos"},
        {SettingKeys::kWindowSize, "WindowSize"},
        {SettingKeys::kWindowState, "WindowInternalState"},
        {SettingKeys::kWindowVisible, "WindowVisible"},
        {SettingKeys::kWindowPeekable, "WindowPeekable"},
        {SettingKeys::kIsFirstRun, "FirstRun"},
        {SettingKeys::kSuppressDWGWarning, "SuppressDWGWarning"},
        {SettingKeys::kSuppressImageSaveWarning, "SuppressImageSaveWarning"},
        {SettingKeys::kSuppressPresetDeleteWarning, "SuppressPresetDeleteWarning"},
        {SettingKeys::kMaxNumRecentFiles, "MaxRecentFiles"},
        {SettingKeys::kMaxUndos, "MaxUndos"},
        {SettingKeys::kRenderDevice, "RenderDevice"},
        {SettingKeys::kRecentFileEntry, "RecentFilePath"},
        {SettingKeys::kGuideCurveVisibility, "GuideCurveMode"},
        {SettingKeys::kLastSaveOpenPath, "LastOpenSavePath"},
        {SettingKeys::kLastImportExportPath, "LastImportExportPath"},
        {SettingKeys::kLastActiveGallery, "LastActiveGallery"},
        {SettingKeys::kLastImportExportGalleryPath, "LastImportExportGalleryPath"},
        {SettingKeys::kLastImportExportTexturePath, "LastImportExportTexturePath"},
        {SettingKeys::kShowCrosshairs, "ShowCrosshairs"},
        {SettingKeys::kShowStampPreview, "ShowStampPreview"},
        {SettingKeys::kShowOutlineAllBrushes, "ShowOutlineAll"},
        {SettingKeys::kShowOutlineEraser, "ShowOutlineEraser"},
        {SettingKeys::kShowOutlineLowIntensityBrush, "ShowOutlineLowIntensity"},
        {SettingKeys::kStrokePreview, "StrokePreview"},
        {SettingKeys::kStylusSensitivity, "StylusSensitivity"},
        {SettingKeys::kLineSnapTolerance, "LineSnapTolerance"},
        {SettingKeys::kEllipseSnapTolerance, "EllipseSnapTolerance"},
        {SettingKeys::kMinCurveLength, "MinimumCurveLength"},
        {SettingKeys::kCycleSmoothManip, "CycleSmoothManip"},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run lists all the
    // wrong keys. The comparison is by characters, case included, and a null key counts as a
    // mismatch.
    for (const Case& c : cases)
        EXPECT_STREQ(c.key, c.text);
    // Compared as text and not as numbers, so dropping a leading zero would already fail.
    EXPECT_STREQ(epSupport::gApplicationVersion, "1901.01.01");
}
