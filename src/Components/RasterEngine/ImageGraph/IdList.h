// A current string identifier and an ordered list of further identifiers.
#pragma once

#include "Base/Utility/Vector.h"
#include "pixelforge_export.h"

class PIXELFORGE_API IdList {
public:
    // Identifiers hold at most 127 characters; longer ones are truncated.
    static constexpr int kIdChars = 128;
    using list = kr::vector<char*>;

    explicit IdList(const char* id);
    IdList(const IdList& other);
    IdList& operator=(const IdList& other);
    ~IdList();

    const char* GetCurrID() const { return m_current; }
    const list* GetIDList() const { return m_list; }
    bool CheckCurrID(const char* id) const;
    void SetID(const char* id);
    bool CheckID(const char* id) const;
    void CopyIDList(const list* other);

private:
    void freeList();

    list* m_list;
    char m_current[kIdChars];
};
