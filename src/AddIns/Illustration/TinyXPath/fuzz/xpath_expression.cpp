// Expression text comes from documents and callers: the engine must end on
// every text with a status, never crash, loop or read out of bounds.
#include "AddIns/Illustration/TinyXPath/xpath_processor.h"

#include <tinyxml.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The document is parsed on the first call and reused, so each run spends its time on the
    // expression. It is never deleted, but the static pointer keeps it reachable.
    static TiXmlDocument* doc = [] {
        auto* d = new TiXmlDocument;
        d->Parse("<ink a='1' b='2.5'><definitions><traceFormat id='f'><channel name='X'/></traceFormat>"
                 "<brush id='b'><annotationXML><color>Black</color><width>3</width></annotationXML></brush>"
                 "</definitions><!-- c --><tracegroup id='layer0'><trace contextRef='#c'>1 2,3 4</trace>"
                 "<trace/><annotation type='k'>v</annotation></tracegroup><tracegroup/></ink>");
        return d;
    }();
    // The input has no terminator, so it is copied into a string. A zero byte inside it ends the
    // expression early.
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Three starting nodes give relative paths different surroundings.
    const TiXmlNode* nodes[] = {doc->RootElement(), doc->RootElement()->FirstChildElement(),
                                doc->RootElement()->FirstChildElement("tracegroup")};
    for (const TiXmlNode* node : nodes) {
        Vandrel_TinyXPath::xpath_processor p(node, text.c_str());
        const uint32_t n = p.compute_node_count();
        // Every index below the count is read both as a node and as an attribute, whatever kind
        // the result is.
        for (uint32_t i = 0; i < n; ++i) {
            p.node_at(i);
            p.attribute_at(i);
        }
        Vandrel_TinyXPath::evaluate_to_string(node, text.c_str());
    }
    return 0;
}
