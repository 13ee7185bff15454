/*
 * Checks how a filter decides whether an entity type is allowed. An entry set for exactly that
 * type wins, and a type without one gets the filter's default, which starts as false. The test
 * drives one filter through a chain of states, so each expectation depends on the calls before it.
 */
#include <gtest/gtest.h>

#include "Kernel/DataModel/EntityFilter.h"
#include "KernelTestUtil.h"

using namespace epKernel;
using kerneltest::kernelAddIn;

namespace {

struct FilterTypes {
    kr::Reference<EntityType> a, b, c;
    FilterTypes()
    {
        kernelAddIn();
        bool ok = false;
        a = EntityType::create(krString::intern("filter.A"), kernelAddIn(), krString::intern("Entity"), ok, nullptr);
        // filter.B names filter.A as its base, so A has to be registered first.
        b = EntityType::create(krString::intern("filter.B"), kernelAddIn(), krString::intern("filter.A"), ok, nullptr);
        c = EntityType::create(krString::intern("filter.C"), kernelAddIn(), krString::intern("Entity"), ok, nullptr);
    }
};

}  // namespace

TEST(EntityFilter, DefaultsListsAndInversion)
{
    static FilterTypes t;
    EntityFilter f;
    EXPECT_FALSE(f.allow(*t.a));
    f.setDefault(true);
    EXPECT_TRUE(f.allow(*t.c));
    f.setDefault(false);

    f.setType(*t.a, true);
    EXPECT_TRUE(f.allow(*t.a));
    EXPECT_FALSE(f.allow(*t.b));  // a derived type gets the default
    f.setType(*t.a, false);
    EXPECT_FALSE(f.allow(*t.a));
    f.setType(*t.a, true);
    // Inverting flips the default along with the entries: A goes from true to false, while B and
    // C, which have no entry, go from false to true.
    f.invert();
    EXPECT_FALSE(f.allow(*t.a));
    EXPECT_TRUE(f.allow(*t.b));
    EXPECT_TRUE(f.allow(*t.c));

    EntityFilter copy(f);
    EXPECT_FALSE(copy != f);
    copy.invert();
    EXPECT_TRUE(copy != f);
    EntityFilter assigned;
    assigned = f;
    EXPECT_FALSE(assigned != f);

    // Names: a registered one works, an unknown one changes nothing.
    EntityFilter byName;
    byName.setType(krString::intern("filter.C"), true);
    EXPECT_TRUE(byName.allow(*t.c));
    EntityFilter before(byName);
    byName.setType(krString::intern("filter.unknown"), true);
    EXPECT_FALSE(byName != before);
}
