// Loading and walking a 1 MB configuration-like document (elements with
// attributes, nested three deep) through XMLDocument/XMLNode, beside raw
// libxml2 parsing the same bytes with the same options and reading the same
// names and attribute values.
#include <benchmark/benchmark.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>

#include "Kernel/Support/XML.h"

namespace {

const std::string& document()
{
    // Built on the first call and kept, so both benchmarks read the same bytes and neither pays
    // for the building inside its timed loop.
    static const std::string doc = [] {
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Application version=\"2.0\">\n";
        int i = 0;
        // The size is tested only between whole Addin blocks, so the text ends slightly above
        // 1,000,000 bytes and stays well formed.
        while (s.size() < 1000000) {
            s += "  <Addin name=\"addin" + std::to_string(i) + "\" path=\"Addins/lib" + std::to_string(i) +
                 ".so\" enabled=\"true\">\n";
            for (int k = 0; k < 4; ++k)
                s += "    <Setting key=\"k" + std::to_string(k) + "\" value=\"" + std::to_string(i * 7 + k) +
                     "\" type=\"Int\"/>\n";
            s += "  </Addin>\n";
            ++i;
        }
        s += "</Application>\n";
        return s;
    }();
    return doc;
}

// Sums the lengths of the element names and attribute values below a node, which forces each of
// them to be fetched. A Setting with key "k0", value "0" and type "Int" adds 7 + 2 + 1 + 3 = 13.
size_t walkNode(const epSupport::XMLNode& node)
{
    size_t n = node.getName().length();
    kr::vector<krString::IString> names, values;
    node.getProperties(names, values);
    for (const krString::IString& v : values)
        n += v.length();
    for (const epSupport::XMLNode& c : node.getChildren())
        n += walkNode(c);
    return n;
}

void BM_XmlLoadWalk_support(benchmark::State& state)
{
    // Converted before the loop, so decoding the UTF-8 text into an IString is not timed.
    const krString::IString text(document().c_str(), krString::UTF8Encoding);
    for (auto _ : state) {
        // The document is released at the end of each pass, so freeing the tree is timed here just
        // as xmlFreeDoc is in the libxml2 benchmark.
        kr::Reference<epSupport::XMLDocument> doc = epSupport::XMLDocument::loadXMLData(text);
        benchmark::DoNotOptimize(walkNode(doc->getRootNode()));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(document().size()));
}
BENCHMARK(BM_XmlLoadWalk_support)->Unit(benchmark::kMillisecond)->UseRealTime();

size_t walkRaw(xmlNode* node)
{
    size_t n = xmlStrlen(node->name);
    for (xmlAttr* a = node->properties; a; a = a->next) {
        // libxml2 returns a newly allocated string with entities replaced, which the caller must
        // release with xmlFree.
        xmlChar* v = xmlNodeListGetString(node->doc, a->children, 1);
        n += static_cast<size_t>(xmlStrlen(v));
        xmlFree(v);
    }
    // The line breaks and spaces between elements are text nodes in the tree; skipping them
    // matches getChildren, which returns elements only.
    for (xmlNode* c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            n += walkRaw(c);
    return n;
}

void BM_XmlLoadWalk_libxml2(benchmark::State& state)
{
    const std::string& bytes = document();
    for (auto _ : state) {
        xmlDoc* doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8", XML_PARSE_NONET);
        benchmark::DoNotOptimize(walkRaw(xmlDocGetRootElement(doc)));
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_XmlLoadWalk_libxml2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
