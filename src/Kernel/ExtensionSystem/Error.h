// Error reports of the kernel: counted objects with a category, a type
// name, the place they come from and a description. Handled errors are
// listed by the process-wide error manager, which prints them and writes
// them to "ErrorLog.xml" beside the binaries.
#pragma once

#include <vector>

#include "Base/Utility/Map.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

namespace epKernel {

class AddIn;

class DOCFRAME_API ErrorInfo {
public:
    ErrorInfo(AddIn* addIn, const krString::IString& file, const krString::IString& function, int line)
        : m_addIn(addIn), m_file(file), m_function(function), m_line(line)
    {
    }
    AddIn* getAddIn() const { return m_addIn; }
    const krString::IString& getFile() const { return m_file; }
    const krString::IString& getFunc() const { return m_function; }
    int getLine() const { return m_line; }

private:
    AddIn* m_addIn;
    krString::IString m_file;
    krString::IString m_function;
    int m_line;
};

class DOCFRAME_API Error : public kr::ReferenceCount {
public:
    enum EErrorCategory { eWarning = 0, ePartialError = 1, eAbort = 2, eFatal = 3 };

    static kr::Reference<Error> Create(int category, const ErrorInfo& info, const krString::IString& description);
    ~Error() override;
    Error(const Error& other);

    const krString::CString& getType() const { return m_type; }
    int getCategory() const { return m_category; }
    const ErrorInfo& getInfo() const { return m_info; }
    const krString::IString& getDescription() const { return m_description; }
    bool isHandled() const { return m_handled; }
    // Handled errors are listed by the error manager.
    void setHandled(bool handled);
    krString::IString asXml() const;
    krString::IString asString() const;

    // "eWarning" ... and "Warning" ...; empty for other values.
    static const char* categoryName(int category);
    static const char* categoryTitle(int category);

protected:
    Error(const krString::CString& type, int category, const ErrorInfo& info, const krString::IString& description);

private:
    bool m_handled = false;
    krString::CString m_type;
    int m_category;
    ErrorInfo m_info;
    krString::IString m_description;
};

class DOCFRAME_API ErrNonexistentLocalizedString : public Error {
public:
    ErrNonexistentLocalizedString(const krString::CString& type, int category, const ErrorInfo& info,
                                  const krString::IString& description);
    static kr::Reference<Error> Create(int category, const ErrorInfo& info, const krString::IString& description);
    static const krString::CString& typeName();
};

class ErrorManagerImpl;

class DOCFRAME_API ErrorManager {
public:
    static ErrorManager& GetInstance();

    Error* getLastError();
    const Error* getLastError() const;
    bool hasError() const;
    void clearAll();
    const kr::vector<kr::Reference<Error>>& getErrorsBy(int category) const;
    kr::vector<kr::Reference<Error>> findErrors(const krString::CString& type) const;
    int getAllErrors(kr::vector<kr::Reference<Error>>& out) const;
    // The report on standard output and the error log beside the binaries.
    void printAll();
    // The log file printAll writes; for tests and host programs.
    static krString::IString logPath();

    ErrorManager(const ErrorManager&) = delete;
    ErrorManager& operator=(const ErrorManager&) = delete;

private:
    friend class Error;
    ErrorManager();
    ~ErrorManager();
    void addError(const kr::Reference<Error>& error);
    void removeError(const kr::Reference<Error>& error);
    ErrorManagerImpl* m_impl;
};

// Carries a raised error; throws it unless disarmed.
class DOCFRAME_API CovertInterface : public epSupport::ReferenceCount {
public:
    virtual void raise() = 0;
    virtual bool isArmed() const = 0;
    virtual void disarm() = 0;
    virtual kr::Reference<Error> get() const = 0;
};

template <class T>
class Covert;

template <>
class DOCFRAME_API Covert<kr::Reference<Error>> : public CovertInterface, public kr::Reference<Error> {
public:
    explicit Covert(const kr::Reference<Error>& error) : kr::Reference<Error>(error) {}
    void raise() override;
    bool isArmed() const override { return m_armed; }
    void disarm() override { m_armed = false; }
    kr::Reference<Error> get() const override { return *static_cast<const kr::Reference<Error>*>(this); }

private:
    bool m_armed = true;
};

// Makes the error (through `create`, the plain error when null), lists it
// when asked, and throws kr::Reference<Error> unless only recording.
// False when nothing was thrown.
using ErrorCreator = kr::Reference<Error> (*)(int, const ErrorInfo&, const krString::IString&);
DOCFRAME_API bool raiseKernelError(int category, const ErrorInfo& info, const krString::IString& description,
                                   bool recordOnly, bool markHandled, ErrorCreator create = nullptr);

}  // namespace epKernel
