// A streaming XML writer on a file, with optional automatic indentation that
// puts each element on its own line, two spaces per level.
#pragma once

#include <cstdint>
#include <vector>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "propwell_export.h"

struct _xmlTextWriter;

namespace epSupport {

// The open items of an auto-indenting writer: per item whether its end
// starts on a new line.
class PROPWELL_API XMLRowStringIndentStack {
public:
    XMLRowStringIndentStack() : m_depth(0) {}
    virtual ~XMLRowStringIndentStack();

    int32_t depth() const { return m_depth; }
    void push(bool endOnNewLine);
    // False when nothing is open.
    bool pop(bool& endOnNewLine);

private:
    int32_t m_depth;
    std::vector<uint8_t> m_endOnNewLine;
};

class PROPWELL_API XMLWriter : public kr::ReferenceCount {
public:
    static constexpr int kIndentUnit = 2;

    // Null when the file cannot be created.
    static kr::Reference<XMLWriter> creatWriter(const krString::IString& path, bool autoIndent);

    bool isValid() const { return m_writer != nullptr; }
    bool isAutoIndent() const { return m_autoIndent; }

    int startDocument(const krString::IString& version, const krString::IString& encoding,
                      const krString::IString& standalone);
    int startElement(const krString::IString& name, bool endOnNewLine);
    int addAttribute(const krString::IString& name, const krString::IString& value);
    int addRawString(const krString::IString& text);
    int addComment(const krString::IString& text);
    // A ready-made piece of XML; with auto-indent its later lines sit one
    // level deeper than its first.
    int appendOneElementFormatString(const krString::IString& text);
    int endElement();
    int endDocument();

protected:
    ~XMLWriter() override;

private:
    XMLWriter(_xmlTextWriter* writer, bool autoIndent);
    void _beginIndent(bool endOnNewLine);
    void _endIndent();
    static krString::IString indentText(int depth);

    _xmlTextWriter* m_writer;
    XMLRowStringIndentStack* m_indent;
    bool m_autoIndent;
};

}  // namespace epSupport
