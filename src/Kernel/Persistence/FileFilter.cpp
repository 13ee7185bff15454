/*
 * Keeps the file types the program can read or write and builds the filter texts for file dialogs
 * from them. The registry holds filters sorted by priority, a filter holds items, and an item
 * holds a label with its lower-case extensions. Searches by mode and file name walk this order and
 * take the first fit, so priority and the order of adding decide between rivals. Filter texts are
 * built from the bottom up: an item gives "label (patterns)", a filter joins its items, and the
 * registry joins the filters and adds the catch-all entries. Callbacks on a filter run in order
 * until one refuses.
 */
#include "Kernel/Persistence/FileFilter.h"

#include <string>

#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"

namespace epKernel {

namespace {

std::string fileFilterUtf8(const krString::IString& text)
{
    // The conversion may give null, from which no std::string may be built.
    const char* s = text.asUTF8();
    return s ? std::string(s) : std::string();
}

krString::IString fileFilterWide(const std::string& text)
{
    return krString::IString(text.c_str(), krString::UTF8Encoding);
}

// Changes only A to Z and does not consult the locale, so the bytes of multi-byte UTF-8 characters
// pass through unchanged.
std::string fileFilterLower(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// "label (list)".
krString::IString fileFilterEntry(const krString::IString& label, const std::string& list)
{
    return fileFilterWide(fileFilterUtf8(label) + " (" + list + ")");
}

// Entries are separated by ";;" while the patterns inside one entry are separated by ";": "A
// (*.a)" and "B (*.b)" become "A (*.a);;B (*.b)". Empty entries are skipped, so that no separator
// is left without a text beside it.
void fileFilterJoin(krString::IString& result, const krString::IString& entry)
{
    if (entry.isEmpty())
        return;
    if (!result.isEmpty())
        result.append(u";;");
    result.append(entry);
}

// The kernel add-in has no language package: the English texts stand.
const krString::IString& fileFilterAllSupportedLabel()
{
    static const krString::IString label(u"All Supported Files");
    return label;
}

const krString::IString& fileFilterAllLabel()
{
    static const krString::IString label(u"All Files");
    return label;
}

// Hands each callback of the filter to "call" and stops at the first that answers false. A missing
// filter or an empty list counts as consent.
template <class Call>
bool fileFilterInvoke(FileFilter* filter, Call call)
{
    if (!filter)
        return true;
    // A callback may add or drop callbacks while it runs.
    const std::vector<kr::Reference<IFileFilterCallback>> callbacks = filter->getCallbacks();
    // The loop runs over the copy and does not touch the filter again. The references in the copy
    // keep a callback alive even if it is dropped meanwhile, and one added meanwhile is not called
    // this time.
    for (const auto& c : callbacks)
        if (c && !call(*c))
            return false;
    return true;
}

}  // namespace

// ---- items ------------------------------------------------------------------------

FileFilterItem::~FileFilterItem() = default;

// Stored in lower case, so that later comparisons need to convert only the wanted text. The
// extension is expected without its dot, because getFilterString puts "*." in front: "TXT" is kept
// as "txt" and shown as "*.txt". Duplicates are not removed.
void FileFilterItem::addFileExtension(const krString::CString& extension)
{
    m_extensions.push_back(krString::CString(fileFilterLower(extension.asChar() ? extension.asChar() : "").c_str()));
}

bool FileFilterItem::fileExtensionSupported(const krString::CString& extension) const
{
    const std::string wanted = fileFilterLower(extension.asChar() ? extension.asChar() : "");
    for (const krString::CString& e : m_extensions)
        if (wanted == (e.asChar() ? e.asChar() : ""))
            return true;
    return false;
}

// With the label "Images" and the extensions jpg and png this gives "Images (*.jpg;*.png)" and
// sets extensionsOut to "*.jpg;*.png". An item without extensions gives the empty text and leaves
// extensionsOut untouched.
krString::IString FileFilterItem::getFilterString(krString::CString& extensionsOut) const
{
    if (m_extensions.empty())
        return krString::IString();
    std::string list;
    for (const krString::CString& e : m_extensions) {
        if (!list.empty())
            list += ";";
        list += std::string("*.") + (e.asChar() ? e.asChar() : "");
    }
    extensionsOut = krString::CString(list.c_str());
    return fileFilterEntry(m_label, list);
}

// Builds the text anew and compares it exactly, so label, order of extensions and letter case all
// have to agree. The text must therefore come from getFilterString or be built the same way.
bool FileFilterItem::isSameFilter(const krString::IString& text) const
{
    krString::CString list;
    const krString::IString mine = getFilterString(list);
    return mine == text;
}

// ---- options, callbacks and contexts -------------------------------------------------

IFileOptions::~IFileOptions() = default;

IFileFilterCallback::~IFileFilterCallback() = default;

// Like the two functions below, answers true when no callback objects, which includes a null
// filter.
bool IFileFilterCallback::invokeAutoImport(FileFilter* filter, FileFilterExecuteContext* context)
{
    return fileFilterInvoke(filter, [&](IFileFilterCallback& c) { return c.autoImport(context); });
}

bool IFileFilterCallback::invokeShowOptions(FileFilter* filter, FileFilterExecuteContext* context)
{
    return fileFilterInvoke(filter, [&](IFileFilterCallback& c) { return c.showOptions(context); });
}

// The same fileName goes to one callback after another, so a name changed by one is what the next
// receives. A refusal does not undo changes made before it.
bool IFileFilterCallback::invokeUpdateSaveFile(FileFilter* filter, Document* document, krString::IString& fileName)
{
    return fileFilterInvoke(filter, [&](IFileFilterCallback& c) { return c.updateSaveFile(document, fileName); });
}

kr::Reference<FileFilterExecuteContext> FileFilterExecuteContext::create(EExecuteFlag flag,
                                                                         const krOS::Filename& fileName,
                                                                         Document* document)
{
    return kr::Reference<FileFilterExecuteContext>(new FileFilterExecuteContext(flag, fileName, document));
}

FileFilterExecuteContext::FileFilterExecuteContext(EExecuteFlag flag, const krOS::Filename& fileName,
                                                   Document* document)
    : m_flag(flag), m_fileName(fileName), m_document(document)
{
}

FileFilterExecuteContext::~FileFilterExecuteContext() = default;

Document* FileFilterExecuteContext::getDocument() const { return m_document.get(); }
void FileFilterExecuteContext::setDocument(Document* document) { m_document = document; }
OccurrenceRoot* FileFilterExecuteContext::getOccRoot() const { return m_occRoot.get(); }
void FileFilterExecuteContext::setOccRoot(OccurrenceRoot* root) { m_occRoot = root; }

void FileFilterExecuteContext::setErr(int32_t number, const krString::IString& description)
{
    m_errNo = number;
    m_errDescription = description;
}

// ---- filters ----------------------------------------------------------------------

FileFilter::~FileFilter() = default;

// The order of adding matters, because the searches below return the first item that fits.
void FileFilter::addItem(FileFilterItem* item)
{
    if (item)
        m_items.push_back(kr::Reference<FileFilterItem>(item));
}

FileFilterItem* FileFilter::getItem(int index) const
{
    return index >= 0 && index < getNumItems() ? m_items[static_cast<size_t>(index)].get() : nullptr;
}

// Compares addresses, so an equal item that is a different object is not found.
int FileFilter::findItem(const FileFilterItem* item) const
{
    for (int i = 0; i < getNumItems(); ++i)
        if (m_items[static_cast<size_t>(i)].get() == item)
            return i;
    return -1;
}

bool FileFilter::isSupported(int32_t modeBits) const
{
    for (const auto& item : m_items)
        if (item->isSupported(modeBits))
            return true;
    return false;
}

// Returns an index and not a truth value: 0 is a hit and -1 means none. The mode is not considered
// here, unlike in getFilterString below.
int FileFilter::isFileExtensionSupported(const krString::CString& extension) const
{
    for (int i = 0; i < getNumItems(); ++i)
        if (m_items[static_cast<size_t>(i)]->fileExtensionSupported(extension))
            return i;
    return -1;
}

// One and the same item has to support both the mode and the extension; the first such item gives
// the text.
krString::IString FileFilter::getFilterString(const krString::CString& extension, int32_t modeBits) const
{
    for (const auto& item : m_items)
        if (item->isSupported(modeBits) && item->fileExtensionSupported(extension)) {
            krString::CString list;
            return item->getFilterString(list);
        }
    return krString::IString();
}

// If no item has this text, the item that was active before stays active.
void FileFilter::setActiveItem(const krString::IString& text)
{
    for (const auto& item : m_items)
        if (item->isSameFilter(text)) {
            m_active = item.get();
            return;
        }
}

void FileFilter::addCallback(IFileFilterCallback* callback)
{
    if (callback)
        m_callbacks.push_back(kr::Reference<IFileFilterCallback>(callback));
}

void FileFilter::addFileOptions(IFileOptions* options)
{
    // There is one set of options for each flag; adding another with the same flag replaces the
    // first.
    if (options)
        m_options[options->getOptionsFlag()] = kr::Reference<IFileOptions>(options);
}

IFileOptions* FileFilter::getFileOptions(int32_t flag, const krString::IString&) const
{
    auto it = m_options.find(flag);
    return it == m_options.end() ? nullptr : it->second.get();
}

// Resets only the active item and then forgets it. Items, callbacks and options stay in place.
void FileFilter::reset()
{
    if (m_active)
        m_active->reset();
    m_active = nullptr;
}

// ---- registry ---------------------------------------------------------------------

FileFilterRegistry::~FileFilterRegistry() = default;

FileFilterRegistry& FileFilterRegistry::instance()
{
    // Created on first use and never deleted, so it can still be reached while other static
    // objects are destroyed at exit.
    static FileFilterRegistry* registry = new FileFilterRegistry();
    return *registry;
}

// Keeps the entries in ascending priority, so a lower number is found first. The "<=" puts a new
// filter behind those of equal priority: adding 2 to 1, 2, 3 places it between the old 2 and the
// 3. A filter already present is entered once more.
void FileFilterRegistry::addFilter(FileFilter* filter, double priority)
{
    if (!filter)
        return;
    auto at = m_entries.begin();
    while (at != m_entries.end() && at->priority <= priority)
        ++at;
    m_entries.insert(at, Entry{kr::Reference<FileFilter>(filter), priority});
}

// The filters behind the removed one move down by one, so indices obtained earlier no longer fit.
// An index out of range is ignored.
void FileFilterRegistry::removeFilter(int index)
{
    if (index >= 0 && index < getNumFilters())
        m_entries.erase(m_entries.begin() + index);
}

void FileFilterRegistry::reset() { m_entries.clear(); }

FileFilter* FileFilterRegistry::getFilter(int index) const
{
    return index >= 0 && index < getNumFilters() ? m_entries[static_cast<size_t>(index)].filter.get() : nullptr;
}

double FileFilterRegistry::getFilterPriority(int index) const
{
    // An index out of range also gives 0.0, so this value alone does not prove that the filter
    // exists.
    return index >= 0 && index < getNumFilters() ? m_entries[static_cast<size_t>(index)].priority : 0.0;
}

// With several filters of one name this finds the one with the lowest priority number.
int FileFilterRegistry::findFilter(const krString::CString& name) const
{
    for (int i = 0; i < getNumFilters(); ++i)
        if (m_entries[static_cast<size_t>(i)].filter->getFilterName() == name)
            return i;
    return -1;
}

// Goes by name and not by address: a filter that was never added gives the index of a registered
// one with the same name.
int FileFilterRegistry::findFilter(const FileFilter* filter) const
{
    return filter ? findFilter(filter->getFilterName()) : -1;
}

// An unknown name becomes index -1, which the range check of the other overload turns into null.
FileFilter* FileFilterRegistry::getFilter(const krString::CString& name) const { return getFilter(findFilter(name)); }

// The answer tells whether the filter was found. A null callback is ignored by the filter and
// still gives true.
bool FileFilterRegistry::addCallback(const krString::CString& filterName, IFileFilterCallback* callback)
{
    FileFilter* filter = getFilter(filterName);
    if (!filter)
        return false;
    filter->addCallback(callback);
    return true;
}

// Returns the first filter, in priority order, with an item that supports both mode and suffix.
// Visibility is not asked, so a hidden filter can still open a file.
FileFilter* FileFilterRegistry::getFileFilter(int32_t modeBits, const krString::IString& fileName) const
{
    const krString::CString suffix(fileFilterUtf8(krOS::Filename(fileName).baseSuffix()).c_str());
    // The mode counts: a filter that only exports a type is no way to open it.
    for (const Entry& e : m_entries)
        for (int i = 0; i < e.filter->getNumItems(); ++i) {
            FileFilterItem* item = e.filter->getItem(i);
            if (item->isSupported(modeBits) && item->fileExtensionSupported(suffix))
                return e.filter.get();
        }
    return nullptr;
}

krString::IString FileFilterRegistry::getDefaultFilterString(int32_t modeBits) const
{
    for (const Entry& e : m_entries) {
        if (!e.filter->isVisible())
            continue;
        for (int i = 0; i < e.filter->getNumItems(); ++i) {
            FileFilterItem* item = e.filter->getItem(i);
            krString::CString list;
            if (!item->isSupported(modeBits))
                continue;
            const krString::IString text = item->getFilterString(list);
            // An item without extensions has no text; the search goes on to the next item instead
            // of returning nothing.
            if (!text.isEmpty())
                return text;
        }
    }
    return krString::IString();
}

// Builds on getFileFilter, so hidden filters count here, whereas the overload without a file name
// passes over them.
krString::IString FileFilterRegistry::getDefaultFilterString(int32_t modeBits, const krString::IString& fileName) const
{
    FileFilter* filter = getFileFilter(modeBits, fileName);
    if (!filter)
        return krString::IString();
    // The suffix is obtained exactly as in getFileFilter, so the item that made the filter fit is
    // found again.
    const krString::CString suffix(fileFilterUtf8(krOS::Filename(fileName).baseSuffix()).c_str());
    return filter->getFilterString(suffix, modeBits);
}

// Joins the texts of the items of one filter that fit the mode. The count starts at zero on each
// call, but extensionsList is only added to, so a caller can collect the patterns of several
// filters in one list. A null, hidden or unsuitable filter gives the empty text and leaves the
// list alone.
krString::IString FileFilterRegistry::_getFileFilterString(int32_t modeBits, const FileFilter* filter,
                                                           krString::CString& extensionsList, int& count) const
{
    count = 0;
    krString::IString result;
    if (!filter || !filter->isVisible() || !filter->isSupported(modeBits))
        return result;
    for (int i = 0; i < filter->getNumItems(); ++i) {
        FileFilterItem* item = filter->getItem(i);
        if (!item->isSupported(modeBits))
            continue;
        krString::CString patterns;
        const krString::IString text = item->getFilterString(patterns);
        if (text.isEmpty())
            continue;
        // Counts items that contribute a text, not filters; decorate uses the number to decide on
        // the combined entry.
        ++count;
        const std::string list = extensionsList.asChar() ? extensionsList.asChar() : "";
        const std::string mine = patterns.asChar() ? patterns.asChar() : "";
        if (list.find(mine) == std::string::npos)
            extensionsList = krString::CString((list.empty() ? mine : list + ";" + mine).c_str());
        fileFilterJoin(result, text);
    }
    return result;
}

// Appends the catch-all entries to a copy of the text. With two items and the list "*.jpg;*.png"
// it adds "All Supported Files (*.jpg;*.png)" and then "All Files (*.*)".
krString::IString FileFilterRegistry::decorate(krString::IString text, int count,
                                               const krString::CString& extensionsList, bool allSupported,
                                               bool allFiles, krString::IString* allSupportedOut) const
{
    const std::string list = extensionsList.asChar() ? extensionsList.asChar() : "";
    // With a single item the combined entry would only repeat it, so at least two are needed.
    if (allSupported && count > 1 && !list.empty()) {
        const krString::IString entry = fileFilterEntry(fileFilterAllSupportedLabel(), list);
        // Written only when the combined entry is made; otherwise the caller's string keeps its
        // old value.
        if (allSupportedOut)
            *allSupportedOut = entry;
        fileFilterJoin(text, entry);
    }
    if (allFiles)
        fileFilterJoin(text, fileFilterEntry(fileFilterAllLabel(), "*.*"));
    return text;
}

krString::IString FileFilterRegistry::getFileFilterString(int32_t modeBits, bool allSupported, bool allFiles,
                                                          const krString::CString& filterName,
                                                          krString::IString* allSupportedOut) const
{
    krString::CString extensions;
    krString::IString result;
    int total = 0;
    // An empty name means all filters. A given name selects all filters that bear it, not just the
    // first.
    const bool byName = filterName.length() > 0;
    for (const Entry& e : m_entries) {
        if (byName && !(e.filter->getFilterName() == filterName))
            continue;
        int count = 0;
        // The same extensions list goes through all calls and gathers the patterns, while count
        // starts afresh in each call and has to be summed here.
        fileFilterJoin(result, _getFileFilterString(modeBits, e.filter.get(), extensions, count));
        total += count;
    }
    return decorate(result, total, extensions, allSupported, allFiles, allSupportedOut);
}

// Patterns already in extensionsList on entry are kept and also appear in the combined entry, so a
// caller who wants only this filter has to pass an empty list.
krString::IString FileFilterRegistry::getFileFilterString(int32_t modeBits, const FileFilter* filter,
                                                          krString::CString& extensionsList, int& count,
                                                          bool allSupported, bool allFiles,
                                                          krString::IString* allSupportedOut) const
{
    const krString::IString text = _getFileFilterString(modeBits, filter, extensionsList, count);
    return decorate(text, count, extensionsList, allSupported, allFiles, allSupportedOut);
}

krString::IString FileFilterRegistry::getFileFilterString(int32_t modeBits, const krString::CString& filterName,
                                                          krString::CString& extensionsList, int& count,
                                                          bool allSupported, bool allFiles,
                                                          krString::IString* allSupportedOut) const
{
    // Takes only the first filter of that name. An unknown name gives a null filter and a count of
    // 0, which leaves at most the "All Files" entry.
    return getFileFilterString(modeBits, getFilter(filterName), extensionsList, count, allSupported, allFiles,
                               allSupportedOut);
}

}  // namespace epKernel
