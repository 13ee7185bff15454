#include "OperatorTestUtil.h"

#include "AddIns/Illustration/GraphOperators/BlendOperator.h"
#include "AddIns/Illustration/GraphOperators/IllustrationOperator.h"
#include "AddIns/Illustration/GraphOperators/OpacityOperator.h"
#include "AddIns/Illustration/GraphOperators/ProxyOperator.h"
#include "Base/Utility/Intern.h"

namespace optest {

epKernel::AddIn* addIn()
{
    static epKernel::AddIn* a = [] {
        auto* made = new epKernel::AddIn("QuendrixQXD:OperatorTest", nullptr, nullptr);
        epKernel::Application::instance().onStartup(made);
        epDC::registerGraphTypes(made);
        epIllustration::Image::registerType(made);
        epIllustration::IllustrationOperator::registerType(made);
        epIllustration::LayerProcessingOperator::registerType(made);
        epIllustration::ProxyOperator::registerType(made);
        epIllustration::OpacityOperator::registerType(made);
        epIllustration::BlendOperator::registerType(made);
        return made;
    }();
    return a;
}

epKernel::Transaction* ChainDoc::start(const char* name)
{
    return epKernel::startTransaction(view.get(),
                                      krString::intern_dynamic(krString::IString(name, krString::UTF8Encoding)));
}

}  // namespace optest
