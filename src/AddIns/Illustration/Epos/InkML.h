// The InkML form of a pen document: a small subset of the vocabulary (ink,
// definitions with trace formats, brushes and trace contexts, one
// tracegroup per layer, one trace per stroke) written and read through
// TinyXML, with elements selected by the XPath engine.
#pragma once

#include "AddIns/Illustration/Epos/EposModel.h"

#include <atomic>
#include <list>
#include <mutex>
#include <string>

class TiXmlNode;

namespace Epos {

// Writes its element under a parent and reads it back from an element.
class DRAWDECK_API IXmlSerializable {
public:
    explicit IXmlSerializable(const char* elementName) : name(elementName) {}
    IXmlSerializable(const IXmlSerializable&) = default;
    IXmlSerializable& operator=(const IXmlSerializable&) = default;
    virtual ~IXmlSerializable() = default;
    virtual bool Serialize(TiXmlNode* parent) = 0;
    virtual bool DeSerialize(TiXmlNode* element) = 0;
    virtual std::string getName() const { return name; }

protected:
    std::string name;
};

class DRAWDECK_API StrokeSerializer : public IXmlSerializable {
public:
    StrokeSerializer(Stroke* s, std::string ref)
        : IXmlSerializable("trace"), stroke(s), contextRef(std::move(ref))
    {
    }
    bool Serialize(TiXmlNode* parent) override;
    bool DeSerialize(TiXmlNode* element) override;
    Stroke* stroke;
    std::string contextRef;
};

class DRAWDECK_API LayerSerializer : public IXmlSerializable {
public:
    LayerSerializer(Layer* l, int32_t i) : IXmlSerializable("tracegroup"), layer(l), index(i) {}
    bool Serialize(TiXmlNode* parent) override;
    bool DeSerialize(TiXmlNode* element) override;
    // Set by another thread's cancel; polled between elements.
    std::atomic<bool> cancelled{false};
    Layer* layer;
    int32_t index;
};

class DRAWDECK_API Brush : public IXmlSerializable {
public:
    Brush();
    Brush(const char* id, const char* color, uint32_t width, uint32_t height, uint32_t transparency,
          bool antialiased, bool fittocurve, bool ignorePressure, const char* pentip);
    bool Serialize(TiXmlNode* parent) override;
    bool DeSerialize(TiXmlNode* element) override;
    Property<std::string> color{"Black"};
    Property<uint32_t> width{1u};
    Property<uint32_t> height{10u};
    Property<uint32_t> transparency{100u};
    Property<bool> antialiased{false};
    Property<bool> fittocurve{true};
    Property<bool> ignorePressure{true};
    Property<std::string> pentip{"Ball"};
    std::string id = "none";
};

class DRAWDECK_API Channel : public IXmlSerializable {
public:
    enum Type : int32_t { INTEGER = 0, DECIMAL = 1, BOOLEAN = 2 };
    static const char* typeText(Type t);
    Channel();
    Channel(const char* name, Type type, int32_t min, int32_t max, const char* units);
    bool Serialize(TiXmlNode* parent) override;
    bool DeSerialize(TiXmlNode* element) override;
    Property<std::string> channelName{"none"};
    Property<Type> type{INTEGER};
    Property<int32_t> min{0};
    Property<int32_t> max{0};
    Property<std::string> units{"0.01mm"};
};

class DRAWDECK_API TraceFormat : public std::list<Channel>, public IXmlSerializable {
public:
    explicit TraceFormat(const char* formatId = nullptr)
        : IXmlSerializable("traceFormat"), id(formatId ? formatId : "")
    {
    }
    bool Serialize(TiXmlNode* parent) override;
    bool DeSerialize(TiXmlNode* element) override;
    std::string id;
};

class DRAWDECK_API DefaultTraceFormat : public TraceFormat {
public:
    DefaultTraceFormat();
};

struct DRAWDECK_API TraceContext {
    TraceContext(const char* contextId, TraceFormat* format, Brush* b)
        : id(contextId ? contextId : ""), traceFormat(format), brush(b)
    {
    }
    std::string id;
    Property<TraceFormat*> traceFormat;
    Property<Brush*> brush;
};

// Contexts point into the brush and trace format lists of the same object,
// whose elements never move; so the object is not copied.
class DRAWDECK_API InkMLDefinitions : public IXmlSerializable {
public:
    InkMLDefinitions() : IXmlSerializable("definitions") {}
    InkMLDefinitions(const InkMLDefinitions&) = delete;
    InkMLDefinitions& operator=(const InkMLDefinitions&) = delete;
    bool Serialize(TiXmlNode* parent) override;
    bool DeSerialize(TiXmlNode* element) override;
    std::list<Brush> brushes;
    std::list<TraceFormat> traceFormats;
    std::list<TraceContext> contexts;
};

class DRAWDECK_API DefaultInkMLDefinitions : public InkMLDefinitions {
public:
    DefaultInkMLDefinitions();
};

class DRAWDECK_API DocumentSerializer {
public:
    explicit DocumentSerializer(Document* d) : document(d) {}
    virtual ~DocumentSerializer() = default;
    // Paths in UTF-16 are opened by their UTF-8 form.
    virtual bool Serialize(const char16_t* path, InkMLDefinitions* definitions);
    virtual bool Serialize(const char* path, InkMLDefinitions* definitions);
    virtual bool DeSerialize(const char16_t* path, InkMLDefinitions* definitions);
    virtual bool DeSerialize(const char* path, InkMLDefinitions* definitions);
    virtual bool DeSerialize(TiXmlNode* xmlDocument, InkMLDefinitions* definitions);
    bool Serialize(TiXmlNode* xmlDocument, InkMLDefinitions* definitions);
    // May be called from another thread while a read runs; nothing resets it.
    void cancel();

private:
    bool isCancelled() const { return cancelled.load(); }
    void setCurrentLayer(LayerSerializer* layer);

    std::atomic<bool> cancelled{false};
    Document* document;
    std::mutex currentLock;
    LayerSerializer* currentLayer = nullptr;
};

DRAWDECK_API bool writeInkMLFile(const char* path, Document* document, InkMLDefinitions* definitions);

// A pen document read from an InkML file.
class DRAWDECK_API InkMLDocument {
public:
    explicit InkMLDocument(const char16_t* path);
    explicit InkMLDocument(const char* utf8Path);
    InkMLDocument(const InkMLDocument&) = delete;
    InkMLDocument& operator=(const InkMLDocument&) = delete;
    ~InkMLDocument();
    // True when the whole file was read.
    bool load();
    void cancel() { serializer.cancel(); }
    SharedRef<Document> getDocument() const { return document; }
    SharedRef<InkMLDefinitions> getDefinitions() const { return definitions; }

private:
    std::u16string path;
    SharedRef<Document> document;
    SharedRef<InkMLDefinitions> definitions;
    DocumentSerializer serializer;
};

} // namespace Epos
