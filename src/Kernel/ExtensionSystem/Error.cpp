/*
 * Creates error objects, throws them as counted references and keeps the handled ones in a
 * process-wide manager, grouped by category. raiseKernelError is the usual way in: it builds the
 * error, marks it handled if asked, and throws it through a Covert holder unless it is only to be
 * recorded. Marking goes through Error::setHandled, which makes the manager add or remove the
 * entry before the flag changes. printAll then reads the same lists twice, once for standard
 * output and once for the XML log.
 */
#include "Kernel/ExtensionSystem/Error.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <string>

#include "Base/OS/AppOutput.h"
#include "Base/OS/File.h"
#include "Base/OS/Filename.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/Support/ApplicationFiles.h"
#include "Kernel/Support/XMLWriter.h"

namespace epKernel {

namespace {

// For a double-quoted attribute value.
std::string errorLogEscapeAttr(const char* text)
{
    // Reads each input character once, so the ampersands of the entities it writes are not escaped
    // again: a<b&c becomes a&lt;b&amp;c. The greater-than sign and the apostrophe may stand as
    // they are inside double quotes. The text must not be null.
    std::string out;
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '"': out += "&quot;"; break;
        default: out += *p;
        }
    }
    return out;
}

krString::IString errorLogWide(const std::string& text)
{
    return krString::IString(text.c_str(), krString::UTF8Encoding);
}

// ctime's text without its line break.
std::string errorLogNow()
{
    std::time_t now = std::time(nullptr);
    char buffer[64] = {};
    struct tm local;
    // Fills the caller's struct, where localtime would use a buffer shared by the whole process.
    localtime_r(&now, &local);
    // %e pads the day with a blank, so day 3 takes two columns as it does in ctime's text.
    std::strftime(buffer, sizeof buffer, "%a %b %e %H:%M:%S %Y", &local);
    return buffer;
}

// Sets the order of both reports. A new category has to be added here as well as in categoryName
// and categoryTitle, or printAll will pass over its errors.
const int errorLogCategories[] = {Error::eWarning, Error::ePartialError, Error::eAbort, Error::eFatal};

}  // namespace

// ---- errors ----------------------------------------------------------------------------------

Error::Error(const krString::CString& type, int category, const ErrorInfo& info, const krString::IString& description)
    : m_type(type), m_category(category), m_info(info), m_description(description)
{
}

// Copies the handled flag without telling the manager. The lists compare by address, so a copy of
// a listed error is not itself listed.
Error::Error(const Error& other)
    : kr::ReferenceCount(other), m_handled(other.m_handled), m_type(other.m_type), m_category(other.m_category),
      m_info(other.m_info), m_description(other.m_description)
{
}

Error::~Error() = default;

kr::Reference<Error> Error::Create(int category, const ErrorInfo& info, const krString::IString& description)
{
    return kr::Reference<Error>(new Error("Error", category, info, description));
}

void Error::setHandled(bool handled)
{
    // Repeated calls with the same value stop here, which keeps an error from being listed twice.
    if (handled == m_handled)
        return;
    // The manager is called while m_handled still has its old value: addError turns away errors
    // already marked and removeError those not marked. Setting the flag first would make both
    // calls do nothing.
    if (handled)
        ErrorManager::GetInstance().addError(kr::Reference<Error>(this));
    else
        ErrorManager::GetInstance().removeError(kr::Reference<Error>(this));
    m_handled = handled;
}

const char* Error::categoryName(int category)
{
    switch (category) {
    case eWarning: return "eWarning";
    case ePartialError: return "ePartialError";
    case eAbort: return "eAbort";
    case eFatal: return "eFatal";
    // An empty text and not null, because asXml passes the result on to a loop that reads it at
    // once.
    default: return "";
    }
}

const char* Error::categoryTitle(int category)
{
    switch (category) {
    case eWarning: return "Warning";
    case ePartialError: return "Partial Error";
    case eAbort: return "Abort";
    case eFatal: return "Fatal";
    default: return "";
    }
}

krString::IString Error::asXml() const
{
    // An error of no add-in (the kernel's own, while no localisation add-in
    // is set) names none.
    const char* addIn = m_info.getAddIn() ? m_info.getAddIn()->getName().asUTF8() : "";
    // Text fields go through the escaping, since a description or a path may hold quotes or
    // ampersands; the line number is digits and needs none.
    std::string text = "<Error category=\"" + errorLogEscapeAttr(categoryName(m_category)) + "\" type=\"" +
                       errorLogEscapeAttr(m_type.asChar()) + "\" addin=\"" + errorLogEscapeAttr(addIn) +
                       "\"\n     file=\"" + errorLogEscapeAttr(m_info.getFile().asUTF8()) +
                       "\" line=\"" + std::to_string(m_info.getLine()) + "\"\n     fun=\"" +
                       errorLogEscapeAttr(m_info.getFunc().asUTF8()) + "\"\n     description=\"" +
                       errorLogEscapeAttr(m_description.asUTF8()) + "\"/>";
    return errorLogWide(text);
}

krString::IString Error::asString() const
{
    krString::IString text = asXml();
    text.append(krString::IString(u"\n"));
    return text;
}

ErrNonexistentLocalizedString::ErrNonexistentLocalizedString(const krString::CString& type, int category,
                                                             const ErrorInfo& info,
                                                             const krString::IString& description)
    : Error(type, category, info, description)
{
}

// Has the signature of ErrorCreator, so it can be passed to raiseKernelError as the create
// argument.
kr::Reference<Error> ErrNonexistentLocalizedString::Create(int category, const ErrorInfo& info,
                                                           const krString::IString& description)
{
    return kr::Reference<Error>(new ErrNonexistentLocalizedString(typeName(), category, info, description));
}

const krString::CString& ErrNonexistentLocalizedString::typeName()
{
    // Built on the first call and kept until exit, so the returned reference stays good.
    // findErrors can be given this name to pick out errors of this type.
    static const krString::CString name("ErrNonexistentLocalizedString");
    return name;
}

// ---- raising ---------------------------------------------------------------------------------

void Covert<kr::Reference<Error>>::raise()
{
    // An exception that leaves a destructor during unwinding ends the program, so nothing is
    // thrown while another one is in flight. Inside a catch block the count is back to 0 and
    // raising works. Handlers must catch kr::Reference<Error>, not Error.
    if (m_armed && std::uncaught_exceptions() == 0)
        throw kr::Reference<Error>(get());
}

bool raiseKernelError(int category, const ErrorInfo& info, const krString::IString& description, bool recordOnly,
                      bool markHandled, ErrorCreator create)
{
    kr::Reference<Error> error = create ? create(category, info, description)
                                        : Error::Create(category, info, description);
    // Listed before the throw, so the manager has the error even if the throw is suppressed or a
    // handler drops it. With recordOnly set and markHandled not set, the error is made and
    // released again without a trace.
    if (markHandled)
        error->setHandled(true);
    // The counted holder is released by unwinding when raise throws.
    kr::Reference<Covert<kr::Reference<Error>>> holder(new Covert<kr::Reference<Error>>(error));
    if (recordOnly)
        holder->disarm();
    holder->raise();
    return false;
}

// ---- the manager -----------------------------------------------------------------------------

class ErrorManagerImpl {
public:
    kr::map<int, kr::vector<kr::Reference<Error>>> lists;
    // An uncounted pointer to an error that one of the lists keeps alive, so it must be reset when
    // that error leaves them.
    Error* last = nullptr;
};

ErrorManager::ErrorManager() : m_impl(new ErrorManagerImpl()) {}

ErrorManager::~ErrorManager()
{
    delete m_impl;
}

ErrorManager& ErrorManager::GetInstance()
{
    static ErrorManager manager;
    return manager;
}

void ErrorManager::addError(const kr::Reference<Error>& error)
{
    // The flag is still false when setHandled calls; a null or already marked error is ignored.
    if (!error || error->isHandled())
        return;
    m_impl->lists[error->getCategory()].append(error);
    m_impl->last = error.get();
}

void ErrorManager::removeError(const kr::Reference<Error>& error)
{
    if (!error || !error->isHandled())
        return;
    auto it = m_impl->lists.find(error->getCategory());
    if (it == m_impl->lists.end())
        return;
    kr::vector<kr::Reference<Error>>& list = it->second;
    for (int i = 0; i < static_cast<int>(list.size()); ++i)
        if (list[i].get() == error.get()) {
            // The pointer does not fall back to an earlier error: after adding A and then B,
            // removing B makes getLastError return null, while removing A leaves it at B.
            if (m_impl->last == error.get())
                m_impl->last = nullptr;
            list.erase(list.begin() + i);
            // Leaves at once, since erase has moved the elements the loop is counting over.
            return;
        }
}

Error* ErrorManager::getLastError()
{
    return m_impl->last;
}

const Error* ErrorManager::getLastError() const
{
    return m_impl->last;
}

bool ErrorManager::hasError() const
{
    return m_impl->lists.size() != 0;
}

void ErrorManager::clearAll()
{
    // Drops the manager's references only; an error held elsewhere keeps its handled flag.
    m_impl->lists.clear();
    m_impl->last = nullptr;
}

const kr::vector<kr::Reference<Error>>& ErrorManager::getErrorsBy(int category) const
{
    // Gives callers a valid reference for a category without a list. For the others the result is
    // the live list and changes with later errors.
    static const kr::vector<kr::Reference<Error>> none;
    auto it = m_impl->lists.find(category);
    return it == m_impl->lists.end() ? none : it->second;
}

kr::vector<kr::Reference<Error>> ErrorManager::findErrors(const krString::CString& type) const
{
    kr::vector<kr::Reference<Error>> found;
    for (auto it = m_impl->lists.begin(); it != m_impl->lists.end(); ++it)
        for (const kr::Reference<Error>& e : it->second)
            if (krString::equal(e->getType(), type))
                found.append(e);
    return found;
}

int ErrorManager::getAllErrors(kr::vector<kr::Reference<Error>>& out) const
{
    // Earlier contents of the caller's vector are discarded, so the returned count covers this
    // call alone.
    out.clear();
    for (auto it = m_impl->lists.begin(); it != m_impl->lists.end(); ++it)
        for (const kr::Reference<Error>& e : it->second)
            out.append(e);
    return static_cast<int>(out.size());
}

krString::IString ErrorManager::logPath()
{
    return krOS::Filename::join(epSupport::ApplicationFiles::getInstance().getBinLocation(),
                                krString::IString(u"ErrorLog.xml"));
}

void ErrorManager::printAll()
{
    // The report goes to the process's own standard output: this platform
    // has no console to allocate.
    {
        krOS::AppOutputStream out;
        out.open(krString::IString(u"-"), false);
        out.printf("%s", "\n--------------------------------------------------------------\n");
        out.timestamp();
        for (int category : errorLogCategories) {
            out.printf("%s", "\n");
            out.printf("%s", Error::categoryTitle(category));
            out.printf("%s", ":\n");
            out.increaseIndentLevel();
            // The text is an argument to "%s" and not the format itself, since descriptions may
            // contain percent signs.
            for (const kr::Reference<Error>& e : getErrorsBy(category))
                out.printf("%s", e->asString().asUTF8());
            out.decreaseIndentLevel();
        }
        out.printf("%s", "\n");
        out.close();
    }

    const krString::IString path = logPath();
    // A log that does not exist yet passes; one that exists but cannot be written ends the call
    // here, with the standard output report already done.
    if (krOS::doesFileExist(krOS::Filename(path)) && !krOS::isFileWritable(krOS::Filename(path)))
        return;
    kr::Reference<epSupport::XMLWriter> writer = epSupport::XMLWriter::creatWriter(path, true);
    if (!writer)
        return;
    writer->startDocument(krString::IString(u"1.0"), krString::IString(u"utf-8"), krString::IString());
    writer->startElement(krString::IString(u"Content"), true);
    writer->addComment(errorLogWide("Timestamp: " + errorLogNow()));
    for (int category : errorLogCategories) {
        // Empty categories are left out of the log, whereas the report above prints a title for
        // all four.
        const kr::vector<kr::Reference<Error>>& list = getErrorsBy(category);
        if (list.size() == 0)
            continue;
        writer->addComment(errorLogWide(Error::categoryTitle(category)));
        // asXml returns a finished, escaped element, so it goes in whole.
        for (const kr::Reference<Error>& e : list)
            writer->appendOneElementFormatString(e->asXml());
    }
    writer->endElement();
    writer->endDocument();
}

}  // namespace epKernel
