/*
 * Builds, wires and copies reference-counted fragments, and creates them from prototypes or from a
 * parsed library file. A new fragment starts with a count of 0; ClassFactory::create and
 * FragmentManager::loadFragment add one reference for their caller, whereas clone leaves that to
 * the caller. FragmentGraph::connect stores the source in the input and a counted reference in the
 * fragment that owns the input, which its destructor gives back. The counts, the factory and the
 * settings near the end are process-wide or shared without locks, so callers must order access
 * from several threads.
 */
#include "qrvfrag/Fragments.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qrvfrag {

// These have external linkage only because the header declares them extern; a const pointer at
// namespace scope is otherwise local to its file. They are constant-initialized, so the
// ClassFactory constructor can use them at any time.
const char* const StyleGraphs::Symbolize = "StyleGraph_Symbolize";
const char* const StyleParameters::GetEffectInstFromStroke = "GetEffectInstFromStroke";
const char* const StyleParameters::LineStroke = "LineStroke";
const char* const StyleParameters::LineStyle = "LineStyle";

// The match is exact and case-sensitive. The table has no entry for None, so None always means an
// unknown name, and the library parser rejects the line on it.
ValueType valueTypeFromName(const std::string& name)
{
    static const std::pair<const char*, ValueType> names[] = {
        {"bool", ValueType::Bool},     {"int", ValueType::Int},       {"float", ValueType::Float},
        {"float3", ValueType::Float3}, {"float4", ValueType::Float4}, {"world", ValueType::World},
        {"target", ValueType::Target}, {"camera", ValueType::Camera}, {"object", ValueType::Object},
    };
    for (const auto& n : names)
        if (name == n.first)
            return n.second;
    return ValueType::None;
}

// ---- inputs

Input::Input(Fragment* owner, std::string name, ValueType type) : m_owner(owner), m_name(std::move(name)), m_declared(type)
{
}

// Shares the first float slot with setFloat, and boolValue tests that slot against 0. As in the
// other setters, the type recorded is that of the value; the declared type is not consulted.
void Input::setBool(bool v)
{
    m_type = ValueType::Bool;
    m_f[0] = v ? 1.0f : 0.0f;
}

// Integers have a slot of their own because a float would round large ones, 16777217 to 16777216
// for instance.
void Input::setInt(int32_t v)
{
    m_type = ValueType::Int;
    m_i = v;
}

void Input::setFloat(float v)
{
    m_type = ValueType::Float;
    m_f[0] = v;
}

void Input::setFloat3(float x, float y, float z)
{
    m_type = ValueType::Float3;
    m_f[0] = x;
    m_f[1] = y;
    m_f[2] = z;
}

void Input::setFloat4(float x, float y, float z, float w)
{
    m_type = ValueType::Float4;
    m_f[0] = x;
    m_f[1] = y;
    m_f[2] = z;
    m_f[3] = w;
}

// Stores the address alone; the object stays the caller's and must outlive its use through this
// input. The type tag tells the four pointer kinds apart.
void Input::setPointer(ValueType type, void* p)
{
    m_type = type;
    m_pointer = p;
}

// Records the source without counting a reference. Wiring goes through FragmentGraph::connect,
// which also keeps the source alive.
void Input::connectFrom(Fragment* fragment, int output)
{
    m_source = fragment;
    m_sourceOutput = output;
}

// ---- fragments

Fragment::Fragment(std::string name, int outputs) : m_name(std::move(name)), m_outputs(outputs < 0 ? 0 : outputs) {}

// Gives back one reference per entry, which may delete sources and, through their own destructors,
// whatever feeds them.
Fragment::~Fragment()
{
    for (Fragment* held : m_held)
        held->unref();
}

// Needs a matching ref first: from 0 the count would go to -1 and nothing would be deleted. The
// fragment must come from new, and the caller must not touch it after its last unref.
void Fragment::unref() const
{
    if (--m_refs == 0)
        delete this;
}

// The returned reference survives later additions, since the vector moves owning pointers and not
// the inputs. Names are not checked for duplicates; lookup by name finds the first.
Input& Fragment::addInput(const std::string& name, ValueType type)
{
    m_inputs.push_back(std::make_unique<Input>(this, name, type));
    return *m_inputs.back();
}

int Fragment::inputIndex(const std::string& name) const
{
    for (size_t i = 0; i < m_inputs.size(); ++i)
        if (m_inputs[i]->name() == name)
            return int(i);
    return -1;
}

// The range check also covers the -1 that inputIndex returns, which is how lookup by an unknown
// name yields null.
Input* Fragment::input(int index)
{
    return index >= 0 && index < int(m_inputs.size()) ? m_inputs[index].get() : nullptr;
}

Input* Fragment::input(const std::string& name)
{
    return input(inputIndex(name));
}

// An index out of range gives an empty Output, which connect and addGraph refuse, so calls can be
// nested without a check between them.
Output Fragment::output(int index)
{
    Output o;
    if (index >= 0 && index < m_outputs) {
        o.fragment = this;
        o.index = index;
    }
    return o;
}

namespace {

// Copies a fragment and, once each, everything wired into it.
Fragment* qrvfragCloneDeep(const Fragment* original, std::map<const Fragment*, Fragment*>& done);

}  // namespace

// Copies a fragment and its sources depth first. The map from original to copy keeps sharing
// intact: a source feeding two inputs is copied once and wired twice.
class FragmentCloner {
public:
    static Fragment* clone(const Fragment* original, std::map<const Fragment*, Fragment*>& done)
    {
        auto it = done.find(original);
        if (it != done.end())
            return it->second;
        Fragment* copy;
        // A graph needs its own case because it carries a result besides its inputs. Anything
        // else, including another subclass, is copied as a plain Fragment.
        if (auto* graph = dynamic_cast<const FragmentGraph*>(original)) {
            auto* g = new FragmentGraph;
            copy = g;
            // Entered before any recursion, so a path leading back to this fragment finds the copy
            // instead of cloning it again without end.
            done[original] = copy;
            copyInputs(*original, *copy);
            if (graph->result())
                g->addGraph(Output{clone(graph->result().fragment, done), graph->result().index}, true);
        } else {
            copy = new Fragment(original->name(), original->numOutputs());
            done[original] = copy;
            copyInputs(*original, *copy);
        }
        // Needed for graphs, whose constructor sets an empty name.
        copy->setName(original->name());
        // The wiring, onto the copies.
        for (int i = 0; i < original->numInputs(); ++i) {
            // The cast is there because input() has no const form; the original is only read.
            const Input* in = const_cast<Fragment*>(original)->input(i);
            // Indices match because copyInputs adds the inputs in their original order. connect
            // makes the new owner hold the copied source.
            if (in->sourceFragment())
                FragmentGraph::connect(clone(in->sourceFragment(), done)->output(in->sourceOutput()),
                                       copy->input(i));
        }
        return copy;
    }

private:
    static void copyInputs(const Fragment& from, Fragment& to)
    {
        for (int i = 0; i < from.numInputs(); ++i) {
            const Input* in = const_cast<Fragment&>(from).input(i);
            Input& made = to.addInput(in->name(), in->declaredType());
            // Chosen by the type of the value last set, not by the declared type, so an input
            // holding something else keeps it. Pointers are copied as addresses, and an input
            // never set stays unset.
            switch (in->valueType()) {
            case ValueType::Bool:
                made.setBool(in->boolValue());
                break;
            case ValueType::Int:
                made.setInt(in->intValue());
                break;
            case ValueType::Float:
                made.setFloat(in->floats()[0]);
                break;
            case ValueType::Float3:
                made.setFloat3(in->floats()[0], in->floats()[1], in->floats()[2]);
                break;
            case ValueType::Float4:
                made.setFloat4(in->floats()[0], in->floats()[1], in->floats()[2], in->floats()[3]);
                break;
            case ValueType::World:
                made.setWorld(in->pointer());
                break;
            case ValueType::Target:
                made.setTarget(in->pointer());
                break;
            case ValueType::Camera:
                made.setCamera(in->pointer());
                break;
            case ValueType::Object:
                made.setObject(in->pointer());
                break;
            case ValueType::None:
                break;
            }
            made.setFlag(in->flag());
            made.setRenderTarget(in->renderTarget());
        }
    }
};

namespace {
Fragment* qrvfragCloneDeep(const Fragment* original, std::map<const Fragment*, Fragment*>& done)
{
    return FragmentCloner::clone(original, done);
}
}  // namespace

Fragment* Fragment::clone() const
{
    // A fresh map per call, so two clones of the same fragment share no copies.
    std::map<const Fragment*, Fragment*> done;
    return qrvfragCloneDeep(this, done);
}

FragmentGraph::FragmentGraph() : Fragment("", 1) {}

// Returns false and changes nothing when the output is empty or the input null, which is what a
// failed lookup of either gives.
bool FragmentGraph::connect(Output output, Input* input)
{
    if (!output || !input)
        return false;
    Fragment* owner = input->owner();
    if (input->sourceFragment()) {
        // Rewiring: the old source is no longer held through this input.
        Fragment* old = input->sourceFragment();
        for (auto it = owner->m_held.begin(); it != owner->m_held.end(); ++it)
            if (*it == old) {
                owner->m_held.erase(it);
                old->unref();
                break;
            }
    }
    // One reference and one entry per wiring: a source feeding two inputs of the same owner is
    // held twice, and the destructor releases both.
    output.fragment->ref();
    owner->m_held.push_back(output.fragment);
    input->connectFrom(output.fragment, output.index);
    return true;
}

// An empty output leaves the present result alone. The reference goes into the same list as the
// wired sources, so a result replaced later stays alive until the graph is destroyed.
void FragmentGraph::addGraph(Output output, bool)
{
    if (!output)
        return;
    output.fragment->ref();
    m_held.push_back(output.fragment);
    m_result = output;
}

Fragment* FragmentGraph::clone() const
{
    std::map<const Fragment*, Fragment*> done;
    return qrvfragCloneDeep(this, done);
}

// ---- class factory

ClassFactory::ClassFactory()
{
    // The shading system's stock style graph.
    auto* symbolize = new FragmentGraph;
    symbolize->setName(StyleGraphs::Symbolize);
    // This input has a default value; the two added next are declared without one and report None
    // until a caller sets them.
    symbolize->addInput(StyleParameters::GetEffectInstFromStroke, ValueType::Bool).setBool(true);
    symbolize->addInput(StyleParameters::LineStroke, ValueType::Object);
    symbolize->addInput(StyleParameters::LineStyle, ValueType::Object);
    // The factory's own reference, which the destructor or remove gives back.
    symbolize->ref();
    m_prototypes[symbolize->name()] = symbolize;
}

ClassFactory::~ClassFactory()
{
    for (auto& p : m_prototypes)
        p.second->unref();
}

ClassFactory& ClassFactory::instance()
{
    // Built on first use and destroyed at exit; the language guarantees a single construction even
    // with concurrent first calls.
    static ClassFactory factory;
    return factory;
}

bool ClassFactory::contains(const std::string& name) const
{
    return m_prototypes.count(name) != 0;
}

Fragment* ClassFactory::create(const std::string& name) const
{
    auto it = m_prototypes.find(name);
    if (it == m_prototypes.end())
        return nullptr;
    // Callers get a copy so that setting its inputs never changes the prototype. It leaves with a
    // count of 1, which the caller must release.
    Fragment* copy = it->second->clone();
    copy->ref();
    return copy;
}

void ClassFactory::addObject(Fragment* prototype)
{
    if (!prototype)
        return;
    // Taken before the old entry is released, so registering the same fragment again under its
    // name cannot drop its count to 0. The key is the name at this moment; renaming the prototype
    // later does not move it.
    prototype->ref();
    Fragment*& slot = m_prototypes[prototype->name()];
    if (slot)
        slot->unref();
    slot = prototype;
}

void ClassFactory::remove(const std::string& name)
{
    auto it = m_prototypes.find(name);
    if (it == m_prototypes.end())
        return;
    it->second->unref();
    m_prototypes.erase(it);
}

// ---- fragment manager

namespace {
int g_qrvfragManagers = 0;
int g_qrvfragRetainedInits = 0;
int32_t g_qrvfragSymbolize = 0;
FileHandler* g_qrvfragFileHandler = nullptr;
}  // namespace

FragmentManager::FragmentManager(int operation, const std::string& path) : m_operation(operation), m_path(path)
{
    // Counted before the file is opened. A manager that stops with an error is still fully
    // constructed, so its destructor takes the count back.
    ++g_qrvfragManagers;
    std::ifstream in(path);
    if (!in) {
        m_error = "cannot read " + path;
        return;
    }
    std::string line;
    int number = 0;
    std::string current;
    Declaration declaration;
    bool open = false;
    while (std::getline(in, line)) {
        ++number;
        // A '#' cuts the line wherever it stands, so names cannot contain one. Lines left blank
        // are skipped but still counted for error messages.
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word))
            continue;
        std::string a, b, extra;
        // Missing words stay empty, and the branches below use that to check the number of
        // operands. Surplus words are caught by b or a being non-empty, or by trailing for input,
        // which takes two.
        words >> a >> b;
        const bool trailing = bool(words >> extra);
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (word == "fragment" && !open && !a.empty() && b.empty()) {
            current = a;
            declaration = Declaration();
            open = true;
        } else if (word == "input" && open && !b.empty() && !trailing && valueTypeFromName(b) != ValueType::None) {
            declaration.inputs.emplace_back(a, valueTypeFromName(b));
        } else if (word == "outputs" && open && !a.empty() && b.empty()) {
            char* end = nullptr;
            // A non-empty rest rejects text such as "3x". An overflowing number comes back as the
            // largest or smallest long and fails the range check, so the later cast to int cannot
            // lose anything.
            const long n = std::strtol(a.c_str(), &end, 10);
            if (*end || n < 0 || n > 64) {
                m_error = where + "bad output count";
                return;
            }
            declaration.outputs = int(n);
        } else if (word == "end" && open && a.empty()) {
            // A declaration counts only once its end is reached: a fault inside a block drops that
            // block and keeps the earlier ones. A repeated name replaces the earlier declaration.
            m_declared[current] = declaration;
            open = false;
        } else {
            m_error = where + "unexpected \"" + word + "\"";
            return;
        }
    }
    if (open)
        m_error = path + ": fragment " + current + " has no end";
}

FragmentManager::~FragmentManager()
{
    --g_qrvfragManagers;
}

int FragmentManager::liveCount()
{
    return g_qrvfragManagers;
}

Fragment* FragmentManager::loadFragment(const std::string& name) const
{
    auto it = m_declared.find(name);
    if (it == m_declared.end())
        return nullptr;
    // Built anew on each call, so callers never share one. Without an outputs statement the
    // fragment has 0 outputs.
    auto* f = new Fragment(name, it->second.outputs);
    for (const auto& in : it->second.inputs)
        f->addInput(in.first, in.second);
    f->ref();
    return f;
}

// ---- files and settings

FileHandler::~FileHandler() = default;

std::string FileHandler::findFile(const std::string& candidate, int)
{
    if (candidate.empty())
        return std::string();
    struct stat st;
    // stat follows symbolic links, so a link to a regular file passes while a directory does not.
    // realpath then gives the absolute path with links resolved; its buffer must hold PATH_MAX
    // bytes.
    if (stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::string();
    char resolved[PATH_MAX];
    if (!realpath(candidate.c_str(), resolved))
        return std::string();
    return resolved;
}

FileHandler* fileHandler()
{
    return g_qrvfragFileHandler;
}

// Stores the pointer without taking ownership, so the handler must stay alive until it is replaced
// or cleared with null.
void setFileHandler(FileHandler* handler)
{
    g_qrvfragFileHandler = handler;
}

void initRetainedVisualEffects()
{
    ++g_qrvfragRetainedInits;
}

int retainedVisualEffectsInitCount()
{
    return g_qrvfragRetainedInits;
}

// The value is kept as given, not reduced to 0 or 1; it is 0 until first set.
void setStyleEngineSymbolize(int32_t on)
{
    g_qrvfragSymbolize = on;
}

int32_t styleEngineSymbolize()
{
    return g_qrvfragSymbolize;
}

}  // namespace qrvfrag
