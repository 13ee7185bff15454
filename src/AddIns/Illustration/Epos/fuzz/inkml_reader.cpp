// InkML files come from outside: parsing and reading them into a pen
// document must end on every input without reading or writing out of
// bounds, however deep or odd the text.
#include "AddIns/Illustration/Epos/EposXml.h"
#include "AddIns/Illustration/Epos/InkML.h"

#include <tinyxml.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Epos::setLogLevel(-1); // no log lines while fuzzing
    Epos::setDebugOutputSink(nullptr);
    std::string text(reinterpret_cast<const char*>(data), size);
    Epos::stripDoctype(text);
    TiXmlDocument doc;
    if (!Epos::parseXmlText(doc, std::move(text), TIXML_ENCODING_UTF8))
        return 0;
    Epos::Document document;
    Epos::InkMLDefinitions definitions;
    Epos::DocumentSerializer reader(&document);
    reader.DeSerialize(&doc, &definitions);
    TiXmlDocument written;
    reader.Serialize(&written, &definitions);
    return 0;
}
