/*
 * Loads an add-in's language package and turns keys into localised text, and also builds the
 * binary tables it reads. LocalizationImpl takes its language settings when constructed;
 * loadLanguagePackage then searches the candidate languages for a file and fills either a hash
 * table (str) or a tag map (xml), as m_format says. Lookups read the store of that format, and a
 * miss records a warning and falls back on the default text, lengthened in the str case.
 * LclzBuildStringTable and LclzHashTableImpl rely on one byte layout and one hash function, so
 * they must change together.
 */
#include "Kernel/ExtensionSystem/Localization.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <algorithm>
#include <sys/stat.h>

#include "Base/OS/AppMain.h"
#include "Base/OS/File.h"
#include "Base/OS/Filename.h"
#include "Base/OS/Locale.h"
#include "Base/Utility/Hash.h"
#include "Base/Utility/TextFunctions.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/ExtensionSystem/Error.h"
#include "Kernel/ExtensionSystem/Startup.h"
#include "Kernel/Support/XML.h"

namespace epKernel {

namespace {

// Puts the value together byte by byte, low byte first, so the host's byte order and the pointer's
// alignment don't matter: 10 01 00 00 in hex reads as 272.
uint32_t lclzReadLE32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Recorded in the error manager, never thrown.
void lclzWarn(const char* function, int line, const krString::IString& description, bool missingText)
{
    raiseKernelError(Error::eWarning,
                     ErrorInfo(getLclzAddIn(), krString::IString(u"src/Kernel/ExtensionSystem/Localization"),
                               krString::IString(function, krString::UTF8Encoding), line),
                     description, true, true, missingText ? &ErrNonexistentLocalizedString::Create : nullptr);
}

template <class... A>
krString::IString lclzText(const char* format, A... args)
{
    krString::CString text;
    text.format(format, args...);
    return krString::IString(text, krString::MultibyteEncoding);
}

// A language id names a file in the package folder: it may not leave it.
bool lclzSafeLanguageId(const krString::IString& id)
{
    return !id.isEmpty() && id.find(u'/') == krString::IString::npos &&
           id.find(krString::IString(u"..")) == krString::IString::npos;
}

}  // namespace

// ---- string tables -----------------------------------------------------------------------------

LclzHashTableImpl::~LclzHashTableImpl() = default;

// Offsets count from the start of m_buffer, which leaves out the file's 4-byte length. There is no
// range check here, so the caller must keep offset + 1 inside the buffer.
uint16_t LclzHashTableImpl::u16(uint32_t offset) const
{
    return static_cast<uint16_t>(m_buffer[offset] | m_buffer[offset + 1] << 8);
}

uint32_t LclzHashTableImpl::u32(uint32_t offset) const
{
    return lclzReadLE32(&m_buffer[offset]);
}

// Cuts the next section off the unread tail, so the order of calls fixes the layout. With 34 bytes
// held and 18 left, the section starts at 16. Comparing before subtracting keeps m_remaining from
// wrapping below zero.
bool LclzHashTableImpl::takeSection(uint32_t size, uint32_t& offset)
{
    if (size > m_remaining)
        return false;
    offset = static_cast<uint32_t>(m_buffer.size()) - m_remaining;
    m_remaining -= size;
    return true;
}

bool LclzHashTableImpl::load(const krString::IString& path)
{
    if (!m_buffer.empty())
        return false;
    FILE* f = std::fopen(path.asUTF8(), "rb");
    if (!f)
        return false;
    uint8_t head[4];
    struct stat st;
    if (std::fread(head, 1, 4, f) != 4 || fstat(fileno(f), &st) != 0) {
        std::fclose(f);
        return false;
    }
    const uint32_t n = lclzReadLE32(head);
    // The length is checked against the file before anything is allocated.
    if (static_cast<uint64_t>(n) + 4 > static_cast<uint64_t>(st.st_size)) {
        std::fclose(f);
        return false;
    }
    m_buffer.resize(n);
    // A length of zero skips the read and is refused below, when the 16-byte header can't be
    // taken.
    const size_t got = n ? std::fread(m_buffer.data(), 1, n, f) : 0;
    std::fclose(f);
    if (got != n) {
        unload();
        return false;
    }
    m_remaining = n;
    uint32_t header = 0;
    if (!takeSection(16, header)) {
        unload();
        return false;
    }
    m_entries = u32(0);
    m_buckets = u32(4);
    m_keyBytes = u32(8);
    m_textBytes = u32(12);
    // Multiplied in 64 bits: 536,870,912 entries times 8 would wrap to 0 in 32 bits and pass as an
    // empty section.
    const uint64_t entryBytes = static_cast<uint64_t>(m_entries) * 8;
    const uint64_t bucketBytes = static_cast<uint64_t>(m_buckets) * 4;
    // The sections follow in file order: entries, buckets, keys, texts. They must use up the
    // buffer exactly; a byte left over fails the load just like a missing one. One entry with key
    // a and text b takes 16 + 8 + 4 + 2 + 4 = 34 bytes, with the sections at 16, 24, 28 and 30.
    if (entryBytes > UINT32_MAX || bucketBytes > UINT32_MAX || !takeSection(static_cast<uint32_t>(entryBytes), m_entryStart) ||
        !takeSection(static_cast<uint32_t>(bucketBytes), m_bucketStart) || !takeSection(m_keyBytes, m_keyStart) ||
        !takeSection(m_textBytes, m_textStart) || m_remaining != 0) {
        unload();
        return false;
    }
    return true;
}

void LclzHashTableImpl::unload()
{
    // Swapping with an empty vector gives the memory back, which clear need not do, and the empty
    // buffer is what lets load run again.
    std::vector<uint8_t>().swap(m_buffer);
    m_remaining = m_entries = m_buckets = m_keyBytes = m_textBytes = 0;
    m_entryStart = m_bucketStart = m_keyStart = m_textStart = 0;
}

// The hash picks a bucket, the bucket names a run of neighbouring entries, and within the run the
// hash and then the key bytes decide. An empty result stands for not found as well as for an empty
// stored text.
krString::IString LclzHashTableImpl::lookup(const char* key) const
{
    // Zero buckets would make the modulo below divide by zero.
    if (m_buffer.empty() || m_buckets == 0 || !key)
        return krString::IString();
    const uint32_t h = kr::hashfunction(key);
    const uint32_t bucket = m_bucketStart + (h % m_buckets) * 4;
    const uint32_t first = u16(bucket);
    const uint32_t count = u16(bucket + 2);
    const size_t keyLength = std::strlen(key);
    // The run comes from the file, so it is also cut off at m_entries.
    for (uint32_t i = first; i < first + count && i < m_entries; ++i) {
        const uint32_t entry = m_entryStart + i * 8;
        const uint32_t keyOffset = u16(entry);
        const uint32_t textOffset = u16(entry + 2);
        // Entries of one bucket share only the remainder: with 3 buckets, hashes 4 and 7 both land
        // in bucket 1. The full hash rules out such neighbours without touching the key pool.
        if (u32(entry + 4) != h)
            continue;
        // The key with its terminating zero must lie inside the pool.
        if (keyOffset + keyLength >= m_keyBytes)
            continue;
        const uint8_t* stored = &m_buffer[m_keyStart + keyOffset];
        // The zero after the key must match too, or ab would be found in a stored abc.
        if (std::memcmp(stored, key, keyLength) != 0 || stored[keyLength] != 0)
            continue;
        // The text runs to its zero inside the pool; unterminated is not
        // found.
        uint32_t end = textOffset;
        for (;; end += 2) {
            if (static_cast<uint64_t>(end) + 2 > m_textBytes)
                return krString::IString();
            if (u16(m_textStart + end) == 0)
                break;
        }
        const uint32_t units = (end - textOffset) / 2;
        krwchar local[64];
        std::vector<krwchar> heap;
        krwchar* out = local;
        // Exactly 64 units still fit the stack array, because the length is passed on and no
        // terminator is stored.
        if (units > 64) {
            heap.resize(units);
            out = heap.data();
        }
        for (uint32_t k = 0; k < units; ++k)
            out[k] = static_cast<krwchar>(u16(m_textStart + textOffset + 2 * k));
        return krString::IString(out, static_cast<int>(units));
    }
    return krString::IString();
}

LclzHashTable::LclzHashTable() : m_impl(new LclzHashTableImpl()) {}

LclzHashTable::~LclzHashTable() = default;

bool LclzHashTable::load(const krString::IString& path)
{
    m_loaded = m_impl->load(path);
    return m_loaded;
}

krString::IString LclzHashTable::lookup(const char* key) const
{
    return m_loaded ? m_impl->lookup(key) : krString::IString();
}

void LclzHashTable::unload()
{
    m_impl->unload();
    m_loaded = false;
}

namespace {

// Keeps the low 16 bits only; the builder has refused larger values by then. The target must
// already have its full size, as nothing is appended.
void lclzPut16(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void lclzPut32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// Works in three steps: drop repeated keys, lay out entries bucket by bucket while filling the two
// pools, then write everything at its final position. All refusals come before out is assigned, so
// a false result leaves it as it was.
bool LclzBuildStringTable(const kr::vector<krString::IString>& tags, const kr::vector<krString::IString>& labels,
                          std::vector<uint8_t>& out)
{
    if (tags.size() != labels.size())
        return false;
    // Keys as the current code page's bytes, first occurrence kept.
    std::map<std::string, krString::IString> unique;
    std::vector<std::string> order;
    for (int i = 0; i < static_cast<int>(tags.size()); ++i) {
        std::string key = tags[i].asMultibyte();
        // Tags a, b, a with labels 1, 2, 3 leave a=1 and b=2.
        if (unique.emplace(key, labels[i]).second)
            order.push_back(key);
    }
    const uint32_t entries = static_cast<uint32_t>(order.size());
    // As many buckets as entries, but at least one, since the remainder needs a divisor and lookup
    // turns away a table with none.
    const uint32_t buckets = entries ? entries : 1;
    std::vector<std::vector<uint32_t>> byBucket(buckets);
    // Hash function, key bytes and divisor must be those of lookup, or keys land in buckets where
    // they are never sought.
    for (uint32_t i = 0; i < entries; ++i)
        byBucket[kr::hashfunction(order[i].c_str()) % buckets].push_back(i);
    std::vector<uint8_t> keyPool, textPool;
    struct Entry {
        uint32_t key, text, hash;
    };
    std::vector<Entry> entryList;
    std::vector<std::pair<uint32_t, uint32_t>> bucketList;
    for (const auto& bucket : byBucket) {
        // Recorded before the bucket's entries are added, so the first number is the index they
        // start at. Buckets of 2, 0 and 1 entries give (0,2), (2,0) and (2,1).
        bucketList.emplace_back(static_cast<uint32_t>(entryList.size()), static_cast<uint32_t>(bucket.size()));
        for (uint32_t i : bucket) {
            const std::string& key = order[i];
            const krString::IString& text = unique[key];
            Entry e{static_cast<uint32_t>(keyPool.size()), static_cast<uint32_t>(textPool.size()),
                    kr::hashfunction(key.c_str())};
            // These numbers are stored in 16 bits. Only the start of a key or text is limited, so
            // the last one may run past 65,535.
            if (e.key > 0xFFFF || e.text > 0xFFFF || bucketList.back().first > 0xFFFF || bucket.size() > 0xFFFF)
                return false;
            keyPool.insert(keyPool.end(), key.begin(), key.end());
            keyPool.push_back(0);
            for (unsigned c = 0; c < text.length(); ++c) {
                textPool.push_back(static_cast<uint8_t>(text[c]));
                textPool.push_back(static_cast<uint8_t>(text[c] >> 8));
            }
            textPool.push_back(0);
            textPool.push_back(0);
            entryList.push_back(e);
        }
    }
    // The length leaves out its own 4 bytes: the 34-byte table of one entry makes a file of 38.
    const uint32_t body = 16 + 8 * entries + 4 * buckets + static_cast<uint32_t>(keyPool.size() + textPool.size());
    out.assign(4 + body, 0);
    lclzPut32(out, 0, body);
    lclzPut32(out, 4, entries);
    lclzPut32(out, 8, buckets);
    lclzPut32(out, 12, static_cast<uint32_t>(keyPool.size()));
    lclzPut32(out, 16, static_cast<uint32_t>(textPool.size()));
    size_t at = 20;
    for (const Entry& e : entryList) {
        lclzPut16(out, at, e.key);
        lclzPut16(out, at + 2, e.text);
        lclzPut32(out, at + 4, e.hash);
        at += 8;
    }
    for (const auto& b : bucketList) {
        lclzPut16(out, at, b.first);
        lclzPut16(out, at + 2, b.second);
        at += 4;
    }
    std::copy(keyPool.begin(), keyPool.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    at += keyPool.size();
    std::copy(textPool.begin(), textPool.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

bool LclzWriteStringTable(const krString::IString& path, const kr::vector<krString::IString>& tags,
                          const kr::vector<krString::IString>& labels)
{
    std::vector<uint8_t> bytes;
    if (!LclzBuildStringTable(tags, labels, bytes))
        return false;
    FILE* f = std::fopen(path.asUTF8(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close stands first so that it also runs after a short write.
    return std::fclose(f) == 0 && written;
}

// ---- XML packages ------------------------------------------------------------------------------

LclzParseXml::~LclzParseXml() = default;

bool LclzParseXml::doIt(const krString::IString& path)
{
    if (_parse(path))
        return true;
    _reset();
    return false;
}

void LclzParseXml::_reset()
{
    m_tags.clear();
    m_labels.clear();
    m_devLabels.clear();
    m_tagCount = m_labelCount = m_devLabelCount = 0;
}

// Gives all three lists n blank slots, so they stay equal in length even when a package has no dev
// labels, and index i is valid in each.
void LclzParseXml::_setCount(int n)
{
    _reset();
    for (int i = 0; i < n; ++i) {
        m_tags.append(krString::IString());
        m_labels.append(krString::IString());
        m_devLabels.append(krString::IString());
    }
}

bool LclzParseXml::_searchProp(const krString::IString& name, int& index)
{
    // The positions are the numbers _parse tells apart: 0 tag, 1 devLabel, 2 label.
    static const char16_t* const names[] = {u"tag", u"devLabel", u"label"};
    for (int i = 0; i < 3; ++i)
        if (name == krString::IString(names[i])) {
            index = i;
            return true;
        }
    return false;
}

namespace {

bool lclzStore(kr::vector<krString::IString>& list, int& count, const krString::IString& text)
{
    // count is the next free slot. With two slots a third value is refused, which makes the parse
    // fail.
    if (count >= static_cast<int>(list.size()))
        return false;
    list[count++] = text;
    return true;
}

}  // namespace

bool LclzParseXml::_addTag(const krString::IString& text)
{
    return lclzStore(m_tags, m_tagCount, text);
}

bool LclzParseXml::_addDevLabel(const krString::IString& text)
{
    return lclzStore(m_devLabels, m_devLabelCount, text);
}

bool LclzParseXml::_addLabel(const krString::IString& text)
{
    return lclzStore(m_labels, m_labelCount, text);
}

bool LclzParseXml::_parse(const krString::IString& path)
{
    kr::Reference<epSupport::XMLDocument> document = epSupport::XMLDocument::load(path);
    if (!document)
        return false;
    epSupport::XMLNode root = document->getRootNode();
    if (root.isNull() || root.isBlank())
        return false;
    kr::vector<epSupport::XMLNode> children = root.getChildren();
    _setCount(static_cast<int>(children.size()));
    for (const epSupport::XMLNode& child : children) {
        kr::vector<krString::IString> names, values;
        child.getProperties(names, values);
        for (int i = 0; i < static_cast<int>(names.size()); ++i) {
            int index = -1;
            if (!_searchProp(names[i], index))
                continue;
            const bool stored = index == 0 ? _addTag(values[i]) : index == 1 ? _addDevLabel(values[i]) : _addLabel(values[i]);
            if (!stored)
                return false;
        }
    }
    if (children.size() == 0) {
        _reset();
        return true;
    }
    // Four tags need four labels, and either four dev labels or none.
    return m_tagCount == m_labelCount && (m_devLabelCount == 0 || m_devLabelCount == m_tagCount);
}

// ---- an add-in's localisation ------------------------------------------------------------------

LocalizationImpl::LocalizationImpl(const krString::IString& addInName, int format)
    : m_addInName(addInName), m_format(format), m_pseudoValue(u"\u9F0E\u6BC5"), m_pseudoEndingSign(u"$")
{
    if (Config* config = ConfigManager::getInstance().getConfig(ConfigTypes::getApp())) {
        kr::vector<krString::IString> list;
        if (config->getValues(krString::IString(u"Localization/searchList"), list, u';'))
            for (const krString::IString& id : list)
                m_searchList.push_back(id);
        krString::IString value;
        if (config->getValue(krString::IString(u"Localization/langId"), value) && !value.isEmpty())
            m_langId = value;
        else
            m_langId = getPrefLangId();
        value = krString::IString();
        // An empty value is not taken over: _pseudoTranslate divides by this length and reads the
        // first character of the ending sign.
        if (config->getValue(krString::IString(u"Localization/pseudoValue"), value) && !value.isEmpty())
            m_pseudoValue = value;
        value = krString::IString();
        if (config->getValue(krString::IString(u"Localization/pseudoEndingSign"), value) && !value.isEmpty())
            m_pseudoEndingSign = value;
    }
    _reset();
}

LocalizationImpl::LocalizationImpl(const LocalizationImpl& other)
    : epSupport::ReferenceCount(other), m_addInName(other.m_addInName), m_format(other.m_format),
      m_tags(other.m_tags), m_table(other.m_table), m_searchList(other.m_searchList), m_langId(other.m_langId),
      m_pseudoValue(other.m_pseudoValue), m_pseudoEndingSign(other.m_pseudoEndingSign), m_langDir(other.m_langDir)
{
}

LocalizationImpl::~LocalizationImpl()
{
    _reset();
    m_table = nullptr;
    m_tags.clear();
}

void LocalizationImpl::_reset()
{
    if (m_format == eStr && m_table)
        m_table->unload();
    else if (m_format == eXml)
        m_tags.clear();
}

bool LocalizationImpl::isLanguagePackageLoaded() const
{
    if (m_format == eStr)
        return m_table && m_table->isLoaded();
    if (m_format == eXml)
        return !m_tags.empty();
    return false;
}

// Only the last part of a colon-separated name is used: language en_US and add-in x:y give
// en_US.y. in the language folder, with the final dot left for the caller's extension.
krString::IString LocalizationImpl::_getLanguagePackagePath(const krString::IString& languageId,
                                                           const krString::IString& addInName)
{
    kr::vector<krString::IString> parts = krUtil::split(addInName, u':', true, false);
    krString::IString shortName = parts.size() ? parts[parts.size() - 1] : addInName;
    krString::IString stem = languageId;
    stem.append(krString::IString(u"."));
    stem.append(shortName);
    stem.append(krString::IString(u"."));
    if (m_langDir.isEmpty())
        m_langDir = krOS::Filename::join(
            krOS::Filename::join(krOS::Filename::join(krOS::AppMain::getInstance().getBaseLocation(),
                                                      krString::IString(u"Addins")),
                                 krString::IString(u"Lclz")),
            krString::IString(u"lang"));
    return krOS::Filename::join(m_langDir, stem);
}

// Tries the configured language, then the search list in its order, then the locale's language,
// and takes the first file that exists. Whether it can be read is not tested, and later candidates
// are not tried if loading it fails. path is set only on success.
bool LocalizationImpl::_findLanguagePackage(const char16_t* extension, krString::IString& path)
{
    std::vector<krString::IString> candidates;
    candidates.push_back(m_langId);
    for (const krString::IString& id : m_searchList)
        candidates.push_back(id);
    candidates.push_back(krString::IString(krOS::appLocale().getISOLangID(), krString::UTF8Encoding));
    for (const krString::IString& id : candidates) {
        if (!lclzSafeLanguageId(id))
            continue;
        krString::IString candidate = _getLanguagePackagePath(id, m_addInName);
        candidate.append(krString::IString(extension));
        if (krOS::doesFileExist(krOS::Filename(candidate))) {
            path = candidate;
            return true;
        }
    }
    lclzWarn("epKernel::LocalizationImpl::_findLanguagePackage", __LINE__,
             lclzText("Failed to find a language package for (%s) AddIn.", m_addInName.asMultibyte()), false);
    return false;
}

bool LocalizationImpl::_parseStr(const krString::IString& path)
{
    // A new table each time, because a filled one refuses to load.
    m_table = new LclzHashTable();
    if (m_table->load(path))
        return true;
    lclzWarn("epKernel::LocalizationImpl::_parseStr", __LINE__,
             lclzText("Failed to load the language package (Path: %s).", path.asMultibyte()), false);
    return false;
}

bool LocalizationImpl::_parseXml(const krString::IString& path)
{
    LclzParseXml parser;
    if (!parser.doIt(path)) {
        lclzWarn("epKernel::LocalizationImpl::_parseXml", __LINE__,
                 lclzText("Failed to load the language package (Path: %s).", path.asMultibyte()), false);
        return false;
    }
    const auto& tags = parser.getTags();
    const auto& labels = parser.getLabels();
    const auto& devLabels = parser.getDevLabels();
    for (int i = 0; i < static_cast<int>(tags.size()); ++i)
        m_tags.emplace(tags[i], std::vector<krString::IString>{devLabels[i], labels[i]});
    return true;
}

bool LocalizationImpl::loadLanguagePackage()
{
    if (!_isEnabled())
        return false;
    // Cleared before the search, so after a failure no text of an earlier package remains. While
    // disabled, the method leaves before this and keeps what is loaded.
    _reset();
    krString::IString path;
    if (m_format == eStr)
        return _findLanguagePackage(u"str", path) && _parseStr(path);
    if (m_format == eXml)
        return _findLanguagePackage(u"xml", path) && _parseXml(path);
    return false;
}

krString::IString LocalizationImpl::getLocalizedString(const krString::CString& key,
                                                       const krString::IString& defaultText)
{
    if (!_isEnabled())
        return defaultText;
    if (m_format == eStr)
        return _getLocalizedStringStr(key, defaultText);
    if (m_format == eXml)
        return _getLocalizedStringXml(key, defaultText);
    return defaultText;
}

krString::IString LocalizationImpl::getLocalizedString(const krString::IString& key,
                                                       const krString::IString& defaultText)
{
    // Table keys are built from asMultibyte bytes, so the key is converted the same way.
    return getLocalizedString(krString::CString(key.asMultibyte()), defaultText);
}

// No package, a missing key and a blank text all end in the lengthened default.
krString::IString LocalizationImpl::_getLocalizedStringStr(const krString::CString& key,
                                                          const krString::IString& defaultText)
{
    if (isLanguagePackageLoaded()) {
        krString::IString text = m_table->lookup(key.asChar());
        if (_isValid(text))
            return text;
    }
    return _pseudoTranslate(key, defaultText);
}

krString::IString LocalizationImpl::_getLocalizedStringXml(const krString::CString& key,
                                                          const krString::IString& defaultText)
{
    auto it = m_tags.find(krString::IString(key, krString::MultibyteEncoding));
    // A label found is returned even when empty; the blank test applies to the str format alone.
    if (it != m_tags.end())
        return it->second.back();
    lclzWarn("epKernel::LocalizationImpl::_getLocalizedStringXml", __LINE__,
             lclzText("Do Not localize (%s - %s) in (%s) AddIn.", key.asChar(), defaultText.asMultibyte(),
                      m_addInName.asMultibyte()),
             true);
    return defaultText;
}

bool LocalizationImpl::_isValid(const krString::IString& text)
{
    // One space counts as no text, two spaces as text.
    return !text.isEmpty() && text != krString::IString(u" ");
}

uint32_t LocalizationImpl::_calculateExtraLength(uint32_t length)
{
    // Short texts grow by a larger share: length 10 adds 10, 12 adds 7, 20 adds 8 and 40 adds 10.
    // The casts drop the fraction, and a length above zero never gives zero.
    if (length <= 10)
        return length;
    if (length <= 15)
        return static_cast<uint32_t>(length * 0.6);
    if (length <= 30)
        return static_cast<uint32_t>(length * 0.4);
    return static_cast<uint32_t>(length * 0.25);
}

krString::IString LocalizationImpl::_pseudoTranslate(const krString::CString& key, const krString::IString& defaultText)
{
    krString::IString result = defaultText;
    // Leaves early because the erase below needs a character to remove.
    if (defaultText.isEmpty()) {
        lclzWarn("epKernel::LocalizationImpl::_pseudoTranslate", __LINE__,
                 lclzText("It is an empty string to (%s) in (%s) AddIn.", key.asChar(), m_addInName.asMultibyte()),
                 true);
        return result;
    }
    const uint32_t extra = _calculateExtraLength(defaultText.length());
    const uint32_t p = m_pseudoValue.length();
    // Whole repeats first, then the part that is left over: Cut has 3 characters, so 3 are added,
    // one full two-character filler and a single character from its start.
    for (uint32_t i = 0; i < extra / p; ++i)
        result.append(m_pseudoValue);
    if (extra % p)
        result.append(m_pseudoValue.substr(0, extra % p));
    // The last filler character gives way to the ending sign, so the length stays at text plus
    // extra: Open grows from 4 to 8 characters and ends in $ by default. As extra is at least 1
    // here, the text itself is not cut.
    result.erase(result.length() - 1, 1);
    result.append(krString::IString(m_pseudoEndingSign[0]));
    lclzWarn("epKernel::LocalizationImpl::_pseudoTranslate", __LINE__,
             lclzText("Don't localize (%s - %s) in (%s) AddIn.", key.asChar(), defaultText.asMultibyte(),
                      m_addInName.asMultibyte()),
             true);
    return result;
}

}  // namespace epKernel
