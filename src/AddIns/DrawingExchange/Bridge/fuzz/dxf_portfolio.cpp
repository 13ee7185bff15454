// Reads outside bytes as a drawing with the portfolio class registered, once
// from memory and once through a handler that takes the bytes.
#include "AddIns/DrawingExchange/Bridge/OrvelPortfolio.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class SinkHandler : public epDWG::IPortfolioHandler {
public:
    void openStream() override {}
    uint32_t getDataSize() override { return 0; }
    int32_t readData(void*, uint32_t) override { return 0; }
    void setDataSize(uint32_t) override {}
    bool writeData(const void*, uint32_t n) override
    {
        total += n;
        return true;
    }
    void closeStream() override {}
    uint64_t total = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool registered = ktrxEntryPoint(1, nullptr) == 0;
    (void)registered;
    const char* text = reinterpret_cast<const char*>(data);
    {
        KtDbDatabase db(false);
        if (db.readDxfText(text, size) == Ostd::eOk) {
            std::string out;
            db.writeDxfText(out, KtDb::kDHL_1024);
        }
    }
    SinkHandler sink;
    epDWG::OrvelPortfolio::setPortfolioHandler(&sink);
    KtDbDatabase db(false);
    db.readDxfText(text, size);
    epDWG::OrvelPortfolio::setPortfolioHandler(nullptr);
    if (sink.total > size)
        __builtin_trap();  // more bytes than the input held
    return 0;
}
