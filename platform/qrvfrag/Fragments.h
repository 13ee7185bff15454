// Fragments of a shading system, as far as the render backend uses them:
// named fragments with named, typed inputs and numbered outputs; graphs
// that wire outputs to inputs; a class factory of prototypes; a fragment
// manager that declares fragments from a library file; and the file handler
// through which the library file is found.
//
// Library file format (UTF-8 text, one statement a line, '#' comments):
//   fragment <name>
//   input <name> <bool|int|float|float3|float4|world|target|camera|object>
//   outputs <count>
//   end
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qrvfrag_export.h"

namespace qrvfrag {

class Fragment;

enum class ValueType { None, Bool, Int, Float, Float3, Float4, World, Target, Camera, Object };

// Parses a type name; None for an unknown one.
QRVFRAG_API ValueType valueTypeFromName(const std::string& name);

// One input: a name, a declared type, the value last set, the output wired
// to it, a flag property and a render-target value.
class QRVFRAG_API Input {
public:
    Input(Fragment* owner, std::string name, ValueType type);
    const std::string& name() const { return m_name; }
    void rename(const std::string& name) { m_name = name; }
    ValueType declaredType() const { return m_declared; }
    Fragment* owner() const { return m_owner; }

    void setBool(bool v);
    void setInt(int32_t v);
    void setFloat(float v);
    void setFloat3(float x, float y, float z);
    void setFloat4(float x, float y, float z, float w);
    void setWorld(void* world) { setPointer(ValueType::World, world); }
    void setTarget(void* target) { setPointer(ValueType::Target, target); }
    void setCamera(void* camera) { setPointer(ValueType::Camera, camera); }
    void setObject(void* object) { setPointer(ValueType::Object, object); }

    // The type of the value last set (None before any).
    ValueType valueType() const { return m_type; }
    bool boolValue() const { return m_f[0] != 0.0f; }
    int32_t intValue() const { return m_i; }
    const float* floats() const { return m_f; }
    void* pointer() const { return m_pointer; }

    int32_t flag() const { return m_flag; }
    void setFlag(int32_t flag) { m_flag = flag; }
    void* renderTarget() const { return m_renderTarget; }
    void setRenderTarget(void* target) { m_renderTarget = target; }

    // The output wired to this input, or null.
    Fragment* sourceFragment() const { return m_source; }
    int sourceOutput() const { return m_sourceOutput; }
    void connectFrom(Fragment* fragment, int output);

private:
    void setPointer(ValueType type, void* p);
    Fragment* m_owner;
    std::string m_name;
    ValueType m_declared;
    ValueType m_type = ValueType::None;
    float m_f[4] = {0, 0, 0, 0};
    int32_t m_i = 0;
    void* m_pointer = nullptr;
    int32_t m_flag = 0;
    void* m_renderTarget = nullptr;
    Fragment* m_source = nullptr;
    int m_sourceOutput = -1;
};

// One numbered output of a fragment.
struct Output {
    Fragment* fragment = nullptr;
    int index = -1;
    explicit operator bool() const { return fragment != nullptr; }
};

// A fragment, counted; fragments a graph wires together stay alive with it.
class QRVFRAG_API Fragment {
public:
    Fragment(std::string name, int outputs);
    virtual ~Fragment();
    Fragment(const Fragment&) = delete;
    Fragment& operator=(const Fragment&) = delete;

    void ref() const { ++m_refs; }
    void unref() const;
    int refs() const { return m_refs; }

    const std::string& name() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }

    Input& addInput(const std::string& name, ValueType type);
    int numInputs() const { return int(m_inputs.size()); }
    // The index of the input of that name, or -1.
    int inputIndex(const std::string& name) const;
    Input* input(int index);
    // By name; null when there is none.
    Input* input(const std::string& name);
    int numOutputs() const { return m_outputs; }
    // Null output for an index outside the fragment.
    Output output(int index);

    // A deep copy: the fragments wired into this one are copied too.
    virtual Fragment* clone() const;

private:
    friend class FragmentGraph;
    mutable int m_refs = 0;
    std::string m_name;
    std::vector<std::unique_ptr<Input>> m_inputs;
    int m_outputs;
    // Fragments wired into this one's inputs, held while this one lives.
    std::vector<Fragment*> m_held;
};

// A fragment made of others: its result is the output added with addGraph.
class QRVFRAG_API FragmentGraph : public Fragment {
public:
    FragmentGraph();
    // Wires output to input; the input's fragment holds the output's.
    static bool connect(Output output, Input* input);
    // The graph's result; the graph holds its fragment.
    void addGraph(Output output, bool replace);
    Output result() const { return m_result; }
    Fragment* clone() const override;

private:
    Output m_result;
};

// Named prototypes; create() gives a new copy.
class QRVFRAG_API ClassFactory {
public:
    static ClassFactory& instance();
    bool contains(const std::string& name) const;
    // A new copy of the prototype (the caller takes the reference), or null.
    Fragment* create(const std::string& name) const;
    // Registers the fragment under its name, replacing an earlier one.
    void addObject(Fragment* prototype);
    void remove(const std::string& name);

private:
    ClassFactory();
    ~ClassFactory();
    std::map<std::string, Fragment*> m_prototypes;
};

// Declares fragments from a library file.
class QRVFRAG_API FragmentManager {
public:
    // Reads the file at once; an unreadable file or bad statements leave it
    // with what was declared before the fault (see error()).
    FragmentManager(int operation, const std::string& path);
    ~FragmentManager();
    FragmentManager(const FragmentManager&) = delete;
    FragmentManager& operator=(const FragmentManager&) = delete;

    // A new fragment as the library declares it (the caller takes the
    // reference), or null.
    Fragment* loadFragment(const std::string& name) const;
    const std::string& path() const { return m_path; }
    int operation() const { return m_operation; }
    const std::string& error() const { return m_error; }
    bool declares(const std::string& name) const { return m_declared.count(name) != 0; }
    // Managers alive in the process, for tests.
    static int liveCount();

private:
    struct Declaration {
        std::vector<std::pair<std::string, ValueType>> inputs;
        int outputs = 0;
    };
    int m_operation;
    std::string m_path;
    std::string m_error;
    std::map<std::string, Declaration> m_declared;
};

// Finds files for the shading system.
class QRVFRAG_API FileHandler {
public:
    virtual ~FileHandler();
    // The full path of an existing regular file, or empty.
    virtual std::string findFile(const std::string& candidate, int mode);
};

// The installed handler (null when none); the caller keeps ownership.
QRVFRAG_API FileHandler* fileHandler();
QRVFRAG_API void setFileHandler(FileHandler* handler);

// Sets up the retained visual effects; counts its calls.
QRVFRAG_API void initRetainedVisualEffects();
QRVFRAG_API int retainedVisualEffectsInitCount();

// Names of stock graphs and their parameters.
namespace StyleGraphs {
extern QRVFRAG_API const char* const Symbolize;
}
namespace StyleParameters {
extern QRVFRAG_API const char* const GetEffectInstFromStroke;
extern QRVFRAG_API const char* const LineStroke;
extern QRVFRAG_API const char* const LineStyle;
}  // namespace StyleParameters

// The stylization engine's symbolized-line setting.
QRVFRAG_API void setStyleEngineSymbolize(int32_t on);
QRVFRAG_API int32_t styleEngineSymbolize();

}  // namespace qrvfrag
