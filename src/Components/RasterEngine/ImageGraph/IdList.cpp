/*
 * Keeps one current identifier in a fixed buffer and owns a separate heap list of further ones.
 * Entries go in through SetID, which cuts them to the fixed size, and CopyIDList repeats that for
 * another list. The copy constructor and assignment are built on these, so two objects do not
 * share entry memory.
 */
#include "RasterEngine/ImageGraph/IdList.h"

#include <cstring>

namespace {

// Copies at most 127 characters and always terminates.
void copyId(char* dst, const char* src)
{
    if (!src) {
        dst[0] = '\0';
        return;
    }
    // Cut to fit on purpose (strncpy's truncation warning says so too).
    const size_t n = ::strnlen(src, IdList::kIdChars - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

}  // namespace

IdList::IdList(const char* id) : m_list(new list())
{
    copyId(m_current, id);
}

IdList::IdList(const IdList& other) : m_list(new list())
{
    copyId(m_current, other.m_current);
    CopyIDList(other.m_list);
}

IdList& IdList::operator=(const IdList& other)
{
    if (this == &other)
        return *this;
    // SetID appends to whatever m_list points at, so the new list is put in place while it is
    // filled, and the old one is put back just for freeList to release.
    list* fresh = new list();
    list* old = m_list;
    m_list = fresh;
    CopyIDList(other.m_list);
    m_list = old;
    freeList();
    m_list = fresh;
    copyId(m_current, other.m_current);
    return *this;
}

IdList::~IdList() { freeList(); }

void IdList::freeList()
{
    if (!m_list)
        return;
    for (int i = 0; i < m_list->size(); ++i)
        delete[] (*m_list)[i];
    delete m_list;
    m_list = nullptr;
}

bool IdList::CheckCurrID(const char* id) const { return id && std::strcmp(id, m_current) == 0; }

// A null id is stored as an empty string, and duplicates are kept.
void IdList::SetID(const char* id)
{
    char* s = new char[kIdChars];
    copyId(s, id);
    m_list->append(s);
}

bool IdList::CheckID(const char* id) const
{
    if (!id || m_list->size() == 0)
        return false;
    for (int i = 0; i < m_list->size(); ++i)
        if (std::strcmp((*m_list)[i], id) == 0)
            return true;
    return false;
}

void IdList::CopyIDList(const list* other)
{
    if (!other)
        return;
    // Copies first: other may be this very list.
    const int n = other->size();
    for (int i = 0; i < n; ++i)
        SetID((*other)[i]);
}
