#pragma once
// Services of the drawing writer: valid, unique symbol names, line weights
// of exported curves, the host's version value of a save, the report of a
// failed save, and the drawing's preview picture.
#include "Base/Utility/String.h"
#include "drawingbridge_export.h"
#include "ktdb/KtDb.h"

#include <cstdint>
#include <vector>

namespace epKernel {
class Document;
class FileFilterExecuteContext;
}  // namespace epKernel

namespace epSupport {
class Thumbnail;
}

namespace epDWG {

DRAWINGBRIDGE_API void makeUniqueSymbolNames(const std::vector<krString::IString>& names,
                                             std::vector<krString::IString>& out, const krString::IString& replaced,
                                             unsigned longest, krwchar replacement);
DRAWINGBRIDGE_API void makeUniqueLayerNames(const std::vector<krString::IString>& names,
                                            std::vector<krString::IString>& out);
DRAWINGBRIDGE_API void makeUniqueLayoutNames(const std::vector<krString::IString>& names,
                                             std::vector<krString::IString>& out);
DRAWINGBRIDGE_API int32_t lineWeightForWidth(double width);
// Forgets the scale read from the environment (for tests).
DRAWINGBRIDGE_API void resetLineWeightScale();
DRAWINGBRIDGE_API int32_t toDwgVersionCode(int32_t versionCode);
DRAWINGBRIDGE_API void reportSaveStatus(Ostd::ErrorStatus status, epKernel::FileFilterExecuteContext* context);
// The bitmap information header and pixels of a thumbnail; empty when it has none.
DRAWINGBRIDGE_API std::vector<uint8_t> makePreviewBitmap(const epSupport::Thumbnail& thumbnail);
DRAWINGBRIDGE_API bool updateFilePreview(KtDbDatabase* db, epKernel::Document* document);
// Saves the drawing to the path. The database writes a private temporary and
// renames it into place; the file then gets the mode of the file it replaced,
// or for a new file the one the user's umask gives.
DRAWINGBRIDGE_API Ostd::ErrorStatus saveDrawing(KtDbDatabase& db, const char* path, KtDb::DwgVersion version);

}  // namespace epDWG
