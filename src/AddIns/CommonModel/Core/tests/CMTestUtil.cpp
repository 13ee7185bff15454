/*
 * Sets up what the tests of this library share: the registered types, a document with a graph
 * group, a log of entity notices, and saving and reopening in a temporary folder. Building a CMDoc
 * registers the types first and then makes the document, either for a file or with an occurrence
 * root for transactions. A test of persistence saves such a document with saveAs, reads it back
 * with open and fetches its graph with loadedGraph. Failures come back as an empty path, a null
 * reference, false or a null pointer, so callers have to check.
 */
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"

#include <unistd.h>

#include "AddIns/CommonModel/Core/BoundingBox.h"
#include "AddIns/CommonModel/Core/Directions.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/GeometryValueTypes.h"
#include "AddIns/CommonModel/Core/ModelCaches.h"
#include "AddIns/CommonModel/Core/ModelEntity.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Core/ValueEntities.h"
#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Transactions/Transactions.h"

namespace cmtest {

// Runs the registration on the first call and returns the same add-in afterwards, since a static
// local is initialized once. The kernel starts up before the library's own types are registered,
// and ModelEntity comes before Vector3d, Axis3d and Real, which derive from it; a new type belongs
// after its base.
epKernel::AddIn* cmAddIn()
{
    static epKernel::AddIn* addIn = [] {
        auto* kernel = new epKernel::AddIn("QuendrixQXD:CMTestKernel", nullptr, nullptr);
        epKernel::Application::instance().onStartup(kernel);
        epDC::registerGraphTypes(kernel);
        epKernel::AddIn* a = epCommonModel::commonModelAddInObject();
        epCommonModel::ParametricDomainType::registerType(a);
        epCommonModel::BoundingBoxType::registerType(a);
        epCommonModel::registerNUXValueTypes(a);
        epCommonModel::Polyline2dType::registerType(a);
        epCommonModel::ModelEntity::registerType(a);
        epCommonModel::Geometry::registerType(a);
        epCommonModel::Point3d::registerType(a);
        epCommonModel::Curve::registerType(a);
        epCommonModel::BoundedCurve::registerType(a);
        epCommonModel::NurbsCurve::registerType(a);
        epCommonModel::Polyline2d::registerType(a);
        epCommonModel::ModelOperator::registerType(a);
        epCommonModel::GeometricOperator::registerType(a);
        epCommonModel::GeometricInfo::registerType(a);
        epCommonModel::ConstrainedCurvePointInfo::registerType(a);
        epCommonModel::Direction3d::registerType(a);
        epCommonModel::Surface::registerType(a);
        epCommonModel::BoundedSurface::registerType(a);
        epCommonModel::Plane::registerType(a);
        epCommonModel::WorkPlane::registerType(a);
        epCommonModel::ModelCache::registerType(a);
        epCommonModel::ConstrainedCurveCache::registerType(a);
        epCommonModel::PointSequenceOperator::registerType(a);
        epCommonModel::Vector3d::registerType(a);
        epCommonModel::Axis3d::registerType(a);
        epCommonModel::Real::registerType(a);
        return a;
    }();
    return addIn;
}

CMDoc::CMDoc(bool forFile)
{
    cmAddIn();
    const int flags = forFile ? 0 : 2;
    doc = epKernel::Document::create(flags);
    group = epDC::DCGroup::create(doc.get(), forFile, flags);
    // A document for a file gets a second group as its default, apart from the graph group, and no
    // occurrence root, so view stays null.
    if (forFile) {
        kr::Reference<epKernel::Group> main = epKernel::Group::create(doc.get(), 0);
        doc->setDefaultGroup(main->getId());
    } else {
        view = epKernel::OccurrenceRoot::create(nullptr);
    }
}

CMDoc::~CMDoc()
{
    // Undoes the constructor's occurrence root, so that the next test does not start with this one
    // active. A document for a file made none and leaves the active root alone.
    if (!view.isNull())
        epKernel::resetActiveOccurrenceRoot(nullptr);
}

epKernel::Transaction* CMDoc::start(const char* name)
{
    return epKernel::startTransaction(view.get(),
                                      krString::intern_dynamic(krString::IString(name, krString::UTF8Encoding)));
}

// Looks through the bulletins of all groups in the transaction, since the object's group is not
// known here, and stops at the first match.
bool recorded(epKernel::Transaction* t, const epKernel::TransactedObject* object)
{
    for (const auto& g : t->getGroupBulletins())
        if (g->getBulletin(object))
            return true;
    return false;
}

ModLog::ModLog(epKernel::Entity* e) : m_entity(e)
{
    m_connection = e->getSignal().connect(this, &ModLog::onModified);
}

ModLog::~ModLog()
{
    // Takes the connection away before the log is gone, so that later notices of the entity do not
    // call a destroyed object.
    m_entity->getSignal().disconnect(m_connection);
}

int ModLog::count(epKernel::Entity::EModificationType kind) const
{
    int n = 0;
    for (auto k : kinds)
        n += k == kind;
    return n;
}

TempFolder::TempFolder()
{
    // A writable array, because mkdtemp replaces the X characters in place. It returns null on
    // failure, which leaves path empty.
    char name[] = "/tmp/cmtestXXXXXX";
    const char* made = ::mkdtemp(name);
    path = made ? made : "";
}

TempFolder::~TempFolder()
{
    // An empty path means that no folder was made, so there is nothing to delete.
    if (!path.empty())
        epKernel::PFFileOperations::deleteDirectory(krString::IString(path.c_str(), krString::UTF8Encoding));
}

bool saveAs(CMDoc& d, const std::string& path)
{
    d.doc->setFilename(krString::IString(path.c_str(), krString::UTF8Encoding));
    // The document is marked as changed before saving, so a test can save one that it has not
    // edited.
    d.doc->setNeedSave(true);
    d.doc->setDirtyPersistence(true, true);
    return d.doc->save(false, false);
}

Opened open(const std::string& path)
{
    Opened o;
    o.reader = epKernel::PFReaderFactory::getPFReader(krString::IString(path.c_str(), krString::UTF8Encoding));
    // Without a reader the context and the document stay unset, and the caller sees a null reader.
    if (o.reader.isNull())
        return o;
    // The context is set up before the read and handed back along with the reader and the
    // document, so it lives as long as the result does.
    o.context = std::make_unique<epKernel::IPFReaderContext>(o.reader.get());
    o.context->setNormallyLoadingFile(true);
    o.doc = o.reader->read(true);
    return o;
}

epDC::DCGroup* loadedGraph(epKernel::Document* doc, uint64_t id)
{
    // An id that names no group or a group of another kind gives null here, and load is then not
    // called. A graph whose load fails is also returned as null.
    auto* g = dynamic_cast<epDC::DCGroup*>(doc->getGroup(epKernel::EntityKey(id)));
    if (g && !doc->load(g))
        return nullptr;
    return g;
}

}  // namespace cmtest
