#pragma once
// DXF text of a drawing: the tag list, the filer over it, and the reader and
// writer of the database.
#include "KtDb.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

using KtDxfTag = std::pair<int, std::string>;
using KtDxfTags = std::vector<KtDxfTag>;

// An entity of a class unknown here, kept as it was read.
struct KtDbRawObject {
    std::string type;
    KtDbHandle handle = 0;
    KtDxfTags tags;  // after the type, handle and owner
    size_t before = 0;  // entities of the runtime's classes read before it in its block
};

class KTDB_API KtDbDxfFiler : public KtDbDwgFiler {
public:
    KtDbDxfFiler() = default;                               // writing
    explicit KtDbDxfFiler(const KtDxfTags* in, size_t start);  // reading
    const KtDxfTags& tags() const { return m_out; }
    // Written items go straight to emit instead of the tag list.
    void setEmitter(std::function<void(int, const std::string&)> emit) { m_emit = std::move(emit); }
    void setError(Ostd::ErrorStatus es) { if (m_status == Ostd::eOk) m_status = es; }

    Ostd::ErrorStatus filerStatus() const override { return m_status; }
    bool isReading() const override { return m_in != nullptr; }
    Ostd::ErrorStatus writeUInt32(uint32_t v) override;
    Ostd::ErrorStatus writeInt32(int32_t v) override;
    Ostd::ErrorStatus writeBytes(const void* data, uint32_t size) override;
    Ostd::ErrorStatus writeBool(bool v) override;
    Ostd::ErrorStatus writePoint3d(const KtGePoint3d& p) override;
    Ostd::ErrorStatus writeVector3d(const KtGeVector3d& v) override;
    Ostd::ErrorStatus writeDouble(double v) override;
    Ostd::ErrorStatus writeString(const std::string& s) override;
    Ostd::ErrorStatus readUInt32(uint32_t* v) override;
    Ostd::ErrorStatus readInt32(int32_t* v) override;
    Ostd::ErrorStatus readBytes(void* data, uint32_t size) override;
    Ostd::ErrorStatus readBool(bool* v) override;
    Ostd::ErrorStatus readPoint3d(KtGePoint3d* p) override;
    Ostd::ErrorStatus readVector3d(KtGeVector3d* v) override;
    Ostd::ErrorStatus readDouble(double* v) override;
    Ostd::ErrorStatus readString(std::string* s) override;
    uint64_t bytesAvailable() const override { return m_bytesLeft; }

private:
    const KtDxfTag* next(int code);
    void put(int code, std::string value);
    std::function<void(int, const std::string&)> m_emit;
    Ostd::ErrorStatus readTriple(int base, double* xyz);
    KtDxfTags m_out;
    const KtDxfTags* m_in = nullptr;
    size_t m_pos = 0;
    uint64_t m_bytesLeft = 0;
    Ostd::ErrorStatus m_status = Ostd::eOk;
};

class KtDbDxfIO {
public:
    static void buildDefault(KtDbDatabase& db);
    static void ensureLayouts(KtDbDatabase& db);
    // Points the blocks' and layouts' links at db after its objects moved there.
    static void rebindDrawing(KtDbDatabase& db);
    static Ostd::ErrorStatus read(KtDbDatabase& db, const char* data, size_t size);
    // With a file descriptor, the text goes there as it is made, so that
    // only a small part of it is held at a time.
    static Ostd::ErrorStatus write(const KtDbDatabase& db, std::string& out, KtDb::DwgVersion version, int fd = -1);
};

// Numbers in DXF text, independent of the process locale.
KTDB_API std::string ktdxfFormatDouble(double v);
KTDB_API bool ktdxfParseDouble(const std::string& s, double& v);
KTDB_API bool ktdxfParseInt(const std::string& s, long long& v);
KTDB_API bool ktdxfParseHandle(const std::string& s, KtDbHandle& h);
KTDB_API const char* ktdxfVersionName(KtDb::DwgVersion v);
