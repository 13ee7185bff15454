// Reads outside bytes as a DXF drawing and imports every layout the curve
// importer lists into page records, placing each page.
#include "AddIns/DrawingExchange/Bridge/DWGCurveImporter.h"
#include "AddIns/Illustration/Exchange/ExchangeRecords.h"
#include "ktdb/KtDb.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Layouts are found through the application services.
    static KtDbHostApplicationServices* services = [] {
        auto* s = new KtDbHostApplicationServices();
        ktdbSetHostApplicationServices(s);
        return s;
    }();
    (void)services;
    auto* db = new KtDbDatabase(false);
    if (db->readDxfText(reinterpret_cast<const char*>(data), size) != Ostd::eOk) {
        delete db;
        return 0;
    }
    db->updateExt(true);
    epDWG::DWGCurveImporter importer(db, true, true, kr::vector<KtDbObjectId>());
    epDWG::PageList pages;
    importer.getAllPageInfo(pages, true);
    for (const kr::Reference<epIllustration::PageInfo>& page : pages)
        importer.updatePageInfo(page, nullptr, 1.0);
    return 0;
}
