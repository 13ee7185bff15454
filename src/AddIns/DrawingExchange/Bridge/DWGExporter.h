#pragma once
// The drawing saver: writes the whole document into a drawing (the one
// saved over, the drawing it came from, or a new one) through the portfolio,
// and runs the curve export.
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "drawingbridge_export.h"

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

// The curve exporter; until it is built it exports nothing and answers
// status 3 (nothing suitable).
class DRAWINGBRIDGE_API DWGExportCurves {
public:
    int32_t exportCurves(const krString::IString& targetName,
                         const kr::vector<kr::Reference<epIllustration::PageInfo>>& pages,
                         class DWGExportOptions* options, epKernel::FileFilterExecuteContext* context);
};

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
