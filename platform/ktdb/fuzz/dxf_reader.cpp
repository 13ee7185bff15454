// Reads outside bytes as a DXF drawing, with a custom class registered whose
// objects file counted byte blocks, and writes what was read back out.
#include "ktdb/KtDb.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Object whose payload length comes from the input itself, which exercises a counted read. Its
// fields are a 32-bit count, that many bytes, a bool and a point; reading and writing must keep
// this same order.
class FuzzBlob : public KtDbObject {
public:
    static KtRxClass* desc()
    {
        // A function-local static, so the class is created on the first call and shared by all
        // later inputs in the process.
        static KtRxClass* c = newKtRxClass("FuzzBlob", "KtDbObject", 1, 0, 0,
                                           []() -> KtRxObject* { return new FuzzBlob; }, "KRFUZZBLOB", "KRFUZZ");
        return c;
    }
    KtRxClass* isA() const override { return desc(); }
    Ostd::ErrorStatus dwgInFields(KtDbDwgFiler* f) override
    {
        uint32_t n = 0;
        if (f->readUInt32(&n) != Ostd::eOk)
            return f->filerStatus() != Ostd::eOk ? f->filerStatus() : Ostd::eFilerError;
        // The count is checked before the resize; otherwise a few input bytes claiming 0xFFFFFFFF
        // would ask for about 4 GiB.
        if (n > f->bytesAvailable())
            return Ostd::eFilerError;
        data.resize(n);
        f->readBytes(data.data(), n);
        bool b = false;
        f->readBool(&b);
        KtGePoint3d p;
        f->readPoint3d(&p);
        // The reads above are not checked one by one; the filer's status stands for them all.
        return f->filerStatus();
    }
    Ostd::ErrorStatus dwgOutFields(KtDbDwgFiler* f) const override
    {
        f->writeUInt32(static_cast<uint32_t>(data.size()));
        f->writeBytes(data.data(), static_cast<uint32_t>(data.size()));
        f->writeBool(true);
        return f->writePoint3d(KtGePoint3d());
    }
    std::vector<uint8_t> data;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzBlob::desc();
    KtDbDatabase db(false);
    if (db.readDxfText(reinterpret_cast<const char*>(data), size) == Ostd::eOk) {
        std::string out;
        db.writeDxfText(out, KtDb::kDHL_1015);
        // A fresh database, so nothing left from the first read can help the second one succeed.
        KtDbDatabase again(false);
        if (again.readDxfText(out.data(), out.size()) != Ostd::eOk)
            __builtin_trap();  // what was written must read back
    }
    return 0;
}
