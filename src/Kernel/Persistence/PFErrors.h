// Errors of reading and writing native documents: the file status shared by
// every layer, error objects with their seriousness and texts, the error
// list of a read or write pass, the packet layer's status mapped to the
// file status, and the persistence trace.
#pragma once

#include <cstdint>

#include "Base/Utility/Intern.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

namespace epKernel {

class Entity;

enum EPFileStatus : int32_t {
    ePFGood = 0,
    ePFFailed = 1,
    ePFUnknownDocumentType = 2,
    ePFFileOpenError = 3,
    ePFWriteFileError = 4,
    ePFCorruptFile = 5,
    ePFDiskFull = 6,
    ePFHalted = 7,
    ePFImplementationError = 8,
    ePFCancelled = 9,
    ePFFileMissing = 10,
    ePFPacketFileMissing = 11,
    ePFTargetIsFolder = 12,
    ePFNewerSoftware = 13,
    ePFPreReleaseSoftware = 14,
    ePFNoGroup = 15,
    // The file ends before its contents do: it was cut short.
    ePFFileEndsEarly = 16,
};

// Where in a packet file an error happened.
struct PacketErrData {
    krString::ConstantCString name;
    int64_t offset = 0;
};

class DOCFRAME_API IPFErr : public epSupport::ReferenceCount {
public:
    enum EResult : int32_t { eIgnored = 0, eStopped = 1, eThrown = 2 };

    virtual const krString::IString& getErr() = 0;
    EResult getEResult() const { return m_result; }
    bool isIgnored() const { return m_result == eIgnored; }
    bool isStopped() const { return m_result == eStopped; }
    bool isThown() const { return m_result == eThrown; }

protected:
    explicit IPFErr(EResult result) : m_result(result) {}
    ~IPFErr() override;

    EResult m_result;
    krString::IString m_message;
};

class DOCFRAME_API PFReadErr : public IPFErr {
public:
    static kr::Reference<PFReadErr> create(const krString::IString& message, EResult result);
    const krString::IString& getErr() override { return m_message; }

protected:
    explicit PFReadErr(EResult result) : IPFErr(result) {}
    ~PFReadErr() override;
};

class DOCFRAME_API PFReadStatusErr : public PFReadErr {
public:
    static kr::Reference<PFReadStatusErr> create(EPFileStatus status, EResult result);
    // Rebuilt on every call.
    const krString::IString& getErr() override;
    EPFileStatus getStatus() const { return m_status; }

protected:
    PFReadStatusErr(EPFileStatus status, EResult result) : PFReadErr(result), m_status(status) {}
    ~PFReadStatusErr() override;

private:
    EPFileStatus m_status;
};

class DOCFRAME_API PFReadPacketStatusErr : public PFReadErr {
public:
    static kr::Reference<PFReadPacketStatusErr> create(const PacketErrData& data, EPFileStatus status,
                                                       EResult result);
    const krString::IString& getErr() override;
    EPFileStatus getStatus() const { return m_status; }
    const PacketErrData& getPacketErrData() const { return m_data; }

protected:
    PFReadPacketStatusErr(const PacketErrData& data, EPFileStatus status, EResult result)
        : PFReadErr(result), m_data(data), m_status(status)
    {
    }
    ~PFReadPacketStatusErr() override;

private:
    PacketErrData m_data;
    EPFileStatus m_status;
};

class DOCFRAME_API PFWriteErr : public IPFErr {
public:
    static kr::Reference<PFWriteErr> create(const krString::IString& message, EResult result);
    const krString::IString& getErr() override { return m_message; }

protected:
    explicit PFWriteErr(EResult result) : IPFErr(result) {}
    ~PFWriteErr() override;
};

class DOCFRAME_API PFWriteStatusErr : public PFWriteErr {
public:
    // Any object, or null.
    static kr::Reference<PFWriteStatusErr> create(const void* object, EPFileStatus status, EResult result);
    // An entity: a group is named by identifier and name in the text.
    static kr::Reference<PFWriteStatusErr> create(const Entity* object, EPFileStatus status, EResult result);
    const krString::IString& getErr() override;
    EPFileStatus getStatus() const { return m_status; }
    const void* getObject() const { return m_object; }

protected:
    PFWriteStatusErr(const void* object, EPFileStatus status, EResult result)
        : PFWriteErr(result), m_object(object), m_status(status)
    {
    }
    ~PFWriteStatusErr() override;

private:
    const void* m_object;
    EPFileStatus m_status;
    // The group's identity is taken when the error is made: the group may
    // be gone when the text is asked for.
    bool m_isGroup = false;
    uint64_t m_groupId = 0;
    krString::IString m_groupName;
};

class DOCFRAME_API PFWritePacketStatusErr : public PFWriteErr {
public:
    static kr::Reference<PFWritePacketStatusErr> create(const PacketErrData& data, EPFileStatus status,
                                                        EResult result);
    const krString::IString& getErr() override;
    EPFileStatus getStatus() const { return m_status; }

protected:
    PFWritePacketStatusErr(const PacketErrData& data, EPFileStatus status, EResult result)
        : PFWriteErr(result), m_data(data), m_status(status)
    {
    }
    ~PFWritePacketStatusErr() override;

private:
    PacketErrData m_data;
    EPFileStatus m_status;
};

// The errors of one read (mode 0) or write (mode 1) pass, in push order.
class DOCFRAME_API IPFErrContext {
public:
    explicit IPFErrContext(int32_t mode) : m_mode(mode) {}
    IPFErrContext(const IPFErrContext& other) = default;
    IPFErrContext& operator=(const IPFErrContext& other) = default;
    virtual ~IPFErrContext();

    // Keeps the error; one whose result is thrown is raised as an exception
    // (a kr::Reference<IPFErr>) once kept. Null is ignored.
    IPFErr* pushErr(kr::Reference<IPFErr> error);
    IPFErr* getBasicErr() const { return m_errors.empty() ? nullptr : m_errors.front().get(); }
    IPFErr* getLastErr() const { return m_errors.empty() ? nullptr : m_errors.back().get(); }
    int getNumErrs() const { return static_cast<int>(m_errors.size()); }
    void reset() { m_errors.clear(); }
    // No error; or, when the last one may be ignored and it is, true.
    bool good(bool lastMayBeIgnored) const;
    // Prints the errors to standard output; their number.
    int reportErr();
    int32_t getMode() const { return m_mode; }

private:
    int32_t m_mode;
    kr::vector<kr::Reference<IPFErr>> m_errors;
};

// A packet-layer status as a file status.
DOCFRAME_API EPFileStatus toFileStatus(int packetStatus);

}  // namespace epKernel
