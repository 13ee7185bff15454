// The kernel started once with the illustration's entity types, a
// transacted document with one group, and saving and reopening it through
// the native filter.
#pragma once

#include <memory>
#include <string>
#include <unistd.h>

#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "AddIns/CommonModel/Model/CMAddIn.h"
#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"
#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "RasterEngine/BrushEngine/ImageCoreCallbacks.h"
#include "RasterEngine/PagedImages/SmartImageCache.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/EffectFilters/ColorCorrectionEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/ColorReplaceEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/DodgeBurnEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/EffectOperator.h"
#include "AddIns/Illustration/EffectFilters/EmbossEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/InnerGlowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/InnerShadowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/ShadowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/SharpenBlurEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/SymmetryEffectFilter.h"
#include "AddIns/Illustration/DocumentModel/FrisketLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/LineSegments.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/ComponentLayer.h"
#include "AddIns/Illustration/DocumentModel/ObjectLayer.h"
#include "AddIns/Illustration/DocumentModel/UnderlayLayer.h"
#include "AddIns/Illustration/DocumentModel/TiledImage.h"
#include "AddIns/Illustration/GraphOperators/BlendOperator.h"
#include "AddIns/Illustration/GraphOperators/OpacityOperator.h"
#include "AddIns/Illustration/GraphOperators/ProxyOperator.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "AddIns/Illustration/VectorContent/VectorStrokeAttributeType.h"
#include "AddIns/Illustration/VectorContent/VectorUnderlayLayer.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFPackage.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"

namespace dmtest {

inline krString::IString wide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }
inline std::string utf8(const krString::IString& s) { return s.asUTF8() ? s.asUTF8() : ""; }

inline epKernel::AddIn* addIn()
{
    static epKernel::AddIn* a = [] {
        // The program's add-in object (not started here) with the program's
        // own registration table: a file's header names the add-in of its
        // document type, and a member whose value type is not registered
        // stores nothing, so a file written with any other set of types
        // does not open in the program.
        epKernel::AddIn* made = epIllustration::getIllustrationAddInObject();
        epKernel::Application::instance().onStartup(made);
        epDC::registerGraphTypes(made);
        epCommonModel::registerCurveModelTypes(made);
        int count = 0;
        const epIllustration::Manager::Registration* table = epIllustration::Manager::registrations(count);
        for (int i = 0; i < count; ++i)
            table[i].call(made);
        return made;
    }();
    return a;
}

// A transacted document with its default group and a view whose
// transactions the tests run.
struct UndoDoc {
    kr::Reference<epKernel::Document> doc;
    kr::Reference<epKernel::Group> group;
    kr::Reference<epKernel::OccurrenceRoot> view;
    UndoDoc()
    {
        addIn();
        doc = epKernel::Document::create(2);
        group = epKernel::Group::create(doc.get(), 2);
        doc->setDefaultGroup(group->getId());
        view = epKernel::OccurrenceRoot::create(nullptr);
    }
    ~UndoDoc() { epKernel::resetActiveOccurrenceRoot(nullptr); }
    epKernel::Transaction* start(const char* name)
    {
        return epKernel::startTransaction(view.get(), krString::intern_dynamic(wide(name)));
    }
    void end(epKernel::Transaction* t) { epKernel::endTransaction(view.get(), t); }
    bool undo() { return epKernel::undoTransaction(view.get(), nullptr); }
    bool redo() { return epKernel::redoTransaction(view.get(), nullptr); }
    bool saveAs(const std::string& path)
    {
        doc->setFilename(wide(path));
        doc->setNeedSave(true);
        doc->setDirtyPersistence(true, true);
        return doc->save(false, false);
    }
};

// An illustration with its first page and a view whose transactions the
// tests run.
struct PageDoc {
    kr::Reference<epIllustration::Illustration> doc;
    kr::Reference<epKernel::OccurrenceRoot> view;
    epIllustration::RootLayerGroup* root = nullptr;
    explicit PageDoc(int flags = 2)
    {
        addIn();
        doc = epIllustration::Illustration::create(flags);
        root = doc->getRootLayerGroup();
        view = epKernel::OccurrenceRoot::create(nullptr);
    }
    ~PageDoc() { epKernel::resetActiveOccurrenceRoot(nullptr); }
    epKernel::Transaction* start(const char* name)
    {
        return epKernel::startTransaction(view.get(), krString::intern_dynamic(wide(name)));
    }
    void end(epKernel::Transaction* t) { epKernel::endTransaction(view.get(), t); }
    bool undo() { return epKernel::undoTransaction(view.get(), nullptr); }
    bool redo() { return epKernel::redoTransaction(view.get(), nullptr); }
};

// A host of little memory while it lives, so that the page cache keeps
// the smallest budget.
struct SmallMemoryHost {
    SmartImageCache* cache;
    ImageCoreCallbacks before = ImageCoreCB();
    explicit SmallMemoryHost(SmartImageCache* c) : cache(c)
    {
        ImageCoreCB().totalMemoryKB = +[]() { return 32 * 1024; };
        ImageCoreCB().availableMemoryKB = +[]() { return 1024; };
        cache->ResetBudgetFromHost();
    }
    ~SmallMemoryHost()
    {
        ImageCoreCB() = before;
        cache->ResetBudgetFromHost();
    }
};

struct TempFolder {
    std::string path;
    TempFolder()
    {
        char name[] = "/tmp/dmtestXXXXXX";
        const char* made = ::mkdtemp(name);
        path = made ? made : "";
    }
    ~TempFolder()
    {
        if (!path.empty())
            epKernel::PFFileOperations::deleteDirectory(wide(path));
    }
};

// A document read back with its default group's detail loaded.
struct Opened {
    kr::Reference<epKernel::IPFReader> reader;
    std::unique_ptr<epKernel::IPFReaderContext> context;
    kr::Reference<epKernel::Document> doc;
    epKernel::Group* group = nullptr;
};

inline Opened open(const std::string& path, uint64_t groupId)
{
    Opened o;
    o.reader = epKernel::PFReaderFactory::getPFReader(wide(path));
    if (o.reader.isNull())
        return o;
    o.context = std::make_unique<epKernel::IPFReaderContext>(o.reader.get());
    o.context->setNormallyLoadingFile(true);
    o.doc = o.reader->read(true);
    if (o.doc.isNull())
        return o;
    o.group = o.doc->getGroup(epKernel::EntityKey(groupId));
    if (o.group && !o.doc->load(o.group))
        o.group = nullptr;
    return o;
}

// A document read back as the program opens a page: every group's detail
// loaded.
struct Reopened {
    kr::Reference<epKernel::IPFReader> reader;
    std::unique_ptr<epKernel::IPFReaderContext> context;
    kr::Reference<epKernel::Document> doc;
    epIllustration::Illustration* illustration = nullptr;
    bool loaded = false;
    explicit Reopened(const std::string& path)
    {
        // The reader finds the stored types only once they are registered.
        addIn();
        reader = epKernel::PFReaderFactory::getPFReader(wide(path));
        if (reader.isNull())
            return;
        context = std::make_unique<epKernel::IPFReaderContext>(reader.get());
        context->setNormallyLoadingFile(true);
        doc = reader->read(true);
        if (doc.isNull())
            return;
        // Reading loads the page on view; the layers it shows follow.
        loaded = doc->getDefaultGroup() != nullptr;
        kr::vector<epKernel::Entity*> members;
        doc->getAllMembers(members);
        for (epKernel::Entity* member : members)
            if (auto* group = dynamic_cast<epKernel::Group*>(member); group && group != doc->getDefaultGroup())
                doc->load(group);
        illustration = epIllustration::Illustration::getAsIllustration(doc.get());
    }
};

}  // namespace dmtest
