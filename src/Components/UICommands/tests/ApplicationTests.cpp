// The application, documents and instances, environments, event filters
// and windows.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "CommandHost.h"
#include "UICommands/DumpFile.h"
#include "UICommands/Environment.h"
#include "UICommands/ScalarValues.h"

using namespace krUI;
using namespace krUITest;

namespace {

// Returns the group in a Reference so that it stays alive in the caller's hands. The name matters
// because addMenu and setMenuBar work by name, and a group without one is refused.
kr::Reference<CommandGroup> namedGroup(const char* name)
{
    kr::Reference<CommandGroup> g(new CommandGroup);
    g->setName(krString::CString(name));
    return g;
}

// Serves two kinds of signal: on() records each bool that menuPostedSignal sends, and onExit()
// counts calls of the argumentless exitSignal. The client is declared last, so it is destroyed
// before the fields the handlers write to.
struct BoolLog {
    void on(bool b) { seen.push_back(b); }
    void onExit() { exits++; }
    std::vector<bool> seen;
    int exits = 0;
    krRTB::SignalClient client;
};

// A filter whose answer can be switched during a test. It is built with nullptr and has to be
// registered by hand. It keeps a reference to the caller's vector, so the vector must be declared
// first and outlive the filter.
class Claimer : public EventFilter {
public:
    Claimer(int id, std::vector<int>& asked) : EventFilter(nullptr), m_id(id), m_asked(asked) {}
    bool isFiltered(Event* event, void* target) override
    {
        // Noted before the answer is known, so the vector lists the filters that were asked, in
        // order, and not just those that claimed the event.
        m_asked.push_back(m_id);
        // With claim set the base class is not consulted at all; with claim cleared the base
        // class's answer is the result.
        return claim || EventFilter::isFiltered(event, target);
    }
    bool claim = true;

private:
    int m_id;
    std::vector<int>& m_asked;
};

}  // namespace

TEST(Applications, OneInstanceAndItsRegistries)
{
    // getInstance() does not create an application on demand: with none alive it throws.
    EXPECT_THROW(Application::getInstance(), ImplError);
    kr::Reference<Application> app(new Application);
    EXPECT_EQ(&Application::getInstance(), app.get());
    // A second application is refused while one exists, and the failed construction must leave the
    // first one registered, as the next line checks.
    EXPECT_THROW(Application(), ImplError);
    EXPECT_EQ(&Application::getInstance(), app.get());
    EXPECT_FALSE(app->isTabletDeviceInProximity());
    EXPECT_EQ(app->findDocument(krString::CString("x")), -1);
    EXPECT_EQ(app->findEnvironment(krString::CString("x")), -1);

    Log log;
    kr::Reference<Tool> pen(new Tool("pen", log)), pen2(new Tool("pen", log));
    app->addCommand(pen.get());
    // Commands are keyed by name, not by object: pen2 is a different Tool but has the name already
    // taken.
    EXPECT_THROW(app->addCommand(pen2.get()), DuplicateError);
    // The group takes the same name as the command on purpose. Menus and commands have separate
    // registries, so both lookups of "pen" succeed and return different objects.
    kr::Reference<CommandGroup> menu = namedGroup("pen");
    app->addMenu(menu.get());
    EXPECT_EQ(app->getCommand(krString::CString("pen")), pen.get());
    EXPECT_EQ(app->getMenu(krString::CString("pen")), menu.get());
    kr::Reference<CommandGroup> unnamed(new CommandGroup);
    EXPECT_THROW(app->addMenu(unnamed.get()), NullError);
    // The menu bar is chosen by the name of a menu already added. An unknown name throws and
    // leaves the menu bar null.
    EXPECT_THROW(app->setMenuBar(krString::CString("nope")), ImplError);
    EXPECT_EQ(app->getMenuBar(), nullptr);
    app->setMenuBar(krString::CString("pen"));
    EXPECT_EQ(app->getMenuBar(), menu.get());

    BoolValue* grid = registerBool(app.get(), krString::CString("grid"), true);
    EXPECT_TRUE(grid->getValue());
    EXPECT_EQ(app->getValue(krString::CString("grid")), grid);
    // The refused registration leaves the first value in place, so the count below is still 1.
    EXPECT_THROW(registerBool(app.get(), krString::CString("grid"), false), DuplicateError);
    EXPECT_EQ(app->getNumValues(), 1);

    int n = 0;
    // Each comparison adds 1 or 0, so n ends as the number of times the iterator yielded pen.
    for (ApplicationCommandIterator it(app.get()); it.valid(); it.next())
        n += it.get() == pen.get();
    EXPECT_EQ(n, 1);
    EXPECT_THROW(ApplicationValueIterator(nullptr), NullError);
    // The function is static but depends on the location set on the application; before
    // setResourceLocation it throws instead of returning a bare file name.
    EXPECT_THROW(Application::getResourceFile(wide("a.png")), ImplError);
    app->setResourceLocation(wide("Resources"));
    const krString::IString file = Application::getResourceFile(wide("a.png"));
    // Searches for the tail instead of comparing the whole path, so whatever precedes
    // Resources/a.png does not matter.
    EXPECT_NE(std::string(file.asUTF8()).find("Resources/a.png"), std::string::npos);
    // This drops the last reference and ends the application, after which getInstance() throws as
    // it did at the start. Raw pointers such as grid must not be used from here on.
    app = nullptr;
    EXPECT_THROW(Application::getInstance(), ImplError);
}

TEST(Applications, PostedMenusAndExit)
{
    kr::Reference<Application> app(new Application);
    BoolLog menus;
    app->menuPostedSignal.connect(&menus, &BoolLog::on, menus.client);
    // Posted menus nest like a counter, and the signal fires only when it leaves or returns to
    // zero. The calls here take it through 1, 2, 1, so one true is sent and a menu still counts as
    // posted. The next false brings it to 0 and sends false; one more false sends nothing.
    app->postedMenu(true);
    app->postedMenu(true);
    app->postedMenu(false);
    EXPECT_EQ(menus.seen, (std::vector<bool>{true}));
    EXPECT_TRUE(app->isMenuPosted());
    app->postedMenu(false);
    EXPECT_EQ(menus.seen, (std::vector<bool>{true, false}));
    app->postedMenu(false);
    EXPECT_EQ(menus.seen.size(), 2u);

    BoolLog exits;
    app->exitSignal.connect(&exits, &BoolLog::onExit, exits.client);
    {
        kr::Reference<Document> a(new Document(app.get())), b(new Document(app.get()));
        kr::Reference<DocumentInstance> ia(new DocumentInstance(a.get())), ib(new DocumentInstance(b.get()));
        app->setActiveDocumentInstance(ia.get());
        // Destroying the active instance while another document remains.
        a->removeInstance(ia.get());
        // removeInstance takes the instance out of the document, but the test's own reference
        // still keeps it alive until this line. Afterwards the application must not point at it,
        // and no exit is signalled because b still has an instance.
        ia = nullptr;
        EXPECT_EQ(app->getActiveDocumentInstance(), nullptr);
        EXPECT_EQ(exits.exits, 0);
        app->setActiveDocumentInstance(ib.get());
        b->removeInstance(ib.get());
        // Both documents have left the application although a and b still hold the objects: a
        // document goes out with its last instance.
        EXPECT_EQ(app->getNumDocuments(), 0);
        ib = nullptr;
        EXPECT_EQ(exits.exits, 1) << "the last document's active instance went";
    }
    // Forcing the exit fires exitSignal itself, which raises the count from 1 to 2 with no
    // document left.
    app->forceExit();
    EXPECT_TRUE(app->isForceExit());
    EXPECT_EQ(exits.exits, 2);
}

TEST(Applications, CloseAllWindowsStopsAtARefusal)
{
    Host host;
    kr::Reference<Document> second(new Document(host.app.get()));
    kr::Reference<DocumentInstance> other(new DocumentInstance(second.get()));
    kr::Reference<TestDocumentWindow> otherWindow(new TestDocumentWindow(other.get()));
    otherWindow->attach();
    host.window->attach();
    host.app->setActiveDocumentInstance(host.instance.get());
    // This window's refusal is what stops closeAllWindows. It stays in force for the rest of the
    // test.
    otherWindow->canClose = false;
    host.app->requestExit();
    EXPECT_FALSE(host.app->closeAllWindows());
    // A refusal also withdraws the exit request, so the second attempt has to call requestExit
    // again.
    EXPECT_FALSE(host.app->isRequestingExit());
    // The refusing window is asked but not closed.
    EXPECT_EQ(otherWindow->closeCalls, 0);
    // The active instance's window closed first; the document went with it.
    EXPECT_EQ(host.app->findDocument(host.doc.get()), -1);
    EXPECT_EQ(host.app->getActiveDocumentInstance(), other.get());

    host.app->requestExit();
    // forceExit overrides the refusal: canClose is still false, yet closeAllWindows now succeeds
    // and closes the window exactly once.
    host.app->forceExit();
    EXPECT_TRUE(host.app->closeAllWindows());
    EXPECT_EQ(otherWindow->closeCalls, 1);
    EXPECT_EQ(host.app->getNumDocuments(), 0);
}

TEST(Documents, InstancesEnvironmentsAndValues)
{
    kr::Reference<Application> app(new Application);
    EXPECT_THROW(Document(nullptr), NullError);
    // Created before any environment is added, so its instance has no environment. Its command
    // group still exists and is merely empty, so callers need not test it for null.
    kr::Reference<Document> bare(new Document(app.get()));
    kr::Reference<DocumentInstance> noEnv(new DocumentInstance(bare.get()));
    EXPECT_EQ(noEnv->getEnvironment(), nullptr);
    EXPECT_EQ(noEnv->getEnvironmentCommands()->getNumElements(), 0);

    kr::Reference<Environment> sketch(new Environment(krString::CString("sketch"), wide("Sketch")));
    kr::Reference<Environment> paint(new Environment(krString::CString("paint"), wide("")));
    app->addEnvironment(sketch.get());
    app->addEnvironment(paint.get());
    kr::Reference<Environment> again(new Environment(krString::CString("paint"), wide("")));
    EXPECT_THROW(app->addEnvironment(again.get()), DuplicateError);
    // Created after both environments were added: the instance starts in the first one, sketch,
    // and its menu has one command for each environment in the order they were added.
    kr::Reference<Document> doc(new Document(app.get()));
    kr::Reference<DocumentInstance> inst(new DocumentInstance(doc.get()));
    EXPECT_EQ(inst->getEnvironment(), sketch.get());
    CommandGroup* menu = inst->getEnvironmentCommands();
    ASSERT_EQ(menu->getNumElements(), 2);
    // The command's name contains the instance's address, and %p prints differently from platform
    // to platform, so the expected text is built at run time. With a 64-bit address written as 0x
    // and 16 digits it takes 18 + 18 + 2 = 38 characters, which fits in 64.
    char expected[64];
    krString::CString name;
    name.format("environmentCommand%p_%d", static_cast<void*>(inst.get()), 1);
    std::snprintf(expected, sizeof(expected), "%s", name.asChar());
    EXPECT_STREQ(menu->getElement(1)->nameAsChar(), expected);
    // The command shows the environment's own label object, not a copy of its text.
    EXPECT_EQ(menu->getElement(0)->getLabel(), sketch->getLabel());

    // Running an environment command switches this instance only.
    std::vector<Environment*> changes;
    // Kept without constructors so that it can be filled by the brace list below; it writes
    // through a pointer into changes, which must outlive it.
    struct EnvLog {
        void on(Environment* e) { out->push_back(e); }
        std::vector<Environment*>* out;
        krRTB::SignalClient client;
    } envLog{&changes, {}};
    inst->environmentChangedSignal.connect(&envLog, &EnvLog::on, envLog.client);
    // Goes through the instance's command controller, the way a command is normally run. The cast
    // is unchecked and relies on the elements of this group being CommandInstances.
    inst->getCommandController().select(nullptr, static_cast<CommandInstance*>(menu->getElement(1)));
    EXPECT_EQ(inst->getEnvironment(), paint.get());
    EXPECT_EQ(app->getActiveEnvironment(), nullptr);
    // paint is already the current environment here, and the log must still reach two entries:
    // setting the same environment again is not filtered out.
    inst->setEnvironment(paint.get());
    EXPECT_EQ(changes.size(), 2u);

    // Values: the instance, then its document, then the application.
    registerBool(app.get(), krString::CString("snap"), true);
    // The second argument says whether the search may go on past the instance. With true it
    // reaches the application's value; with false it stops at the instance and finds nothing.
    EXPECT_NE(inst->getValue(krString::CString("snap"), true), nullptr);
    EXPECT_EQ(inst->getValue(krString::CString("snap"), false), nullptr);
    // The same name may exist once at each level. The nearest one hides the others, and a
    // duplicate is refused only within one level.
    BoolValue* docSnap = registerBool(doc.get(), krString::CString("snap"), false);
    BoolValue* own = registerBool(inst.get(), krString::CString("snap"), true);
    EXPECT_EQ(inst->getValue(krString::CString("snap"), true), own);
    EXPECT_EQ(doc->getValue(krString::CString("snap"), true), docSnap);
    EXPECT_THROW(registerBool(inst.get(), krString::CString("snap"), true), DuplicateError);
    // Values are looked up by name, so one without a name is refused.
    kr::Reference<BoolValue> nameless(new BoolValue(true));
    EXPECT_THROW(inst->addValue(nameless.get()), NullError);
    // Removing the instance's value uncovers the document's value of the same name. The raw
    // pointer own is not used after this.
    EXPECT_TRUE(inst->removeValue(own));
    EXPECT_EQ(inst->getValue(krString::CString("snap"), true), docSnap);

    // The last instance takes the document with it.
    kr::Reference<DocumentInstance> stranger(new DocumentInstance(bare.get()));
    // An instance of another document is reported with false, and doc keeps its own instance.
    EXPECT_FALSE(doc->removeInstance(stranger.get()));
    // The document leaves the application here, but the test's reference keeps the object alive
    // for the two checks that follow.
    EXPECT_TRUE(doc->removeInstance(inst.get()));
    EXPECT_EQ(app->findDocument(doc.get()), -1);
    EXPECT_THROW(doc->getInstance(0), IndexError);
}

TEST(Environments, CommandsDefaultsAndParents)
{
    kr::Reference<Environment> base(new Environment(krString::CString("base"), wide("")));
    kr::Reference<Environment> child(new Environment(krString::CString("child"), wide("Child")));
    EXPECT_EQ(base->getLabel(), nullptr);
    // The environment names its command group after itself.
    EXPECT_STREQ(base->getCommandGroup()->nameAsChar(), "base");
    EXPECT_EQ(child->getDefaultCommand(), nullptr);
    // The initial command serves as the default until setDefaultCommand names another, which then
    // takes precedence.
    child->setInitialCommand(krString::CString("pen"));
    EXPECT_STREQ(child->getDefaultCommand()->asChar(), "pen");
    child->setDefaultCommand(krString::CString("brush"));
    EXPECT_STREQ(child->getDefaultCommand()->asChar(), "brush");

    Log log;
    kr::Reference<Tool> lasso(new Tool("lasso", log));
    kr::Reference<CommandInstance> lassoInstance(new CommandInstance(lasso.get()));
    base->getCommandGroup()->appendItem(lassoInstance.get());
    EXPECT_FALSE(child->isCommandInEnvironment(krString::CString("lasso")));
    // Membership is looked up in the environment's own group and then in its parent, so lasso is
    // found through base only once the parent is set.
    child->setParent(base.get());
    EXPECT_TRUE(child->isCommandInEnvironment(krString::CString("lasso")));
    // pen was named as the initial command but was put in no group, and naming a command does not
    // make it a member.
    EXPECT_FALSE(child->isCommandInEnvironment(krString::CString("pen")));
    // child already looks to base, so the reverse link would send a lookup round in circles. Both
    // this and an environment as its own parent are refused, and base is left without a parent.
    EXPECT_THROW(base->setParent(child.get()), CycleError);
    EXPECT_THROW(base->setParent(base.get()), CycleError);
    EXPECT_EQ(base->getParent(), nullptr);
}

TEST(EventFilters, FirstRegisteredWins)
{
    kr::Reference<Application> app(new Application);
    // The manager belongs to the application, so one has to exist first; constructing another
    // manager directly throws, as the last line shows.
    EventFilterManager& manager = EventFilterManager::getInstance();
    EXPECT_EQ(&manager, &app->getEventFilterManager());
    EXPECT_FALSE(manager.isEventFiltered(nullptr, nullptr));
    std::vector<int> asked;
    kr::Reference<Claimer> first(new Claimer(1, asked)), second(new Claimer(2, asked));
    manager.registerFilter(first.get());
    manager.registerFilter(second.get());
    EXPECT_THROW(manager.registerFilter(first.get()), DuplicateError);
    KeyEvent key;
    EXPECT_TRUE(manager.isEventFiltered(&key, nullptr));
    // Only 1 was recorded: filters are asked in order of registration and the first claim ends the
    // round, so the second filter never saw the event.
    EXPECT_EQ(asked, (std::vector<int>{1}));
    first->claim = false;
    second->claim = false;
    EXPECT_FALSE(manager.isEventFiltered(&key, nullptr));
    manager.unregisterFilter(second.get());
    // The first call did remove the filter, so this one names a filter that is no longer known.
    EXPECT_THROW(manager.unregisterFilter(second.get()), NullError);
    // A filter destroyed while registered is forgotten, not left dangling.
    first = nullptr;
    EXPECT_EQ(manager.getNumFilters(), 0);
    EXPECT_FALSE(manager.isEventFiltered(&key, nullptr));
    EXPECT_THROW(EventFilterManager(), ImplError);
}

TEST(Windows, GroupsRaiseHideAndClose)
{
    Host host;
    host.window->attach();
    host.app->setActiveDocumentInstance(host.instance.get());
    // Constructing a utility window with its document window already adds it to the group. That is
    // why adding it again is a duplicate, and why index 2 is out of range with the two windows at
    // 0 and 1.
    TestUtilityWindow* shown = new TestUtilityWindow(host.window);
    TestUtilityWindow* hiddenAlready = new TestUtilityWindow(host.window);
    shown->attach();
    hiddenAlready->attach();
    shown->setName(krString::CString("layers"));
    EXPECT_EQ(host.window->findWindow(krString::CString("layers")), shown);
    EXPECT_EQ(host.window->findWindow(krString::CString("none")), nullptr);
    EXPECT_THROW(host.window->addWindow(shown), DuplicateError);
    EXPECT_THROW(host.window->getWindow(2), IndexError);
    // Only this window is raised. The other stays invisible, so that hideGroup has one window to
    // hide and one to leave unmarked.
    shown->raiseWindow();
    EXPECT_TRUE(shown->isVisible());
    host.window->hideGroup();
    EXPECT_TRUE(shown->hiddenByGroup());
    EXPECT_FALSE(hiddenAlready->hiddenByGroup());
    host.window->raiseGroup();
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(hiddenAlready->isVisible()) << "only what the group hid comes back";

    // A utility window of an inactive instance is hidden instead of raised.
    host.app->setActiveDocumentInstance(nullptr);
    shown->raiseWindow();
    EXPECT_FALSE(shown->isVisible());
    EXPECT_TRUE(shown->hiddenByGroup());

    // Closing the document window's toolkit window ends the instance's life
    // in its document and closes the group.
    kr::Reference<TestDocumentWindow> window(host.window);
    kr::Reference<TestUtilityWindow> keep(shown);
    window->closeWindow();
    EXPECT_EQ(host.doc->getNumInstances(), 0);
    EXPECT_EQ(host.instance->getDocumentWindow(), nullptr);
    EXPECT_EQ(window->getNumWindows(), 0);
    EXPECT_EQ(shown->getToolkitImpl(), nullptr) << "its toolkit window was closed with the group";
}

TEST(Windows, WithoutToolkitWindow)
{
    // The host's window is never attached here, so raising and hiding must work through its own
    // flags and signals alone.
    Host host;
    struct WinLog {
        void on(Window*) { n++; }
        int n = 0;
        krRTB::SignalClient client;
    } raised, hidden;
    host.window->raisedSignal.connect(&raised, &WinLog::on, raised.client);
    host.window->hiddenSignal.connect(&hidden, &WinLog::on, hidden.client);
    // Hiding sets the group mark and fires hiddenSignal; the raise below clears the mark and fires
    // raisedSignal, once each.
    host.window->hideWindowAsPartOfGroup();
    EXPECT_TRUE(host.window->hiddenByGroup());
    EXPECT_FALSE(host.window->isVisible());
    host.window->raiseWindow();
    EXPECT_FALSE(host.window->hiddenByGroup());
    EXPECT_EQ(raised.n, 1);
    EXPECT_EQ(hidden.n, 1);
    EXPECT_THROW(host.window->selectCommand(nullptr), NullError);
    EXPECT_THROW(UtilityWindow(nullptr), NullError);
    // The window is not a child in its own group, so reporting it as a closed child is refused.
    EXPECT_THROW(host.window->childWindowClosed(host.window), ImplError);
}

TEST(ModelDumps, WholeTreeWritesEachEntityOnce)
{
    Host host;
    host.window->attach();
    host.app->setActiveDocumentInstance(host.instance.get());
    Log log;
    kr::Reference<Tool> pen(new Tool("pen", log));
    host.app->addCommand(pen.get());
    // The command is reachable both from the application's commands and through this menu entry,
    // which gives the dump an entity it meets more than once.
    kr::Reference<CommandInstance> penInstance(new CommandInstance(pen.get()));
    kr::Reference<CommandGroup> menu(new CommandGroup);
    menu->setName(krString::CString("main"));
    menu->appendItem(penInstance.get());
    host.app->addMenu(menu.get());
    // Both toolkit windows go only when the model goes down at the end.
    TestUtilityWindow* tools = new TestUtilityWindow(host.window);
    tools->attach();
    // Must be a writable array: mkstemp replaces the six X's in place with the name it chose.
    char path[] = "/tmp/uimodelXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Only the unique name is needed; DumpFile opens the file again by its path.
    close(fd);
    {
        // The inner scope ends the DumpFile before the text is read back.
        DumpFile file;
        ASSERT_TRUE(file.open(wide(path)));
        EXPECT_TRUE(host.app->dump(file, 0, "application"));
    }
    std::ifstream in(path);
    std::string line;
    int lines = 0, references = 0;
    bool sawInstance = false, sawCommands = false;
    while (std::getline(in, line)) {
        ++lines;
        // The comparison adds 1 for a line that refers back to an entity already written, and 0
        // for any other.
        references += line.find(") written on line ") != std::string::npos;
        sawInstance |= line.find("krUI::DocumentInstance") != std::string::npos;
        sawCommands |= line.find("1 commands") != std::string::npos;
    }
    std::remove(path);
    // A lower bound, so the dump may gain lines without breaking the test.
    EXPECT_GT(lines, 20);
    EXPECT_GT(references, 0) << "the back links are written as references";
    EXPECT_TRUE(sawInstance);
    EXPECT_TRUE(sawCommands);
}
