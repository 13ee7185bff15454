// The call context's view of its document as a model document.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AddIns/CommonModel/Core/CMNames.h"
#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Model/CMAddIn.h"
#include "AddIns/CommonModel/Model/CommonModelDocument.h"
#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"

using namespace epCommonModel;

namespace {

void startCallInfoModel()
{
    // Runs once per process. The kernel starts first, then the graph types are registered, and the
    // model's types come last.
    static bool started = [] {
        auto* kernel = new epKernel::AddIn("QuendrixQXD:CallInfoTestKernel", nullptr, nullptr);
        epKernel::Application::instance().onStartup(kernel);
        epDC::registerGraphTypes(kernel);
        registerCurveModelTypes(commonModelAddInObject());
        return true;
    }();
    (void)started;
}

// A call context over a given view root; the rest is never asked for.
class RootCall : public CallInfo {
public:
    explicit RootCall(epKernel::OccurrenceRoot* root) : m_root(root) {}
    epKernel::OccurrenceRoot* getOccurrenceRoot() override { return m_root; }
    // A reference has to be returned and there is no camera to give, so an unexpected request
    // stops the test instead of passing unnoticed.
    krGeom::Camera& getCamera() override { std::abort(); }
    const krGeom::Camera& getCamera() const override { std::abort(); }
    void* getHostView() override { return nullptr; }
    void getEventPosition(krLinear::Point2&, krUI::PositionEvent*) override {}

private:
    // Not owned: the references held in the test keep the roots alive while a call uses them.
    epKernel::OccurrenceRoot* m_root;
};

}  // namespace

TEST(CallInfo, TheViewsDocumentAsAModelDocument)
{
    startCallInfoModel();
    kr::Reference<ModelDocument> model = ModelDocument::create(0);
    kr::Reference<epKernel::Document> plain = epKernel::Document::create(0);
    kr::Reference<epKernel::OccurrenceRoot> modelView = epKernel::Application::instance().createOccurrenceRoot(model.get());
    kr::Reference<epKernel::OccurrenceRoot> plainView = epKernel::Application::instance().createOccurrenceRoot(plain.get());
    // A root that exists but shows no document, to be told apart from having no root at all.
    kr::Reference<epKernel::OccurrenceRoot> noDocument = epKernel::OccurrenceRoot::create(nullptr);

    // The call object is a temporary that is gone after this statement, while the occurrence it
    // returned is still used below.
    const epKernel::EntityOccurrence<CommonModelDocument> found = RootCall(modelView.get()).getCommonModelDocument();
    EXPECT_EQ(found.getEntity(), model.get());
    EXPECT_EQ(found.getOccurrence(), modelView.get());
    // Another kind of document: the view's occurrence, no entity.
    const epKernel::EntityOccurrence<CommonModelDocument> other = RootCall(plainView.get()).getCommonModelDocument();
    EXPECT_EQ(other.getEntity(), nullptr);
    EXPECT_EQ(other.getOccurrence(), plainView.get());
    // Both cases give the same empty result. A root without a document does not appear as the
    // occurrence, unlike the root of a plain document above.
    for (epKernel::OccurrenceRoot* root : {noDocument.get(), static_cast<epKernel::OccurrenceRoot*>(nullptr)}) {
        const epKernel::EntityOccurrence<CommonModelDocument> none = RootCall(root).getCommonModelDocument();
        EXPECT_EQ(none.getEntity(), nullptr);
        EXPECT_EQ(none.getOccurrence(), nullptr);
    }
    // Clears the active view root, so that no view of this test stays active after it.
    epKernel::resetActiveOccurrenceRoot(nullptr);
}
