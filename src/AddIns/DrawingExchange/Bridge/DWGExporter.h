#pragma once
// The drawing saver: writes the whole document into a drawing (the one
// saved over, the drawing it came from, or a new one) through the portfolio,
// and runs the curve export.
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "drawingbridge_export.h"
#include "AddIns/DrawingExchange/Bridge/DWGExportCurves.h"

#include <cstdint>

namespace epKernel {
class FileFilterExecuteContext;
class IFileOptions;
}  // namespace epKernel

namespace epIllustration {
class PageInfo;
}

namespace epDWG {
class IPortfolioHandler;

class DRAWINGBRIDGE_API DWGExporter {
public:
    DWGExporter() = default;
    void setVersionCode(int32_t code) { m_versionCode = code; }
    int32_t versionCode() const { return m_versionCode; }
    bool exportCurves(const krString::IString& targetName,
                      const kr::vector<kr::Reference<epIllustration::PageInfo>>& pages,
                      epKernel::IFileOptions* options, epKernel::FileFilterExecuteContext* context);
    bool save(const krString::IString& targetName, IPortfolioHandler* handler, bool useExisting,
              const krString::IString& sourceName, epKernel::FileFilterExecuteContext* context);

private:
    int32_t m_versionCode = -1;
};

}  // namespace epDWG
