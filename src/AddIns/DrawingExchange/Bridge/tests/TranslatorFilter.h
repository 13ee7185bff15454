// A drawing filter as the host's, with the import and export options the
// translator fills, for tests that drive the translator as the host does.
#pragma once

#include <cstdint>

#include "AddIns/DrawingExchange/Bridge/DWGFileTranslator.h"
#include "AddIns/DrawingExchange/Filter/DWGOptions.h"
#include "Base/Utility/String.h"
#include "Kernel/Persistence/FileFilter.h"

namespace bridgetest {

class ImportFilter : public epKernel::FileFilter {
public:
    ImportFilter() : epKernel::FileFilter(krString::CString("epDWGFileFilter"))
    {
        options = epDWG::DWGImportOptions::create();
        addFileOptions(options.get());
        exportOptions = epDWG::DWGExportOptions::create();
        addFileOptions(exportOptions.get());
    }
    bool execute(epKernel::FileFilterExecuteContext*) override { return false; }
    epKernel::IFileOptions* getFileOptions(int32_t flag, const krString::IString& name) const override
    {
        epKernel::IFileOptions* o = epKernel::FileFilter::getFileOptions(flag, name);
        if (flag == 3 && !name.isEmpty())
            epDWG::DWGFileTranslator().getImportedFileOptions(const_cast<ImportFilter*>(this),
                                                             epDWG::getAsDWGImportOptions(o), name);
        return o;
    }
    kr::Reference<epDWG::DWGImportOptions> options;
    kr::Reference<epDWG::DWGExportOptions> exportOptions;
};

}  // namespace bridgetest
