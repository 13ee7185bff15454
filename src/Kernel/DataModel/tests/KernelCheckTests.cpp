// The application-dictionary key mark.
#include <gtest/gtest.h>

#include "Kernel/DataModel/KernelChecks.h"

TEST(KernelChecks, OnlyKeysThatBeginWithTheMarkAreApplicationDictionaryKeys)
{
    struct Case {
        const char16_t* key;
        bool expected;
    } cases[] = {{u"@x", true}, {u"@", true}, {u"x@", false}, {u"", false}, {u" @x", false}};
    for (const Case& c : cases)
        EXPECT_EQ(epKernel::isAppDictionaryKey(krString::IString(c.key)), c.expected);
}
