/*
 * Defines the two records and the message numbers that carry requests from the ribbon exports to
 * the host's main window. Each record owns its values, so a copy is independent and can be posted
 * and freed by itself.
 */
#pragma once
// The records the host's ribbon exchanges with the plug-in.
#include "hostpanel_export.h"
#include "ktdb/KtDb.h"

#include <cstdint>
#include <string>

class HOSTPANEL_API ResizeData {
public:
    ResizeData() = default;
    void CopyFrom(const ResizeData& other) { *this = other; }

    double m_paperSizeX = 0;
    double m_paperSizeY = 0;
    double m_paperDPI = 96.0;
    double m_pixelSizeX = 0;
    double m_pixelSizeY = 0;
    bool m_isLockAspectRatio = true;
    bool m_isLockCanvasSize = true;
    bool m_isVectorUnderlayOn = true;
    bool m_isVectorUnderlayMerge = true;
    bool m_isVectorUnderlayHiddenLineOn = true;
    bool m_isPaintUnderlayOn = true;
    bool m_isPaintUnderlayMerge = true;
    bool m_isBackgroundlayerTransparence = true;
    int32_t m_reziseOption = 0;
    int32_t m_resizeMode = 0;
    uint64_t m_ObjectId = 0;
    int32_t m_unit = 0;
};

class HOSTPANEL_API RibbonTabState {
public:
    std::u16string strTabId;
    bool bActived = false;
};

// The token every posted message carries in its first parameter.
constexpr int32_t kInteropToken = 0x4F524C56;
// The first two carry a heap record in lparam that passes to the receiver, the third an id, the
// fourth nothing.
enum : uint32_t {
    kMsgResizeCanvas = 1125,
    kMsgRibbonTabState = 1126,
    kMsgSelectedObject = 1127,
    kMsgNetworkAvailable = 1129,
};
