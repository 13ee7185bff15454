// Scene updates: after a number of leaves of a large view changed shape, the
// update visits only those; beside it, rebuilding the whole view (a new
// scene view built over all members), which is what a scene without dirty
// tracking would do for the same change.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SceneGraph.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"

namespace {

using namespace epKernel;

void startSceneBenchKernel()
{
    static bool started = [] {
        AddIn* a = new AddIn("QuendrixQXD:SceneBench", nullptr, nullptr);
        Application::instance().onStartup(a);
        return true;
    }();
    (void)started;
}

class SceneBenchEntity : public Entity {
public:
    using Entity::modified;
};

class SceneBenchLeaf : public SceneLeaf {
public:
    SceneBenchLeaf(Entity* e, SceneView* view, SceneView* root) : SceneLeaf(e, view, root) {}
};

class SceneBenchInstance : public SceneInstance {
public:
    SceneBenchInstance(Instance* i, SceneView* view, SceneView* root) : SceneInstance(i, view, root) {}
};

class SceneBenchView : public SceneView {
public:
    SceneBenchView(Occurrence* o, SceneInstance* parent, SceneView* root) : SceneView(o, parent, root) {}
    kr::Reference<SceneInstance> allocateInstance(Instance* i, SceneView* view) override
    {
        return kr::Reference<SceneInstance>(new SceneBenchInstance(i, view, getRootView()));
    }
    kr::Reference<SceneLeaf> allocateLeaf(Entity* e, SceneView* view) override
    {
        return kr::Reference<SceneLeaf>(new SceneBenchLeaf(e, view, getRootView()));
    }
    kr::Reference<SceneView> allocateView(Occurrence* o, SceneInstance* parent) override
    {
        return kr::Reference<SceneView>(new SceneBenchView(o, parent, getRootView()));
    }
};

struct SceneBenchWorld {
    explicit SceneBenchWorld(int leaves)
    {
        startSceneBenchKernel();
        document = Document::create(0);
        group = Group::create(document.get(), 0);
        document->setDefaultGroup(group->getId());
        entities.reserve(leaves);
        for (int k = 0; k < leaves; ++k) {
            kr::Reference<SceneBenchEntity> e(new SceneBenchEntity());
            group->addEntity(kr::Reference<Entity>(e.get()), true);
            entities.push_back(e);
        }
        root = Application::instance().createOccurrenceRoot(group.get());
    }
    ~SceneBenchWorld()
    {
        resetActiveOccurrenceRoot(nullptr);
        root = nullptr;
    }
    kr::Reference<SceneView> makeView()
    {
        kr::Reference<SceneView> v(new SceneBenchView(root.get(), nullptr, nullptr));
        root->addSceneView(0, v.get());
        v->update();
        return v;
    }
    kr::Reference<Document> document;
    kr::Reference<Group> group;
    std::vector<kr::Reference<SceneBenchEntity>> entities;
    kr::Reference<OccurrenceRoot> root;
};

// Arguments: leaves in the view, leaves changed before each update.
void BM_SceneUpdateModified(benchmark::State& state)
{
    SceneBenchWorld world(static_cast<int>(state.range(0)));
    kr::Reference<SceneView> view = world.makeView();
    const int changed = static_cast<int>(state.range(1));
    const size_t stride = world.entities.size() / changed;
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k < changed; ++k)
            world.entities[k * stride]->modified(Entity::eShape);
        state.ResumeTiming();
        view->update();
    }
    state.SetItemsProcessed(state.iterations() * changed);
}
BENCHMARK(BM_SceneUpdateModified)
    ->Args({100000, 100})
    ->Args({100000, 1000})
    ->Args({100000, 10000})
    ->Unit(benchmark::kMicrosecond);

// Arguments: leaves in the view, and the second only to pair with the runs above.
void BM_SceneRebuildView(benchmark::State& state)
{
    SceneBenchWorld world(static_cast<int>(state.range(0)));
    kr::Reference<SceneView> view = world.makeView();
    for (auto _ : state) {
        // The old view goes with its replacement, as a rebuild would drop it.
        view = world.makeView();
    }
}
BENCHMARK(BM_SceneRebuildView)->Args({100000, 100})->Unit(benchmark::kMicrosecond);

}  // namespace
