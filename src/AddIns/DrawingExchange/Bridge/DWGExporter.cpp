/*
 * Writes drawings and reports each outcome to the execute context. The curve path hands its pages
 * to DWGExportCurves. The whole-document path picks a base database, makes it the host's working
 * database, opens the portfolio in it and writes the file with the caller's handler installed. The
 * version code must be set before every such save, and the host runtime must already be started.
 */
#include "DWGExporter.h"

#include "AddIns/DrawingExchange/Bridge/DrawingWriterServices.h"
#include "AddIns/DrawingExchange/Bridge/HostApplicationService.h"
#include "AddIns/DrawingExchange/Bridge/OrvelPortfolio.h"
#include "AddIns/DrawingExchange/Filter/DWGOptions.h"
#include "Base/OS/Filename.h"
#include "Kernel/Persistence/FileFilter.h"

#include <cstdio>
#include <sys/stat.h>

namespace epDWG {

namespace {

bool fileExists(const krString::IString& path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(path.asMultibyte(), &st) == 0;
}

krString::IString lower(const krString::IString& s)
{
    krString::IString l = s;
    l.toLowerCase();
    return l;
}

}  // namespace

bool DWGExporter::exportCurves(const krString::IString& targetName,
                               const kr::vector<kr::Reference<epIllustration::PageInfo>>& pages,
                               epKernel::IFileOptions* options, epKernel::FileFilterExecuteContext* context)
{
    DWGExportOptions* exportOptions = getAsDWGExportOptions(options);
    if (!exportOptions)
        return false;
    DWGExportCurves curves;
    int32_t status = curves.exportCurves(targetName, pages, exportOptions, context);
    reportSaveStatus(status, context);
    return status == 0;
}

bool DWGExporter::save(const krString::IString& targetName, IPortfolioHandler* handler, bool useExisting,
                       const krString::IString& sourceName, epKernel::FileFilterExecuteContext* context)
{
    const int32_t v = m_versionCode;
    // A version code serves one save: it is taken and cleared before the first early return, so a
    // failed save cannot leave it to the next one.
    m_versionCode = -1;
    KtDbHostApplicationServices* services = ktdbHostApplicationServices();
    if (!isHostRuntimeStarted() || !services)
        return false;
    bool otherSource = false;
    if (!sourceName.isEmpty()) {
        krOS::Filename source(sourceName), target(targetName);
        // Case is ignored on both sides: a.dxf saved to b.dxf makes a.dxf the base, while a.dxf to
        // A.DXF counts as the same file and a.dwg to b.dxf has no other source.
        otherSource = lower(source.baseSuffix()) == lower(target.baseSuffix()) && lower(sourceName) != lower(targetName);
    }
    KtDbDatabase* db = nullptr;
    // Another source wins over an existing target, so Save As onto an old file carries over the
    // source drawing and not the one being replaced.
    if (useExisting && (fileExists(targetName) || otherSource)) {
        db = new KtDbDatabase(false);
        const krString::IString& base = otherSource ? sourceName : targetName;
        Ostd::ErrorStatus es = db->readDwgFile(base.asMultibyte(), otherSource ? 0x40 : 0x20, true, nullptr);
        if (es != Ostd::eOk) {
            reportSaveStatus(es, context);
            std::printf("DWGExporter::save() -- dwg file open failed result: %d \n", es);
            std::fflush(stdout);
            delete db;
            return false;
        }
    } else {
        db = new KtDbDatabase(true);
    }
    services->setWorkingDatabase(db);
    OrvelPortfolio* portfolio = OrvelPortfolio::openOrvelPortfolio(KtDb::kForWrite, db, true);
    if (!portfolio) {
        services->setWorkingDatabase(nullptr);
        delete db;
        return false;
    }
    portfolio->close();
    if (context)
        updateFilePreview(db, context->getDocument());
    OrvelPortfolio::setPortfolioHandler(handler);
    const int32_t hostVersion = toDwgVersionCode(v);
    // The stand-in writes no release older than AC1015: R14 saves go there.
    Ostd::ErrorStatus es =
        saveDrawing(*db, targetName.asMultibyte(),
                    static_cast<KtDb::DwgVersion>(hostVersion < KtDb::kDHL_1015 ? KtDb::kDHL_1015 : hostVersion));
    OrvelPortfolio::setPortfolioHandler(nullptr);
    // The handler and the database are unhooked from their global places before the database is
    // deleted and the caller's handler goes out of scope.
    services->setWorkingDatabase(nullptr);
    delete db;
    // A write the system refused says why, as the curve export does.
    reportSaveStatus(es, context);
    return es == Ostd::eOk;
}

}  // namespace epDWG
