// Presets and their index: stored colours and commands created into a
// gallery of the preset group, the manager's adds, removals, counts and
// life, and the stored form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AddIns/CommonModel/Core/Presets.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "Kernel/DataModel/Gallery.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Support/OSInfo.h"

using namespace epCommonModel;
using namespace cmtest;

namespace {

// Runs for each fixture and once more in a test without one, so registering the same types again
// in one process must do no harm.
void registerPresetTypes()
{
    epKernel::AddIn* a = cmAddIn();
    ColorPreset::registerType(a);
    ColorGallery::registerType(a);
    CommandPreset::registerType(a);
}

// A gallery document set as the application's, with one colour gallery,
// and a fresh manager.
struct PresetFixture {
    kr::Reference<epKernel::Document> doc;
    // A plain pointer into the gallery document. `doc` keeps that document alive even after a test
    // has cleared it from the application.
    epKernel::GalleryGroup* group = nullptr;
    kr::Reference<ColorGallery> gallery;
    PresetFixture()
    {
        registerPresetTypes();
        // The manager and the application's gallery document are shared by the whole process, so
        // both are cleared first; presets left by an earlier test would spoil the counts.
        PresetManager::cleanUp();
        epKernel::Application::instance().clearGalleryDoc();
        doc = epKernel::Document::create(0);
        kr::Reference<epKernel::Group> main = epKernel::Group::create(doc.get(), 0);
        // The document gets its default group before the application takes it over, and the preset
        // group is asked for only after that.
        doc->setDefaultGroup(main->getId());
        epKernel::Application::instance().setGalleryDoc(doc, false);
        group = epKernel::Application::instance().getPresetGroup();
        // Creating a gallery in the group does not list it there; addGallery() is the step that
        // lets it be found by id.
        gallery = ColorGallery::create(group, 0);
        group->addGallery(kr::Reference<epKernel::PresetGallery>(gallery.get()));
    }
    // The body runs before the members are released, so the manager and the application let go of
    // the presets while the fixture still holds the document and gallery.
    ~PresetFixture()
    {
        PresetManager::cleanUp();
        epKernel::Application::instance().clearGalleryDoc();
    }
    // Gives null if the preset at this index is not a colour, so callers check the result first.
    ColorPreset* colorAt(int index) const
    {
        return dynamic_cast<ColorPreset*>(gallery->getPreset(index).get());
    }
};

// Receives both signals of the manager. An added preset arrives as a pointer, a removed one as an
// id.
struct Added {
    std::vector<epKernel::Preset*> presets;
    std::vector<uint64_t> removed;
    void onAdded(epKernel::Preset* p) { presets.push_back(p); }
    void onRemoved(uint64_t id) { removed.push_back(id); }
};

std::string narrow(const krString::IString& s)
{
    return std::string(s.asUTF8());
}

}  // namespace

TEST(ColorPreset, ANewPresetIsOpaqueBlackAndTheGalleryIsOfItsKind)
{
    registerPresetTypes();
    kr::Reference<ColorPreset> p(new ColorPreset());
    // Starting from -1 shows that getColor() writes all four values, the zeros included.
    double c[4] = {-1, -1, -1, -1};
    p->getColor(c[0], c[1], c[2], c[3]);
    EXPECT_EQ(c[0], 0.0);
    EXPECT_EQ(c[1], 0.0);
    EXPECT_EQ(c[2], 0.0);
    // Alpha counts up to 255, while the colour parts used in these tests run from 0 to 1.
    EXPECT_EQ(c[3], 255.0);
    EXPECT_EQ(p->getPresetType(), krString::CString("ColorPreset"));
    // Type and label do not depend on a document, so a gallery without a group will do.
    kr::Reference<ColorGallery> g = ColorGallery::create(nullptr, 0);
    EXPECT_EQ(g->getGalleryType(), 2);
    EXPECT_EQ(narrow(g->getDisplayLabel()), "ColorGallery");
    EXPECT_STREQ(ColorGallery::type().getName().asChar(), "ColorGallery");
    EXPECT_STREQ(CommandPreset::type().getName().asChar(), "CommandPreset");
}

TEST(ColorPreset, CreateNamesByTheDefaultTextMakesNamesUniqueAndIndexesThePreset)
{
    PresetFixture f;
    Added seen;
    PresetManager::getInstance()->presetAddedSignal.connect(&seen, &Added::onAdded);
    // An empty name asks for the default text. Both presets end up named "Color", and their unique
    // values are what tells them apart.
    ColorPreset::create(f.gallery->getId(), krString::IString(), 0.25, 0.5, 0.75, 128.0);
    ColorPreset::create(f.gallery->getId(), krString::IString(), 1.0, 0.0, 0.0, 255.0);
    ASSERT_EQ(f.gallery->getNumberOfPresets(), 2);
    ColorPreset* first = f.colorAt(0);
    ColorPreset* second = f.colorAt(1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(narrow(first->getName()), "Color");
    EXPECT_EQ(narrow(second->getName()), "Color");
    EXPECT_NE(first->getUnique(), second->getUnique());
    EXPECT_EQ(first->getGalleryId(), f.gallery->getId());
    // The preset is a member of the preset group; its gallery is known to it only by id.
    EXPECT_EQ(first->getMembership(), f.group);
    EXPECT_TRUE(first->getIsTransactable());
    double c[4];
    first->getColor(c[0], c[1], c[2], c[3]);
    EXPECT_EQ(c[1], 0.5);
    EXPECT_EQ(c[3], 128.0);
    // The signal must fire once per preset and in the order of creation, which comparing the whole
    // list checks.
    EXPECT_EQ(seen.presets, (std::vector<epKernel::Preset*>{first, second}));
    EXPECT_EQ(PresetManager::getInstance()->getPresets(f.gallery->getId()).size(), 2u);
    EXPECT_EQ(PresetManager::getInstance()->getPreset(second->getId()).get(), second);
}

TEST(ColorPreset, CreateMakesNothingWithoutThePresetGroupOrTheGallery)
{
    PresetFixture f;
    // The id is moved well past that of the fixture's one gallery, so the lookup finds nothing.
    ColorPreset::create(f.gallery->getId() + 1000, krString::IString(u"x"), 0, 0, 0, 255);
    EXPECT_EQ(PresetManager::getInstance()->getNumPresets(), 0);
    // The id is read before the gallery document is cleared, so the second attempt fails for want
    // of a preset group and not because of a wrong id.
    const uint64_t id = f.gallery->getId();
    epKernel::Application::instance().clearGalleryDoc();
    CommandPreset::create(id, krString::IString(u"x"), krString::CString("cmd"));
    EXPECT_EQ(f.gallery->getNumberOfPresets(), 0);
    EXPECT_EQ(PresetManager::getInstance()->getNumPresets(), 0);
}

TEST(PresetManager, AddsEachPresetOnceAndIgnoresNullAndBlockedAdds)
{
    PresetFixture f;
    PresetManager* m = PresetManager::getInstance();
    Added seen;
    m->presetAddedSignal.connect(&seen, &Added::onAdded);
    // This form of create() only makes the preset in the group. Unlike the form taking a gallery
    // id, it neither lists it in a gallery nor indexes it.
    kr::Reference<ColorPreset> p = ColorPreset::create(f.group, 6);
    p->setGalleryId(f.gallery->getId());
    m->addPreset(p.get());
    m->addPreset(p.get());
    m->addPreset(nullptr);
    EXPECT_EQ(m->getNumPresets(), 1);
    EXPECT_EQ(seen.presets.size(), 1u);

    // Blocking affects the index only. The "Undo" preset still enters the gallery as its first
    // entry, while the index keeps its one colour preset.
    m->blockAdds();
    CommandPreset::create(f.gallery->getId(), krString::IString(u"Undo"), krString::CString("undo"));
    EXPECT_EQ(f.gallery->getNumberOfPresets(), 1);
    EXPECT_EQ(m->getNumPresets(), 1);
    m->unblockAdds();
    CommandPreset::create(f.gallery->getId(), krString::IString(u"Redo"), krString::CString("redo"));
    EXPECT_EQ(m->getNumPresets(), 2);
    // One of each kind: the colour added by hand and "Redo". "Undo" was made while adds were
    // blocked and is not taken in afterwards.
    EXPECT_EQ(m->getPresetCount(krString::CString("ColorPreset")), 1);
    EXPECT_EQ(m->getPresetCount(krString::CString("CommandPreset")), 1);
    // Index 1 is "Redo" because the gallery holds "Undo" at 0; the colour added by hand never
    // entered this gallery.
    auto* redo = dynamic_cast<CommandPreset*>(f.gallery->getPreset(1).get());
    ASSERT_TRUE(redo);
    EXPECT_EQ(redo->getCommand(), krString::CString("redo"));
}

TEST(PresetManager, APresetWithoutGalleryGetsANewGalleryOfKindFour)
{
    PresetFixture f;
    PresetManager* m = PresetManager::getInstance();
    kr::Reference<ColorPreset> p = ColorPreset::create(f.group, 6);
    ASSERT_EQ(p->getGalleryId(), 0u);
    // With gallery id 0 the manager makes a gallery and writes its id into the preset, which is
    // why the id is read again afterwards.
    m->addPreset(p.get());
    epKernel::PresetGallery* made = f.group->getGallery(p->getGalleryId());
    ASSERT_TRUE(made);
    EXPECT_NE(made, f.gallery.get());
    EXPECT_EQ(made->getGalleryType(), 4);
    EXPECT_FALSE(made->getIsTransactable());
    // The new gallery lists no preset although the index files one under its id. Index and gallery
    // are separate records.
    EXPECT_EQ(made->getNumberOfPresets(), 0);
    EXPECT_EQ(m->getPresets(p->getGalleryId()).size(), 1u);

    // Without a preset group such a preset is not indexed.
    epKernel::Application::instance().clearGalleryDoc();
    kr::Reference<ColorPreset> q(new ColorPreset());
    m->addPreset(q.get());
    EXPECT_EQ(m->getNumPresets(), 1);
}

TEST(PresetManager, RemoveTakesAKnownPresetOutOfItsGalleryAndTheIndex)
{
    PresetFixture f;
    PresetManager* m = PresetManager::getInstance();
    Added seen;
    m->presetRemovedSignal.connect(&seen, &Added::onRemoved);
    ColorPreset::create(f.gallery->getId(), krString::IString(u"a"), 0, 0, 0, 255);
    ColorPreset::create(f.gallery->getId(), krString::IString(u"b"), 0, 0, 0, 255);
    // Ids are taken before the removal because positions shift: "b" moves from index 1 to 0 once
    // "a" is gone.
    const uint64_t a = f.colorAt(0)->getId();
    const uint64_t b = f.colorAt(1)->getId();
    // An id the index does not know changes nothing and sends no signal.
    m->removePreset(12345678);
    EXPECT_EQ(m->getNumPresets(), 2);
    EXPECT_TRUE(seen.removed.empty());
    m->removePreset(a);
    EXPECT_EQ(seen.removed, std::vector<uint64_t>{a});
    EXPECT_EQ(m->getNumPresets(), 1);
    EXPECT_TRUE(m->getPreset(a).isNull());
    ASSERT_EQ(f.gallery->getNumberOfPresets(), 1);
    EXPECT_EQ(f.gallery->getPreset(0)->getId(), b);
    EXPECT_TRUE(m->getPresets(f.gallery->getId() + 1000).empty());
}

// A manager someone still holds stays usable after the process forgets it.
TEST(PresetManager, CleanUpReleasesTheInstanceAndTheNextIsFresh)
{
    PresetFixture f;
    PresetManager* old = PresetManager::getInstance();
    // A second reference, so cleanUp() drops the process's hold on the manager without destroying
    // it.
    kr::Reference<PresetManager> held(old);
    ColorPreset::create(f.gallery->getId(), krString::IString(u"a"), 0, 0, 0, 255);
    PresetManager::cleanUp();
    EXPECT_EQ(held->getNumPresets(), 1);
    PresetManager* fresh = PresetManager::getInstance();
    EXPECT_EQ(fresh->getNumPresets(), 0);
    // The held one no longer answers the shutdown notice.
    epSupport::sendProcessShutdown(false);
    // Had the held manager still been listening, the notice could have emptied it; its one preset
    // must remain.
    EXPECT_EQ(held->getNumPresets(), 1);
}

TEST(PresetManager, OnlyAnUnforcedShutdownForgetsTheInstance)
{
    PresetFixture f;
    ColorPreset::create(f.gallery->getId(), krString::IString(u"a"), 0, 0, 0, 255);
    // The argument says whether the shutdown is forced. With true the instance and its preset
    // stay; with false the next getInstance() makes an empty one.
    epSupport::sendProcessShutdown(true);
    EXPECT_EQ(PresetManager::getInstance()->getNumPresets(), 1);
    epSupport::sendProcessShutdown(false);
    EXPECT_EQ(PresetManager::getInstance()->getNumPresets(), 0);
}

TEST(ColorPreset, PresetsAndTheGallerySurviveASaveAndOpen)
{
    PresetFixture f;
    ColorPreset::create(f.gallery->getId(), krString::IString(u"sky"), 0.25, 0.5, 0.75, 64.0);
    CommandPreset::create(f.gallery->getId(), krString::IString(u"go"), krString::CString("kr.run"));
    TempFolder dir;
    const std::string path = dir.path + "/presets.ils";
    f.doc->setFilename(krString::IString(path.c_str(), krString::UTF8Encoding));
    f.doc->setNeedSave(true);
    f.doc->setDirtyPersistence(true, true);
    ASSERT_TRUE(f.doc->save(false, false));
    kr::Reference<epKernel::IPFReader> reader =
        epKernel::PFReaderFactory::getPFReader(krString::IString(path.c_str(), krString::UTF8Encoding));
    ASSERT_FALSE(reader.isNull());
    // The context is set up before read() and must outlive it, as it tells the reader that a
    // gallery is being opened.
    epKernel::IPFReaderContext context(reader.get());
    context.setNormallyLoadingFile(true);
    context.setOpeningGallery(true);
    kr::Reference<epKernel::Document> opened = reader->read(true);
    ASSERT_FALSE(opened.isNull());
    epKernel::GalleryGroup* galleries = opened->getGalleryGroupIfAny();
    ASSERT_TRUE(galleries);
    // Finding the gallery by the original's id shows that ids survive the file. The presets also
    // keep their order, the colour first and the command second.
    auto* g = dynamic_cast<ColorGallery*>(galleries->getGallery(f.gallery->getId()));
    ASSERT_TRUE(g);
    ASSERT_EQ(g->getNumberOfPresets(), 2);
    auto* c = dynamic_cast<ColorPreset*>(g->getPreset(0).get());
    auto* cmd = dynamic_cast<CommandPreset*>(g->getPreset(1).get());
    ASSERT_TRUE(c && cmd);
    double v[4];
    c->getColor(v[0], v[1], v[2], v[3]);
    EXPECT_EQ(v[0], 0.25);
    EXPECT_EQ(v[2], 0.75);
    EXPECT_EQ(v[3], 64.0);
    EXPECT_EQ(narrow(c->getName()), "sky");
    EXPECT_EQ(cmd->getCommand(), krString::CString("kr.run"));
    // A preset refers to its gallery by number, so the link holds only if both ids come back
    // unchanged.
    EXPECT_EQ(cmd->getGalleryId(), f.gallery->getId());
}
