// The symmetry filter snapshot and its guide-item holder.
#include <gtest/gtest.h>

#include <functional>

#include "AddIns/CommonModel/Core/tests/HandleTestUtil.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/EffectFilters/SymmetryEffectFilter.h"
#include "AddIns/Illustration/SelectionManipulators/SymmetryFilterInfo.h"
#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"

namespace epIllustration {

namespace {

// The function-local static makes the add-in once per process, so the types are registered a
// single time however many benches are built. It is never deleted.
epKernel::AddIn* symmetryAddIn()
{
    static epKernel::AddIn* a = [] {
        auto* made = new epKernel::AddIn("QuendrixQXD:SymmetrySnapshotTest", nullptr, nullptr);
        epKernel::Application::instance().onStartup(made);
        epDC::registerGraphTypes(made);
        EffectFilter::registerType(made);
        SymmetryEffectFilter::registerType(made);
        return made;
    }();
    return a;
}

// The starting values, 6 sections, source 2 and 30 degrees, are distinct and not zero. A mixed-up
// value, or one left at the default of zero, therefore shows. The types are registered before the
// document is created.
struct FilterBench {
    kr::Reference<epKernel::Document> doc;
    kr::Reference<epDC::DCGroup> group;
    kr::Reference<SymmetryEffectFilter> filter;
    FilterBench()
    {
        symmetryAddIn();
        doc = epKernel::Document::create(2);
        group = epDC::DCGroup::create(doc.get(), false, 2);
        filter = SymmetryEffectFilter::create(group.get(), 2);
        filter->setSymmetryType(kRadial);
        filter->setNumRadialSections(6);
        filter->setSourceSectionIndex(2);
        filter->setAngleInDegrees(30.0);
    }
};

} // namespace

TEST(SymmetrySnapshot, ReadsTheFourValuesAndDefaultsToZero)
{
    FilterBench b;
    const FilterInfo info(b.filter.get());
    EXPECT_EQ(info.sections(), 6);
    EXPECT_EQ(info.sourceSections(), 2);
    EXPECT_DOUBLE_EQ(info.angle(), 30.0);
    EXPECT_FALSE(info.isMirror());
    const FilterInfo none;
    EXPECT_EQ(none.sections(), 0);
    EXPECT_EQ(none.angle(), 0.0);
    EXPECT_FALSE(none.isMirror());
    FilterInfo copy;
    copy = info;
    // Compares the copy with the live filter, so one check covers all four values carried over by
    // the assignment.
    EXPECT_FALSE(copy.isChanged(b.filter.get()));
}

TEST(SymmetrySnapshot, ReportsAChangeOnlyWhenOneOfTheFourValuesChanges)
{
    struct Case {
        const char* what;
        std::function<void(SymmetryEffectFilter&)> change;
        bool changed;
    };
    // Origin and indicator are not part of the snapshot, so changing them counts as no change. 390
    // degrees is a full turn more than 30 and must compare equal, while a difference of 1e-7
    // degrees must still count.
    const Case cases[] = {
        {"nothing", [](SymmetryEffectFilter&) {}, false},
        {"origin", [](SymmetryEffectFilter& f) { f.setOriginInCanvasSpace(krLinear::Point2(5, 7)); }, false},
        {"indicator", [](SymmetryEffectFilter& f) { f.setIndicatorEnabled(!f.getIndicatorEnabled()); }, false},
        {"same angle", [](SymmetryEffectFilter& f) { f.setAngleInDegrees(390.0); }, false},
        {"sections", [](SymmetryEffectFilter& f) { f.setNumRadialSections(5); }, true},
        {"angle", [](SymmetryEffectFilter& f) { f.setAngleInDegrees(30.0000001); }, true},
        {"source", [](SymmetryEffectFilter& f) { f.setSourceSectionIndex(1); }, true},
        {"mirror", [](SymmetryEffectFilter& f) { f.setSymmetryType(kBilateral); }, true},
    };
    for (const Case& c : cases) {
        // A new bench for each row keeps one change from carrying over into the next.
        FilterBench b;
        const FilterInfo info(b.filter.get());
        c.change(*b.filter);
        EXPECT_EQ(info.isChanged(b.filter.get()), c.changed) << c.what;
    }
}

// The reverse of the table's last row: the snapshot is taken in mirror mode, and going back to
// radial must be noticed.
TEST(SymmetrySnapshot, AMirrorSnapshotSeesTheSwitchToRadial)
{
    FilterBench b;
    b.filter->setSymmetryType(kBilateral);
    const FilterInfo info(b.filter.get());
    EXPECT_TRUE(info.isMirror());
    EXPECT_FALSE(info.isChanged(b.filter.get()));
    b.filter->setSymmetryType(kRadial);
    EXPECT_TRUE(info.isChanged(b.filter.get()));
}

TEST(SymmetryGuideItems, ACopyClearedLeavesTheOriginalsItemsAlive)
{
    handletest::View view;
    using Item = epCommonModel::DrawItem;
    kr::Reference<Item> a(new Item(view.world, nullptr, Item::eNoEffect, Item::eSlab3));
    kr::Reference<Item> listed(new Item(view.world, nullptr, Item::eNoEffect, Item::eSlab3));
    // The counts before any holder exists are the baseline, and each check below adds the
    // references that the holders should own.
    const int32_t aRefs = a->refs(), listedRefs = listed->refs();
    {
        SymmetryManip held;
        // This holder takes two references on a, in separate slots, and one on listed. The copy
        // doubles that, which gives the aRefs + 4 below.
        held.m_item0 = a;
        held.m_item4 = a;
        held.m_items.push_back(listed);
        SymmetryManip copy(held);
        EXPECT_EQ(copy.m_item0.get(), a.get());
        EXPECT_EQ(copy.m_items.size(), 1);
        EXPECT_EQ(a->refs(), aRefs + 4);
        // Clearing the copy gives back just its own two references on a and one on listed.
        copy.clearAll();
        EXPECT_EQ(copy.m_item0.get(), nullptr);
        EXPECT_EQ(copy.m_item4.get(), nullptr);
        EXPECT_TRUE(copy.m_items.empty());
        EXPECT_EQ(held.m_item0.get(), a.get());
        EXPECT_EQ(held.m_items[0].get(), listed.get());
        EXPECT_EQ(a->refs(), aRefs + 2);
        EXPECT_EQ(listed->refs(), listedRefs + 1);

        SymmetryManip assigned;
        // Assignment must first let go of what the target held: this slot becomes null because it
        // is null in held. One reference each from held's list and the assigned list leaves listed
        // at + 2.
        assigned.m_item1 = listed;
        assigned = held;
        EXPECT_EQ(assigned.m_item1.get(), nullptr);
        EXPECT_EQ(listed->refs(), listedRefs + 2);
        // Assigning through an alias makes this a self-assignment. It must not release the items:
        // two holders with two references each still make + 4.
        SymmetryManip& same = assigned;
        assigned = same;
        EXPECT_EQ(a->refs(), aRefs + 4);
    }
    // All holders are gone here, so any reference leaked or released twice would show as a count
    // off the baseline.
    EXPECT_EQ(a->refs(), aRefs);
    EXPECT_EQ(listed->refs(), listedRefs);
}

} // namespace epIllustration
