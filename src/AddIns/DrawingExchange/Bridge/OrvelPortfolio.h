#pragma once
// The native document carried inside a drawing: one object of its own class
// under a key of the named-object dictionary, its bytes streamed through a
// handler while the host reads or writes the drawing.
#include "Base/Utility/String.h"
#include "drawingbridge_export.h"
#include "ktdb/KtDb.h"

#include <cstdint>
#include <memory>

class ioBufferedStreamInput;
class ioBufferedStreamOutput;

namespace epDWG {

class DRAWINGBRIDGE_API IPortfolioHandler {
public:
    virtual ~IPortfolioHandler();
    virtual void openStream() = 0;
    virtual uint32_t getDataSize() = 0;
    virtual int32_t readData(void* buffer, uint32_t maxCount) = 0;
    virtual void setDataSize(uint32_t count) = 0;
    virtual bool writeData(const void* bytes, uint32_t count) = 0;
    virtual void closeStream() = 0;
    // Whether the last getDataSize could not measure what it will deliver.
    virtual bool dataSizeFailed() const { return false; }
};

class DRAWINGBRIDGE_API PortfolioHandler : public IPortfolioHandler {
public:
    explicit PortfolioHandler(const krString::IString& fileName) : m_fileName(fileName) {}
    uint32_t getDataSize() override { return 0; }
    int32_t readData(void*, uint32_t) override { return 0; }
    void setDataSize(uint32_t) override {}
    bool writeData(const void*, uint32_t) override { return false; }
    bool hasData() const { return m_dataSize > 0; }
    const krString::IString& fileName() const { return m_fileName; }

protected:
    krString::IString m_fileName;
    uint32_t m_dataSize = 0;
};

// Receives a drawing's carried bytes into its file.
class DRAWINGBRIDGE_API ImporterPortfolioHandler : public PortfolioHandler {
public:
    explicit ImporterPortfolioHandler(const krString::IString& fileName);
    ~ImporterPortfolioHandler() override;
    void openStream() override;
    void setDataSize(uint32_t count) override { m_dataSize = count; }
    bool writeData(const void* bytes, uint32_t count) override;
    void closeStream() override;

private:
    std::unique_ptr<ioBufferedStreamOutput> m_stream;
};

// Delivers its file's bytes into a drawing being written.
class DRAWINGBRIDGE_API ExporterPortfolioHandler : public PortfolioHandler {
public:
    explicit ExporterPortfolioHandler(const krString::IString& fileName);
    ~ExporterPortfolioHandler() override;
    void openStream() override;
    uint32_t getDataSize() override;
    int32_t readData(void* buffer, uint32_t maxCount) override;
    void closeStream() override;
    bool dataSizeFailed() const override { return m_sizeFailed; }

private:
    std::unique_ptr<ioBufferedStreamInput> m_stream;
    bool m_sizeFailed = false;
};

class DRAWINGBRIDGE_API OrvelPortfolio : public KtDbObject {
public:
    static const uint32_t kCurrentVersionNumber;
    // The most a drawing may carry; a larger count is refused unread.
    static const uint32_t kMaxDataSize;

    OrvelPortfolio();
    ~OrvelPortfolio() override;
    OrvelPortfolio(const OrvelPortfolio&) = delete;
    OrvelPortfolio& operator=(const OrvelPortfolio&) = delete;

    static KtRxClass* desc();
    static OrvelPortfolio* cast(const KtRxObject* obj);
    // False when another class holds the name: registration fails, the
    // process goes on.
    static bool rxInit();
    static bool rxInit(void (*appNameChange)(const KtRxClass*, char*&, int));
    static void rxUninit();
    KtRxClass* isA() const override;

    uint32_t versionNumber() const { return m_version; }
    Ostd::ErrorStatus getPortfolioData(const uint8_t** data, uint32_t& size) const;
    void setPortfolioData(const void* bytes, uint32_t size);
    uint8_t* reservePortfolioData(uint32_t size);
    static void setPortfolioHandler(IPortfolioHandler* handler);
    static IPortfolioHandler* portfolioHandler();
    static OrvelPortfolio* openOrvelPortfolio(KtDb::OpenMode mode, KtDbDatabase* db, bool create);
    static KtDbObjectId portfolio(KtDbDatabase* db);

    Ostd::ErrorStatus dwgInFields(KtDbDwgFiler* filer) override;
    Ostd::ErrorStatus dwgOutFields(KtDbDwgFiler* filer) const override;

private:
    uint32_t m_dataSize = 0;
    uint8_t* m_data = nullptr;
    uint32_t m_version;
};

// Reads a drawing for the open road; owns the drawing it read.
class DRAWINGBRIDGE_API DWGImporter {
public:
    DWGImporter() = default;
    ~DWGImporter();
    DWGImporter(const DWGImporter&) = delete;
    DWGImporter& operator=(const DWGImporter&) = delete;
    bool import(const krString::IString& path, IPortfolioHandler* handler);
    // The last import failed on a drawing that ends before its end-of-file
    // tag: the file was cut short.
    bool endedEarly() const { return m_endedEarly; }
    bool getPortfolioDataSize(uint32_t& size) const;
    bool getPortfolioData(void* buffer, uint32_t capacity) const;
    KtDbDatabase* database() const { return m_db; }

private:
    KtDbDatabase* m_db = nullptr;
    bool m_endedEarly = false;
};

}  // namespace epDWG

// The module entry point: registers the portfolio class (message 1) and
// removes it (message 2).
extern "C" DRAWINGBRIDGE_API int ktrxEntryPoint(int message, void* appId);
