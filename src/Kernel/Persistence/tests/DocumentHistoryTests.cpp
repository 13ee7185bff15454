// What a saved file holds after the user's history: saves after undo and
// redo, groups still in the file (locked or not), links across groups in
// any load order, same-named instances, a source file replaced behind the
// document's back, the identity after Save As, and a random walk of edits,
// undos, redos and saves that reopens every save and compares.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/DocumentIdentity.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/KeyNode.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/FileFilter.h"
#include "Kernel/Persistence/NativeFileFilter.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFPackage.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Persistence/tests/PFTestUtil.h"

using namespace epKernel;

namespace dochisttest {

krString::IString dhWide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }
std::string dhNarrow(const krString::IString& s) { return s.asUTF8() ? s.asUTF8() : ""; }
krString::DynamicIString dhName(const std::string& s) { return krString::intern_dynamic(dhWide(s)); }

std::string dhSlurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool dhExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// A stored entity with one stored value and a link to an entity of another
// group.
class DhItem : public Entity {
public:
    DhItem() = default;
    explicit DhItem(IPFContext& c) : Entity(c) {}
    static kr::Reference<Entity> createEntity(Group*, int) { return kr::Reference<Entity>(new DhItem()); }
    const EntityType& getType() const override { return *type(); }
    static EntityType* type()
    {
        static EntityType* made = [] {
            static Creator<DhItem> creator;
            kr::Reference<EntityType> t = EntityType::create("dochisttest.Item", pftest::kernelAddIn(), "Entity", &creator);
            TypeRegistry::get()->registerType(kr::Reference<Type>(t.get()));
            kr::Reference<MemberDescHelper> r1 =
                MemberDescHelper::registerEntitySchema(1, eSchemaVersion1, eSchemaWritten, t.get(), true);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
            r1->addExplicitMemDesc("value", "Int", static_cast<int64_t>(offsetof(DhItem, value)), -1,
                                   kMemberPersistent);
            r1->addExplicitMemDesc("link", "XGroupBase", static_cast<int64_t>(offsetof(DhItem, link)), -1,
                                   kMemberPersistent);
#pragma GCC diagnostic pop
            return t.get();
        }();
        return made;
    }
    int32_t value = 0;
    XGroupBase link;
};

// The view whose transactions the edits run in.
struct DhView {
    kr::Reference<OccurrenceRoot> root;
    DhView() : root(OccurrenceRoot::create(nullptr)) {}
    ~DhView() { resetActiveOccurrenceRoot(nullptr); }
    Transaction* start() { return startTransaction(root.get(), krString::intern_dynamic(krString::IString(u"edit"))); }
    void end(Transaction* t) { endTransaction(root.get(), t); }
    bool undo() { return undoTransaction(root.get(), nullptr); }
    bool redo() { return redoTransaction(root.get(), nullptr); }
};

kr::Reference<DhItem> dhAddItem(Group* group, int32_t value, const char* name = nullptr)
{
    kr::Reference<DhItem> item(new DhItem());
    item->value = value;
    group->addEntity(kr::Reference<Entity>(item.get()), true);
    if (name)
        item->setName(dhName(name), -1);
    return item;
}

// A new document of transactable groups; the document holds none of them,
// so the struct does.
struct DhDoc {
    kr::Reference<Document> doc;
    std::vector<kr::Reference<Group>> groups;
    DhDoc()
    {
        pftest::kernelAddIn();
        DhItem::type();
        doc = Document::create(2);
    }
    Group* addGroup(const char* name)
    {
        kr::Reference<Group> g = Group::create(doc.get(), 2);
        g->setName(dhName(name), -1);
        groups.push_back(g);
        if (groups.size() == 1)
            doc->setDefaultGroup(g->getId());
        return g.get();
    }
};

// Save and Save As as the user's commands run them: through the native
// filter. The filter's error text, if any, comes back in why.
bool dhSaveThroughFilter(Document* doc, FileFilterExecuteContext::EExecuteFlag flag, const std::string& path,
                         std::string* why = nullptr)
{
    const std::string target = path.empty() ? dhNarrow(doc->getFilename()) : path;
    kr::Reference<FileFilterExecuteContext> c =
        FileFilterExecuteContext::create(flag, krOS::Filename(dhWide(target)), nullptr);
    c->setDocument(doc);
    const bool ok = saveNativeStreamFile(dhWide(target), c, true) && c->ok();
    if (why)
        *why = dhNarrow(c->getErrDescription());
    return ok;
}

bool dhSaveAs(Document* doc, const std::string& path, std::string* why = nullptr)
{
    return dhSaveThroughFilter(doc, FileFilterExecuteContext::eSaveAs, path, why);
}

bool dhSave(Document* doc, std::string* why = nullptr)
{
    return dhSaveThroughFilter(doc, FileFilterExecuteContext::eSave, "", why);
}

// Open as the user's Open does: the summary and the default group.
kr::Reference<Document> dhOpen(const std::string& path)
{
    kr::Reference<FileFilterExecuteContext> c =
        FileFilterExecuteContext::create(FileFilterExecuteContext::eOpen, krOS::Filename(dhWide(path)), nullptr);
    return openNativeStreamFile(dhWide(path), c, true);
}

std::vector<Group*> dhGroups(Document* doc)
{
    std::vector<Group*> out;
    kr::vector<Entity*> members;
    doc->getAllMembers(members);
    for (Entity* e : members)
        if (e && e->isGroup() && e != doc)
            out.push_back(static_cast<Group*>(e));
    std::sort(out.begin(), out.end(), [](Group* a, Group* b) { return a->getId() < b->getId(); });
    return out;
}

bool dhLoadAll(Document* doc)
{
    bool ok = true;
    for (Group* g : dhGroups(doc))
        ok = doc->load(g) && ok;
    return ok;
}

// The target a link leads to, as "group/entity" identifiers, or what is missing.
std::string dhLinkText(const XGroupBase& link)
{
    EntityKeyNode* leaf = link.getKey();
    if (!leaf)
        return "-";
    Entity* target = link.getTarget();
    if (!target)
        return "unresolved";
    Group* g = target->getMembership();
    std::string path;
    for (InstanceKeyNode* p = leaf->getParent(); p && p->getParent(); p = p->getParent())
        path = std::to_string(p->getEntity() ? p->getEntity()->getId() : 0) + ">" + path;
    return path + std::to_string(g ? g->getId() : 0) + "/" + std::to_string(target->getId());
}

// The links whose key node has not found its target by itself (without
// being asked through the path), as "client identifier" words.
std::string dhLinksWaiting(Document* doc)
{
    std::string out;
    for (Group* g : dhGroups(doc)) {
        kr::vector<Entity*> members;
        g->getAllMembers(members);
        for (Entity* e : members)
            if (auto* item = dynamic_cast<DhItem*>(e))
                if (item->link.getKey() && !item->link.getKey()->getEntity()) {
                    out += ' ';
                    out += std::to_string(item->getId());
                }
    }
    return out;
}

// Everything the user sees of the document, one line per entity.
std::string dhState(Document* doc)
{
    std::ostringstream out;
    for (Group* g : dhGroups(doc)) {
        out << "group " << g->getId() << " " << dhNarrow(g->getName().str()) << (g->isLocked() ? " locked" : "")
            << "\n";
        kr::vector<Entity*> members;
        g->getAllMembers(members);
        std::vector<Entity*> sorted(members.begin(), members.end());
        std::sort(sorted.begin(), sorted.end(), [](Entity* a, Entity* b) { return a->getId() < b->getId(); });
        for (Entity* e : sorted) {
            out << "  " << e->getId() << " '" << dhNarrow(e->getName().str()) << "' #" << e->getUnique()
                << (e->isVisible() ? "" : " hidden");
            if (auto* item = dynamic_cast<DhItem*>(e))
                out << " = " << item->value << " -> " << dhLinkText(item->link);
            if (auto* instance = dynamic_cast<Instance*>(e))
                out << " shows " << (instance->getGroupIfBound() ? instance->getGroupIfBound()->getId() : 0);
            out << "\n";
        }
    }
    return out.str();
}

std::string dhReopenedState(const std::string& path)
{
    kr::Reference<Document> back = dhOpen(path);
    if (back.isNull())
        return "(does not open)";
    if (!dhLoadAll(back.get()))
        return "(a group does not load)";
    return dhState(back.get());
}

DhItem* dhItemOf(Group* g, uint64_t id) { return dynamic_cast<DhItem*>(g->getEntity(EntityKey(id))); }

}  // namespace dochisttest

using namespace dochisttest;

// ---- saves after undo and redo ------------------------------------------------------------------

// The file after Save holds what the user sees, whichever of the steps since
// the last save were undone or redone.
TEST(DocumentHistory, ASaveAfterUndoOrRedoWritesWhatIsShown)
{
    struct Case {
        const char* what;
        const char* script;  // e edit, s save, u undo, r redo
        bool lock;           // the edit locks and unlocks the group, else shows and hides a member
    } cases[] = {
        {"undo after a save", "seesus", false},
        {"redo after a save", "seeusrs", false},
        {"undo past the save", "seseuus", false},
        {"undo and redo back to the saved state", "seesurs", false},
        {"a lock alone", "ses", true},
        {"undo of a lock after a save", "seesus", true},
        {"redo of a lock after a save", "seeusrs", true},
    };
    for (const Case& c : cases) {
        pftest::TempFolder dir;
        DhView view;
        DhDoc d;
        Group* main = d.addGroup("Main");
        kr::Reference<DhItem> a = dhAddItem(main, 1, "A");
        a->setTransactable(true);
        dhAddItem(d.addGroup("Side"), 2, "B");
        const std::string path = dir / "doc.ils";
        ASSERT_TRUE(dhSaveAs(d.doc.get(), path)) << c.what;
        bool visible = true;
        for (const char* step = c.script; *step; ++step) {
            switch (*step) {
            case 'e': {
                Transaction* t = view.start();
                visible = !visible;
                if (c.lock)
                    main->setLocked(!visible);
                else
                    a->setVisible(visible);
                view.end(t);
                break;
            }
            case 's': ASSERT_TRUE(dhSave(d.doc.get())) << c.what; break;
            case 'u': ASSERT_TRUE(view.undo()) << c.what; break;
            case 'r': ASSERT_TRUE(view.redo()) << c.what; break;
            }
            if (*step == 's') {
                EXPECT_EQ(dhReopenedState(path), dhState(d.doc.get())) << c.what << ", save at " << step - c.script;
            }
        }
    }
}

// ---- groups still in the file ------------------------------------------------------------------

// A group that was never loaded is copied from the file it is still in,
// locked or not, by Save and by Save As.
TEST(DocumentHistory, GroupsNotLoadedAreCopiedLockedOrNot)
{
    for (bool saveAs : {false, true}) {
        pftest::TempFolder dir;
        const std::string path = dir / "doc.ils";
        std::string saved;
        uint64_t mainId = 0, itemId = 0;
        {
            DhDoc d;
            Group* main = d.addGroup("Main");
            mainId = main->getId();
            itemId = dhAddItem(main, 1, "A")->getId();
            for (int i = 0; i < 3; ++i) {
                Group* g = d.addGroup(("Side" + std::to_string(i)).c_str());
                dhAddItem(g, 10 + i, "B");
                g->setLocked(i != 1);
            }
            ASSERT_TRUE(dhSaveAs(d.doc.get(), path));
            saved = dhReopenedState(path);
        }
        kr::Reference<Document> opened = dhOpen(path);
        ASSERT_FALSE(opened.isNull());
        int waiting = 0;
        for (Group* g : dhGroups(opened.get()))
            waiting += g->getLoadStatus() == Group::eSummaryOnly && g->isLocked();
        ASSERT_EQ(waiting, 2);
        // A change in the default group only.
        Group* main = opened->getGroup(EntityKey(mainId));
        ASSERT_NE(main, nullptr);
        DhItem* item = dhItemOf(main, itemId);
        ASSERT_NE(item, nullptr);
        item->value = 99;
        main->setDirtyPersistence(true, false);
        opened->setNeedSave(true);
        const std::string target = saveAs ? dir / "copy.ils" : path;
        std::string why;
        ASSERT_TRUE(saveAs ? dhSaveAs(opened.get(), target, &why) : dhSave(opened.get(), &why))
            << (saveAs ? "Save As: " : "Save: ") << why;
        // The file as first saved, with the one change.
        std::string expected = saved;
        const std::string was = std::to_string(itemId) + " 'A' #0 = 1 ";
        ASSERT_NE(expected.find(was), std::string::npos) << saved;
        expected.replace(expected.find(was), was.size(), std::to_string(itemId) + " 'A' #0 = 99 ");
        EXPECT_EQ(dhReopenedState(target), expected) << (saveAs ? "Save As" : "Save");
    }
}

// ---- the source replaced -----------------------------------------------------------------------

// Groups not loaded are copied from the file the document was opened from:
// when another file stands there now, the save fails, says why, and leaves
// the target as it was. With everything in memory nothing is copied, and
// Save As writes the document whole.
TEST(DocumentHistory, ASourceReplacedOnDiskFailsTheSaveAndLeavesTheTarget)
{
    struct Case {
        const char* what;
        bool saveAs;
        bool allLoaded;
    } cases[] = {{"Save As", true, false}, {"Save", false, false}, {"Save As, all loaded", true, true}};
    for (const Case& c : cases) {
        pftest::TempFolder dir;
        const std::string path = dir / "doc.ils";
        const std::string other = dir / "other.ils";
        uint64_t mainId = 0;
        {
            DhDoc d;
            Group* main = d.addGroup("Main");
            mainId = main->getId();
            dhAddItem(main, 1, "A");
            dhAddItem(d.addGroup("Side"), 2, "B");
            ASSERT_TRUE(dhSaveAs(d.doc.get(), path));
        }
        {
            // Another document of the same shape, saved to another file.
            DhDoc d;
            Group* main = d.addGroup("Main");
            dhAddItem(main, 5, "A");
            dhAddItem(d.addGroup("Else"), 6, "C");
            ASSERT_TRUE(dhSaveAs(d.doc.get(), other));
        }
        kr::Reference<Document> opened = dhOpen(path);
        ASSERT_FALSE(opened.isNull());
        if (c.allLoaded) {
            ASSERT_TRUE(dhLoadAll(opened.get()));
        }
        ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
        const std::string replaced = dhSlurp(path);
        opened->getGroup(EntityKey(mainId))->setDirtyPersistence(true, false);
        opened->setNeedSave(true);
        const std::string target = c.saveAs ? dir / "copy.ils" : path;
        std::string why;
        const bool saved = c.saveAs ? dhSaveAs(opened.get(), target, &why) : dhSave(opened.get(), &why);
        if (c.allLoaded) {
            EXPECT_TRUE(saved) << c.what << ": " << why;
            EXPECT_EQ(dhReopenedState(target), dhState(opened.get())) << c.what;
            continue;
        }
        EXPECT_FALSE(saved) << c.what;
        EXPECT_NE(why.find("replaced"), std::string::npos) << c.what << ": " << why;
        if (c.saveAs) {
            EXPECT_FALSE(dhExists(target)) << c.what;
        }
        EXPECT_TRUE(dhSlurp(path) == replaced) << c.what;
        EXPECT_TRUE(opened->doesNeedSave()) << c.what;
    }
}

// ---- identity after Save As ---------------------------------------------------------------------

// The file written by Save As carries the identity the document reports,
// changed or not, and the original keeps its own.
TEST(DocumentHistory, SaveAsWritesTheIdentityTheDocumentReports)
{
    for (bool changed : {false, true}) {
        pftest::TempFolder dir;
        const std::string path = dir / "doc.ils";
        {
            DhDoc d;
            dhAddItem(d.addGroup("Main"), 1, "A");
            dhAddItem(d.addGroup("Side"), 2, "B");
            ASSERT_TRUE(dhSaveAs(d.doc.get(), path));
        }
        kr::Reference<Document> opened = dhOpen(path);
        ASSERT_FALSE(opened.isNull());
        const std::string before = dhNarrow(opened->getDocumentId().getUuidAsString());
        if (changed) {
            opened->getDefaultGroup()->setDirtyPersistence(true, false);
            opened->setNeedSave(true);
        }
        const std::string copy = dir / "copy.ils";
        ASSERT_TRUE(dhSaveAs(opened.get(), copy));
        const std::string now = dhNarrow(opened->getDocumentId().getUuidAsString());
        EXPECT_NE(now, before);
        kr::Reference<Document> back = dhOpen(copy);
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(dhNarrow(back->getDocumentId().getUuidAsString()), now) << (changed ? "changed" : "unchanged");
        EXPECT_EQ(dhNarrow(back->getFilename()), copy);
        kr::Reference<Document> original = dhOpen(path);
        ASSERT_FALSE(original.isNull());
        EXPECT_EQ(dhNarrow(original->getDocumentId().getUuidAsString()), before);
    }
}

// ---- links across groups ------------------------------------------------------------------------

namespace dochisttest {

// Links from two groups into a third through instances of it; the link in
// the third's neighbour goes through an instance of a group that itself
// shows the third.
struct DhLinkedDoc : DhDoc {
    Group *main, *second, *part;
    DhLinkedDoc()
    {
        main = addGroup("Main");
        second = addGroup("Second");
        part = addGroup("Part");
        kr::Reference<DhItem> nut = dhAddItem(part, 5, "Nut");
        kr::Reference<DhItem> bolt = dhAddItem(part, 6);
        kr::Reference<Instance> inSecond = Instance::create(second, 0);
        inSecond->setGroup(part);
        kr::Reference<Instance> inMain = Instance::create(main, 0);
        inMain->setGroup(part);
        kr::Reference<DhItem> fromSecond = dhAddItem(second, 1, "FromSecond");
        fromSecond->link = XGroupBase(inSecond.get(), nut.get(), fromSecond.get());
        kr::Reference<DhItem> fromMain = dhAddItem(main, 2, "FromMain");
        fromMain->link = XGroupBase(inMain.get(), bolt.get(), fromMain.get());
    }
};

}  // namespace dochisttest

// After reopening, every link finds its target once the groups are loaded,
// whichever group the file opens with and in whichever order the others
// load.
TEST(DocumentHistory, LinksAcrossGroupsResolveInEveryLoadOrder)
{
    pftest::TempFolder dir;
    for (int byDefault = 0; byDefault < 3; ++byDefault) {
        const std::string path = dir / ("doc" + std::to_string(byDefault) + ".ils");
        std::string shown;
        std::vector<uint64_t> ids;
        {
            DhLinkedDoc d;
            for (Group* g : {d.main, d.second, d.part})
                ids.push_back(g->getId());
            d.doc->setDefaultGroup(ids[byDefault]);
            shown = dhState(d.doc.get());
            ASSERT_EQ(shown.find("unresolved"), std::string::npos) << shown;
            ASSERT_TRUE(dhSaveAs(d.doc.get(), path));
        }
        std::vector<int> order = {0, 1, 2};
        do {
            kr::Reference<Document> back = dhOpen(path);
            ASSERT_FALSE(back.isNull());
            std::string loaded;
            for (int i : order) {
                ASSERT_TRUE(back->load(back->getGroup(EntityKey(ids[i]))));
                loaded += std::to_string(i);
            }
            EXPECT_EQ(dhLinksWaiting(back.get()), "") << "opened with " << byDefault << ", loaded " << loaded;
            EXPECT_EQ(dhState(back.get()), shown) << "opened with " << byDefault << ", loaded " << loaded;
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

namespace dochisttest {

// Two instances named "Fill" showing two groups, links through each (the
// second instance's made first, so neither path is merely the first one
// made), and a link from another group through an instance of one of
// them. The stored file of the tests below was saved from it.
struct DhFillDoc : DhDoc {
    Group *main, *left, *right, *side;
    kr::Reference<DhItem> nut, bolt, toBolt, toNut, fromSide;
    kr::Reference<Instance> first, second, shown;
    DhFillDoc()
    {
        main = addGroup("Main");
        left = addGroup("Left");
        right = addGroup("Right");
        side = addGroup("Side");
        nut = dhAddItem(left, 5, "Nut");
        bolt = dhAddItem(right, 6, "Bolt");
        first = Instance::create(main, 0);
        first->setGroup(left);
        first->setName(dhName("Fill"), -1);
        second = Instance::create(main, 0);
        second->setGroup(right);
        second->setName(dhName("Fill"), -1);
        toBolt = dhAddItem(main, 1, "ToBolt");
        toBolt->link = XGroupBase(second.get(), bolt.get(), toBolt.get());
        toNut = dhAddItem(main, 2, "ToNut");
        toNut->link = XGroupBase(first.get(), nut.get(), toNut.get());
        shown = Instance::create(side, 0);
        shown->setGroup(right);
        fromSide = dhAddItem(side, 3, "FromSide");
        fromSide->link = XGroupBase(shown.get(), bolt.get(), fromSide.get());
    }
};

}  // namespace dochisttest

// Two instances of one name tell their paths apart: a link through either
// reopens through the same instance, and so does a file saved again.
TEST(DocumentHistory, SameNamedInstancesKeepTheirPaths)
{
    pftest::TempFolder dir;
    const std::string path = dir / "doc.ils";
    std::string shown;
    {
        DhFillDoc d;
        ASSERT_NE(d.first->getUnique(), d.second->getUnique());
        shown = dhState(d.doc.get());
        ASSERT_EQ(shown.find("unresolved"), std::string::npos) << shown;
        EXPECT_EQ(dhLinkText(d.toBolt->link), std::to_string(d.second->getId()) + ">" +
                                                   std::to_string(d.right->getId()) + "/" +
                                                   std::to_string(d.bolt->getId()));
        ASSERT_TRUE(dhSaveAs(d.doc.get(), path));
    }
    EXPECT_EQ(dhReopenedState(path), shown);
    // Saved again from the reopened document, everything written afresh.
    kr::Reference<Document> back = dhOpen(path);
    ASSERT_FALSE(back.isNull());
    ASSERT_TRUE(dhLoadAll(back.get()));
    for (Group* g : dhGroups(back.get()))
        g->setDirtyPersistence(true, true);
    back->setNeedSave(true);
    const std::string again = dir / "again.ils";
    ASSERT_TRUE(dhSaveAs(back.get(), again));
    EXPECT_EQ(dhReopenedState(again), shown);
}

namespace dochisttest {

// Links to the second and the first of two members named "Bolt", from the
// default group and from another, through instances of the bolts' group.
struct DhNamesakeDoc : DhDoc {
    Group *main, *side, *part;
    kr::Reference<DhItem> first, second, toSecond, toFirst;
    DhNamesakeDoc()
    {
        main = addGroup("Main");
        side = addGroup("Side");
        part = addGroup("Part");
        first = dhAddItem(part, 5, "Bolt");
        second = dhAddItem(part, 6, "Bolt");
        kr::Reference<Instance> inMain = Instance::create(main, 0);
        inMain->setGroup(part);
        kr::Reference<Instance> inSide = Instance::create(side, 0);
        inSide->setGroup(part);
        toSecond = dhAddItem(main, 1, "ToSecond");
        toSecond->link = XGroupBase(inMain.get(), second.get(), toSecond.get());
        toFirst = dhAddItem(side, 2, "ToFirst");
        toFirst->link = XGroupBase(inSide.get(), first.get(), toFirst.get());
    }
};

}  // namespace dochisttest

// A group saved from memory while its links' targets are still in the
// file keeps which member of the name each link leads to.
TEST(DocumentHistory, LinksToNamesakesSurviveASaveWithTheirTargetsUnloaded)
{
    pftest::TempFolder dir;
    const std::string path = dir / "doc.ils";
    std::string shown;
    std::vector<uint64_t> ids;
    {
        DhNamesakeDoc d;
        ASSERT_NE(d.first->getUnique(), d.second->getUnique());
        for (Group* g : {d.main, d.side, d.part})
            ids.push_back(g->getId());
        shown = dhState(d.doc.get());
        ASSERT_EQ(shown.find("unresolved"), std::string::npos) << shown;
        ASSERT_TRUE(dhSaveAs(d.doc.get(), path));
    }
    // Which groups are loaded and saved from memory; the rest stay in the file.
    const std::vector<std::vector<int>> loads = {{0}, {1}, {0, 1}, {1, 2}};
    for (const std::vector<int>& load : loads) {
        std::string loaded;
        for (int i : load)
            loaded += std::to_string(i);
        SCOPED_TRACE("loaded " + loaded);
        const std::string copy = dir / ("doc" + loaded + ".ils");
        {
            std::ofstream(copy, std::ios::binary) << dhSlurp(path);
        }
        {
            kr::Reference<Document> back = dhOpen(copy);
            ASSERT_FALSE(back.isNull());
            for (int i : load) {
                Group* g = back->getGroup(EntityKey(ids[static_cast<size_t>(i)]));
                ASSERT_TRUE(back->load(g));
                g->setDirtyPersistence(true, true);
            }
            back->setNeedSave(true);
            std::string why;
            ASSERT_TRUE(dhSave(back.get(), &why)) << why;
        }
        EXPECT_EQ(dhReopenedState(copy), shown);
    }
}

// ---- a file written before ---------------------------------------------------------------------

// The file was written by the build before paths kept members of one name
// apart and before links waited for their groups: it opens with every link
// through the instance it was saved through, in every load order.
TEST(DocumentHistory, AFileWrittenBeforeOpensWithEveryLinkInPlace)
{
    if (const char* out = std::getenv("KR_WRITE_HISTORY_DOCUMENT")) {
        DhFillDoc d;
        ASSERT_TRUE(dhSaveAs(d.doc.get(), out));
        GTEST_SKIP() << "written " << out;
    }
    const char* data = std::getenv("KR_TEST_DATA_DIR");
    ASSERT_NE(data, nullptr);
    const std::string stored = std::string(data) + "/history-document.ils";
    ASSERT_TRUE(dhExists(stored));
    pftest::TempFolder dir;
    const std::string path = dir / "stored.ils";
    {
        std::ofstream(path, std::ios::binary) << dhSlurp(stored);
    }
    std::string shown;
    std::vector<uint64_t> ids;
    {
        DhFillDoc d;
        shown = dhState(d.doc.get());
        for (Group* g : dhGroups(d.doc.get()))
            ids.push_back(g->getId());
    }
    ASSERT_EQ(shown.find("unresolved"), std::string::npos) << shown;
    std::vector<size_t> order(ids.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    do {
        kr::Reference<Document> back = dhOpen(path);
        ASSERT_FALSE(back.isNull());
        std::string loaded;
        for (size_t i : order) {
            ASSERT_TRUE(back->load(back->getGroup(EntityKey(ids[i]))));
            loaded += std::to_string(i);
        }
        EXPECT_EQ(dhLinksWaiting(back.get()), "") << "loaded " << loaded;
        EXPECT_EQ(dhState(back.get()), shown) << "loaded " << loaded;
    } while (std::next_permutation(order.begin(), order.end()));
}

// ---- a random walk through a document's history --------------------------------------------

namespace dochisttest {

// A seeded walk of edits, undos, redos, saves, loads of groups on first use
// and reopenings; after every save the file reopened shows exactly what the
// document showed. Bounded by its step count, the same walk on every run.
class DhWalk {
public:
    DhWalk(uint32_t seed, const pftest::TempFolder& dir)
        : m_rng(seed), m_paths{dir / "walk-a.ils", dir / "walk-b.ils"}
    {
        m_view.reset(new DhView());
        m_made.reset(new DhLinkedDoc());
        m_doc = m_made->doc;
        for (Group* g : {m_made->main, m_made->second, m_made->part})
            g->setTransactable(true);
        for (Group* g : dhGroups(m_doc.get())) {
            kr::vector<Entity*> members;
            g->getAllMembers(members);
            for (Entity* e : members)
                e->setTransactable(true);
        }
        m_path = m_paths[0];
    }

    ~DhWalk()
    {
        m_view.reset();
        m_doc = kr::Reference<Document>();
    }

    // Runs the steps; the first difference found ends the walk with a
    // description of the steps that led to it.
    std::string run(int steps)
    {
        if (!saveAs(m_path))
            return "the first Save As failed";
        for (int step = 0; step < steps; ++step) {
            const uint32_t pick = next(100);
            std::string failure;
            if (pick < 58) {
                edit();
            } else if (pick < 76) {
                m_view->undo();
                m_log += "u";
            } else if (pick < 89) {
                m_view->redo();
                m_log += "r";
            } else if (pick < 94) {
                failure = saveAndCompare(false);
            } else if (pick < 95) {
                failure = saveAndCompare(true);
            } else if (pick < 98) {
                loadOneGroup();
            } else {
                failure = reopen();
            }
            if (!failure.empty())
                return "step " + std::to_string(step) + ": " + failure + "\nsteps: " + m_log;
        }
        return "";
    }

    int saves() const { return m_compared; }

private:
    uint32_t next(uint32_t n) { return static_cast<uint32_t>(m_rng() % n); }

    std::vector<Group*> loadedGroups() const
    {
        std::vector<Group*> out;
        for (Group* g : dhGroups(m_doc.get()))
            if (g->getLoadStatus() != Group::eSummaryOnly)
                out.push_back(g);
        return out;
    }

    std::vector<DhItem*> itemsOf(Group* g) const
    {
        std::vector<DhItem*> out;
        kr::vector<Entity*> members;
        g->getAllMembers(members);
        for (Entity* e : members)
            if (auto* item = dynamic_cast<DhItem*>(e))
                out.push_back(item);
        std::sort(out.begin(), out.end(), [](DhItem* a, DhItem* b) { return a->getId() < b->getId(); });
        return out;
    }

    // One step of the user's: one to three changes in one transaction.
    void edit()
    {
        std::vector<Group*> groups = loadedGroups();
        if (groups.empty())
            return;
        Transaction* t = m_view->start();
        const uint32_t changes = 1 + next(3);
        for (uint32_t i = 0; i < changes; ++i) {
            Group* g = groups[next(static_cast<uint32_t>(groups.size()))];
            std::vector<DhItem*> items = itemsOf(g);
            const uint32_t kind = next(items.empty() ? 1 : 6);
            if (kind == 0) {
                // Made as the kernel makes entities: recorded as created,
                // so that the history owns it once its creation is undone.
                kr::Reference<DhItem> item(new DhItem());
                item->value = static_cast<int32_t>(next(1000));
                item->setTransactable(true);
                item->notifyEntityCreated();
                g->addEntity(kr::Reference<Entity>(item.get()), true);
                m_log += "a";
                continue;
            }
            DhItem* item = items[next(static_cast<uint32_t>(items.size()))];
            if (kind == 1 || kind == 2) {
                item->setVisible(!item->isVisible());
                m_log += "v";
            } else if (kind == 3) {
                static const char* const names[] = {"A", "B", "Nut"};
                item->setName(dhName(names[next(3)]), -1);
                m_log += "n";
            } else if (kind == 4) {
                g->removeEntity(item);
                m_log += "d";
            } else {
                g->setLocked(!g->isLocked());
                m_log += "l";
            }
        }
        m_view->end(t);
    }

    void loadOneGroup()
    {
        std::vector<Group*> waiting;
        for (Group* g : dhGroups(m_doc.get()))
            if (g->getLoadStatus() == Group::eSummaryOnly)
                waiting.push_back(g);
        if (waiting.empty())
            return;
        m_doc->load(waiting[next(static_cast<uint32_t>(waiting.size()))]);
        m_log += "o";
    }

    bool saveAs(const std::string& path)
    {
        std::string why;
        const bool ok = dhSaveAs(m_doc.get(), path, &why);
        if (ok)
            m_path = path;
        return ok;
    }

    // The file's groups that the document has loaded, read as the document
    // shows them.
    std::string reopenedAsShown(const std::string& path)
    {
        kr::Reference<Document> back = dhOpen(path);
        if (back.isNull())
            return "(does not open)";
        for (Group* g : dhGroups(m_doc.get()))
            if (g->getLoadStatus() != Group::eSummaryOnly)
                if (Group* mine = back->getGroup(EntityKey(g->getId())); !mine || !back->load(mine))
                    return "(group " + std::to_string(g->getId()) + " does not load)";
        return dhState(back.get());
    }

    std::string saveAndCompare(bool asOther)
    {
        const std::string shown = dhState(m_doc.get());
        const std::string target = asOther ? m_paths[m_path == m_paths[0] ? 1 : 0] : m_path;
        m_log += asOther ? "S" : "s";
        std::string why;
        const bool ok = asOther ? dhSaveAs(m_doc.get(), target, &why) : dhSave(m_doc.get(), &why);
        if (!ok)
            return "the save failed: " + why;
        m_path = target;
        if (dhState(m_doc.get()) != shown)
            return "the save changed the document:\n" + shown + "became\n" + dhState(m_doc.get());
        const std::string back = reopenedAsShown(m_path);
        ++m_compared;
        if (back != shown)
            return "the file shows\n" + back + "the document showed\n" + shown;
        return "";
    }

    // Save, then go on with the file reopened: its groups load on first use.
    std::string reopen()
    {
        const std::string failure = saveAndCompare(false);
        if (!failure.empty())
            return failure;
        kr::Reference<Document> back = dhOpen(m_path);
        if (back.isNull())
            return "the saved file does not open";
        m_log += "R";
        m_view.reset();
        m_made.reset();
        m_doc = back;
        m_view.reset(new DhView());
        return "";
    }

    std::mt19937 m_rng;
    const std::string m_paths[2];
    std::string m_path;
    std::unique_ptr<DhView> m_view;
    std::unique_ptr<DhLinkedDoc> m_made;
    kr::Reference<Document> m_doc;
    std::string m_log;
    int m_compared = 0;
};

}  // namespace dochisttest

TEST(DocumentHistory, ARandomWalkOfEditsUndosRedosAndSavesKeepsEveryFileAsShown)
{
    for (uint32_t seed : {1u, 2u}) {
        pftest::TempFolder dir;
        DhWalk walk(seed, dir);
        EXPECT_EQ(walk.run(1500), "") << "seed " << seed;
        EXPECT_GT(walk.saves(), 60) << "seed " << seed;
    }
}
