// Model documents: what a new document holds and finds again by name, the
// cached instances following deletion, the document types, and a saved
// document reopened with the same entities.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Core/CMNames.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/ClippedPlanes.h"
#include "AddIns/CommonModel/Core/Instances.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Core/ValueEntities.h"
#include "AddIns/CommonModel/Model/CMAddIn.h"
#include "AddIns/CommonModel/Model/CommonModelDocument.h"
#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Kernel/DataModel/DocumentType.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFPackage.h"

using namespace epCommonModel;

namespace {

void startModel()
{
    // Runs once per process, so the tests can be run singly or in any order.
    static bool started = [] {
        auto* kernel = new epKernel::AddIn("QuendrixQXD:CMDocTestKernel", nullptr, nullptr);
        epKernel::Application::instance().onStartup(kernel);
        epDC::registerGraphTypes(kernel);
        registerCurveModelTypes(commonModelAddInObject());
        return true;
    }();
    (void)started;
}

// By the group's name table alone.
epKernel::Entity* named(epKernel::Group* g, const char16_t* name)
{
    // A null group gives null, so a lookup in a group that was itself not found fails an
    // expectation instead of crashing. The name is interned first, since the group looks it up in
    // that form.
    return g ? g->getEntity(krString::intern_dynamic(krString::IString(name))) : nullptr;
}

// Owns a fresh folder under /tmp and deletes it when it goes out of scope. Declare it before the
// documents and readers that use it, so that they are destroyed first.
struct TempDir {
    std::string path;
    TempDir()
    {
        char name[] = "/tmp/cmdocXXXXXX";
        const char* made = ::mkdtemp(name);
        // An empty path records that no folder could be made, and the destructor then deletes
        // nothing.
        path = made ? made : "";
    }
    ~TempDir()
    {
        if (!path.empty())
            epKernel::PFFileOperations::deleteDirectory(krString::IString(path.c_str(), krString::UTF8Encoding));
    }
};

}  // namespace

TEST(ModelDocument, ANewDocumentHoldsItsNamedEntities)
{
    startModel();
    kr::Reference<ModelDocument> doc = ModelDocument::create(0);
    epKernel::Group* root = doc->getDefaultGroup();
    ASSERT_NE(root, nullptr);
    // The document itself acts as the group at the top: RootGroup and ModelGroup are found in it
    // by name, and the remaining entities are found in one of those two.
    EXPECT_EQ(root, named(doc.get(), u"RootGroup"));
    for (const char16_t* name : {u"OriginAxis3d", u"GroundPlane", u"OriginTransform", u"SymmetryAxis3d",
                                 u"SymOriginTransform"})
        EXPECT_NE(named(root, name), nullptr) << krString::IString(name).asUTF8();
    auto* model = dynamic_cast<epDC::DCGroup*>(named(doc.get(), u"ModelGroup"));
    ASSERT_NE(model, nullptr);
    EXPECT_NE(dynamic_cast<Axis3d*>(named(model, u"ModelAxis3d")), nullptr);
    EXPECT_NE(dynamic_cast<WorkPlane*>(named(model, u"symmDefaultPlane")), nullptr);
    // The ground plane is left out of bounding boxes, so it does not enlarge the extent of the
    // model.
    EXPECT_TRUE(dynamic_cast<GroundPlane*>(named(root, u"GroundPlane"))->isBoundingBoxExcluded());

    // From here the document's own accessors are held against the lookups by name, so an accessor
    // that returned another entity of the right type would be caught.
    EXPECT_EQ(doc->getModelGroup(), model);
    EXPECT_EQ(doc->getModelInstance(), named(root, u"OriginTransform"));
    EXPECT_EQ(doc->getOriginAxis(), named(root, u"OriginAxis3d"));
    EXPECT_EQ(doc->getModelAxis(), named(model, u"ModelAxis3d"));
    EXPECT_EQ(doc->getModelInstance()->getOriginAxis(), doc->getOriginAxis());
    Axis3dTransformInstance* sym = doc->getDefaultSymModelInstance();
    ASSERT_NE(sym, nullptr);
    // The symmetry instance exists from the start but is not bound, although it already refers to
    // the same model group as the ordinary instance.
    EXPECT_FALSE(sym->isBound());
    EXPECT_TRUE(sym->isSymmetryTransform());
    EXPECT_EQ(sym->getGroup(), model);

    // Symmetry is off in a new document and has to be turned on explicitly.
    EXPECT_FALSE(doc->getSymmetryActive());
    doc->toggleSymmetry(true);
    EXPECT_TRUE(doc->getSymmetryActive());
}

TEST(ModelDocument, WithSymmetryOnANewPointGetsItsTwinAboutTheDefaultPlane)
{
    startModel();
    kr::Reference<ModelDocument> doc = ModelDocument::create(0);
    epDC::DCGroup* model = doc->getModelGroup();
    ASSERT_NE(model, nullptr);
    // The reference returned by create ends with this statement, so the plain pointer relies on
    // the model group to keep the point alive. Made while symmetry is off, this point has no
    // mirrored partner.
    Point3d* off = Point3d::create(krLinear::Point(1, 2, 3), model, 6).get();
    EXPECT_EQ(MirrorOperator::getMirroredEnt(off, nullptr), nullptr);

    doc->toggleSymmetry(true);
    // The same call as before, now with symmetry on: the twin is made along with the point,
    // without a further step.
    Point3d* p = Point3d::create(krLinear::Point(1, 2, 3), model, 6).get();
    auto* twin = dynamic_cast<Point3d*>(MirrorOperator::getMirroredEnt(p, nullptr));
    ASSERT_NE(twin, nullptr);
    // The default plane is z = 0, so only the third coordinate changes sign and (1, 2, 3) becomes
    // (1, 2, -3).
    EXPECT_EQ(twin->evalPoint(), krLinear::Point(1, 2, -3));
}

TEST(ModelDocument, DeletingTheModelInstanceLeavesNoModelGroup)
{
    startModel();
    kr::Reference<ModelDocument> doc = ModelDocument::create(0);
    // Asking for the group first gives the document a chance to cache what it found, so the nulls
    // below show that removal is noticed.
    ASSERT_NE(doc->getModelGroup(), nullptr);
    epKernel::Entity* instance = named(doc->getDefaultGroup(), u"OriginTransform");
    ASSERT_NE(instance, nullptr);
    // Only the instance is removed, not the model group. The group is reached through the
    // instance, so both accessors give null afterwards.
    doc->getDefaultGroup()->removeEntity(instance);
    EXPECT_EQ(doc->getModelInstance(), nullptr);
    EXPECT_EQ(doc->getModelGroup(), nullptr);
}

TEST(ModelDocument, TheDocumentTypesAsStored)
{
    startModel();
    // The expected values are written out as literals, letter case included, so that a changed
    // name or identifier fails here. Both types share the extension and icon and differ in name
    // and identifier.
    struct Row {
        const epKernel::EntityType* type;
        const char* name;
        const char* guid;
    } rows[] = {{&CommonModelDocument::type(), "epCommonModel::CommonModelDocument",
                 "222AE91D-E139-4d4f-BFA3-4F46C920FFFD"},
                {&ModelDocument::type(), "epCommonModel::ModelDocument", "BCA9A47A-B580-467d-ACCE-72DF2F7DCBCA"}};
    for (const Row& r : rows) {
        // The class hands out its type as an EntityType, and the extension, icon and type name are
        // asked of the DocumentType behind it.
        auto* t = dynamic_cast<const epKernel::DocumentType*>(r.type);
        ASSERT_NE(t, nullptr) << r.name;
        EXPECT_STREQ(t->getName().asChar(), r.name);
        EXPECT_STREQ(t->getGUID().asChar(), r.guid);
        EXPECT_STREQ(t->getDocumentExtension().asUTF8(), ".ils");
        EXPECT_STREQ(t->getIconName().asUTF8(), "Model");
        EXPECT_STREQ(t->getDocumentTypeName().asUTF8(), r.name);
    }
    // The model document's type descends from the common one, so code that accepts the common type
    // accepts it too.
    EXPECT_TRUE(ModelDocument::type().isA(CommonModelDocument::type()));
}

TEST(ModelDocument, ReopenedItHoldsTheSameEntities)
{
    startModel();
    TempDir dir;
    const std::string path = dir.path + "/model.ils";
    {
        // This block ends the first document before the file is opened, so the entities found
        // later were read from disk and not left in memory.
        kr::Reference<ModelDocument> doc = ModelDocument::create(0);
        doc->setFilename(krString::IString(path.c_str(), krString::UTF8Encoding));
        // A new document is marked as needing a save and as changed throughout, so that the save
        // writes all of it.
        doc->setNeedSave(true);
        doc->setDirtyPersistence(true, true);
        ASSERT_TRUE(doc->save(false, false));
    }
    // Checks for the file itself, which separates a save that wrote nothing from a reader that
    // cannot open the file.
    ASSERT_EQ(::access(path.c_str(), F_OK), 0);
    kr::Reference<epKernel::IPFReader> reader =
        epKernel::PFReaderFactory::getPFReader(krString::IString(path.c_str(), krString::UTF8Encoding));
    ASSERT_FALSE(reader.isNull());
    // Set up on the reader before the read, and kept in scope while the groups are loaded
    // afterwards.
    epKernel::IPFReaderContext context(reader.get());
    context.setNormallyLoadingFile(true);
    kr::Reference<epKernel::Document> opened = reader->read(true);
    // The opened document comes back as the general type, and null here would mean that the file
    // did not restore a model document.
    ModelDocument* doc = ModelDocument::getAsModelDocument(opened.get());
    ASSERT_NE(doc, nullptr);
    // The model group comes with the instance that shows it.
    ASSERT_TRUE(doc->load(doc->getDefaultGroup()));
    EXPECT_NE(doc->getModelInstance(), nullptr);
    epDC::DCGroup* model = doc->getModelGroup();
    ASSERT_NE(model, nullptr);
    // Finding the group does not load its contents. Its plane and axis are looked up only after
    // this call.
    ASSERT_TRUE(doc->load(model));
    EXPECT_STREQ(krString::IString(model->getName()).asUTF8(), "ModelGroup");
    EXPECT_NE(dynamic_cast<WorkPlane*>(named(model, u"symmDefaultPlane")), nullptr);
    EXPECT_NE(dynamic_cast<GroundPlane*>(named(doc->getDefaultGroup(), u"GroundPlane")), nullptr);
    // After reopening, the accessor and the name must still lead to one axis, so the document has
    // to find its entities again in the loaded groups.
    EXPECT_EQ(doc->getModelAxis(), named(model, u"ModelAxis3d"));
}
