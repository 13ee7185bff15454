// The interned-string tables.
#include "Base/Utility/Intern.h"

#include "Base/Utility/UnorderedSet.h"

namespace krString {

namespace detail {

struct InternAccess {
    template <class H, class E>
    static H make(E* entry)
    {
        return H(entry);
    }
};

const CString& emptyCString()
{
    static const CString empty;
    return empty;
}

const IString& emptyIString()
{
    static const IString empty;
    return empty;
}

}  // namespace detail

namespace {

template <class T>
struct EntryHash {
    size_t operator()(const InternalString<T>& e) const { return hashfunction(e.text); }
};

template <class T>
struct EntryEqual {
    bool operator()(const InternalString<T>& a, const InternalString<T>& b) const
    {
        return equal(a.text, b.text);
    }
};

template <class T>
using Table = kr::unordered_set<InternalString<T>, EntryHash<T>, EntryEqual<T>>;

Table<CString>* g_narrowTable = nullptr;
Table<IString>* g_wideTable = nullptr;

StringLockFn g_lock = nullptr;
StringLockFn g_unlock = nullptr;
StringCountFn g_increment = nullptr;
StringCountFn g_decrement = nullptr;

Table<CString>*& tableOf(const CString*) { return g_narrowTable; }
Table<IString>*& tableOf(const IString*) { return g_wideTable; }

// Holds the installed lock, if any, for one scope.
class Guard {
public:
    Guard() : m_unlock(g_unlock)
    {
        if (StringLockFn lock = g_lock)
            lock();
    }
    ~Guard()
    {
        if (m_unlock)
            m_unlock();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    StringLockFn m_unlock;
};

// Under the lock: the entry of the text, inserted when new.
template <class T>
InternalString<T>* findOrInsert(const T& text)
{
    Table<T>*& table = tableOf(static_cast<const T*>(nullptr));
    if (!table)
        table = new Table<T>;
    // Most texts are interned already: find them without the copy of the
    // text that a probe entry would cost (the table's own hash and bucket
    // walk, on the text itself).
    const kr::HashTableImpl& impl = table->impl();
    if (const int n = impl.bucket_count()) {
        const size_t h = hashfunction(text);
        for (const kr::HashTableImpl::HashNodeImpl* p = impl.bucketData()[impl.bucketNum(h)];
             p; p = p->next) {
            if (p->hash != h)
                continue;
            // The set's own node layout (UnorderedSet.h).
            using Util = kr::detail::HashTypeUtil<InternalString<T>, void, const InternalString<T>, EntryEqual<T>>;
            const InternalString<T>& entry = Util::key(p);
            if (equal(entry.text, text))
                return const_cast<InternalString<T>*>(&entry);
        }
    }
    InternalString<T> probe(text);
    auto result = table->insert(probe);
    return const_cast<InternalString<T>*>(&*result.first);
}

int32_t countUp(int32_t& count) { return g_increment ? g_increment(count) : ++count; }
int32_t countDown(int32_t& count) { return g_decrement ? g_decrement(count) : --count; }

template <class T>
void removeEntry(InternalString<T>* entry)
{
    Table<T>* table = tableOf(static_cast<const T*>(nullptr));
    if (!table)
        return;
    auto it = table->find(*entry);
    if (it != table->end() && &*it == entry)
        table->erase(it);
}

template <class T>
void release(InternalString<T>* entry)
{
    if (!entry)
        return;
    if (g_lock) {
        // The decrement and the decision share one locked section: a
        // concurrent intern_dynamic of the same text either counts before
        // it (and the entry stays) or finds the entry gone.
        Guard guard;
        if (countDown(entry->count) == 0 && !entry->permanent)
            removeEntry(entry);
        return;
    }
    if (countDown(entry->count) != 0 || entry->permanent)
        return;
    removeEntry(entry);
}

template <class H, class T>
H internConstant(const T& text)
{
    InternalString<T>* entry;
    {
        Guard guard;
        entry = findOrInsert(text);
        entry->permanent = true;
    }
    return detail::InternAccess::make<H>(entry);
}

template <class H, class T>
H internDynamic(const T& text)
{
    InternalString<T>* entry;
    {
        Guard guard;
        entry = findOrInsert(text);
        countUp(entry->count);
    }
    return detail::InternAccess::make<H>(entry);
}

}  // namespace

void increaseStringRef(InternalString<CString>* entry)
{
    if (entry)
        countUp(entry->count);
}

void increaseStringRef(InternalString<IString>* entry)
{
    if (entry)
        countUp(entry->count);
}

void decreaseStringRef(InternalString<CString>* entry) { release(entry); }
void decreaseStringRef(InternalString<IString>* entry) { release(entry); }

ConstantCString intern(const CString& text) { return internConstant<ConstantCString>(text); }
ConstantIString intern(const IString& text) { return internConstant<ConstantIString>(text); }
ConstantCString intern(const char* text)
{
    return text ? internConstant<ConstantCString>(CString(text)) : ConstantCString();
}
ConstantIString intern(const krwchar* text)
{
    return text ? internConstant<ConstantIString>(IString(text)) : ConstantIString();
}

DynamicCString intern_dynamic(const CString& text) { return internDynamic<DynamicCString>(text); }
DynamicIString intern_dynamic(const IString& text) { return internDynamic<DynamicIString>(text); }
DynamicCString intern_dynamic(const char* text)
{
    return text ? internDynamic<DynamicCString>(CString(text)) : DynamicCString();
}
DynamicIString intern_dynamic(const krwchar* text)
{
    return text ? internDynamic<DynamicIString>(IString(text)) : DynamicIString();
}

int numInternedCStrings() { return g_narrowTable ? g_narrowTable->size() : 0; }
int numInternedIStrings() { return g_wideTable ? g_wideTable->size() : 0; }

void deleteStringTables()
{
    Guard guard;
    delete g_narrowTable;
    g_narrowTable = nullptr;
    delete g_wideTable;
    g_wideTable = nullptr;
}

void sharedStringThreading(StringLockFn lock, StringLockFn unlock, StringCountFn increment,
                           StringCountFn decrement)
{
    g_lock = lock;
    g_unlock = unlock;
    g_increment = increment;
    g_decrement = decrement;
}

}  // namespace krString
