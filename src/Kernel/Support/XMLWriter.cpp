/*
 * Forwards each call to XMLUtility's text writer and, with auto-indent on, adds the white space
 * around elements, comments and ready-made pieces as raw strings. Starting an item goes through
 * _beginIndent, which breaks the line and pushes; ending it goes through _endIndent, which pops
 * and may break the line again. The stack's depth is the number of open items and sets the
 * indentation, so each startElement needs its endElement.
 */
#include "Kernel/Support/XMLWriter.h"

#include "Kernel/Support/XML.h"

namespace epSupport {

XMLRowStringIndentStack::~XMLRowStringIndentStack() = default;

void XMLRowStringIndentStack::push(bool endOnNewLine)
{
    m_endOnNewLine.push_back(endOnNewLine ? 1 : 0);
    ++m_depth;
}

bool XMLRowStringIndentStack::pop(bool& endOnNewLine)
{
    // With nothing open, endOnNewLine keeps the caller's value.
    if (m_depth <= 0 || m_endOnNewLine.empty())
        return false;
    endOnNewLine = m_endOnNewLine.back() != 0;
    m_endOnNewLine.pop_back();
    --m_depth;
    return true;
}

XMLWriter::XMLWriter(_xmlTextWriter* writer, bool autoIndent)
    : m_writer(writer), m_indent(autoIndent ? new XMLRowStringIndentStack() : nullptr), m_autoIndent(autoIndent)
{
}

XMLWriter::~XMLWriter()
{
    XMLUtility::freeWriter(m_writer);
    delete m_indent;
}

kr::Reference<XMLWriter> XMLWriter::creatWriter(const krString::IString& path, bool autoIndent)
{
    kr::Reference<XMLWriter> w(new XMLWriter(XMLUtility::getDocumentWriter(path), autoIndent));
    if (!w->isValid())
        return nullptr;
    return w;
}

krString::IString XMLWriter::indentText(int depth)
{
    const int n = depth * kIndentUnit;
    return n > 0 ? krString::IString(static_cast<unsigned>(n), u' ') : krString::IString();
}

void XMLWriter::_beginIndent(bool endOnNewLine)
{
    if (!m_autoIndent || !m_indent)
        return;
    // An item at depth 0 gets no break before it. Raw text makes libxml2 close a start tag that is
    // still open, so a parent's attributes must be added before its first child starts.
    if (m_indent->depth() != 0) {
        krString::IString text(u"\n");
        text.append(indentText(m_indent->depth()));
        XMLUtility::writeRawString(m_writer, text);
    }
    m_indent->push(endOnNewLine);
}

void XMLWriter::_endIndent()
{
    if (!m_autoIndent || !m_indent)
        return;
    bool newLine = false;
    if (!m_indent->pop(newLine))
        return;
    // The pop has already lowered the depth, so the end tag lines up with its start tag: an
    // element started at depth 1 has two spaces before both.
    if (newLine) {
        krString::IString text(u"\n");
        text.append(indentText(m_indent->depth()));
        XMLUtility::writeRawString(m_writer, text);
    }
}

int XMLWriter::startDocument(const krString::IString& version, const krString::IString& encoding,
                             const krString::IString& standalone)
{
    return XMLUtility::writeStartDocument(m_writer, version, encoding, standalone);
}

int XMLWriter::startElement(const krString::IString& name, bool endOnNewLine)
{
    _beginIndent(endOnNewLine);
    return XMLUtility::writeStartElement(m_writer, name);
}

int XMLWriter::addAttribute(const krString::IString& name, const krString::IString& value)
{
    return XMLUtility::writeAttribute(m_writer, name, value);
}

int XMLWriter::addRawString(const krString::IString& text)
{
    return XMLUtility::writeRawString(m_writer, text);
}

int XMLWriter::addComment(const krString::IString& text)
{
    _beginIndent(false);
    const int result = XMLUtility::writeComment(m_writer, text);
    _endIndent();
    return result;
}

int XMLWriter::appendOneElementFormatString(const krString::IString& text)
{
    _beginIndent(false);
    krString::IString indented;
    if (m_autoIndent && m_indent) {
        // _beginIndent has already raised the depth, so for a piece added at depth 1 the first
        // line gets two spaces and each later line four, on top of its own.
        krString::IString lineBreak(u"\n");
        lineBreak.append(indentText(m_indent->depth()));
        indented = text;
        indented.replace(krString::IString(u"\n"), lineBreak);
    }
    const int result = XMLUtility::writeRawString(m_writer, indented.isEmpty() ? text : indented);
    _endIndent();
    return result;
}

int XMLWriter::endElement()
{
    _endIndent();
    return XMLUtility::writeEndElement(m_writer);
}

int XMLWriter::endDocument()
{
    return XMLUtility::writeEndDocument(m_writer);
}

}  // namespace epSupport
