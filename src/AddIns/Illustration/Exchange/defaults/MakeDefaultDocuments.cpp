// Build step: the default documents the filters copy to the user's folder
// ("CanvasOnlySketchDefault.ils", "dwgSketchDefault.ils"), made by the
// kernel with the illustration add-in and saved natively beside the base
// library, where the application-file locator looks for them.
//
//   make_default_documents --config <configuration> --expect <folder>
//
// <folder> is the one the build expects; the program fails when the base
// library answers another, so that the build never records files it did
// not write.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "Base/OS/AppMain.h"
#include "Base/Utility/Intern.h"
#include "HostKernel.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"

namespace {

const char* const kDefaultNames[] = {"CanvasOnlySketchDefault.ils", "dwgSketchDefault.ils"};

bool fail(const char* program, const std::string& step, const std::string& why)
{
    std::fprintf(stderr, "%s: %s: %s\n", program, step.c_str(), why.c_str());
    return false;
}

// One page with its background and a paint layer, the paint layer active:
// imports place their content relative to the active layer.
bool makeDocument(const char* program, const std::string& path)
{
    kr::Reference<epIllustration::Illustration> doc = epIllustration::Illustration::create(2);
    epIllustration::RootLayerGroup* root = doc.isNull() ? nullptr : doc->getRootLayerGroup();
    if (!root)
        return fail(program, "create", "no illustration document");
    kr::Reference<epKernel::OccurrenceRoot> view = epKernel::OccurrenceRoot::create(nullptr);
    epKernel::Transaction* t = epKernel::startTransaction(view.get(), krString::intern_dynamic(u"Default page"));
    epKernel::Instance* active = root->createDefaultLayers(true, false);
    epKernel::endTransaction(view.get(), t);
    epKernel::resetActiveOccurrenceRoot(nullptr);
    if (!active || root->getActiveLayer() != active)
        return fail(program, "create", "the page has no active paint layer");
    ::unlink(path.c_str());
    doc->setFilename(krHost::hostWide(path));
    doc->setNeedSave(true);
    doc->setDirtyPersistence(true, true);
    struct stat st {};
    if (!doc->save(false, false) || ::stat(path.c_str(), &st) != 0 || st.st_size == 0)
        return fail(program, "save", path + " was not written");
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* program = argc > 0 ? argv[0] : "make_default_documents";
    std::string config, expected;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--config") == 0)
            config = argv[i + 1];
        else if (std::strcmp(argv[i], "--expect") == 0)
            expected = argv[i + 1];
    }
    if (config.empty() || expected.empty()) {
        std::fprintf(stderr, "usage: %s --config <configuration file> --expect <folder>\n", program);
        return 2;
    }

    krHost::HostKernel kernel;
    krHost::HostKernelOptions options;
    options.configPath = config;
    krHost::HostFailure failure;
    char* only[] = {argv[0], nullptr};
    if (!kernel.start(program, 1, only, options, failure)) {
        fail(program, failure.step, failure.detail);
        return 1;
    }
    bool ok = epIllustration::getAddIn() != nullptr || fail(program, "start", "the illustration add-in did not start");
    const std::string base = ok ? krHost::hostNarrow(krOS::AppMain::getInstance().getBaseLocation()) : "";
    struct stat a {}, b {};
    if (ok && (::stat(base.c_str(), &a) != 0 || ::stat(expected.c_str(), &b) != 0 || a.st_dev != b.st_dev ||
               a.st_ino != b.st_ino))
        ok = fail(program, "folder", "the base library lies in \"" + base + "\", the build expects \"" + expected + "\"");
    for (const char* name : kDefaultNames)
        ok = ok && makeDocument(program, base + "/" + name);
    kernel.stop();
    return ok ? 0 : 1;
}
