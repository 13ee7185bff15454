// Setting shading parameters by name: inputs of a fragment or graph, and
// parameters of an effect instance; and the cache of stylised-line graphs,
// one per line style and weight, sharing one stroke per weight.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Render/Backend/Device.h"
#include "qrvdraw_export.h"

namespace qrvfrag {
class Fragment;
}
namespace krRen {
class LineStyle;
}

namespace krQRV {

class RenderCamera;
// The host's scene and render targets, passed through untouched.
class World;
class RenderTarget;

// A counted hold on a fragment or graph; set() gives an input a value by
// name and is false, changing nothing, when there is no such input.
class QRVDRAW_API Fragment {
public:
    explicit Fragment(qrvfrag::Fragment* fragment);
    Fragment(const Fragment& other);
    Fragment& operator=(const Fragment& other);
    virtual ~Fragment();

    qrvfrag::Fragment* get() const { return m_fragment; }

    bool set(const krString::IString& name, bool value);
    bool set(const krString::IString& name, int value);
    bool set(const krString::IString& name, float value);
    bool set(const krString::IString& name, float x, float y, float z);
    bool set(const krString::IString& name, float x, float y, float z, float w);
    bool set(const krString::IString& name, World* world);
    bool set(const krString::IString& name, RenderTarget* target);
    bool set(const krString::IString& name, RenderCamera* camera);

private:
    qrvfrag::Fragment* m_fragment;
};

// A counted hold on an effect instance; set() is false, changing nothing,
// for a parameter the effect lacks or one of another type.
class QRVDRAW_API EffectInstance {
public:
    explicit EffectInstance(DevEffectInstance* instance);
    EffectInstance(const EffectInstance& other) = default;
    EffectInstance& operator=(const EffectInstance& other) = default;
    virtual ~EffectInstance();

    DevEffectInstance* get() const { return m_instance.get(); }

    bool set(const krString::IString& name, bool value);
    bool set(const krString::IString& name, int value);
    bool set(const krString::IString& name, float value);
    bool set(const krString::IString& name, float x, float y, float z);
    bool set(const krString::IString& name, float x, float y, float z, float w);

private:
    kr::Reference<DevEffectInstance> m_instance;
};

// A line's weight and colour (alpha, red, green, blue from the high byte).
class QRVDRAW_API LineStroke : public kr::ReferenceCount {
public:
    void LineWeight(double weight) { m_weight = weight; }
    double LineWeight() const { return m_weight; }
    void LineColor(uint32_t argb) { m_colour = argb; }
    uint32_t LineColor() const { return m_colour; }
    // Each channel (0 to 1) times 255, truncated.
    static uint32_t pack(float red, float green, float blue, float alpha);

private:
    double m_weight = 1.0;
    uint32_t m_colour = 0xFF000000u;
};

class QRVDRAW_API LineStyleCache {
public:
    LineStyleCache();
    LineStyleCache(const LineStyleCache&) = delete;
    LineStyleCache& operator=(const LineStyleCache&) = delete;
    virtual ~LineStyleCache();

    // The graph for the pair, made on first request; the cache keeps it.
    // A style is known by its address: it must outlive the cache unchanged.
    qrvfrag::Fragment* get(const krRen::LineStyle* style, double weight);
    // The pen of the pair's graph as an effect for LineDrawOutput::lineStrip:
    // the stroke's colour, the weight as width, the style's stipple.
    DevEffectInstance* getEffect(const krRen::LineStyle* style, double weight);

    int numStrokes() const { return int(m_strokes->size()); }
    int numGraphs() const { return int(m_graphs.size()); }
    LineStroke* stroke(double weight) const;

private:
    struct Entry {
        qrvfrag::Fragment* graph = nullptr;
        kr::Reference<DevEffectInstance> effect;
    };
    using Key = std::pair<uintptr_t, double>;
    Entry* entry(const krRen::LineStyle* style, double weight);
    qrvfrag::Fragment* create(const krRen::LineStyle* style, double weight, LineStroke*& stroke);

    std::map<double, kr::Reference<LineStroke>>* m_strokes;
    std::map<Key, Entry> m_graphs;
};

}  // namespace krQRV
