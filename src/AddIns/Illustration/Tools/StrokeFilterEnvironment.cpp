/*
 * Parses environment variables with from_chars and writes the caller's variable only after every
 * check has passed, so an unset or malformed one leaves the earlier setting intact.
 */
#include "AddIns/Illustration/Tools/StrokeFilterEnvironment.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace epIllustration {

namespace {

void warn(const char* variable, const char* text, const char* wanted)
{
    std::fprintf(stderr, "warning: %s=\"%s\" is not %s; the setting stays as it was\n", variable, text, wanted);
}

}  // namespace

bool readPositiveSetting(const char* variable, double& value)
{
    const char* text = std::getenv(variable);
    if (!text)
        return false;
    const char* end = text + std::strlen(text);
    double v = 0;
    // from_chars reads the C locale whatever the process locale is.
    const std::from_chars_result r = std::from_chars(text, end, v, std::chars_format::general);
    // The end test rejects trailing text, so "20px" fails although 20 was read. Overflow shows up
    // in ec, and "inf" parses but fails isfinite.
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v) || !(v > 0)) {
        warn(variable, text, "a finite decimal above 0");
        return false;
    }
    value = v;
    return true;
}

bool readSwitchSetting(const char* variable, bool& value)
{
    const char* text = std::getenv(variable);
    if (!text)
        return false;
    const char* end = text + std::strlen(text);
    long long v = 0;
    const std::from_chars_result r = std::from_chars(text, end, v);
    if (r.ec != std::errc() || r.ptr != end) {
        warn(variable, text, "a whole number");
        return false;
    }
    // Any other whole number, such as 0 or 2, is valid and switches the setting off without a
    // warning.
    value = v == 1;
    return true;
}

}  // namespace epIllustration
