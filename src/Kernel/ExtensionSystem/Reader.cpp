/*
 * Turns a file or a text of XML into a tree, picks the reader that accepts the root node and runs
 * it, gathering failures on the way. Error objects render their message once, print it when pushed
 * and join an error stack, while exceptions join a second stack that is reported when the read
 * ends. Both stacks live in the single ReaderUtility object, so pushes from static functions and
 * the reports meet there. A read clears the stacks, builds the reader, runs it under a catch and
 * ends in finish(), which reports before it clears.
 */
#include "Kernel/ExtensionSystem/Reader.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "Base/OS/DebugChannel.h"
#include "Kernel/DataModel/KernelDebug.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/AddInFiles.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/ExtensionSystem/ConfigFile.h"
#include "Kernel/ExtensionSystem/DescriptionReaders.h"

namespace epKernel {

namespace {

krString::IString readerWide(const char* text)
{
    return krString::IString(text, krString::UTF8Encoding);
}

// The fallback is the built-in English text, handed over as the default for the key.
krString::IString readerLocalized(const char* key, const char16_t* fallback)
{
    return AddIn::LclzGetLocalizedString(getLclzAddIn(), krString::CString(key), krString::IString(fallback));
}

// Formats a localized pattern holding one "%S" with a wide text.
krString::IString readerFormat(const krString::IString& pattern, const krString::IString& value)
{
    // One argument is passed, so a translated pattern has to keep exactly one "%S". With "
    // Invalid: '%S'" and the value a.xml the result is " Invalid: 'a.xml'".
    krString::IString out;
    out.format(pattern.asWChar(), value.asWChar());
    return out;
}

void readerPrint(const krString::IString& text)
{
    // Uses fputs rather than printf because the text can hold XML or file names, where a percent
    // sign must not be read as a format directive.
    std::fputs(text.asUTF8(), stdout);
}

}  // namespace

// ---- readers ---------------------------------------------------------------------------------

IReader::IReader(const epSupport::XMLNode& node, IReader* parent, epSupport::XMLDocument* document)
    : m_node(node), m_root(parent ? parent->curNode() : node), m_document(document), m_parent(parent)
{
}

// Looks only at the nodes of the given list, not at their children. The first match wins, and a
// null node is returned when none fits, so callers test isNull().
epSupport::XMLNode IReader::_findNode(const kr::vector<epSupport::XMLNode>& nodes, const krString::IString& keyword)
{
    for (const epSupport::XMLNode& n : nodes)
        if (n.getName() == keyword)
            return n;
    return epSupport::XMLNode();
}

// Accepts a node whose tag is the keyword plus "Ref", so the keyword Extension matches a tag
// ExtensionRef. It also needs a "name" property; on either failure it returns false and leaves
// name untouched.
bool IReader::_parseRefObjName(const epSupport::XMLNode& node, const krString::IString& keyword,
                               krString::IString& name)
{
    krString::IString refName = keyword;
    refName.append(krString::IString(u"Ref"));
    if (node.getName() != refName)
        return false;
    kr::vector<krString::IString> names, values;
    node.getProperties(names, values);
    int at = indexOf(names, krString::IString(u"name"));
    if (at < 0)
        return false;
    name = values[at];
    // Runs after name is set, so an override that reads further properties can rely on the
    // reference being named already.
    _onRefObjParseProperties(node, names, values);
    return true;
}

bool IReader::_onRefObjParseProperties(const epSupport::XMLNode&, const kr::vector<krString::IString>&,
                                       const kr::vector<krString::IString>&)
{
    return true;
}

void IReader::sort(std::vector<kr::Reference<IReader>>& readers)
{
    // Higher priority comes first, and the stable sort keeps readers of equal priority in the
    // order they were given: priorities 1, 5, 5 become 5, 5, 1 with the two fives unswapped.
    std::stable_sort(readers.begin(), readers.end(),
                     [](const kr::Reference<IReader>& a, const kr::Reference<IReader>& b) {
                         return a->priority() > b->priority();
                     });
}

int IReader::indexOf(const kr::vector<krString::IString>& names, const krString::IString& name)
{
    for (int i = 0; i < static_cast<int>(names.size()); ++i)
        if (names[i] == name)
            return i;
    // Minus one cannot be a valid position, so callers check for a negative result before they
    // index the values list that runs parallel to names.
    return -1;
}

// ---- errors ----------------------------------------------------------------------------------

krString::IString IReaderErr::startNewLine() const
{
    return krString::IString(u"\t\n");
}

const krString::IString& IReaderErr::getErrInfo() const
{
    // The text is built on the first call and kept. Anything that feeds it, such as the context or
    // the node, must therefore be set before that call; later changes do not show.
    if (!m_info.isEmpty())
        return m_info;
    krString::IString info;
    // A failed error puts its own description into the pattern, while a success ignores the
    // description and uses a fixed text.
    if (isFailed())
        info = readerFormat(readerLocalized("lclzError", u"Error: %S"), getErrDescription());
    else
        info = readerLocalized("lclzSuccess", u"Success!");
    if (m_context) {
        krString::IString context;
        m_context->appendContext(context);
        // An empty context adds nothing, not even the line break.
        if (!context.isEmpty()) {
            info.append(startNewLine());
            info.append(context);
        }
    }
    m_info = info;
    return m_info;
}

// Needs a fully built error: asking for the text here also fixes it for good, because getErrInfo()
// caches it. The stack then keeps its own reference, so the error outlives the caller's handle
// until the stack is cleared.
void IReaderErr::_push(IReaderErr* error)
{
    readerPrint(error->getErrInfo());
    ReaderUtility::instance().getErrStack().emplace_back(error);
}

krString::IString IReaderErr::contextPart(const char* context)
{
    krString::IString text(u"[ ");
    text.append(readerWide(context));
    text.append(krString::IString(u" ]"));
    return text;
}

krString::IString IReaderErr::nodePart(const epSupport::XMLNode& node, const IReaderErr& error)
{
    // Errors raised without a node end here with an empty string, so their message carries no XML
    // dump and no trailing line break.
    if (node.isNull())
        return krString::IString();
    krString::IString xml;
    node.dump(xml);
    krString::IString text = error.startNewLine();
    text.append(xml);
    return text;
}

kr::Reference<IReaderErr> ReaderNoErr::pushErr(IReaderErrContext* context)
{
    kr::Reference<ReaderNoErr> error(new ReaderNoErr());
    // Has to come before the push, which renders and caches the text; a context set afterwards
    // would be missing from the message.
    error->m_context = context;
    _push(error.get());
    return kr::Reference<IReaderErr>(error.get());
}

ReaderInvalidErr::ReaderInvalidErr(int code, const krString::IString& value, const epSupport::XMLNode& node)
    : m_node(node), m_value(value), m_code(code)
{
}

const char* ReaderInvalidErr::contextText(int code)
{
    switch (code) {
    case 0: return "File";
    case 1: return "XML Memory Data";
    case 2: return "Extension Type";
    // An unlisted code gives an empty name, which contextPart() then shows as empty brackets.
    default: return "";
    }
}

kr::Reference<IReaderErr> ReaderInvalidErr::pushErr(int code, const krString::IString& value)
{
    // The null node makes the description leave out the XML part.
    return pushErr(code, value, epSupport::XMLNode());
}

kr::Reference<IReaderErr> ReaderInvalidErr::pushErr(int code, const krString::IString& value,
                                                    const epSupport::XMLNode& node)
{
    kr::Reference<IReaderErr> error(new ReaderInvalidErr(code, value, node));
    _push(error.get());
    return error;
}

// With code 0, the value a.xml, no node and the fallback pattern, this gives "[ File ]", a tab and
// line break, then " Invalid: 'a.xml'".
krString::IString ReaderInvalidErr::getErrDescription() const
{
    krString::IString text = contextPart(contextText(m_code));
    text.append(startNewLine());
    text.append(readerFormat(readerLocalized("lclzInvalid", u" Invalid: '%S'"), m_value));
    text.append(nodePart(m_node, *this));
    return text;
}

ReaderKeywordErr::ReaderKeywordErr(int code, const epSupport::XMLNode& node,
                                   const kr::vector<krString::IString>& expected, bool unknown,
                                   const krString::IString& keyword)
    : m_code(code), m_node(node), m_expected(expected), m_unknown(unknown), m_keyword(keyword)
{
}

const char* ReaderKeywordErr::contextText(int code)
{
    // The code is the index into this table, so the order of the texts must follow the codes. Code
    // 4, for example, gives "AddIn File : Property".
    static const char* const texts[] = {"Startup File",
                                        "Startup File : AddInLocation",
                                        "Startup File : AddIn",
                                        "AddIn File : ",
                                        "AddIn File : Property",
                                        "AddIn File : Runtime",
                                        "AddIn File : Runtime : Import",
                                        "AddIn File : Dependencies",
                                        "AddIn File : Dependencies : Needs",
                                        "AddIn File : Extensions",
                                        "AddIn File : Extensions : Extension",
                                        "AddIn File : ExtensionPoint",
                                        "AddIn File : ExtensionPoint : Schema",
                                        "AddIn File : ExtensionPoint : Schema : ExtensionType",
                                        "AddIn File : ExtensionPoint : Schema : Attribute",
                                        "AddIn File : ExtensionPoint : Extension"};
    // The bound of 16 must grow with the table: without that, an added text stays unreachable, and
    // a bound above the table's size would read past its end.
    return code >= 0 && code < 16 ? texts[code] : "";
}

kr::Reference<IReaderErr> ReaderKeywordErr::pushErr(int code, const krString::IString& keyword,
                                                    const epSupport::XMLNode& node)
{
    // The false flag selects the "can not find" wording, and the empty list suppresses the line of
    // expected keywords.
    kr::Reference<IReaderErr> error(new ReaderKeywordErr(code, node, kr::vector<krString::IString>(), false, keyword));
    _push(error.get());
    return error;
}

kr::Reference<IReaderErr> ReaderKeywordErr::pushErr(int code, const krString::IString& keyword,
                                                    const epSupport::XMLNode& node,
                                                    const kr::vector<krString::IString>& expected)
{
    // The true flag selects the "unknown keyword" wording, followed by the expected keywords when
    // the list is not empty.
    kr::Reference<IReaderErr> error(new ReaderKeywordErr(code, node, expected, true, keyword));
    _push(error.get());
    return error;
}

krString::IString ReaderKeywordErr::getErrDescription() const
{
    krString::IString text = contextPart(contextText(m_code));
    if (m_unknown)
        text.append(readerFormat(readerLocalized("lclzUnknownKeyword", u" Unknown keyword: '%S'"), m_keyword));
    else
        text.append(readerFormat(readerLocalized("lclzCanNotFindTheKeyword", u" Can not find the keyword(s): '%S'"),
                                 m_keyword));
    if (m_expected.size() != 0) {
        text.append(startNewLine());
        text.append(readerLocalized("lclzHereIsKeywordWeExpected", u"Here is keyword(s) we expected: "));
        for (int i = 0; i < static_cast<int>(m_expected.size()); ++i) {
            // The comma goes before every entry but the first, so A and B come out as 'A', 'B' and
            // the closing full stop follows the list.
            if (i)
                text.append(krString::IString(u", "));
            text.append(krString::IString(u"'"));
            text.append(m_expected[i]);
            text.append(krString::IString(u"'"));
        }
        text.append(krString::IString(u" ."));
    }
    text.append(nodePart(m_node, *this));
    return text;
}

ReaderRegistryFailedErr::ReaderRegistryFailedErr(const krString::IString& name, const epSupport::XMLNode& node,
                                                 int code)
    : m_name(name), m_node(node), m_code(code)
{
}

const char* ReaderRegistryFailedErr::contextText(int code)
{
    switch (code) {
    case 0: return "AddIn Object";
    case 1: return "ExtensionPoint Object";
    case 2: return "Extension Object";
    case 3: return "Schema Object";
    default: return "";
    }
}

kr::Reference<IReaderErr> ReaderRegistryFailedErr::pushErr(int code, const krString::IString& name,
                                                           const epSupport::XMLNode& node)
{
    kr::Reference<IReaderErr> error(new ReaderRegistryFailedErr(name, node, code));
    _push(error.get());
    return error;
}

krString::IString ReaderRegistryFailedErr::getErrDescription() const
{
    // Runs parallel to the cases of contextText(): entry i is the translation key for the text of
    // code i, so both must be changed together.
    static const char* const keys[] = {"lclzAddInObject", "lclzExtensionPointObject", "lclzExtensionObject",
                                       "lclzSchemaObject"};
    krString::IString context = readerWide(contextText(m_code));
    // The English name serves as the fallback of its own translation. Codes outside 0 to 3 have no
    // key and keep the empty name, which also guards the array access.
    if (m_code >= 0 && m_code < 4)
        context = readerLocalized(keys[m_code], context.asWChar());
    krString::IString text = readerFormat(krString::IString(u" register failed: '%S'"), m_name);
    text.append(startNewLine());
    text.append(krString::IString(u"[ "));
    text.append(context);
    text.append(krString::IString(u" ]"));
    text.append(nodePart(m_node, *this));
    return text;
}

// ---- exceptions ------------------------------------------------------------------------------

ReaderException::ReaderException(IReaderErr* error, IReader* reader, ReaderException* inner)
    : m_error(error), m_reader(reader), m_inner(inner)
{
}

// The copy refers to the same error and inner exception as the original; neither is cloned.
ReaderException::ReaderException(const ReaderException& other)
    : epSupport::ReferenceCount(other), m_error(other.m_error), m_reader(other.m_reader), m_inner(other.m_inner)
{
}

IReaderErr* ReaderException::getErr() const
{
    // Walks from the outer exception inward and stops at the first one that carries an error. An
    // outer wrapper without an error thus reports that of its inner exception, and null means the
    // whole chain has none.
    for (const ReaderException* e = this; e; e = e->m_inner.get())
        if (e->m_error)
            return e->m_error.get();
    return nullptr;
}

krString::IString ReaderException::getErrInfo() const
{
    IReaderErr* error = getErr();
    if (!error)
        return krString::IString(u"Unknow error!");
    // Asking for the text also writes it to stdout, so each call leaves a trace there.
    std::fprintf(stdout, "ReaderException: %s", error->getErrInfo().asUTF8());
    return error->getErrInfo();
}

// ---- factory and utility ---------------------------------------------------------------------

kr::Reference<IReader> ReaderFactory::getReader(const epSupport::XMLNode& node, IReader* parent,
                                                epSupport::XMLDocument* document)
{
    if (node.isNull())
        return nullptr;
    // The description readers first, the configuration file last.
    static const Creator creators[] = {
        &AddInReader::createInstance,      &SchemaReader::createInstance,          &ExtensionReader::createInstance,
        &ExtensionPointReader::createInstance, &ExtensionsReader::createInstance, &ExtensionPointsReader::createInstance,
        &ConfigReader::createInstance,
    };
    // Each creator returns null for a node it does not handle, and the first non-null reader wins.
    // The order of the array therefore decides when two creators would accept the same node.
    for (Creator create : creators)
        if (kr::Reference<IReader> reader = create(node, parent, document))
            return reader;
    return nullptr;
}

kr::Reference<IReader> ReaderFactory::getReaderForFile(const krString::IString& fileName,
                                                       kr::Reference<epSupport::XMLDocument>& document)
{
    // The tree is handed back through the parameter because the reader gets only a raw pointer to
    // it; the caller keeps it alive while the reader works.
    document = epSupport::XMLDocument::load(fileName);
    if (!document || document->getRootNode().isNull())
        return nullptr;
    return getReader(document->getRootNode(), nullptr, document.get());
}

kr::Reference<IReader> ReaderFactory::getReaderForText(const krString::IString& text,
                                                       kr::Reference<epSupport::XMLDocument>& document)
{
    document = epSupport::XMLDocument::loadXMLData(text);
    if (!document || document->getRootNode().isNull())
        return nullptr;
    // There is no parent for a root reader, so the node itself becomes its root.
    return getReader(document->getRootNode(), nullptr, document.get());
}

ReaderUtility& ReaderUtility::instance()
{
    // Created on first use and shared by all callers, which is how the static push functions reach
    // the same stacks that finish() empties.
    static ReaderUtility utility;
    return utility;
}

bool ReaderUtility::_parse(IReader* reader)
{
    return reader->parse();
}

bool ReaderUtility::finish(bool result)
{
    // Must come before the clearing, or there would be nothing left to report. Errors need no
    // report here, since each was printed when pushed.
    ReaderRegistryUtility::reportException();
    m_errors.clear();
    m_exceptions.clear();
    return result;
}

bool ReaderUtility::parse(AddIn* addIn, const krString::IString& fileName)
{
    m_errors.clear();
    m_exceptions.clear();
    krString::IString path;
    // When the search finds no file, the name is tried as given, so a direct path still works.
    if (!ReaderRegistryUtility::findFile(fileName, path))
        path = fileName;
    // Declared before the reader so that it is destroyed after it, since the reader works on this
    // tree.
    kr::Reference<epSupport::XMLDocument> document;
    kr::Reference<IReader> reader = ReaderFactory::getReaderForFile(path, document);
    if (reader)
        reader->setAddin(addIn);
    // A null reader is passed on deliberately: run() turns it into an "invalid" error that names
    // the path.
    return run(reader.get(), ReaderInvalidErr::eFile, path, &path);
}

bool ReaderUtility::parseXMLData(const krString::IString& text)
{
    m_errors.clear();
    m_exceptions.clear();
    kr::Reference<epSupport::XMLDocument> document;
    kr::Reference<IReader> reader = ReaderFactory::getReaderForText(text, document);
    // No file name is passed, so an exception thrown by the reader is not given one.
    return run(reader.get(), ReaderInvalidErr::eXMLMemoryData, text, nullptr);
}

bool ReaderUtility::run(IReader* reader, int invalidCode, const krString::IString& source,
                        const krString::IString* fileName)
{
    bool result = false;
    if (reader) {
        try {
            result = _parse(reader);
        } catch (ReaderException* e) {
            // Readers throw by pointer, so the handler has to take a reference itself; it holds
            // the object through the block while the stack takes its own. Exceptions of derived
            // types match this handler too.
            kr::Reference<ReaderException> hold(e);
            if (fileName)
                e->setFilename(*fileName);
            ReaderRegistryUtility::pushException(e);
            result = false;
        } catch (...) {
            // Kernel errors leave the read; the stacks are cleared first.
            finish(false);
            // Passes the original exception on unchanged, so the caller sees it instead of a false
            // result.
            throw;
        }
    } else {
        // No reader means the source could not be loaded, has no root, or has a root that no
        // creator accepts. The error is wrapped in an exception so that finish() reports it like a
        // failed parse.
        kr::Reference<IReaderErr> error = ReaderInvalidErr::pushErr(invalidCode, source);
        kr::Reference<ReaderException> e(new StartupReaderException(error.get(), nullptr, nullptr));
        e->setFilename(source);
        ReaderRegistryUtility::pushException(e.get());
    }
    return finish(result);
}

bool ReaderRegistryUtility::pushException(ReaderException* exception)
{
    ReaderUtility::instance().getExceptionStack().emplace_back(exception);
    return true;
}

namespace {

// Serves both stacks, as it asks of an entry only that it has getErrInfo(). True means there was
// nothing to report, false that at least one entry was written.
template <class Stack>
bool readerReportStack(const Stack& stack)
{
    if (stack.empty())
        return true;
    for (const auto& entry : stack) {
        krString::IString info = entry->getErrInfo();
        // The debug channel, when enabled, replaces this function's own output to stdout.
        if (debugAddIns().enabled())
            debugAddIns().print("%s", info.asUTF8());
        else
            std::fprintf(stdout, "\n%s\n", info.asUTF8());
    }
    return false;
}

}  // namespace

bool ReaderRegistryUtility::reportException()
{
    return readerReportStack(ReaderUtility::instance().getExceptionStack());
}

bool ReaderRegistryUtility::reportErr()
{
    return readerReportStack(ReaderUtility::instance().getErrStack());
}

bool ReaderRegistryUtility::findFile(const krString::IString& name, krString::IString& out)
{
    // The result tells whether the name was found among the add-in locations; parse() falls back
    // to the plain name otherwise.
    return AddInFileLocation::getInstance().findFile(name, out);
}

}  // namespace epKernel
