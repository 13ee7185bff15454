// Add-ins and their registry: start and stop order, duplicates, the nodes
// an add-in registered, localised texts before a package, tree
// registration through the registry, and finding module files.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/AddInFiles.h"
#include "Kernel/ExtensionSystem/Error.h"
#include "Kernel/ExtensionSystem/ExtensionTree.h"
#include "Kernel/ExtensionSystem/Localization.h"
#include "Kernel/ExtensionSystem/Startup.h"
#include "Kernel/ExtensionSystem/tests/ExtTestUtil.h"

using namespace epKernel;
using exttest::wide;

namespace addintest {

// The static inside the function makes one log that the start and stop callbacks and the signal
// slots share. It is built on first use and lives until the process ends, so a test that compares
// it has to clear it first.
std::vector<std::string>& events()
{
    static std::vector<std::string> log;
    return log;
}

// Start callback. It loads the language package here so that down() can later report whether the
// add-in still holds it.
void up(AddIn* a)
{
    events().push_back("up " + exttest::utf8(a->getName()));
    a->loadLanguagePackage();
}

// The stop callbacks get no argument and the signal slots just a bool, so both find their add-in
// through this array. Slot N must be filled before the registry shuts down.
AddIn* registered[3];

// The add-in takes a plain function without parameters, so the slot number is a template argument:
// down<0>, down<1> and down<2> are three separate functions, one for each add-in.
template <int N>
void down()
{
    // The package goes only after the callback.
    events().push_back("down " + exttest::utf8(registered[N]->getName()) +
                       (registered[N]->getLanguagePackage() ? " with package" : " without package"));
}

template <int N>
void signalled(bool)
{
    events().push_back("signal " + exttest::utf8(registered[N]->getName()));
}

// A minimal extension that is not a GenericExtension. It reports the type "Brush", which the
// schema in TreeRegistrationByPath allows, and it ignores attributes set on it and answers none.
class TypedExtension : public Extension {
public:
    explicit TypedExtension(ExtensionPathNode* node) : Extension(node) {}
    Name getTypeName() const override { return krString::intern("Brush"); }
    void setAttributes(const AttributeValues&) override {}
    bool getAttribute(const Name&, krString::ConstantIString&) const override { return false; }
};

Name addinName(const char* text)
{
    return krString::intern(text);
}

}  // namespace addintest

using addintest::addinName;

// Start callbacks run in registration order A, B, C, and shutdown runs C, B, A. For each add-in
// the signal comes first, then the stop callback, and the language package goes last.
TEST(AddInRegistry, StartsInOrderStopsInReverseSignalFirst)
{
    addintest::events().clear();
    AddInRegistry registry;
    addintest::registered[0] = new AddIn("QuendrixQXD:OrderA", addintest::up, addintest::down<0>);
    addintest::registered[1] = new AddIn("QuendrixQXD:OrderB", addintest::up, addintest::down<1>);
    addintest::registered[2] = new AddIn("QuendrixQXD:OrderC", addintest::up, addintest::down<2>);
    addintest::registered[0]->getShutdownSignal().connect(addintest::signalled<0>);
    addintest::registered[1]->getShutdownSignal().connect(addintest::signalled<1>);
    addintest::registered[2]->getShutdownSignal().connect(addintest::signalled<2>);
    for (AddIn* a : addintest::registered)
        ASSERT_TRUE(registry.registerAddIn(a));
    // Constructing an add-in does not register it, as the next check shows. The registry then
    // refuses it because the name is taken, and find() must still answer the first holder of that
    // name.
    AddIn duplicate("QuendrixQXD:OrderB", addintest::up, nullptr);
    EXPECT_FALSE(duplicate.isRegistered());
    EXPECT_FALSE(registry.registerAddIn(&duplicate));
    EXPECT_EQ(registry.find(wide("QuendrixQXD:OrderB")), addintest::registered[1]);

    registry.startup();
    registry.shutdown();
    EXPECT_EQ(addintest::events(),
              (std::vector<std::string>{"up QuendrixQXD:OrderA", "up QuendrixQXD:OrderB", "up QuendrixQXD:OrderC",
                                        "signal QuendrixQXD:OrderC", "down QuendrixQXD:OrderC with package",
                                        "signal QuendrixQXD:OrderB", "down QuendrixQXD:OrderB with package",
                                        "signal QuendrixQXD:OrderA", "down QuendrixQXD:OrderA with package"}));
    // Shutdown has dropped the packages but not deleted the add-ins, so the test deletes them
    // itself.
    for (AddIn* a : addintest::registered) {
        EXPECT_EQ(a->getLanguagePackage(), nullptr);
        delete a;
    }
    // No tree after shut-down.
    EXPECT_EQ(registry.getExtensionPoint("/"), nullptr);
    EXPECT_FALSE(registry.registerExtensionPoint(addinName("/Kernel"), nullptr, nullptr));
}

TEST(AddInRegistry, TreeRegistrationByPath)
{
    AddInRegistry registry;
    AddIn owner("QuendrixQXD:TreeOwner", nullptr, nullptr);
    kr::Reference<Schema> schema(new Schema(addinName("S")));
    // This type must match what TypedExtension reports, or the registration of b1 below would be
    // refused for its type rather than accepted.
    schema->setAllowedExtensionType(addinName("Brush"), AttributeTable(), false);
    // The node starts without an add-in. Registering the point with &owner is what fills it in, as
    // getAddIn() shows afterwards.
    kr::Reference<ExtensionPathNode> pointNode(new ExtensionPathNode(addinName("Brushes"), nullptr, nullptr));
    kr::Reference<ExtensionPoint> point(new ExtensionPoint(schema.get(), pointNode.get()));
    ASSERT_TRUE(registry.registerExtensionPoint(AddInRegistry::getAppExtensionPath(), point.get(), &owner));
    EXPECT_TRUE(point->isRegistered());
    EXPECT_EQ(pointNode->getAddIn(), &owner);
    // The full path is the application path plus the node's name, "Brushes". The folder "/Kernel"
    // on the way exists without a point of its own, so asking for it answers null.
    EXPECT_EQ(registry.getExtensionPoint("/Kernel/Brushes"), point.get());
    EXPECT_EQ(registry.getExtensionPoint("/Kernel"), nullptr);
    // The owner lists the node under its full path, not under the short name "Brushes".
    EXPECT_EQ(owner.extensionNodes().count(addinName("/Kernel/Brushes")), 1u);

    // The point's own answer: a refused type and a taken name fail.
    kr::Reference<ExtensionPathNode> eNode(new ExtensionPathNode(addinName("b1"), &owner, nullptr));
    kr::Reference<Extension> e(new addintest::TypedExtension(eNode.get()));
    EXPECT_TRUE(registry.registerExtension("/Kernel/Brushes", e.get()));
    // A second node called "b1" of the allowed type: the type passes, so the refusal comes from
    // the name. The same extension also fails at "/Kernel/None", where there is no point.
    kr::Reference<ExtensionPathNode> again(new ExtensionPathNode(addinName("b1"), &owner, nullptr));
    kr::Reference<Extension> e2(new addintest::TypedExtension(again.get()));
    EXPECT_FALSE(registry.registerExtension("/Kernel/Brushes", e2.get()));
    EXPECT_FALSE(registry.registerExtension("/Kernel/None", e2.get()));

    // A filtered folder cannot be built.
    addExtensionPathFilter("/Blocked");
    kr::Reference<ExtensionPathNode> blockedNode(new ExtensionPathNode(addinName("P"), nullptr, nullptr));
    kr::Reference<ExtensionPoint> blocked(new ExtensionPoint(nullptr, blockedNode.get()));
    EXPECT_FALSE(registry.registerExtensionPoint(addinName("/Blocked"), blocked.get(), &owner));
    // The test still holds references to the point, so the null answer means that the registry let
    // go of its tree, not that the point was destroyed.
    registry.shutdown();
    EXPECT_EQ(registry.getExtensionPoint("/Kernel/Brushes"), nullptr);
}

// Three nodes named "x" compete for one entry in the add-in's map: one with a generic extension,
// one with a typed extension and one with none. The typed node replaces the generic one, and
// neither of the others can take the entry back.
TEST(AddIn, TypedExtensionsReplaceGenericNodesOnly)
{
    AddIn a("QuendrixQXD:NodeMap", nullptr, nullptr);
    kr::Reference<ExtensionPathNode> generic(new ExtensionPathNode(addinName("x"), &a, nullptr));
    // The returned pointer is dropped on purpose: the constructor links the extension to the node,
    // and the add-in reads it from there.
    new GenericExtension(addinName("Brush"), generic.get());
    kr::Reference<ExtensionPathNode> typed(new ExtensionPathNode(addinName("x"), &a, nullptr));
    new addintest::TypedExtension(typed.get());
    kr::Reference<ExtensionPathNode> plain(new ExtensionPathNode(addinName("x"), &a, nullptr));

    a.addExtensionPathNode(generic.get());
    a.addExtensionPathNode(typed.get());
    EXPECT_EQ(a.extensionNodes().at(addinName("x")).get(), typed.get());
    a.addExtensionPathNode(generic.get());
    a.addExtensionPathNode(plain.get());
    EXPECT_EQ(a.extensionNodes().at(addinName("x")).get(), typed.get());
    a.shutdown(true);
    EXPECT_TRUE(a.extensionNodes().empty());
}

// The tree is root, then P of the host, then "mine" of the guest, then "inner" of the guest.
// Shutting the guest down must cut the link where its nodes hang under another add-in's node,
// between P and "mine", and leave the host's part in place.
TEST(AddIn, ShutdownTakesItsNodesOutOfOtherAddInsPoints)
{
    AddIn host("QuendrixQXD:PointHost", nullptr, nullptr);
    AddIn guest("QuendrixQXD:Guest", nullptr, nullptr);
    kr::Reference<ExtensionPathNode> root(new ExtensionPathNode(addinName(""), nullptr, nullptr));
    kr::Reference<ExtensionPathNode> pointNode(new ExtensionPathNode(addinName("P"), &host, nullptr));
    new ExtensionPoint(nullptr, pointNode.get());
    ASSERT_TRUE(root->addChild(pointNode.get()));
    kr::Reference<ExtensionPathNode> mine(new ExtensionPathNode(addinName("mine"), &guest, nullptr));
    kr::Reference<Extension> ext(new GenericExtension(addinName("T"), mine.get()));
    ASSERT_TRUE(pointNode->addChild(mine.get()));
    kr::Reference<ExtensionPathNode> inner(new ExtensionPathNode(addinName("inner"), &guest, nullptr));
    new ExtensionPoint(nullptr, mine.get());
    ASSERT_TRUE(mine->addChild(inner.get()));

    // The test never calls addExtensionPathNode() for these nodes, so the guest has to know them
    // from their construction or linking.
    guest.shutdown(true);
    EXPECT_FALSE(ext->isRegistered());
    EXPECT_EQ(mine->getParent(), nullptr);
    EXPECT_EQ(inner->getParent(), mine.get());  // same add-in: stays linked
    EXPECT_EQ(pointNode->getParent(), root.get());
}

TEST(AddIn, TextsBeforeThePackageAreDefaultsWithAWarning)
{
    // The error manager is shared by the whole process, and the check for exactly two warnings
    // would count leftovers from earlier tests.
    ErrorManager::GetInstance().clearAll();
    AddIn a("QuendrixQXD:NoPackage", nullptr, nullptr);
    EXPECT_EQ(a.getLocalizedString(krString::CString("lclzX"), wide("Default")), wide("Default"));
    EXPECT_EQ(a.getLocalizedString(wide("lclzY"), wide("Other")), wide("Other"));
    const auto& warnings = ErrorManager::GetInstance().getErrorsBy(Error::eWarning);
    ASSERT_EQ(warnings.size(), 2);
    // The recorded line tells the two overloads apart: the first warning comes from the call with
    // a CString key, the second from the one with a wide key.
    EXPECT_EQ(warnings[0]->getInfo().getLine(), 237);
    EXPECT_EQ(warnings[1]->getInfo().getLine(), 259);
    EXPECT_EQ(exttest::utf8(warnings[0]->getDescription()),
              "Do Not call AddIn::loadLanguagePackage() on (QuendrixQXD:NoPackage) AddIn startup. So, failed to "
              "localize (lclzX - Default).");
    // The static forms take the add-in as a pointer or by name. A null pointer or an unknown name
    // gives the default text.
    EXPECT_EQ(AddIn::LclzGetLocalizedString(static_cast<AddIn*>(nullptr), "k", wide("d")), wide("d"));
    EXPECT_EQ(AddIn::LclzGetLocalizedString(wide("QuendrixQXD:Unknown"), "k", wide("d")), wide("d"));
    ErrorManager::GetInstance().clearAll();
}

TEST(AddInFileLocation, IndexAndCompletions)
{
    exttest::TempDir dir;
    const std::string sub = dir.file("Addins");
    mkdir(sub.c_str(), 0755);
    mkdir((sub + "/deep").c_str(), 0755);
    for (const char* f : {"libfoo.so", "foo.so", "bar.so", "tool", "shared.txt"})
        exttest::writeFile(dir.file(f), "");
    for (const char* f : {"shared.txt", "deep/only.so"})
        exttest::writeFile(sub + "/" + f, "");

    AddInFileLocation files;
    // Without recursion the five files at the top are indexed, and the folder "Addins" is neither
    // counted nor entered.
    files.scanDirectory(wide(dir.path()), false);
    EXPECT_EQ(files.numIndexedFiles(), 5);
    // A folder already scanned is skipped even when recursion is now asked for, so the files below
    // "Addins" need the separate scan that follows.
    files.scanDirectory(wide(dir.path()), true);  // already scanned
    EXPECT_EQ(files.numIndexedFiles(), 5);
    files.scanDirectory(wide(sub), true);
    // The expected order of completions shows in "foo", which finds libfoo.so although foo.so
    // exists too. "bar" gets its ending added and "tool" matches as it stands. "/nowhere/bar.so"
    // does not exist, so its last part is looked up in the index.
    struct Case {
        const char* name;
        bool found;
        std::string path;
    } cases[] = {{"foo", true, dir.file("libfoo.so")},
                 {"bar", true, dir.file("bar.so")},
                 {"tool", true, dir.file("tool")},
                 {"foo.dll", false, ""},
                 {"shared.txt", true, sub + "/shared.txt"},  // the later scan wins
                 {"only", true, sub + "/deep/only.so"},
                 {"missing", false, ""},
                 {"/nowhere/bar.so", true, dir.file("bar.so")},
                 {"", false, ""}};
    for (const Case& c : cases) {
        // Starting from "stale" proves that a failed lookup empties the result, since the expected
        // path is then "".
        krString::IString out(u"stale");
        EXPECT_EQ(files.findFile(wide(c.name), out), c.found) << c.name;
        EXPECT_EQ(exttest::utf8(out), c.path) << c.name;
    }
    // An absolute path that exists is taken as it is; a dictionary key
    // names a module's file.
    const std::string outside = dir.file("Addins/deep/only.so");
    krString::IString out;
    EXPECT_TRUE(files.findFile(wide(outside), out));
    EXPECT_EQ(exttest::utf8(out), outside);
    // "@mod" is first turned into "bar", which then completes to bar.so like any other name.
    AppDictionary dictionary;
    dictionary[wide("@mod")] = wide("bar");
    setAppDictionary(&dictionary);
    EXPECT_TRUE(files.findFile(wide("@mod"), out));
    EXPECT_EQ(exttest::utf8(out), dir.file("bar.so"));
    // The dictionary is a local set by address, so it has to be withdrawn before the test returns.
    setAppDictionary(nullptr);
}
