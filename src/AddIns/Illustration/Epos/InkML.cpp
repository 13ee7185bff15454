/*
 * Turns a pen document into InkML through a TinyXML tree and back. When writing,
 * DocumentSerializer builds the whole tree (definitions, then annotations, then one group per
 * layer) before it opens the output file, and each layer hands its strokes to a StrokeSerializer
 * that packs the points into one text. When reading, the file is loaded and parsed whole, the
 * definitions are read first, and each layer is filled on its own and appended only once it is
 * finished. A cancel from another thread reaches the read through atomic flags, one in the
 * document serializer and one in the layer being read. The document is marked complete only as the
 * last step of a successful read.
 */
#include "AddIns/Illustration/Epos/InkML.h"

#include "AddIns/Illustration/Epos/EposXml.h"
#include "AddIns/Illustration/TinyXPath/xpath_processor.h"

#include <tinyxml.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <vector>

namespace Epos {

namespace {

void inkWarning(const char* cls, const char* method, const std::string& text)
{
    logMessage(cls, method, text.c_str(), LogWarning);
}

void inkSevere(const char* cls, const char* method, const std::string& text)
{
    logMessage(cls, method, text.c_str(), LogSevere);
}

// Calls f on each element the expression selects from the context node.
template <class F> void forEachSelected(TiXmlNode* context, const char* expression, F f)
{
    // The nodes are counted once, before the first call of f. f returns true to go on and false to
    // stop the walk; the walk itself returns nothing, so callers that must report a failure set a
    // captured flag.
    Vandrel_TinyXPath::xpath_processor p(context, expression);
    const uint32_t n = p.compute_node_count();
    for (uint32_t i = 0; i < n; ++i)
        if (TiXmlNode* node = p.node_at(i))
            if (!f(node))
                return;
}

locale_t inkNumericLocale()
{
    // Made on the first call and kept for the life of the process, so it is never freed. The "C"
    // locale keeps the point as decimal separator even where the user's locale has a comma.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// The shortest text that reads back as the same double, in any locale.
bool appendShortestReal(std::string& out, double v)
{
    // The shortest form of a double needs at most 24 characters, as in -1.7976931348623157e+308,
    // so the buffer has room to spare.
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    if (r.ec != std::errc())
        return false;
    out.append(buffer, r.ptr);
    return true;
}

// Numbers the writer made are read whole by from_chars; anything else (a
// sign, hexadecimal, trailing text) goes through the C reading.
double readReal(const char* piece, size_t n)
{
    // from_chars must consume all n characters to count. "1.5" passes; "+1.5" fails because
    // from_chars takes no plus sign, and "1.5abc" stops early, so both go to strtod_l and give
    // 1.5. That call ignores n, so the piece must end in a zero byte.
    double v = 0;
    const auto r = std::from_chars(piece, piece + n, v);
    if (r.ec == std::errc() && r.ptr == piece + n)
        return v;
    return strtod_l(piece, nullptr, inkNumericLocale());
}

// Unsigned fields keep every 32-bit value they were written with.
uint32_t readUnsigned(const char* piece, size_t n)
{
    // Read as a signed 64-bit number and cut to its low 32 bits: "4294967295" is kept whole, "-1"
    // also becomes 4294967295, and "4294967296" wraps to 0.
    long long v = 0;
    const auto r = std::from_chars(piece, piece + n, v);
    if (r.ec != std::errc() || r.ptr != piece + n)
        v = strtoll_l(piece, nullptr, 10, inkNumericLocale());
    return uint32_t(static_cast<unsigned long long>(v));
}

int32_t readSigned(const char* piece, size_t n)
{
    // A plain decimal number that fits 32 bits is taken here; overflow, a plus sign or trailing
    // text is left to toInt.
    int32_t v = 0;
    const auto r = std::from_chars(piece, piece + n, v);
    return r.ec == std::errc() && r.ptr == piece + n ? v : toInt(piece);
}

// Writes the seven fields in the order pointFromText reads them, such as "1.5 2 0 512 10 -3 7". A
// field added or moved here must change there too. On failure out may already hold part of the
// point, so the caller has to throw the text away.
bool pointText(const Point& p, std::string& out)
{
    if (!appendShortestReal(out, p.x))
        return false;
    out += ' ';
    if (!appendShortestReal(out, p.y))
        return false;
    out += ' ';
    if (!appendShortestReal(out, p.z))
        return false;
    // The longest tail is 46 characters: four spaces, two unsigned values of 10 digits and two
    // signed ones of 11 characters, so it is never cut.
    char tail[64];
    std::snprintf(tail, sizeof tail, " %u %d %d %u", unsigned(p.pressure.get()), int(p.xtilt.get()),
                  int(p.ytilt.get()), unsigned(p.timestamp.get()));
    out += tail;
    return true;
}

// Reads the pieces of one point, separated by runs of spaces, in place.
Point pointFromText(const char* begin, const char* end)
{
    // Fields missing from a short text keep the values a new Point has; anything after the seventh
    // field is ignored.
    Point p;
    int field = 0;
    char local[64];
    // Declared outside the loop so that its buffer is still alive when the switch below reads
    // through piece.
    std::string spill;
    for (const char* c = begin; c < end && field < 7;) {
        while (c < end && *c == ' ')
            ++c;
        const char* start = c;
        while (c < end && *c != ' ')
            ++c;
        // Only spaces were left, so there is no further field.
        if (c == start)
            break;
        // The C readers need the piece terminated; a long one is copied
        // to the heap.
        const size_t n = size_t(c - start);
        char* piece = local;
        // 63 characters and the terminator just fit in local; 64 or more go to the string.
        if (n >= sizeof local) {
            spill.assign(start, n);
            piece = spill.data();
        } else {
            std::memcpy(local, start, n);
            local[n] = 0;
        }
        switch (field++) {
        case 0:
            p.x = readReal(piece, n);
            break;
        case 1:
            p.y = readReal(piece, n);
            break;
        case 2:
            p.z = readReal(piece, n);
            break;
        case 3:
            p.pressure = readUnsigned(piece, n);
            break;
        case 4:
            p.xtilt = readSigned(piece, n);
            break;
        case 5:
            p.ytilt = readSigned(piece, n);
            break;
        default:
            p.timestamp = readUnsigned(piece, n);
            break;
        }
    }
    return p;
}

bool flagFromText(const std::string& text)
{
    // The writer puts "True" and "False". Any other text, also the empty text of a missing
    // element, counts as false.
    return text == "True" || text == "true";
}

const char* elementText(const TiXmlElement* e)
{
    // GetText gives null for an element that does not begin with text. The empty string stands in
    // for it, because callers assign the result to a std::string.
    const char* text = e->GetText();
    return text ? text : "";
}

void writeAnnotations(TiXmlNode* parent, const std::map<std::string, std::string>& annotations)
{
    // The map is walked in key order, so the same annotations come out in the same order on each
    // save.
    for (const auto& entry : annotations)
        addElementWithText(parent, "annotation", entry.second.c_str())
            ->SetAttribute("type", entry.first.c_str());
}

// Appends the raw bytes of the file to out. An empty file succeeds and adds nothing; a null path
// or a file that cannot be opened fails.
bool readFile(const char* path, std::string& out)
{
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.append(buffer, n);
    // fread returns 0 both at the end of the file and on an error, and only ferror tells them
    // apart. After an error out may hold the part read so far.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

} // namespace

// ---------------------------------------------------------------------------
// Strokes and layers

bool StrokeSerializer::Serialize(TiXmlNode* parent)
{
    // The trace element is added only after every point has been turned into text, so a failing
    // point leaves no half-written trace under the parent.
    std::string text;
    bool first = true;
    for (const Point& p : stroke->children) {
        if (!first)
            text += ',';
        first = false;
        if (!pointText(p, text)) {
            inkWarning("StrokeSerializer", "Serialize", "failed to serialze a node");
            return false;
        }
    }
    addElementWithText(parent, name.c_str(), text.c_str())->SetAttribute("contextRef", contextRef.c_str());
    return true;
}

bool StrokeSerializer::DeSerialize(TiXmlNode* element)
{
    // A trace without content gives false, and LayerSerializer then leaves that stroke out.
    const TiXmlNode* child = element->FirstChild();
    if (!child)
        return false;
    // Points are separated by runs of commas; empty pieces are dropped.
    const char* text = child->Value();
    const char* end = text + std::strlen(text);
    for (const char* c = text; c < end;) {
        // Splits at commas without copying: "1 2 3,,4 5 6" gives two points, because the empty
        // piece between the commas has stop equal to c.
        const char* comma = static_cast<const char*>(std::memchr(c, ',', size_t(end - c)));
        const char* stop = comma ? comma : end;
        if (stop != c)
            stroke->append(pointFromText(c, stop));
        // After the last piece this lies beyond end, which finishes the loop.
        c = stop + 1;
    }
    const TiXmlElement* e = element->ToElement();
    const char* ref = e ? e->Attribute("contextRef") : nullptr;
    // By now the points are already in the stroke. On false the caller must drop it, as
    // LayerSerializer does with its local Stroke.
    if (!ref)
        return false;
    contextRef = ref;
    return true;
}

bool LayerSerializer::Serialize(TiXmlNode* parent)
{
    TiXmlElement* group = addElementFor(*this, parent);
    // DeSerialize recognises its groups by this "layer" prefix, so both sides must change
    // together.
    group->SetAttribute("id", ("layer" + std::to_string(index)).c_str());
    writeAnnotations(group, layer->annotations);
    for (Stroke& s : layer->children) {
        // Each stroke refers to the context id that DefaultInkMLDefinitions creates, whatever
        // definitions are being written.
        StrokeSerializer writer(&s, "#default-context");
        if (!writer.Serialize(group)) {
            inkWarning("LayerSerializer", "Serialize", "failed to serialze a stroke");
            return false;
        }
    }
    return true;
}

bool LayerSerializer::DeSerialize(TiXmlNode* element)
{
    const TiXmlElement* e = element->ToElement();
    const char* id = e ? e->Attribute("id") : nullptr;
    if (!id || std::strncmp(id, "layer", 5) != 0)
        return true; // stays an empty layer
    // Skips the five letters of the prefix: "layer12" gives 12.
    index = toInt(id + 5);
    if (cancelled)
        return false;
    // Apart from the check just above, false is returned only when a cancel stops one of the walks
    // below; the captured flag carries that out of the lambda. DocumentSerializer relies on this
    // to tell a cancel from a finished layer.
    bool ok = true;
    forEachSelected(element, "trace", [&](TiXmlNode* traceNode) {
        if (cancelled) {
            ok = false;
            return false;
        }
        Stroke stroke;
        // "none" is only a starting value; a trace that reads successfully has replaced it. An
        // unreadable trace is skipped and the layer goes on without it.
        StrokeSerializer reader(&stroke, "none");
        if (reader.DeSerialize(traceNode))
            layer->append(std::move(stroke));
        return true;
    });
    if (!ok)
        return false;
    forEachSelected(element, "annotation", [&](TiXmlNode* node) {
        if (cancelled) {
            ok = false;
            return false;
        }
        // The expression is a name test, which selects only elements, so ToElement is not null
        // here.
        const TiXmlElement* a = node->ToElement();
        // An annotation without a type is skipped; of several with the same type the last one
        // wins.
        if (const char* type = a->Attribute("type"))
            layer->annotations[type] = elementText(a);
        return true;
    });
    return ok;
}

// ---------------------------------------------------------------------------
// Definitions

Brush::Brush() : IXmlSerializable("brush") {}

Brush::Brush(const char* brushId, const char* c, uint32_t w, uint32_t h, uint32_t t, bool aa, bool fit,
             bool ignore, const char* tip)
    : IXmlSerializable("brush"), color(c ? c : ""), width(w), height(h), transparency(t), antialiased(aa),
      fittocurve(fit), ignorePressure(ignore), pentip(tip ? tip : ""), id(brushId ? brushId : "")
{
}

bool Brush::Serialize(TiXmlNode* parent)
{
    TiXmlElement* e = addElementFor(*this, parent);
    e->SetAttribute("id", id.c_str());
    TiXmlElement* ax = addElement(e, "annotationXML");
    addElementWithText(ax, "color", color.get().c_str());
    // The signed text of the stored value.
    addElementWithText(ax, "width", std::to_string(int32_t(width.get())).c_str());
    addElementWithText(ax, "height", std::to_string(int32_t(height.get())).c_str());
    addElementWithText(ax, "transparency", std::to_string(int32_t(transparency.get())).c_str());
    addElementWithText(ax, "antialiased", antialiased.get() ? "True" : "False");
    addElementWithText(ax, "fittocurve", fittocurve.get() ? "True" : "False");
    addElementWithText(ax, "ignorePressure", ignorePressure.get() ? "True" : "False");
    addElementWithText(ax, "pentip", pentip.get().c_str());
    return true;
}

// The id and the annotationXML child are checked before a field is touched, so a failed read
// leaves the brush as it was.
bool Brush::DeSerialize(TiXmlNode* element)
{
    const TiXmlElement* e = element->ToElement();
    const char* brushId = e ? e->Attribute("id") : nullptr;
    if (!brushId)
        return false;
    const TiXmlElement* ax = e->FirstChildElement("annotationXML");
    if (!ax)
        return false;
    id = brushId;
    // queryText gives an empty text for a missing child, and that replaces the default as well:
    // without a color element the color becomes empty, not "Black", and without fittocurve the
    // flag becomes false.
    color = queryText(ax, "color");
    // The cast undoes the signed text of Serialize: a stored 4294967295 is written as "-1" and
    // comes back as 4294967295.
    width = uint32_t(toInt(queryText(ax, "width").c_str()));
    height = uint32_t(toInt(queryText(ax, "height").c_str()));
    transparency = uint32_t(toInt(queryText(ax, "transparency").c_str()));
    antialiased = flagFromText(queryText(ax, "antialiased"));
    fittocurve = flagFromText(queryText(ax, "fittocurve"));
    ignorePressure = flagFromText(queryText(ax, "ignorePressure"));
    pentip = queryText(ax, "pentip");
    return true;
}

const char* Channel::typeText(Type t)
{
    static const char* const kTexts[] = {"INTEGER", "DECIMAL", "BOOLEAN"};
    // The range check keeps a value outside the enum from indexing past the table. The table must
    // follow the order of the enum, since DeSerialize also finds the type through it.
    return t >= INTEGER && t <= BOOLEAN ? kTexts[t] : "";
}

Channel::Channel() : IXmlSerializable("channel") {}

Channel::Channel(const char* n, Type t, int32_t lo, int32_t hi, const char* u)
    : IXmlSerializable("channel"), channelName(n ? n : ""), type(t), min(lo), max(hi), units(u ? u : "")
{
}

bool Channel::Serialize(TiXmlNode* parent)
{
    TiXmlElement* e = addElementFor(*this, parent);
    e->SetAttribute("name", channelName.get().c_str());
    e->SetAttribute("type", typeText(type));
    e->SetAttribute("min", int(min.get()));
    e->SetAttribute("max", int(max.get()));
    e->SetAttribute("units", units.get().c_str());
    return true;
}

// All five attributes are required. Fields are set as they are found, so after false the channel
// may be partly filled; TraceFormat discards it then.
bool Channel::DeSerialize(TiXmlNode* element)
{
    const TiXmlElement* e = element->ToElement();
    if (!e)
        return false;
    const char* n = e->Attribute("name");
    if (!n)
        return false;
    channelName = std::string(n);
    const char* t = e->Attribute("type");
    if (!t)
        return false;
    // An unknown type text is not an error: the type keeps its earlier value, INTEGER in a new
    // channel.
    for (int32_t k = INTEGER; k <= BOOLEAN; ++k)
        if (std::strcmp(t, typeText(Type(k))) == 0)
            type = Type(k);
    const char* lo = e->Attribute("min");
    if (!lo)
        return false;
    min = toInt(lo);
    const char* hi = e->Attribute("max");
    if (!hi)
        return false;
    max = toInt(hi);
    const char* u = e->Attribute("units");
    if (!u)
        return false;
    units = std::string(u);
    return true;
}

bool TraceFormat::Serialize(TiXmlNode* parent)
{
    TiXmlElement* e = addElementFor(*this, parent);
    e->SetAttribute("id", id.c_str());
    for (Channel& c : *this)
        c.Serialize(e);
    return true;
}

bool TraceFormat::DeSerialize(TiXmlNode* element)
{
    const TiXmlElement* e = element->ToElement();
    const char* formatId = e ? e->Attribute("id") : nullptr;
    if (!formatId) {
        inkWarning("TraceFormat", "DeSerialize", "failed to find id attribute in Trace format tag");
        return false;
    }
    id = formatId;
    // The format's own channels are kept, so nothing written is lost.
    forEachSelected(element, "channel", [&](TiXmlNode* node) {
        // A channel that fails to read is left out and the format still succeeds. New channels go
        // after those the list already holds.
        Channel c;
        if (c.DeSerialize(node))
            push_back(c);
        return true;
    });
    return true;
}

// The ranges and units are only described in the file; pointText and pointFromText do not check or
// scale values by them.
DefaultTraceFormat::DefaultTraceFormat() : TraceFormat("default")
{
    push_back(Channel("X", Channel::DECIMAL, -3000, 3000, "0.1mm"));
    push_back(Channel("Y", Channel::DECIMAL, 0, 6000, "0.1mm"));
    push_back(Channel("Pressure", Channel::DECIMAL, 0, 10000, "none"));
    push_back(Channel("xtilt", Channel::INTEGER, -127, 128, "none"));
    push_back(Channel("ytilt", Channel::DECIMAL, -127, 128, "none"));
    push_back(Channel("timestamp", Channel::DECIMAL, 0, 128, "0.1sec"));
}

bool InkMLDefinitions::Serialize(TiXmlNode* parent)
{
    TiXmlElement* e = addElementFor(*this, parent);
    for (TraceFormat& f : traceFormats)
        f.Serialize(e);
    for (Brush& b : brushes)
        b.Serialize(e);
    // References are written as "#" and the id of the target, which the reader strips again. A
    // null brush or format simply leaves its attribute out.
    for (const TraceContext& c : contexts) {
        TiXmlElement* ce = addElement(e, "context");
        if (!c.id.empty())
            ce->SetAttribute("id", c.id.c_str());
        if (c.brush.get())
            ce->SetAttribute("brushRef", ("#" + c.brush.get()->id).c_str());
        if (c.traceFormat.get())
            ce->SetAttribute("traceFormatRef", ("#" + c.traceFormat.get()->id).c_str());
    }
    return true;
}

bool InkMLDefinitions::DeSerialize(TiXmlNode* element)
{
    // Formats and brushes must be read before the contexts, which look them up by id. A format or
    // brush that fails to read is dropped, so a context naming it makes the read fail further
    // down.
    forEachSelected(element, "traceFormat", [&](TiXmlNode* node) {
        TraceFormat f("");
        if (f.DeSerialize(node))
            traceFormats.push_back(f);
        return true;
    });
    forEachSelected(element, "brush", [&](TiXmlNode* node) {
        Brush b;
        if (b.DeSerialize(node))
            brushes.push_back(b);
        return true;
    });
    static const char* const kCls = "InkMLDefinitions";
    static const char* const kMethod = "DeSerialize";
    bool ok = true;
    forEachSelected(element, "context", [&](TiXmlNode* node) {
        const TiXmlElement* e = node->ToElement();
        const char* contextId = e->Attribute("id");
        if (!contextId) {
            inkWarning(kCls, kMethod, "failed to find id attbiute for trace context");
            // The assignment does two things: it records the failure for the caller and, being
            // false, stops the walk. Contexts added before it stay in the list.
            return ok = false;
        }
        std::string brushId, formatId;
        if (const char* ref = e->Attribute("brushRef")) {
            if (ref[0] != '#') {
                inkSevere(kCls, kMethod, "invalid brushRef value found");
                return ok = false;
            }
            // "#b1" becomes "b1". Without a brushRef the id stays empty, and the lookup below then
            // needs a brush whose id is empty.
            brushId = ref + 1;
        }
        if (const char* ref = e->Attribute("traceFormatRef")) {
            if (ref[0] != '#') {
                inkSevere(kCls, kMethod, "invalid traceFormatRef value found");
                return ok = false;
            }
            formatId = ref + 1;
        }
        Brush* brush = nullptr;
        // The first match wins when ids repeat. Entries already in the list before this read are
        // searched too, and come first.
        for (Brush& b : brushes)
            if (b.id == brushId) {
                brush = &b;
                break;
            }
        if (!brush) {
            inkSevere(kCls, kMethod, "failed to find brush ref id, " + brushId);
            return ok = false;
        }
        TraceFormat* format = nullptr;
        for (TraceFormat& f : traceFormats)
            if (f.id == formatId) {
                format = &f;
                break;
            }
        if (!format) {
            inkSevere(kCls, kMethod, "failed to find trace format ref id,  " + formatId);
            return ok = false;
        }
        contexts.emplace_back(contextId, format, brush);
        return true;
    });
    return ok;
}

DefaultInkMLDefinitions::DefaultInkMLDefinitions()
{
    // The format goes in first because the context keeps its address, which stays valid as list
    // elements do not move. The list stores a plain TraceFormat; nothing is lost, since the
    // derived class adds only a constructor.
    traceFormats.push_back(DefaultTraceFormat());
    contexts.emplace_back("default-context", &traceFormats.back(), nullptr);
}

// ---------------------------------------------------------------------------
// Documents

void DocumentSerializer::cancel()
{
    // The lock keeps the layer reader alive while its flag is set: it is a local of DeSerialize,
    // which must take the same lock in setCurrentLayer(nullptr) before the reader goes away.
    std::lock_guard<std::mutex> guard(currentLock);
    cancelled = true;
    if (currentLayer)
        currentLayer->cancelled = true;
}

void DocumentSerializer::setCurrentLayer(LayerSerializer* layer)
{
    std::lock_guard<std::mutex> guard(currentLock);
    currentLayer = layer;
    // Covers a cancel that came before this layer was registered. With both functions under one
    // lock, either cancel sees the layer or the layer sees the cancel.
    if (layer && cancelled)
        layer->cancelled = true;
}

bool DocumentSerializer::Serialize(TiXmlNode* xmlDocument, InkMLDefinitions* definitions)
{
    // LinkEndChild takes ownership of the declaration, so it is not deleted here.
    xmlDocument->LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    TiXmlElement* ink = addElement(xmlDocument, "ink");
    if (definitions)
        definitions->Serialize(ink);
    writeAnnotations(ink, document->annotations);
    // Layers are numbered by position, so the ids run "layer0", "layer1" and so on, whatever ids
    // they were read with.
    int32_t index = 0;
    for (Layer& layer : document->children) {
        LayerSerializer writer(&layer, index++);
        if (!writer.Serialize(ink)) {
            inkWarning("DocumentSerializer", "Serialize", "failed to serialze a layer");
            return false;
        }
    }
    return true;
}

bool DocumentSerializer::Serialize(const char16_t* path, InkMLDefinitions* definitions)
{
    // The tree is complete before the file is opened for writing, so a failure while building it
    // does not empty an existing file.
    TiXmlDocument doc;
    if (!Serialize(&doc, definitions))
        return false;
    WideText narrow(path);
    FILE* f = narrow.utf8() ? std::fopen(narrow.utf8(), "w") : nullptr;
    if (!f)
        return false;
    const bool saved = doc.SaveFile(f);
    // fclose stands first so that the file is closed even when saving failed. Its result counts
    // too, since buffered data may be written, and fail, only at that point.
    return std::fclose(f) == 0 && saved;
}

bool DocumentSerializer::Serialize(const char* path, InkMLDefinitions* definitions)
{
    TiXmlDocument doc;
    if (!Serialize(&doc, definitions))
        return false;
    return path && doc.SaveFile(path);
}

bool DocumentSerializer::DeSerialize(const char16_t* path, InkMLDefinitions* definitions)
{
    WideText narrow(path);
    std::string text;
    if (!readFile(narrow.utf8(), text))
        return false;
    TiXmlDocument doc;
    // This overload fixes the encoding as UTF-8, while the one for narrow paths passes the
    // parser's default.
    if (!parseXmlText(doc, std::move(text), TIXML_ENCODING_UTF8))
        return false;
    return DeSerialize(&doc, definitions);
}

bool DocumentSerializer::DeSerialize(const char* path, InkMLDefinitions* definitions)
{
    if (isCancelled())
        return false;
    std::string text;
    TiXmlDocument doc;
    if (!readFile(path, text) || !parseXmlText(doc, std::move(text), TIXML_DEFAULT_ENCODING)) {
        inkWarning("DocumentSerializer", "DeSerialize", "failed to load document from file ");
        return false;
    }
    return DeSerialize(&doc, definitions);
}

// Adds to the document without clearing it. After a false return, layers read before the stop
// remain, and complete is not set by this call.
bool DocumentSerializer::DeSerialize(TiXmlNode* xmlDocument, InkMLDefinitions* definitions)
{
    TiXmlNode* ink = xmlDocument->FirstChild("ink");
    if (!ink) {
        inkWarning("DocumentSerializer", "DeSerialize", "invalid doc format - no ink tag found ");
        return false;
    }
    // The result is not used: definitions that fail to read do not keep the layers from being
    // read.
    if (TiXmlNode* defs = ink->FirstChild("definitions"); defs && definitions)
        definitions->DeSerialize(defs);
    bool ok = true;
    forEachSelected(ink, "tracegroup", [&](TiXmlNode* node) {
        if (isCancelled()) {
            ok = false;
            return false;
        }
        Layer layer;
        // The index 0 is replaced when the group has a "layer" id.
        LayerSerializer reader(&layer, 0);
        // The reader is registered just for the time it runs, so that cancel can stop it between
        // two traces and not only between two layers.
        setCurrentLayer(&reader);
        const bool read = reader.DeSerialize(node);
        setCurrentLayer(nullptr);
        if (read)
            document->append(std::move(layer));
        else if (reader.cancelled)
            ok = false;
        return ok;
    });
    if (!ok)
        return false;
    forEachSelected(ink, "annotation", [&](TiXmlNode* node) {
        if (isCancelled()) {
            ok = false;
            return false;
        }
        const TiXmlElement* a = node->ToElement();
        if (const char* type = a->Attribute("type"))
            document->annotations[type] = elementText(a);
        return true;
    });
    if (!ok)
        return false;
    // Reached only when no check saw a cancel; InkMLDocument::load reports this flag as its
    // result.
    document->complete = true;
    return true;
}

bool writeInkMLFile(const char* path, Document* document, InkMLDefinitions* definitions)
{
    DocumentSerializer writer(document);
    return writer.Serialize(path, definitions);
}

// The serializer is built from document.get(), which works because the class declares document
// before serializer; members are initialised in declaration order, not in the order of this list.
InkMLDocument::InkMLDocument(const char16_t* p)
    : path(p ? p : u""), document(new Document), definitions(new InkMLDefinitions), serializer(document.get())
{
}

InkMLDocument::InkMLDocument(const char* utf8Path)
    : path(Utf8Text(utf8Path).wideString(false)), document(new Document), definitions(new InkMLDefinitions),
      serializer(document.get())
{
}

InkMLDocument::~InkMLDocument()
{
    definitions.release();
    document.release();
}

bool InkMLDocument::load()
{
    // Success is taken from the document's flag and not from this call. Since nothing clears the
    // document first, a second load would append the layers again, and after a cancel each later
    // load stops as well once it reaches a layer or annotation.
    serializer.DeSerialize(path.c_str(), definitions.get());
    return document->complete.get();
}

} // namespace Epos
