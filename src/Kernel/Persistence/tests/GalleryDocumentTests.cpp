// Galleries in files: a document's galleries and presets survive a save and
// open, a gallery document opens with its galleries, and the application's
// gallery document is saved before any other document.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Gallery.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFPackage.h"
#include "Kernel/Persistence/tests/PFTestUtil.h"

using namespace epKernel;

namespace galdoctest {

krString::IString galdocWide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

// Reads in binary so that two results can be compared byte for byte. A file that cannot be opened
// gives an empty string, the same as an empty file.
std::string galdocSlurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A minimal concrete preset whose type has a creator, so a reader can make it again from a file.
// createEntity ignores its arguments and returns a default-built object.
class GalDocPreset : public Preset {
public:
    GalDocPreset() = default;
    explicit GalDocPreset(IPFContext& c) : Preset(c) {}
    static kr::Reference<Entity> createEntity(Group*, int) { return kr::Reference<Entity>(new GalDocPreset()); }
    const EntityType& getType() const override { return *type(); }
    // The static initializer runs once, so the type and its schema are registered a single time
    // however often this is called.
    static EntityType* type()
    {
        static EntityType* made = [] {
            // Static because the type is given its address and is used long after this lambda has
            // returned.
            static Creator<GalDocPreset> creator;
            kr::Reference<EntityType> t = EntityType::create("galdoctest.Preset", pftest::kernelAddIn(), "Preset", &creator);
            TypeRegistry::get()->registerType(kr::Reference<Type>(t.get()));
            MemberDescHelper::registerEntitySchema(1, eSchemaVersion1, eSchemaWritten, t.get(), true);
            // The raw pointer outlives t, so it depends on another holder of the type; the
            // registry was handed a reference above.
            return t.get();
        }();
        return made;
    }
    const krString::CString& getPresetType() const override
    {
        // Returned by reference, so the string has to outlive the call.
        static const krString::CString kind("galdoctest");
        return kind;
    }
    // Does nothing, so a gallery's list changes only through the gallery's own insertPreset and
    // removePreset.
    void removeFromGallery() override {}
};

// A preset of a kind this program can write but cannot make when reading,
// as a file holds one of an add-in that is not loaded.
class UnmadePreset : public GalDocPreset {
public:
    const EntityType& getType() const override
    {
        // The type has its own name and a null creator but the same schema registration as its
        // base. It is registered on the first getType call, not by the fixture.
        static EntityType* made = [] {
            kr::Reference<EntityType> t =
                EntityType::create("galdoctest.UnmadePreset", pftest::kernelAddIn(), "Preset", nullptr);
            TypeRegistry::get()->registerType(kr::Reference<Type>(t.get()));
            MemberDescHelper::registerEntitySchema(1, eSchemaVersion1, eSchemaWritten, t.get(), true);
            return t.get();
        }();
        return *made;
    }
};

// A document with a default group and two galleries of presets.
struct GalDocFixture {
    kr::Reference<Document> doc;
    kr::Reference<Group> main;
    kr::Reference<PresetGallery> brushes, fills;
    std::vector<kr::Reference<Preset>> presets;
    GalDocFixture()
    {
        pftest::kernelAddIn();
        // Registers the preset type before any preset is created or read.
        GalDocPreset::type();
        doc = Document::create(0);
        main = Group::create(doc.get(), 0);
        doc->setDefaultGroup(main->getId());
        GalleryGroup* galleries = doc->getGalleryGroup();
        // The second argument is the gallery type that getGalleryType later returns: 2 for
        // brushes, 5 for fills.
        brushes = PresetGallery::create(galleries, 2, 0);
        fills = PresetGallery::create(galleries, 5, 0);
        brushes->setUserDisplayName("My brushes");
        for (int i = 0; i < 3; ++i) {
            // Each preset first joins the gallery group as an entity and is then listed in one
            // gallery: 0 and 1 in brushes, 2 in fills. The two relations are separate, and the
            // tests check both after reading.
            kr::Reference<Preset> p(new GalDocPreset());
            galleries->addEntity(kr::Reference<Entity>(p.get()), true);
            (i < 2 ? brushes : fills)->insertPreset(p);
            presets.push_back(p);
        }
        // Moves brushes from index 0 to 1, so the order becomes fills, brushes. It then differs
        // from creation order, and a reader that ignored the stored order would be noticed.
        galleries->moveGallery(0, 1);
        doc->setDirtyPersistence(true, true);
        doc->setNeedSave(true);
    }
};

// Members are destroyed in reverse order, document, context, reader, so the context goes before
// the reader whose raw pointer it was built on.
struct GalDocOpened {
    kr::Reference<IPFReader> reader;
    std::unique_ptr<IPFReaderContext> context;
    kr::Reference<Document> doc;
};

// Returns nothing and fills o because the ASSERT macros need a void function. A failed ASSERT ends
// this function only, not the calling test.
void galdocOpen(const std::string& path, bool asGallery, GalDocOpened& o)
{
    o.reader = PFReaderFactory::getPFReader(galdocWide(path));
    ASSERT_FALSE(o.reader.isNull());
    o.context = std::make_unique<IPFReaderContext>(o.reader.get());
    // read is given no context, so both settings must be on the context built over the same reader
    // before read is called.
    o.context->setNormallyLoadingFile(true);
    o.context->setOpeningGallery(asGallery);
    o.doc = o.reader->read(true);
    ASSERT_FALSE(o.doc.isNull());
}

}  // namespace galdoctest

using namespace galdoctest;

TEST(GalleryDocuments, GalleriesAndPresetsSurviveASaveAndAGalleryOpen)
{
    pftest::TempFolder dir;
    const std::string path = dir / "presets.ils";
    GalDocFixture f;
    f.doc->setFilename(galdocWide(path));
    ASSERT_TRUE(f.doc->save(false, false));

    // Opened as a document, the galleries wait in their summary.
    {
        // The inner scope releases this reader and document before the same file is opened again
        // as a gallery.
        GalDocOpened plain;
        galdocOpen(path, false, plain);
        ASSERT_TRUE(plain.doc->hasGalleryGroup());
        EXPECT_EQ(plain.doc->getGalleryGroup()->getLoadStatus(), Group::eSummaryOnly);
        EXPECT_EQ(plain.doc->getDefaultGroup()->getLoadStatus(), Group::eLoaded);
    }

    GalDocOpened o;
    galdocOpen(path, true, o);
    EXPECT_EQ(o.context->getStatus(), ePFGood);
    GalleryGroup* galleries = o.doc->getGalleryGroupIfAny();
    ASSERT_NE(galleries, nullptr);
    EXPECT_EQ(galleries->getLoadStatus(), Group::eLoaded);
    // The ids come back as fills, brushes, the order that moveGallery left in the fixture.
    EXPECT_EQ(galleries->getGalleryOrderList(),
              (kr::vector<uint64_t>{f.fills->getId(), f.brushes->getId()}));
    PresetGallery* brushes = galleries->getGallery(f.brushes->getId());
    ASSERT_NE(brushes, nullptr);
    EXPECT_EQ(brushes->getGalleryType(), 2);
    EXPECT_STREQ(brushes->getUserDisplayName().asChar(), "My brushes");
    ASSERT_EQ(brushes->getNumberOfPresets(), 2);
    for (int i = 0; i < 2; ++i) {
        Preset* read = brushes->getPreset(i).get();
        EXPECT_EQ(read->getId(), f.presets[i]->getId());
        // Compares against the fixture's presets, which are still in memory, so identity and
        // content are both checked across the file.
        EXPECT_TRUE(read->isTheSame(f.presets[i].get()));
        EXPECT_EQ(read->getGalleryId(), brushes->getId());
        // A preset's owner is the gallery group; its gallery is known only by the id checked
        // above.
        EXPECT_EQ(read->getMembership(), galleries);
    }
    ASSERT_EQ(galleries->getGallery(f.fills->getId())->getNumberOfPresets(), 1);
    EXPECT_EQ(galleries->getGalleryAtIndex(0)->getGalleryType(), 5);
}

TEST(GalleryDocuments, OpeningADocumentWithoutGalleriesAsAGalleryGivesStatus15)
{
    pftest::TempFolder dir;
    const std::string path = dir / "plain.ils";
    {
        // No fixture is built here, so the add-in has to be set up directly.
        pftest::kernelAddIn();
        kr::Reference<Document> doc = Document::create(0);
        kr::Reference<Group> main = Group::create(doc.get(), 0);
        doc->setDefaultGroup(main->getId());
        doc->setDirtyPersistence(true, true);
        doc->setFilename(galdocWide(path));
        ASSERT_TRUE(doc->save(false, false));
    }
    GalDocOpened o;
    galdocOpen(path, true, o);
    // The open still yields a document, which galdocOpen asserts; the absent gallery group is
    // reported through the context's status alone.
    EXPECT_EQ(o.context->getStatus(), ePFNoGroup);
    EXPECT_FALSE(o.doc->hasGalleryGroup());
}

// The application's gallery document is written before any other document,
// only when it may be written.
TEST(GalleryDocuments, TheGalleryDocumentIsSavedFirstWhenWritable)
{
    pftest::TempFolder dir;
    Application& app = Application::instance();
    // The application is a single shared instance and ignores a second gallery document, so one
    // left by an earlier test would block the setGalleryDoc calls below.
    app.clearGalleryDoc();
    // Each pass uses its own file names, so the existence checks cannot be met by a file from the
    // other pass.
    for (bool writable : {false, true}) {
        const std::string galleryPath = dir / (writable ? "w-gallery.ils" : "r-gallery.ils");
        const std::string docPath = dir / (writable ? "w-doc.ils" : "r-doc.ils");
        GalDocFixture gallery;
        gallery.doc->setFilename(galdocWide(galleryPath));
        app.setGalleryDoc(gallery.doc, writable);
        EXPECT_TRUE(app.isGalleryDoc(gallery.doc));
        EXPECT_EQ(app.getPresetGroup(), gallery.doc->getGalleryGroupIfAny());
        EXPECT_EQ(app.getIsGalDocWritable(), writable);
        EXPECT_FALSE(gallery.doc->getIsTransactable());
        // A second gallery document is ignored.
        GalDocFixture other;
        app.setGalleryDoc(other.doc, true);
        EXPECT_FALSE(app.isGalleryDoc(other.doc));

        other.doc->setFilename(galdocWide(docPath));
        // Saving the other document is what triggers the gallery document's save; nothing here
        // saves the gallery directly.
        ASSERT_TRUE(other.doc->save(false, false));
        EXPECT_EQ(::access(docPath.c_str(), F_OK), 0);
        // access returns 0 when the file exists. In the read-only pass the gallery file must be
        // absent and the gallery document still dirty; in the writable pass the file exists and
        // the dirty flag is cleared.
        EXPECT_EQ(::access(galleryPath.c_str(), F_OK) == 0, writable) << writable;
        EXPECT_EQ(gallery.doc->getDirtyPersistence(), !writable);
        if (writable) {
            // Saved while clean, the gallery file stays as it was.
            const std::string before = galdocSlurp(galleryPath);
            // Only the other document is made dirty again; the gallery document stays clean, so
            // its bytes must not change.
            other.doc->setDirtyPersistence(true, true);
            ASSERT_TRUE(other.doc->saveAs(galdocWide(dir / "w-doc2.ils"), true));
            EXPECT_EQ(galdocSlurp(galleryPath), before);
            // Saving the gallery document itself does not recurse into itself.
            gallery.doc->setDirtyPersistence(true, true);
            EXPECT_TRUE(gallery.doc->save(false, false));
            EXPECT_FALSE(gallery.doc->getDirtyPersistence());
        }
        // Needed before the next pass, whose setGalleryDoc would otherwise be ignored.
        app.clearGalleryDoc();
        EXPECT_TRUE(app.getGalleryDoc().isNull());
        EXPECT_EQ(app.getPresetGroup(), nullptr);
        // With no gallery document set there is nothing to save, and that counts as success.
        EXPECT_TRUE(app.saveGalleryDoc());
    }
}

// A preset the reader cannot make is left out of its gallery; the gallery's
// other presets and the other galleries are read.
TEST(GalleryDocuments, PresetOfAKindNotMadeHereLeavesTheRestOfTheGalleries)
{
    pftest::TempFolder dir;
    const std::string path = dir / "unmade.ils";
    GalDocFixture f;
    GalleryGroup* galleries = f.doc->getGalleryGroup();
    kr::Reference<Preset> unmade(new UnmadePreset());
    // Added to the group like the fixture's presets, so the file holds the entity as well as its
    // entry in the gallery.
    galleries->addEntity(kr::Reference<Entity>(unmade.get()), true);
    // Listed between the brushes' two presets.
    f.brushes->removePreset(f.presets[1]);
    // After the removal brushes holds preset 0; the two inserts append, giving 0, unmade, 1.
    f.brushes->insertPreset(unmade);
    f.brushes->insertPreset(f.presets[1]);
    // Three are listed before the save, so the two found after reading show that one was dropped.
    ASSERT_EQ(f.brushes->getNumberOfPresets(), 3);
    f.doc->setFilename(galdocWide(path));
    ASSERT_TRUE(f.doc->save(false, false));

    GalDocOpened o;
    galdocOpen(path, true, o);
    // The dropped preset does not turn the status into an error.
    EXPECT_EQ(o.context->getStatus(), ePFGood);
    GalleryGroup* read = o.doc->getGalleryGroupIfAny();
    ASSERT_NE(read, nullptr);
    PresetGallery* brushes = read->getGallery(f.brushes->getId());
    ASSERT_NE(brushes, nullptr);
    ASSERT_EQ(brushes->getNumberOfPresets(), 2);
    EXPECT_EQ(brushes->getPreset(0)->getId(), f.presets[0]->getId());
    // The gap closes: preset 1 was third in the saved list and is read back at index 1.
    EXPECT_EQ(brushes->getPreset(1)->getId(), f.presets[1]->getId());
    PresetGallery* fills = read->getGallery(f.fills->getId());
    ASSERT_NE(fills, nullptr);
    EXPECT_EQ(fills->getNumberOfPresets(), 1);
}
