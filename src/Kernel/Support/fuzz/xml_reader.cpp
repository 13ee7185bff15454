// Parses arbitrary bytes as an XML document and walks every element: names,
// attributes with their entity expansion, children and the formatted dump.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Kernel/Support/XML.h"

namespace {

bool quiet(void*, int32_t, const char*, const char*, int32_t)
{
    return true;
}

void walk(const epSupport::XMLNode& node, int depth)
{
    // Bounds the recursion on deeply nested input: the root is depth 0, so elements down to depth
    // 200 are read and deeper ones are skipped.
    if (depth > 200)
        return;
    node.getName();
    kr::vector<krString::IString> names, values;
    node.getProperties(names, values);
    for (const krString::IString& n : names)
        node.getProperty(n);
    for (const epSupport::XMLNode& c : node.getChildren())
        walk(c, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, so the handler made for the first input stays in place for all later ones.
    static kr::Reference<epSupport::XMLErrHandlerObject> handler = epSupport::XMLErrHandlerObject::create(nullptr, quiet);
    // The input has no terminating zero, and the copy supplies one. The conversion below takes a
    // plain char pointer, so it stops at the first zero byte in the input.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    kr::Reference<epSupport::XMLDocument> doc =
        epSupport::XMLDocument::loadXMLData(krString::IString(bytes.c_str(), krString::UTF8Encoding));
    if (doc.isNull())
        return 0;
    epSupport::XMLNode root = doc->getRootNode();
    if (root.isNull())
        return 0;
    walk(root, 0);
    krString::IString dumped;
    root.dump(dumped);
    return 0;
}
