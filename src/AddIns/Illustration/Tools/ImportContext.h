// The pen-file import: a new layer folder named after the file, right
// above the active layer, holding what the pen-file parser makes of the
// file, as one step; a failed import leaves nothing.
#pragma once

#include "Base/OS/Filename.h"
#include "Base/Utility/Intern.h"
#include "Base/Utility/ReferenceCount.h"
#include "Kernel/Transactions/OperationContext.h"
#include "drawdeck_export.h"

namespace epIllustration {

class DRAWDECK_API ImportVandrelContext : public epKernel::OperationContext {
public:
    static kr::Reference<ImportVandrelContext> create(epKernel::OperationContext* parent);
    static ImportVandrelContext* getAsImportVandrelContext(epKernel::OperationContext* context);
    krString::DynamicIString getOperationName() const override;
    bool doStart() override;
    EApplyResult doApply(EApplyOption option) override;
    void doEnd(bool) override {}

    void setFilename(const krOS::Filename& name) { m_file = name; }
    const krOS::Filename& getFilename() const { return m_file; }
    // Whether the last apply imported the file.
    bool ok() const { return m_ok; }

protected:
    ImportVandrelContext() = default;
    ~ImportVandrelContext() override;

private:
    krOS::Filename m_file;
    bool m_ok = true;
};

}  // namespace epIllustration
