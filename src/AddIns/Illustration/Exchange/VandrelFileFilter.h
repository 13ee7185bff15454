// The file filter of digital pen files: open starts an illustration from
// the default sketch document and imports the pen file into it; import
// runs the pen-file import operation.
#pragma once

#include "Kernel/Persistence/FileFilter.h"
#include "drawdeck_export.h"

namespace epKernel {
class AddIn;
}

namespace epIllustration {

class DRAWDECK_API VandrelFileFilter : public epKernel::FileFilter {
public:
    VandrelFileFilter();

    // Adds one filter to the registry at order key 3.0.
    static void registerFilter();
    static bool registerFilterOf(epKernel::AddIn* addIn);

    bool execute(epKernel::FileFilterExecuteContext* context) override;
    // Shown only when EP_SHOW_VANDREL is set (to anything, empty included);
    // read once per process.
    bool isVisible() const override;

    virtual bool open(kr::Reference<epKernel::FileFilterExecuteContext> context);
    virtual bool import(kr::Reference<epKernel::FileFilterExecuteContext> context);

protected:
    ~VandrelFileFilter() override;
};

}  // namespace epIllustration
