// Error values.
#include "Base/Utility/Error.h"

#include <memory>
#include <utility>

#include "Base/Utility/String.h"

namespace krUtil {

Error::Error(const Error& other)
    : m_num(other.m_num), m_msg(other.m_msg ? new krString::IString(*other.m_msg) : nullptr)
{
}

Error::Error(int num, const krString::IString& msg) : m_num(num), m_msg(new krString::IString(msg)) {}

Error::Error(Formatted, int num, const char* format, ...) : m_num(num), m_msg(nullptr)
{
    va_list args;
    va_start(args, format);
    setMsg(format, args);
    va_end(args);
}

Error::Error(int num, const char* format, va_list args, VaListTag) : m_num(num), m_msg(nullptr)
{
    setMsg(format, args);
}

Error::Error(Formatted, int num, const krwchar* format, ...) : m_num(num), m_msg(nullptr)
{
    va_list args;
    va_start(args, format);
    setMsg(format, args);
    va_end(args);
}

Error::Error(int num, const krwchar* format, va_list args, VaListTag) : m_num(num), m_msg(nullptr)
{
    setMsg(format, args);
}

Error::~Error() { delete m_msg; }

Error& Error::operator=(const Error& other)
{
    Error tmp(other);
    swap(tmp);
    return *this;
}

Error& Error::operator=(Error&& other) noexcept
{
    Error tmp(std::move(other));
    swap(tmp);
    return *this;
}

const char* Error::message() const
{
    return m_msg ? m_msg->asMultibyte(krString::MultibyteEncoding) : "";
}

bool Error::operator==(const Error& other) const
{
    if (m_num != other.m_num)
        return false;
    if (!m_msg || !other.m_msg)
        return !m_msg && !other.m_msg;
    return krString::equal(*m_msg, *other.m_msg);
}

void Error::swap(Error& other) noexcept
{
    std::swap(m_num, other.m_num);
    std::swap(m_msg, other.m_msg);
}

// A failed or empty formatting leaves an allocated empty message.
void Error::setMsg(const char* format, va_list args)
{
    delete m_msg;
    m_msg = nullptr;
    if (!format || !*format)
        return;
    // Owned here until formatted: a constructor that throws runs no
    // destructor.
    auto msg = std::make_unique<krString::IString>();
    msg->vformat(format, args);
    m_msg = msg.release();
}

void Error::setMsg(const krwchar* format, va_list args)
{
    delete m_msg;
    m_msg = nullptr;
    if (!format || !*format)
        return;
    // Owned here until formatted: a constructor that throws runs no
    // destructor.
    auto msg = std::make_unique<krString::IString>();
    msg->vformat(format, args);
    m_msg = msg.release();
}

}  // namespace krUtil
