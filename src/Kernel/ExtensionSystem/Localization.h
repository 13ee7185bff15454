// Language packages: the binary string table every add-in loads (a
// prebuilt hash table read in one piece), the editable XML form, and the
// per-add-in localisation that finds the package of the wanted language
// and marks untranslated texts visibly.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "Kernel/ExtensionSystem/Config.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

namespace epKernel {

class DOCFRAME_API LclzHashTableImpl : public epSupport::ReferenceCount {
public:
    LclzHashTableImpl() = default;
    bool load(const krString::IString& path);
    void unload();
    bool isFilled() const { return !m_buffer.empty(); }
    krString::IString lookup(const char* key) const;

protected:
    ~LclzHashTableImpl() override;

private:
    bool takeSection(uint32_t size, uint32_t& offset);
    bool readU32(uint32_t offset, uint32_t& value) const;
    uint16_t u16(uint32_t offset) const;
    uint32_t u32(uint32_t offset) const;

    std::vector<uint8_t> m_buffer;
    uint32_t m_remaining = 0;
    uint32_t m_entries = 0;
    uint32_t m_buckets = 0;
    uint32_t m_keyBytes = 0;
    uint32_t m_textBytes = 0;
    uint32_t m_entryStart = 0;
    uint32_t m_bucketStart = 0;
    uint32_t m_keyStart = 0;
    uint32_t m_textStart = 0;
};

class DOCFRAME_API LclzHashTable : public epSupport::ReferenceCount {
public:
    LclzHashTable();
    bool load(const krString::IString& path);
    // The key's text, empty when absent.
    krString::IString lookup(const char* key) const;
    void unload();
    bool isLoaded() const { return m_loaded; }

protected:
    ~LclzHashTable() override;

private:
    kr::Reference<LclzHashTableImpl> m_impl;
    bool m_loaded = false;
};

class DOCFRAME_API LclzParseXml {
public:
    LclzParseXml() = default;
    virtual ~LclzParseXml();
    LclzParseXml(const LclzParseXml&) = default;
    LclzParseXml& operator=(const LclzParseXml&) = default;

    // On failure the lists are empty.
    bool doIt(const krString::IString& path);
    const kr::vector<krString::IString>& getTags() const { return m_tags; }
    const kr::vector<krString::IString>& getLabels() const { return m_labels; }
    const kr::vector<krString::IString>& getDevLabels() const { return m_devLabels; }

private:
    bool _parse(const krString::IString& path);
    void _reset();
    void _setCount(int n);
    static bool _searchProp(const krString::IString& name, int& index);
    bool _addTag(const krString::IString& text);
    bool _addDevLabel(const krString::IString& text);
    bool _addLabel(const krString::IString& text);

    kr::vector<krString::IString> m_tags;
    kr::vector<krString::IString> m_labels;
    kr::vector<krString::IString> m_devLabels;
    int m_tagCount = 0;
    int m_labelCount = 0;
    int m_devLabelCount = 0;
};

// The string-table file of tags and their texts (a tag given twice keeps
// its first text). False when the package passes the 16-bit limits of the
// layout or the file cannot be written.
DOCFRAME_API bool LclzBuildStringTable(const kr::vector<krString::IString>& tags,
                                       const kr::vector<krString::IString>& labels, std::vector<uint8_t>& out);
DOCFRAME_API bool LclzWriteStringTable(const krString::IString& path, const kr::vector<krString::IString>& tags,
                                       const kr::vector<krString::IString>& labels);

class DOCFRAME_API LocalizationImpl : public epSupport::ReferenceCount {
public:
    enum ELanguagePackageFormat { eXml = 0, eStr = 1 };

    // Reads the "Localization/..." settings of the application
    // configuration.
    LocalizationImpl(const krString::IString& addInName, int format);
    LocalizationImpl(const LocalizationImpl& other);

    bool loadLanguagePackage();
    bool isLanguagePackageLoaded() const;
    krString::IString getLocalizedString(const krString::CString& key, const krString::IString& defaultText);
    krString::IString getLocalizedString(const krString::IString& key, const krString::IString& defaultText);
    void setLangDir(const krString::IString& folder) { m_langDir = folder; }
    const krString::IString& getLangDir() const { return m_langDir; }
    const krString::IString& getLangId() const { return m_langId; }
    const std::vector<krString::IString>& getSearchList() const { return m_searchList; }

    // The number of characters a pseudo-translation adds to a text of
    // `length` code units.
    static uint32_t _calculateExtraLength(uint32_t length);
    // The package path without extension ("<folder>/<lang>.<short name>.").
    krString::IString _getLanguagePackagePath(const krString::IString& languageId, const krString::IString& addInName);

protected:
    ~LocalizationImpl() override;

private:
    bool _isEnabled() const { return !m_langId.isEmpty(); }
    void _reset();
    bool _findLanguagePackage(const char16_t* extension, krString::IString& path);
    bool _parseStr(const krString::IString& path);
    bool _parseXml(const krString::IString& path);
    krString::IString _getLocalizedStringStr(const krString::CString& key, const krString::IString& defaultText);
    krString::IString _getLocalizedStringXml(const krString::CString& key, const krString::IString& defaultText);
    static bool _isValid(const krString::IString& text);
    krString::IString _pseudoTranslate(const krString::CString& key, const krString::IString& defaultText);

    krString::IString m_addInName;
    int m_format;
    std::map<krString::IString, std::vector<krString::IString>, ConfigKeyLess> m_tags;
    kr::Reference<LclzHashTable> m_table;
    std::vector<krString::IString> m_searchList;
    krString::IString m_langId;
    krString::IString m_pseudoValue;
    krString::IString m_pseudoEndingSign;
    krString::IString m_langDir;
};

}  // namespace epKernel
