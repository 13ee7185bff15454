/*
 * Hands out shading fragments by name and wires them into three ready-made scene graphs. A request
 * goes to the class factory first and reaches the fragment library for names the factory lacks;
 * the library's manager is made on such a request, from a file looked for at and above the host
 * path. That path and the manager are static state shared by all callers, so the path has to be
 * set before the search it should steer. The graph builders get their parts by the same route,
 * connect them and give the caller a graph to release.
 */
#include "Render/Backend/FragmentsLibrary.h"

#include <memory>

#include "Base/OS/DebugChannel.h"
#include "Render/Backend/Application.h"
#include "qrvfrag/Fragments.h"

using qrvfrag::Fragment;
using qrvfrag::FragmentGraph;

krString::IString FragmentsLibrary::mHostPath;
bool FragmentsLibrary::mInitialized = false;

namespace {
std::unique_ptr<qrvfrag::FragmentManager> g_fragLibManager;

const char* const kFragLibFile = "QRVFragmentsLibrary.qrvf";

// Releases the fragments a builder acquired when it returns.
struct FragLibHeld {
    // Slots start null, so an early return releases just the ones that were filled.
    Fragment* f[3] = {nullptr, nullptr, nullptr};
    ~FragLibHeld()
    {
        for (Fragment* p : f)
            if (p)
                p->unref();
    }
};

qrvfrag::Input* fragLibInput(Fragment* f, const char* name)
{
    return f->input(std::string(name));
}
}  // namespace

// Takes effect at the next search: a manager that already exists stays as it is until cleanup()
// drops it.
void FragmentsLibrary::setHostPath(const krwchar* path)
{
    if (path)
        mHostPath = krString::IString(path);
}

const krString::IString& FragmentsLibrary::hostPath()
{
    return mHostPath;
}

krString::IString FragmentsLibrary::CombineFilename(const krString::IString& base, const krString::IString& name)
{
    // The host path is what is joined, whatever the base.
    (void)base;
    if (mHostPath.length() == 0)
        return name;
    krString::IString joined(mHostPath);
    const krwchar last = mHostPath[mHostPath.length() - 1];
    // A separator goes in where the path lacks one: "host" and "host/" joined with "x.qrvf" both
    // give "host/x.qrvf".
    if (last != u'\\' && last != u'/')
        joined.append(krwchar(u'/'));
    joined.append(name);
    return joined;
}

void FragmentsLibrary::InitFragmentManager()
{
    if (g_fragLibManager)
        return;
    qrvfrag::FileHandler* files = qrvfrag::fileHandler();
    if (!files) {
        krQRV::debugSDK().print("Fragment library: no file handler (the backend is not running)\n");
        return;
    }
    std::string found;
    krString::IString relative(kFragLibFile, krString::UTF8Encoding);
    // Five tries at most, each one folder higher: the plain name, then "../" before it, up to
    // "../../../../". A hit ends the loop through found.empty().
    for (int up = 0; up <= 4 && found.empty(); ++up) {
        krString::IString candidate = CombineFilename(mHostPath, relative);
        found = files->findFile(candidate.asUTF8(), 3);
        relative = krString::IString("../", krString::UTF8Encoding).append(relative);
    }
    // Found nowhere: no manager, so a later request (say after the host set
    // its path) searches again.
    if (found.empty()) {
        krQRV::debugSDK().print("Fragment library: %s not found\n", kFragLibFile);
        return;
    }
    g_fragLibManager = std::make_unique<qrvfrag::FragmentManager>(2, found);
    // An error is printed but the manager stays, so hasFragmentManager() is true and later
    // requests do not search again.
    if (!g_fragLibManager->error().empty())
        krQRV::debugSDK().print("Fragment library: %s\n", g_fragLibManager->error().c_str());
    qrvfrag::initRetainedVisualEffects();
}

bool FragmentsLibrary::hasFragmentManager()
{
    return g_fragLibManager != nullptr;
}

Fragment* FragmentsLibrary::AcquireFragment(const char* name)
{
    if (!name)
        return nullptr;
    qrvfrag::ClassFactory& factory = qrvfrag::ClassFactory::instance();
    if (factory.contains(name))
        return factory.create(name);
    // Returns at once when a manager exists; after a failed search it looks for the file again.
    InitFragmentManager();
    return g_fragLibManager ? g_fragLibManager->loadFragment(name) : nullptr;
}

void FragmentsLibrary::cleanup()
{
    g_fragLibManager.reset();
}

Fragment* FragmentsLibrary::CreateGroundShadowGraph(const char* sceneName)
{
    FragLibHeld held;
    // Each name refers to a slot in held, so the assignment also hands the fragment over for
    // release on every return path.
    Fragment*& scene = held.f[0] = AcquireFragment(sceneName);
    Fragment*& map = held.f[1] = AcquireFragment("VE_SoftShadows_Map");
    Fragment*& render = held.f[2] = AcquireFragment("VE_SoftShadows_Render");
    if (!scene || !map || !render)
        return nullptr;
    qrvfrag::Input* dummy = fragLibInput(scene, "dummy");
    // The map and the render step are both asked for an input named "world"; the new names tell
    // the two apart. An input that is not there is skipped.
    const struct {
        Fragment* f;
        const char* from;
        const char* to;
    } renames[] = {{render, "Intensity", "ShadowIntensity"},
                   {render, "Color", "ShadowColor"},
                   {map, "world", "GroundPlaneAndScene"},
                   {render, "world", "GroundPlane"}};
    for (const auto& r : renames)
        if (qrvfrag::Input* in = fragLibInput(r.f, r.from))
            in->rename(r.to);
    // The map feeds the scene and the render step, and the scene feeds the render step too, so
    // render's output ends the chain and is the one given to the graph.
    FragmentGraph::connect(map->output(0), dummy);
    FragmentGraph::connect(map->output(0), fragLibInput(render, "ShadowMap"));
    FragmentGraph::connect(scene->output(0), fragLibInput(render, "previousScript"));
    auto* graph = new FragmentGraph;
    // This reference is the caller's to release. The builder's holds on the parts end with held,
    // so the graph has to keep its parts alive itself.
    graph->ref();
    graph->addGraph(render->output(0), false);
    graph->setName("FS_GroundShadow");
    return graph;
}

Fragment* FragmentsLibrary::CreateGroundReflectionGraph(const char* sceneName)
{
    FragLibHeld held;
    Fragment*& scene = held.f[0] = AcquireFragment(sceneName);
    Fragment*& map = held.f[1] = AcquireFragment("VE_PlanarReflection_Map");
    Fragment*& render = held.f[2] = AcquireFragment("VE_PlanarReflection_Render");
    if (!scene || !map || !render)
        return nullptr;
    const struct {
        const char* from;
        const char* to;
    } renames[] = {{"Intensity", "ReflectionIntensity"}, {"Color", "ReflectionColor"}, {"world", "GroundPlane"}};
    for (const auto& r : renames)
        if (qrvfrag::Input* in = fragLibInput(render, r.from))
            in->rename(r.to);
    // Unlike in the shadow graph, the map is not connected to the scene; the two meet in the
    // render step.
    FragmentGraph::connect(map->output(0), fragLibInput(render, "ReflectionMap"));
    FragmentGraph::connect(scene->output(0), fragLibInput(render, "previousScript"));
    auto* graph = new FragmentGraph;
    graph->ref();
    graph->addGraph(render->output(0), false);
    graph->setName("FS_GroundReflection");
    return graph;
}

Fragment* FragmentsLibrary::CreateAmbientOcclusionGraph(const char* sceneName)
{
    const char* const name = "FS_AmbientOcclusion";
    qrvfrag::ClassFactory& factory = qrvfrag::ClassFactory::instance();
    // Once the graph is registered this returns before sceneName is looked at, so that name counts
    // only for the call that builds it.
    if (factory.contains(name))
        return factory.create(name);
    FragLibHeld held;
    Fragment*& scene = held.f[0] = AcquireFragment(sceneName);
    Fragment*& ssao = held.f[1] = AcquireFragment("VE_ScreenSpaceAmbientOcclusion");
    if (!scene || !ssao)
        return nullptr;
    FragmentGraph::connect(scene->output(0), fragLibInput(ssao, "sceneBuffer"));
    if (qrvfrag::Input* final = fragLibInput(scene, "final")) {
        final->setFlag(1);
        final->setRenderTarget(nullptr);
    }
    auto* graph = new FragmentGraph;
    graph->ref();
    graph->addGraph(ssao->output(0), false);
    graph->setName(name);
    factory.addObject(graph);
    // Dropped only after registration: without this reference the graph could be destroyed before
    // the factory has it.
    graph->unref();
    return AcquireFragment(name);
}
