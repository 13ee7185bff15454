// The application object: one per process until destroyed, made safely
// from several threads, update locks, version texts and the open
// documents reached through the document group.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Kernel/DataModel/DocumentIdentity.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/ExtensionSystem/DocumentGroup.h"

using namespace epKernel;

namespace apptest {

AddIn* startedKernel()
{
    static AddIn* addIn = [] {
        AddIn* a = new AddIn("QuendrixQXD:AppTest", nullptr, nullptr);
        Application::instance().onStartup(a);
        return a;
    }();
    return addIn;
}

}  // namespace apptest

TEST(Application, OneObjectUntilDestroyedMadeOnceUnderRaces)
{
    Application* first = &Application::instance();
    EXPECT_EQ(&Application::instance(), first);
    EXPECT_EQ(Application::getApp(), first);
    Application::instance().enablePropagation(false);
    Application::destruct();
    EXPECT_EQ(Application::getApp(), nullptr);

    // Threads racing to make it all get the one object.
    std::atomic<int> ready{0};
    std::vector<Application*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < 8) {
            }
            seen[i] = &Application::instance();
        });
    for (auto& t : threads)
        t.join();
    for (Application* a : seen)
        EXPECT_EQ(a, seen[0]);
    // A new object, in its first state.
    Application& fresh = Application::instance();
    EXPECT_EQ(&fresh, seen[0]);
    EXPECT_TRUE(fresh.isPropagationEnabled());
    EXPECT_FALSE(fresh.isUpdateLocked());
    EXPECT_EQ(fresh.getDocumentGroup(), nullptr);
}

TEST(Application, UpdateLocksNest)
{
    Application& app = Application::instance();
    {
        UpdateLock a;
        {
            UpdateLock b;
            EXPECT_TRUE(app.isUpdateLocked());
        }
        EXPECT_TRUE(app.isUpdateLocked());
    }
    EXPECT_FALSE(app.isUpdateLocked());
}

TEST(Application, VersionTexts)
{
    EXPECT_EQ(std::string(Application::getFileSchemaRev_w_Cat().asUTF8()), "V7 SP2");
    EXPECT_EQ(std::string(Application::getBuildID()), "201108051851-000000");
    EXPECT_EQ(Application::getCategory_Qualifier_Sequence(),
              (Application::getBuildCategory() << 28) | (Application::getBuildQualifier() << 24) |
                  Application::getBuildSeqNumber());
    struct Case {
        int category, qualifier;
        const char* text;
    };
    const Case cases[] = {
        {0, 3, "V7 Release 3"},          {1, 1, "V7 Release Candidate 1"},
        {3, 0, "V7 Beta "},              {4, 2, "V7 Alpha 2"},
        {5, 2, "V7 Development Mainline"}, {6, 1, "V7 Developer Branch"},
        {9, 1, "V7 Unknown!"},           {-1, 0, "V7 Unknown!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(Application::formatSchemaRevWithCategory(7, c.category, c.qualifier).asUTF8()), c.text)
            << c.category << " " << c.qualifier;
}

TEST(Application, OpenDocumentsThroughTheDocumentGroup)
{
    apptest::startedKernel();
    Application& app = Application::instance();
    ASSERT_NE(app.getDocumentGroup(), nullptr);
    kr::Reference<Document> doc = Document::create(0);
    const DocumentId id = doc->getDocumentId();
    EXPECT_EQ(app.getDocument(id), nullptr);  // not open yet
    {
        // The document group's key keeps it open while something holds it.
        kr::Reference<DocumentKey> key = app.getDocumentGroup()->getDocumentKey(doc.get());
        EXPECT_EQ(app.getDocument(id), doc.get());
        EXPECT_EQ(app.getDocumentByTranscriptId(doc->getTranscriptId()), doc.get());
        EXPECT_EQ(app.getDocumentByTranscriptId(0), nullptr);
        EXPECT_EQ(app.getDocument(DocumentId()), nullptr);
    }
    EXPECT_EQ(app.getDocument(id), nullptr);

    // Objects of the document group: only groups.
    kr::Reference<Group> g = Group::create(nullptr, 0);
    EXPECT_TRUE(app.addObject(kr::Reference<Entity>(g.get())));
    EXPECT_TRUE(app.hasObject(EntityKey(g->getId())));
    EXPECT_EQ(app.getObject(EntityKey(g->getId())), g.get());
    EXPECT_FALSE(app.addObject(kr::Reference<Entity>()));

    // Transcript numbers start again after a reset; the new document
    // group, itself a document, takes the first.
    app.reset();
    EXPECT_FALSE(app.hasObject(EntityKey(g->getId())));
    EXPECT_EQ(app.getDocumentGroup()->getTranscriptId(), 1u);
    kr::Reference<Document> again = Document::create(0);
    EXPECT_EQ(again->getTranscriptId(), 2u);
}
