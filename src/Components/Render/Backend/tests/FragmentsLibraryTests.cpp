// The fragment library: where the library file is looked for, factory
// before library, a fresh manager after cleanup, and the wiring and names of
// the three post-effect graphs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Render/Backend/FragmentsLibrary.h"
#include "qrvfrag/Fragments.h"



namespace {

// Each block declares one fragment with its typed inputs and its number of outputs. Input names
// matter, because the graphs connect and rename by them. StyleGraph_Symbolize has an input called
// other, by which a test can tell this declaration from the factory's graph of the same name.
const char* const kFragTestLibrary = R"(# Fragments the graphs need.
fragment Scene
  input dummy object
  input final target
  outputs 1
end
fragment VE_SoftShadows_Map
  input world world
  outputs 1
end
fragment VE_SoftShadows_Render
  input Intensity float
  input Color float3
  input world world
  input ShadowMap object
  input previousScript object
  outputs 1
end
fragment VE_PlanarReflection_Map
  outputs 1
end
fragment VE_PlanarReflection_Render
  input Intensity float
  input Color float3
  input world world
  input ReflectionMap object
  input previousScript object
  outputs 1
end
fragment VE_ScreenSpaceAmbientOcclusion
  input sceneBuffer object
  outputs 1
end
fragment StyleGraph_Symbolize
  input other int
  outputs 1
end
)";

// Records every candidate and answers from the file system.
class FragTestFiles : public qrvfrag::FileHandler {
public:
    std::vector<std::string> asked;
    std::string findFile(const std::string& candidate, int mode) override
    {
        asked.push_back(candidate);
        EXPECT_EQ(mode, 3);
        // The answer still comes from the base class, so a candidate counts as found only if the
        // file is really there.
        return FileHandler::findFile(candidate, mode);
    }
};

// A folder tree root/a/b/c with the library file in root/a; the handler is
// installed for the test and the library starts without a manager.
struct FragTestTree {
    FragTestTree()
    {
        char templ[] = "/tmp/kr_frag_XXXXXX";
        root = mkdtemp(templ) ? templ : "";
        for (const char* sub : {"/a", "/a/b", "/a/b/c"})
            mkdir((root + sub).c_str(), 0700);
        // The temporary stream is closed at the end of this statement, so the whole text is on
        // disk before anything looks for it.
        std::ofstream(root + "/a/QRVFragmentsLibrary.qrvf") << kFragTestLibrary;
        previous = qrvfrag::fileHandler();
        qrvfrag::setFileHandler(&files);
        // Drops a manager left by an earlier test. Without this, fragments could come from that
        // manager and no search would be recorded.
        FragmentsLibrary::cleanup();
        setHost(root + "/a/b/c");
    }
    ~FragTestTree()
    {
        FragmentsLibrary::cleanup();
        // The installed handler is a member of this object and is about to go away, so the global
        // pointer must be set back before the destructor ends.
        qrvfrag::setFileHandler(previous);
        std::remove((root + "/a/QRVFragmentsLibrary.qrvf").c_str());
        // Deepest folder first, since rmdir removes only empty ones. The empty suffix stands for
        // the root itself, and the library file had to be deleted before its folder.
        for (const char* sub : {"/a/b/c", "/a/b", "/a", ""})
            rmdir((root + sub).c_str());
    }
    // The library takes a wide string, so the path is converted from UTF-8 first.
    static void setHost(const std::string& path)
    {
        krString::IString host(path.c_str(), krString::UTF8Encoding);
        FragmentsLibrary::setHostPath(host.asWChar());
    }
    std::string root;
    FragTestFiles files;
    qrvfrag::FileHandler* previous;
};

// Holds a returned fragment for the test.
struct FragTestRef {
    explicit FragTestRef(qrvfrag::Fragment* f) : p(f) {}
    ~FragTestRef()
    {
        if (p)
            p->unref();
    }
    qrvfrag::Fragment* operator->() const { return p; }
    qrvfrag::Fragment* p;
};

// Gives null when there is no such input as well as when nothing is connected to it. The fragment
// returned stays owned by its graph and must not be put in a FragTestRef.
qrvfrag::Fragment* fragTestSource(qrvfrag::Fragment* f, const char* input)
{
    qrvfrag::Input* in = f->input(std::string(input));
    return in ? in->sourceFragment() : nullptr;
}

}  // namespace

TEST(FragmentsLibrary, CandidatesFromTheHostPathUpwardFirstHitWins)
{
    FragTestTree tree;
    FragTestRef map(FragmentsLibrary::AcquireFragment("VE_SoftShadows_Map"));
    ASSERT_TRUE(map.p);
    EXPECT_EQ(map->name(), "VE_SoftShadows_Map");
    // The search climbs one folder at a time from the host folder: c, then b, then a, where the
    // file lies. The third candidate is a hit, so the remaining ones are not asked for.
    const std::string host = tree.root + "/a/b/c/";
    EXPECT_EQ(tree.files.asked, (std::vector<std::string>{host + "QRVFragmentsLibrary.qrvf",
                                                            host + "../QRVFragmentsLibrary.qrvf",
                                                            host + "../../QRVFragmentsLibrary.qrvf"}));
    // A known name the library lacks gives null without another search.
    tree.files.asked.clear();
    EXPECT_EQ(FragmentsLibrary::AcquireFragment("NoSuchFragment"), nullptr);
    EXPECT_TRUE(tree.files.asked.empty());
}

TEST(FragmentsLibrary, HostPathsJoinWithOneSeparatorAndSearchStopsAtFive)
{
    // An empty host path gets no separator, and one that already ends in a slash or backslash gets
    // no second. Otherwise a forward slash is added, even after a path written with backslashes.
    struct Case {
        const char* host;
        const char* first;
    };
    const Case cases[] = {
        {"", "QRVFragmentsLibrary.qrvf"},
        {"C:\\App\\", "C:\\App\\QRVFragmentsLibrary.qrvf"},
        {"C:\\App", "C:\\App/QRVFragmentsLibrary.qrvf"},
        {"/nowhere/", "/nowhere/QRVFragmentsLibrary.qrvf"},
    };
    FragTestTree tree;
    for (const Case& k : cases) {
        // The search runs only while there is no manager, so each case begins by dropping it.
        FragmentsLibrary::cleanup();
        tree.files.asked.clear();
        FragTestTree::setHost(k.host);
        EXPECT_EQ(FragmentsLibrary::AcquireFragment("Scene"), nullptr) << k.host;
        ASSERT_EQ(tree.files.asked.size(), 5u) << k.host;
        EXPECT_EQ(tree.files.asked[0], k.first);
        // The fifth candidate goes up four folders: 4 * 3 characters for the steps and 24 for the
        // file name make 36, so the match must sit at the very end of the path.
        EXPECT_EQ(tree.files.asked[4].find("../../../../QRVFragmentsLibrary.qrvf"),
                  tree.files.asked[4].size() - 36)
            << tree.files.asked[4];
        // A search that finds nothing must not leave an empty manager behind, or later calls would
        // stop looking.
        EXPECT_FALSE(FragmentsLibrary::hasFragmentManager());
    }
    // A null path changes nothing.
    FragmentsLibrary::setHostPath(nullptr);
    // Nine is the length of /nowhere/, the host path set by the last case.
    EXPECT_EQ(FragmentsLibrary::hostPath().length(), 9u);
}

TEST(FragmentsLibrary, FactoryFirstAndAFreshManagerAfterCleanup)
{
    FragTestTree tree;
    // The factory's stock graph wins over the library's declaration.
    FragTestRef symbolize(FragmentsLibrary::AcquireFragment(qrvfrag::StyleGraphs::Symbolize));
    ASSERT_TRUE(symbolize.p);
    EXPECT_GE(symbolize->inputIndex(qrvfrag::StyleParameters::LineStroke), 0);
    EXPECT_EQ(symbolize->inputIndex("other"), -1);
    // Since the factory answered, the library file was not opened at all.
    EXPECT_FALSE(FragmentsLibrary::hasFragmentManager());

    // The counter covers the whole process, so only the difference from this value means anything.
    // It rises once per new manager and not per fragment, as the second Scene shows.
    const int inits = qrvfrag::retainedVisualEffectsInitCount();
    FragTestRef a(FragmentsLibrary::AcquireFragment("Scene"));
    EXPECT_EQ(qrvfrag::retainedVisualEffectsInitCount(), inits + 1);
    FragTestRef b(FragmentsLibrary::AcquireFragment("Scene"));
    EXPECT_EQ(qrvfrag::retainedVisualEffectsInitCount(), inits + 1);
    EXPECT_NE(a.p, b.p);
    // Two fragments are still held at this point. Cleanup destroys the manager all the same, and
    // the next request makes a new one.
    FragmentsLibrary::cleanup();
    EXPECT_EQ(qrvfrag::FragmentManager::liveCount(), 0);
    FragTestRef c(FragmentsLibrary::AcquireFragment("Scene"));
    EXPECT_TRUE(c.p);
    EXPECT_EQ(qrvfrag::retainedVisualEffectsInitCount(), inits + 2);
    EXPECT_EQ(qrvfrag::FragmentManager::liveCount(), 1);
}

// The shadow map feeds two places: the ShadowMap input of the render fragment and the dummy input
// of the scene. Through the second link the scene depends on the map, although the input is named
// as if it carried nothing. The scene in turn reaches the render fragment as previousScript.
TEST(FragmentsLibrary, GroundShadowGraphWiringAndNames)
{
    FragTestTree tree;
    FragTestRef graph(FragmentsLibrary::CreateGroundShadowGraph("Scene"));
    ASSERT_TRUE(graph.p);
    EXPECT_EQ(graph->name(), "FS_GroundShadow");
    auto* g = dynamic_cast<qrvfrag::FragmentGraph*>(graph.p);
    ASSERT_TRUE(g);
    // The graph's result leads to its last fragment, and the others are found by following inputs
    // back from there. These raw pointers are good only while the graph is held.
    qrvfrag::Fragment* render = g->result().fragment;
    ASSERT_TRUE(render);
    EXPECT_EQ(render->name(), "VE_SoftShadows_Render");
    // The render inputs are renamed so that they can be set from outside under names specific to
    // this effect. The old names must no longer be found, which the loop below checks through the
    // index of -1.
    for (const char* renamed : {"ShadowIntensity", "ShadowColor", "GroundPlane"})
        EXPECT_GE(render->inputIndex(renamed), 0) << renamed;
    for (const char* old : {"Intensity", "Color", "world"})
        EXPECT_EQ(render->inputIndex(old), -1) << old;
    qrvfrag::Fragment* map = fragTestSource(render, "ShadowMap");
    qrvfrag::Fragment* scene = fragTestSource(render, "previousScript");
    ASSERT_TRUE(map && scene);
    EXPECT_EQ(map->name(), "VE_SoftShadows_Map");
    EXPECT_EQ(scene->name(), "Scene");
    EXPECT_EQ(fragTestSource(scene, "dummy"), map);
    EXPECT_GE(map->inputIndex("GroundPlaneAndScene"), 0);
    // Built anew every time.
    FragTestRef again(FragmentsLibrary::CreateGroundShadowGraph("Scene"));
    EXPECT_NE(again.p, graph.p);
    // A missing scene gives no graph.
    EXPECT_EQ(FragmentsLibrary::CreateGroundShadowGraph("NoScene"), nullptr);
}

// Built like the shadow graph, with the reflection map in place of the shadow map. The plane input
// carries the same name, GroundPlane, in both graphs.
TEST(FragmentsLibrary, GroundReflectionGraphWiringAndNames)
{
    FragTestTree tree;
    FragTestRef graph(FragmentsLibrary::CreateGroundReflectionGraph("Scene"));
    ASSERT_TRUE(graph.p);
    EXPECT_EQ(graph->name(), "FS_GroundReflection");
    qrvfrag::Fragment* render = dynamic_cast<qrvfrag::FragmentGraph*>(graph.p)->result().fragment;
    ASSERT_TRUE(render);
    for (const char* renamed : {"ReflectionIntensity", "ReflectionColor", "GroundPlane"})
        EXPECT_GE(render->inputIndex(renamed), 0) << renamed;
    ASSERT_TRUE(fragTestSource(render, "ReflectionMap"));
    EXPECT_EQ(fragTestSource(render, "ReflectionMap")->name(), "VE_PlanarReflection_Map");
    EXPECT_EQ(fragTestSource(render, "previousScript")->name(), "Scene");
}

TEST(FragmentsLibrary, AmbientOcclusionIsBuiltOnceAndHandedOutAsCopies)
{
    FragTestTree tree;
    const char* const name = "FS_AmbientOcclusion";
    // The finished graph is kept in the process-wide class factory under this name. Removing it
    // first makes the next call really build one, and the removal at the end keeps it from
    // reaching other tests.
    qrvfrag::ClassFactory::instance().remove(name);
    FragTestRef first(FragmentsLibrary::CreateAmbientOcclusionGraph("Scene"));
    ASSERT_TRUE(first.p);
    EXPECT_TRUE(qrvfrag::ClassFactory::instance().contains(name));
    EXPECT_EQ(first->name(), name);
    qrvfrag::Fragment* ssao = dynamic_cast<qrvfrag::FragmentGraph*>(first.p)->result().fragment;
    ASSERT_TRUE(ssao);
    EXPECT_EQ(ssao->name(), "VE_ScreenSpaceAmbientOcclusion");
    qrvfrag::Fragment* scene = fragTestSource(ssao, "sceneBuffer");
    ASSERT_TRUE(scene);
    // The scene's final input is flagged while its render target stays null.
    EXPECT_EQ(scene->input(std::string("final"))->flag(), 1);
    EXPECT_EQ(scene->input(std::string("final"))->renderTarget(), nullptr);
    // Whatever the scene, later calls copy the first graph.
    FragTestRef second(FragmentsLibrary::CreateAmbientOcclusionGraph("NoScene"));
    ASSERT_TRUE(second.p);
    EXPECT_NE(second.p, first.p);
    // The copy has its own inner fragments, so changing one copy does not affect another. Its
    // links are rebuilt too: the scene is still called Scene, although NoScene was asked for.
    qrvfrag::Fragment* ssao2 = dynamic_cast<qrvfrag::FragmentGraph*>(second.p)->result().fragment;
    EXPECT_NE(ssao2, ssao);
    EXPECT_EQ(fragTestSource(ssao2, "sceneBuffer")->name(), "Scene");
    qrvfrag::ClassFactory::instance().remove(name);
}

TEST(FragmentManager, ReadsItsFormatAndStopsAtABadLine)
{
    char path[] = "/tmp/kr_fraglib_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(path) << "fragment A\n input x float3\n outputs 2\nend\nfragment B\n input y colour\nend\n";
    qrvfrag::FragmentManager manager(2, path);
    // The file can go at once because the constructor has read it; the load of A below works from
    // memory.
    std::remove(path);
    EXPECT_TRUE(manager.declares("A"));
    EXPECT_FALSE(manager.declares("B"));
    EXPECT_NE(manager.error().find(":6:"), std::string::npos) << manager.error();
    FragTestRef a(manager.loadFragment("A"));
    ASSERT_TRUE(a.p);
    EXPECT_EQ(a->numOutputs(), 2);
    EXPECT_EQ(a->input(0)->declaredType(), qrvfrag::ValueType::Float3);
    // With two outputs the valid indices are 0 and 1, and one past the end gives null.
    EXPECT_FALSE(a->output(2));
    // A file that cannot be opened does not throw. It leaves an error text, and loading then gives
    // null.
    qrvfrag::FragmentManager missing(2, "/nonexistent/file.qrvf");
    EXPECT_FALSE(missing.error().empty());
    EXPECT_EQ(missing.loadFragment("A"), nullptr);
}
