/*
 * Sets shading parameters by name, and builds and keeps the graphs that draw stylised lines. The
 * Fragment and EffectInstance wrappers look a name up on each call and report the outcome as a
 * bool. In LineStyleCache, get() and getEffect() both go through entry(), which searches by style
 * address and weight and on a miss has create() make the graph, then derives the matching pen
 * effect from the stroke shared by that weight. What the cache returns remains its own and lasts
 * until the cache is destroyed.
 */
#include "Render/Backend/LineStyleCache.h"

#include <cmath>

#include "Base/OS/DebugChannel.h"
#include "Render/Backend/Application.h"
#include "Render/Backend/FragmentsLibrary.h"
#include "Render/LineStyle.h"
#include "qrvfrag/Fragments.h"

namespace krQRV {

namespace {
// The input of that name, or null.
qrvfrag::Input* styleCacheInput(qrvfrag::Fragment* f, const krString::IString& name)
{
    return f ? f->input(std::string(name.asUTF8())) : nullptr;
}

int styleCacheParam(DevEffectInstance* e, const krString::IString& name)
{
    return e ? e->find(name.asUTF8()) : -1;
}
}  // namespace

// ---- fragments

Fragment::Fragment(qrvfrag::Fragment* fragment) : m_fragment(fragment)
{
    // The wrapper takes a reference of its own, so a caller that passes in a freshly acquired
    // fragment still has to release its own.
    if (m_fragment)
        m_fragment->ref();
}

Fragment::Fragment(const Fragment& other) : m_fragment(other.m_fragment)
{
    if (m_fragment)
        m_fragment->ref();
}

Fragment& Fragment::operator=(const Fragment& other)
{
    // The new reference first, so self-assignment keeps the fragment.
    if (other.m_fragment)
        other.m_fragment->ref();
    if (m_fragment)
        m_fragment->unref();
    m_fragment = other.m_fragment;
    return *this;
}

Fragment::~Fragment()
{
    if (m_fragment)
        m_fragment->unref();
}

bool Fragment::set(const krString::IString& name, bool value)
{
    qrvfrag::Input* in = styleCacheInput(m_fragment, name);
    if (in)
        in->setBool(value);
    return in != nullptr;
}

bool Fragment::set(const krString::IString& name, int value)
{
    qrvfrag::Input* in = styleCacheInput(m_fragment, name);
    if (in)
        in->setInt(value);
    return in != nullptr;
}

bool Fragment::set(const krString::IString& name, float value)
{
    qrvfrag::Input* in = styleCacheInput(m_fragment, name);
    if (in)
        in->setFloat(value);
    return in != nullptr;
}

bool Fragment::set(const krString::IString& name, float x, float y, float z)
{
    qrvfrag::Input* in = styleCacheInput(m_fragment, name);
    if (in)
        in->setFloat3(x, y, z);
    return in != nullptr;
}

bool Fragment::set(const krString::IString& name, float x, float y, float z, float w)
{
    qrvfrag::Input* in = styleCacheInput(m_fragment, name);
    if (in)
        in->setFloat4(x, y, z, w);
    return in != nullptr;
}

// The pointer overloads need the exact kind of object: a pointer to an unrelated type would
// convert to bool and land in the bool overload.
bool Fragment::set(const krString::IString& name, World* world)
{
    qrvfrag::Input* in = styleCacheInput(m_fragment, name);
    if (in)
        in->setWorld(world);
    return in != nullptr;
}

bool Fragment::set(const krString::IString& name, RenderTarget* target)
{
    qrvfrag::Input* in = styleCacheInput(m_fragment, name);
    if (in)
        in->setTarget(target);
    return in != nullptr;
}

bool Fragment::set(const krString::IString& name, RenderCamera* camera)
{
    qrvfrag::Input* in = styleCacheInput(m_fragment, name);
    if (in)
        in->setCamera(camera);
    return in != nullptr;
}

// ---- effect instances

EffectInstance::EffectInstance(DevEffectInstance* instance) : m_instance(instance) {}

EffectInstance::~EffectInstance() = default;

// The result comes from the typed setter itself, so a wrong type also gives false; Fragment::set
// reports just whether the input was found.
bool EffectInstance::set(const krString::IString& name, bool value)
{
    return m_instance && m_instance->asBool(styleCacheParam(m_instance.get(), name), value);
}

bool EffectInstance::set(const krString::IString& name, int value)
{
    return m_instance && m_instance->asInt(styleCacheParam(m_instance.get(), name), value);
}

bool EffectInstance::set(const krString::IString& name, float value)
{
    return m_instance && m_instance->asFloat(styleCacheParam(m_instance.get(), name), value);
}

bool EffectInstance::set(const krString::IString& name, float x, float y, float z)
{
    return m_instance && m_instance->asFloat3(styleCacheParam(m_instance.get(), name), x, y, z);
}

bool EffectInstance::set(const krString::IString& name, float x, float y, float z, float w)
{
    return m_instance && m_instance->asFloat4(styleCacheParam(m_instance.get(), name), x, y, z, w);
}

// ---- strokes and the cache

uint32_t LineStroke::pack(float red, float green, float blue, float alpha)
{
    auto channel = [](float c) -> uint32_t {
        // Written as a negated test so that NaN gives 0 too; converting NaN to an integer would be
        // undefined.
        if (!(c > 0.0f))
            return 0;
        return c >= 1.0f ? 255u : uint32_t(c * 255.0f);
    };
    // For example red 1, green 0.5, blue 0, alpha 1: 0.5 * 255 is 127.5, cut to 127, and the
    // result is 0xFFFF7F00.
    return channel(alpha) << 24 | channel(red) << 16 | channel(green) << 8 | channel(blue);
}

LineStyleCache::LineStyleCache() : m_strokes(new std::map<double, kr::Reference<LineStroke>>)
{
    qrvfrag::setStyleEngineSymbolize(1);
}

LineStyleCache::~LineStyleCache()
{
    // Entries hold their graph as a bare pointer, so its reference is given back by hand. The
    // effects release themselves with the map.
    for (auto& e : m_graphs)
        if (e.second.graph)
            e.second.graph->unref();
    delete m_strokes;
}

LineStroke* LineStyleCache::stroke(double weight) const
{
    // Weights match by exact double value, so 0.3 and 0.1 + 0.2 are two strokes. NaN cannot serve
    // as a weight, since the map could not order it.
    auto it = m_strokes->find(weight);
    return it == m_strokes->end() ? nullptr : it->second.get();
}

qrvfrag::Fragment* LineStyleCache::create(const krRen::LineStyle* style, double weight, LineStroke*& strokeOut)
{
    LineStroke* s = stroke(weight);
    if (!s) {
        kr::Reference<LineStroke> made(new LineStroke);
        made->LineWeight(weight);
        made->LineColor(LineStroke::pack(0, 0, 0, 1));
        (*m_strokes)[weight] = made;
        // The map's reference keeps the stroke alive after made goes out of scope. The stroke
        // stays cached even if the graph below cannot be had, and a later try reuses it.
        s = made.get();
        debugUsage().print("Created a LineStroke (%d in cache).\n", numStrokes());
    }
    strokeOut = s;
    qrvfrag::Fragment* graph = FragmentsLibrary::AcquireFragment(qrvfrag::StyleGraphs::Symbolize);
    if (!graph)
        return nullptr;
    if (qrvfrag::Input* in = graph->input(std::string(qrvfrag::StyleParameters::GetEffectInstFromStroke)))
        in->setBool(false);
    if (qrvfrag::Input* in = graph->input(std::string(qrvfrag::StyleParameters::LineStroke)))
        in->setObject(s);
    if (qrvfrag::Input* in = graph->input(std::string(qrvfrag::StyleParameters::LineStyle)))
        in->setObject(const_cast<krRen::LineStyle*>(style));
    return graph;
}

LineStyleCache::Entry* LineStyleCache::entry(const krRen::LineStyle* style, double weight)
{
    // A null style is a valid key and gives an unstippled pen. Two styles at one weight make two
    // graphs but share one stroke.
    const Key key(reinterpret_cast<uintptr_t>(style), weight);
    auto it = m_graphs.find(key);
    if (it != m_graphs.end())
        return &it->second;
    LineStroke* s = nullptr;
    qrvfrag::Fragment* graph = create(style, weight, s);
    // Nothing is cached for a graph the library could not give.
    if (!graph)
        return nullptr;
    // Adding to a std::map does not move its other elements, so Entry pointers returned earlier
    // stay valid.
    Entry& e = m_graphs[key];
    e.graph = graph;
    e.effect = DevEffectInstance::createSolid();
    // The colour is read once, here; changing the stroke's LineColor later does not alter an
    // effect already made. A new stroke's 0xFF000000 gives black at opacity 1.
    const uint32_t argb = s->LineColor();
    e.effect->color(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f);
    e.effect->opacity((argb >> 24) / 255.0f);
    // The effect's width is a float while the key keeps the full double, so two very close weights
    // can be separate entries of equal width.
    e.effect->asFloat(e.effect->find("Width"), float(weight));
    if (style && style->isStippled()) {
        e.effect->asBool(e.effect->find("Stipple"), true);
        e.effect->asInt(e.effect->find("StippleFactor"), style->getStippleFactor());
        e.effect->asInt(e.effect->find("StipplePattern"), style->getStipplePattern());
    }
    debugUsage().print("Created a line style FragmentGraph (%d in cache).\n", numGraphs());
    return &e;
}

qrvfrag::Fragment* LineStyleCache::get(const krRen::LineStyle* style, double weight)
{
    Entry* e = entry(style, weight);
    return e ? e->graph : nullptr;
}

DevEffectInstance* LineStyleCache::getEffect(const krRen::LineStyle* style, double weight)
{
    Entry* e = entry(style, weight);
    return e ? e->effect.get() : nullptr;
}

}  // namespace krQRV
