// Fill descriptions: defaults, what each edit marks dirty and announces,
// the undo reports to the fill tool, storage across revisions, and fills
// bound to text items.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/VectorUtilities/FillToolServices.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Persistence/PFPackage.h"
#include "OperatorTestUtil.h"

using epIllustration::ColorSequence;
using epIllustration::FillContext;
using epIllustration::FillInfo;
using epIllustration::FillWarpContext;
using epIllustration::TextFillInfo;
using krLinear::Point2;

namespace filltest {

// Registers the stored types once and returns the add-in that holds them. It has to run before a
// fill is created or read; the static keeps a second test from registering again. The colour
// sequence type goes first, because fills have a member of that type.
epKernel::AddIn* fillAddIn()
{
    static epKernel::AddIn* a = [] {
        epKernel::AddIn* made = optest::addIn();
        epIllustration::ColorSequenceType::registerType(made);
        FillInfo::registerType(made);
        TextFillInfo::registerType(made);
        return made;
    }();
    return a;
}

// Keeps the key positions that the tool's signals carry, in the order they arrive, so a test can
// tell a missing report from a doubled one.
struct Recorder {
    std::vector<double> added, removed;
    std::vector<std::pair<double, double>> moved;
    void onAdded(double x) { added.push_back(x); }
    void onRemoved(double x) { removed.push_back(x); }
    void onMoved(double a, double b) { moved.push_back({a, b}); }
};

struct WarpTool;

// A fill tool that only listens: the constructor connects its three key signals to its own
// recorder. A null parent means that the tool does not work under a fill warp tool, which decides
// whether added and removed keys are reported.
struct Tool : FillContext {
    FillWarpContext* parent = nullptr;
    Recorder rec;
    Tool()
    {
        keyAddedSignal.connect(&rec, &Recorder::onAdded);
        keyRemovedSignal.connect(&rec, &Recorder::onRemoved);
        keyMovedSignal.connect(&rec, &Recorder::onMoved);
    }
    int32_t getFloodFillType() const override { return 1; }
    PaintColor getColor() const override { return PaintColor(); }
    ColorSequence* getColorSequence() override { return nullptr; }
    FillWarpContext* getParentFillWarpContext() override { return parent; }
};

struct WarpTool : FillWarpContext {
    FillContext* getFillContext() override { return nullptr; }
    kr::TempReference<ilImage> getTextureImage() override { return kr::TempReference<ilImage>(); }
};

// Collects the kind of each modification an entity announces, as a number and in order. An empty
// list means the edit stayed silent.
struct Kinds {
    std::vector<int> kinds;
    void on(epKernel::EntityModification& m) { kinds.push_back(int(m.getType())); }
};

std::vector<double> positions(const FillInfo& f)
{
    std::vector<double> out;
    for (int i = 0; i < f.getColorSequenceSize(); ++i)
        out.push_back(f.getColorSequenceIndex(i).position);
    return out;
}

krString::IString wide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

// A temporary directory that lives as long as the object. mkdtemp overwrites the X's in place, so
// the name must be a writable array. If it fails, path stays empty and the destructor deletes
// nothing.
struct Folder {
    std::string path;
    Folder()
    {
        char name[] = "/tmp/fillinfoXXXXXX";
        const char* made = ::mkdtemp(name);
        path = made ? made : "";
    }
    ~Folder()
    {
        if (!path.empty())
            epKernel::PFFileOperations::deleteDirectory(wide(path));
    }
};

// Saves the fills made by `fill` into a document and reads them back.
std::vector<kr::Reference<FillInfo>> roundTrip(const std::function<void(epKernel::Group*)>& fill, int& status)
{
    fillAddIn();
    Folder dir;
    const std::string path = dir.path + "/fill.ils";
    {
        // The inner scope lets go of the document, writer and context before the file is opened,
        // so what comes back can only have come from the file.
        kr::Reference<epKernel::Document> doc = epKernel::Document::create(0);
        kr::Reference<epKernel::Group> main = epKernel::Group::create(doc.get(), 0);
        // The reading half looks for fills in the default group, so the group that fill() adds to
        // has to be made the default one.
        doc->setDefaultGroup(main->getId());
        fill(main.get());
        doc->getCurrentRevision(true);
        kr::Reference<epKernel::PFBinWriter> writer = epKernel::PFBinWriter::create(doc.get(), wide(path));
        epKernel::IPFWriterContext context(writer.get());
        const bool written = writer->write();
        // The context is asked after write(), so it covers errors of the whole save.
        EXPECT_TRUE(context.done() && written && context.good(false));
    }
    std::vector<kr::Reference<FillInfo>> out;
    kr::Reference<epKernel::IPFReader> reader = epKernel::PFReaderFactory::getPFReader(wide(path));
    EXPECT_FALSE(reader.isNull());
    // Without a reader the status keeps the value the caller gave it, and the list is empty.
    if (reader.isNull())
        return out;
    epKernel::IPFReaderContext context(reader.get());
    context.setNormallyLoadingFile(true);
    kr::Reference<epKernel::Document> doc = reader->read(true);
    status = context.getStatus();
    EXPECT_FALSE(doc.isNull());
    if (doc.isNull())
        return out;
    kr::vector<epKernel::Entity*> members;
    doc->getDefaultGroup()->getAllMembers(members);
    // Entities that are not fills are passed over; a text fill counts as a fill. The references in
    // the result keep the fills alive after the document goes out of scope.
    for (epKernel::Entity* e : members)
        if (FillInfo* f = FillInfo::getAsFillInfo(e))
            out.push_back(kr::Reference<FillInfo>(f));
    return out;
}

// Writes one member as a raw sequence of 32-bit values, or a value of a
// registered type from the fill's getter, as an older program laid it out.
class OldMember : public epKernel::MemberDescBase {
public:
    using Get = std::function<const void*(FillInfo&)>;
    // Raw values: the member is declared as Int, but writeData puts out as many integers as it is
    // given. The getter stays empty, which is how writeData tells the two forms apart.
    OldMember(const char* name, std::vector<int32_t> ints)
        : MemberDescBase(name, epKernel::TypeRegistry::get()->getType("Int"), 0, epKernel::kMemberPersistent),
          m_ints(std::move(ints))
    {
    }
    // A typed value: the getter returns a pointer to it, and the type name must already be
    // registered when this is constructed.
    OldMember(const char* name, const char* typeName, Get get)
        : MemberDescBase(name, epKernel::TypeRegistry::get()->getType(typeName), 0, epKernel::kMemberPersistent),
          m_get(std::move(get))
    {
        m_realTypeId = epKernel::getRealTypeId(m_type, -1);
    }
    void writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity) override
    {
        auto* fill = FillInfo::getAsFillInfo(entity);
        ASSERT_NE(fill, nullptr);
        if (m_get) {
            writeValueData(writer, m_get(*fill), m_type);
            return;
        }
        // The integers go out one after another with no count. {1, 3} therefore takes two places,
        // and a reader that expects one would take the 3 for the start of the next member.
        for (int32_t v : m_ints)
            writer->writeInt(v);
    }
    // These members are only for writing. The file is read back through the current FillInfo type,
    // which has to understand the old layout.
    void readData(epKernel::IPFReadInterface*, epKernel::Entity*) override {}
    using MemberDescBase::readData;

private:
    std::vector<int32_t> m_ints;
    Get m_get;
};

// A fill that writes itself under an older layout of the stored type.
class OldFill : public FillInfo {
public:
    // When null, the fill writes itself as the current type. The pointer is borrowed, so the type
    // has to outlive the save.
    const epKernel::EntityType* writeAs = nullptr;
    const epKernel::EntityType& getType() const override { return writeAs ? *writeAs : FillInfo::type(); }
};

// Adds the members that follow the mode, in their stored order. Their place matters, since the
// reader takes them in sequence. Only revision 2 has the texture members.
void addCommon(epKernel::MemberDescHelper* h, bool textures)
{
    h->addMember(new OldMember("m_dTolerance", "Double", [](FillInfo& f) -> const void* {
        // The getter returns an address, so the value has to outlive the lambda. writeData uses it
        // before the getter runs again, so one static is enough.
        static double v;
        v = f.getTolerance();
        return &v;
    }));
    h->addMember(new OldMember("m_bKeepAlpha", "Bool", [](FillInfo& f) -> const void* {
        static bool v;
        v = f.isKeepAlpha();
        return &v;
    }));
    h->addMember(new OldMember("m_colorSequence", "epIllustration::ColorSequence",
                               [](FillInfo& f) -> const void* { return &f.getColorSequence(); }));
    if (!textures)
        return;
    // 2.0 differs from the default range of 1.0, so a member that was not read cannot pass for one
    // that was.
    for (const char* name : {"m_uRange", "m_vRange", "m_opacity"})
        h->addMember(new OldMember(name, "Double", [](FillInfo&) -> const void* {
            static const double v = 2.0;
            return &v;
        }));
    for (const char* name : {"m_uFlip", "m_vFlip"})
        h->addMember(new OldMember(name, "Bool", [](FillInfo&) -> const void* {
            static const bool v = true;
            return &v;
        }));
}

// Revision 1 stored the mode alone; revision 2 with a marker first.
epKernel::EntityType* oldType(int revision, std::vector<int32_t> mode)
{
    // Static, because the entity type keeps using the creator after this function returns.
    static epKernel::Creator<FillInfo> creator;
    kr::Reference<epKernel::EntityType> t = epKernel::EntityType::create("FillInfo", fillAddIn(), "Entity", &creator);
    // The extra reference keeps the type alive once the local one goes, since OldFill and the
    // caller hold a bare pointer.
    t->ref();
    kr::Reference<epKernel::MemberDescHelper> h = epKernel::MemberDescHelper::registerEntitySchema(
        revision, revision == 1 ? epKernel::eSchemaVersion2 : epKernel::eSchemaVersion8, epKernel::eSchemaWritten,
        t.get(), true);
    // The mode comes first, so a reader that takes too few or too many integers for it shifts
    // every member behind it. The tolerance check in the test catches that.
    h->addMember(new OldMember("m_eGradientMode", std::move(mode)));
    addCommon(h.get(), revision >= 2);
    return t.get();
}

void addOld(epKernel::Group* g, const epKernel::EntityType* as, double tolerance)
{
    kr::Reference<OldFill> f(new OldFill());
    // The fill must know its old type before the document is saved, for getType() then decides
    // which layout is written. The tolerance is a marker value that the test looks for after
    // reading.
    f->writeAs = as;
    f->setTolerance(tolerance);
    g->addEntity(kr::Reference<epKernel::Entity>(f.get()), true);
}

// A text item as far as fills see one: an entity with a font colour.
class FakeText : public epKernel::Entity {
public:
    PaintColor colour;
    // Sets the colour and announces it; a bound fill learns of the change through this
    // announcement. Setting the field directly changes the colour without telling anyone.
    void recolour(const PaintColor& c)
    {
        colour = c;
        modified(eAppearance);
    }
};

bool isFake(epKernel::Entity* e) { return dynamic_cast<FakeText*>(e) != nullptr; }
// For an entity that is not a FakeText, out is left as it was and the result is false.
bool fakeColour(epKernel::Entity* e, PaintColor& out)
{
    auto* t = dynamic_cast<FakeText*>(e);
    if (t)
        out = t->colour;
    return t != nullptr;
}

// Makes FakeText known as the text item for as long as the object lives, then puts the former
// services back. Without that, later tests would run with texts they expect not to exist.
struct FakeTexts {
    epIllustration::VectorTextServices saved;
    FakeTexts() : saved(epIllustration::setVectorTextServices({&isFake, &fakeColour})) {}
    ~FakeTexts() { epIllustration::setVectorTextServices(saved); }
};

// An exact comparison is right here, since the colours are copied and not computed.
bool same(const PaintColor& a, const PaintColor& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

}  // namespace filltest

using namespace filltest;

TEST(FillInfoDefaults, NewFills)
{
    fillAddIn();
    kr::Reference<FillInfo> f = FillInfo::create(nullptr, 0);
    ASSERT_FALSE(f.isNull());
    EXPECT_EQ(f->getFloodFillType(), FillInfo::eFillLinear);
    EXPECT_EQ(f->getTolerance(), 10.0);
    // Both gradient points start at the same spot. A fill read from a file has its start point
    // there again, which the storage test relies on.
    EXPECT_EQ(f->getStartPoint(), Point2(-1600, -1600));
    EXPECT_EQ(f->getEndPoint(), Point2(-1600, -1600));
    EXPECT_EQ(f->getBiasPoint(), Point2(0.5, 0.5));
    // A new fill runs between two keys at 0 and 1, and its end colour is fully transparent.
    EXPECT_EQ(positions(*f), (std::vector<double>{0.0, 1.0}));
    EXPECT_TRUE(same(f->getColor(1), PaintColor(0.0f, 0.0f, 0.0f, 0.0f)));
    EXPECT_EQ(f->getURange(), 1.0);
    EXPECT_EQ(f->getOpacity(), 100.0);
    // The first evaluation after creation renders it.
    EXPECT_TRUE(f->getFillDirty(0));
    EXPECT_TRUE(f->getFillDirty(1));
    // Only flags 0 and 1 exist; another index answers false.
    EXPECT_FALSE(f->getFillDirty(2));
    EXPECT_EQ(f->getContext(), nullptr);
    EXPECT_EQ(FillInfo::getAsFillInfo(nullptr), nullptr);
}

// Each edit's flags and modification kind; the tolerance must also ask for
// a redraw, a gradient point only for a redraw.
TEST(FillInfoEdits, DirtyFlagsAndModificationKinds)
{
    fillAddIn();
    struct Case {
        const char* name;
        std::function<bool(FillInfo&)> edit;  // false: the edit reported no change
        // Flag 0 is the region and flag 1 the look. Setting the region also sets the look, as
        // "region dirty" shows, while "look dirty" leaves the region alone, so no case expects
        // flag 0 by itself.
        bool dirty0, dirty1;
        std::vector<int> kinds;
    };
    const PaintColor red(1.0f, 0.0f, 0.0f, 1.0f);
    // Edits of tolerance, flip and opacity set both flags and announce kind 2. Gradient points,
    // added or removed keys and new key colours set only the look and announce kind 4. Mode,
    // ranges, a moved key and a whole new sequence announce a change but leave the flags alone.
    // Edits that find no key, or try to remove the first one, do nothing.
    const std::vector<Case> cases = {
        {"tolerance", [](FillInfo& f) { f.setTolerance(30); return true; }, true, true, {2}},
        {"u flip", [](FillInfo& f) { f.setUFlip(true); return true; }, true, true, {2}},
        {"opacity", [](FillInfo& f) { f.setOpacity(50); return true; }, true, true, {2}},
        {"mode", [](FillInfo& f) { f.setFloodFillType(FillInfo::eFillRadial); return true; }, false, false, {2}},
        {"u range", [](FillInfo& f) { f.setURange(3); return true; }, false, false, {4}},
        {"start point", [](FillInfo& f) { f.setStartPoint(Point2(1, 2)); return true; }, false, true, {4}},
        {"bias point", [](FillInfo& f) { f.setBiasPoint(Point2(0.2, 0.8)); return true; }, false, true, {4}},
        {"add key", [red](FillInfo& f) { f.addColor(0.5, red); return true; }, false, true, {4}},
        {"remove first key", [](FillInfo& f) { return f.removeColor(0); }, false, false, {}},
        {"remove last key", [](FillInfo& f) { return f.removeColor(1); }, false, true, {4}},
        {"recolour", [red](FillInfo& f) { return f.changeColor(1.0, red); }, false, true, {4}},
        {"recolour nothing", [red](FillInfo& f) { return f.changeColor(0.3, red); }, false, false, {}},
        {"move key", [](FillInfo& f) { return f.moveColor(1, 0.6); }, false, false, {4}},
        {"sequence", [red](FillInfo& f) { f.setColorSequence(ColorSequence(red)); return true; }, false, false, {4}},
        {"sample all", [](FillInfo& f) { f.setSampleAllLayers(true); return true; }, false, false, {}},
        {"region dirty", [](FillInfo& f) { f.setFillDirty(0, true); return true; }, true, true, {}},
        {"look dirty", [](FillInfo& f) { f.setFillDirty(1, true); return true; }, false, true, {}},
        {"marked", [](FillInfo& f) { f.markModified(epKernel::Entity::eVisibility); return true; }, false, false, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kr::Reference<FillInfo> f = FillInfo::create(nullptr, 0);
        // A new fill starts with both flags set, so they are cleared first; otherwise they could
        // not show what the edit did.
        f->resetFillDirtyFlags(false);
        EXPECT_FALSE(f->hasFillDirty());
        Kinds kinds;
        // Connected after the reset, so only the edit itself is recorded.
        f->getSignal().connect(&kinds, &Kinds::on);
        const bool changed = c.edit(*f);
        // Changed and announced go together except in three cases: sample all layers and the two
        // direct flag settings return true but send no modification.
        EXPECT_EQ(changed, !c.kinds.empty() || c.name == std::string("sample all") ||
                               c.name == std::string("region dirty") || c.name == std::string("look dirty"));
        EXPECT_EQ(f->getFillDirty(0), c.dirty0);
        EXPECT_EQ(f->getFillDirty(1), c.dirty1);
        EXPECT_EQ(kinds.kinds, c.kinds);
        // kinds is destroyed before the fill, so it must be taken off the signal while both exist.
        f->getSignal().disconnect(&kinds);
    }
    kr::Reference<FillInfo> f = FillInfo::create(nullptr, 0);
    f->addColor(0.25, red);
    EXPECT_EQ(positions(*f), (std::vector<double>{0.0, 0.25, 1.0}));
    // The key jumps from 0.25 to 0.75 and stays the middle one; resetting the sequence then drops
    // it and leaves the two end keys.
    EXPECT_TRUE(f->moveColor(0.25, 0.75));
    EXPECT_EQ(positions(*f), (std::vector<double>{0.0, 0.75, 1.0}));
    f->resetColorSequence();
    EXPECT_EQ(positions(*f), (std::vector<double>{0.0, 1.0}));
}

TEST(FillInfoContext, TheToolReferenceClearsWhenTheToolGoes)
{
    fillAddIn();
    kr::Reference<FillInfo> f = FillInfo::create(nullptr, 0);
    kr::Reference<Tool> tool(new Tool());
    f->setContext(tool.get());
    EXPECT_EQ(f->getContext(), tool.get());
    epKernel::CloneContext context(f.get());
    // The clone takes over the tool reference and is tracked separately, so both fills have to
    // forget the tool when it goes.
    kr::Reference<epKernel::Entity> copy = f->clone(context);
    ASSERT_FALSE(copy.isNull());
    EXPECT_EQ(FillInfo::getAsFillInfo(copy.get())->getContext(), tool.get());
    // This drops the last counted reference. The tool can only go away here because fills do not
    // keep it alive.
    tool = nullptr;
    EXPECT_EQ(f->getContext(), nullptr);
    EXPECT_EQ(FillInfo::getAsFillInfo(copy.get())->getContext(), nullptr);
}

// A fill inside a document with undo, tied to a listening tool. The flag says whether the tool has
// a fill warp tool above it.
struct UndoFill {
    optest::ChainDoc d;
    FillInfo* fill = nullptr;
    kr::Reference<Tool> tool{new Tool()};
    WarpTool warp;
    explicit UndoFill(bool underWarp)
    {
        fillAddIn();
        fill = d.add(FillInfo::create(nullptr, 2));
        tool->parent = underWarp ? &warp : nullptr;
        fill->setContext(tool.get());
    }
};

// Undo of an added key reports it removed, redo reports it added; the
// moved key reports (current, restored); the bias point stays.
TEST(FillInfoUndo, KeyReportsToTheToolAndTheBiasPointStays)
{
    UndoFill u(true);
    // One transaction covers the new key and the tolerance, so a single undo takes both back.
    epKernel::Transaction* t = u.d.start("add");
    u.fill->addColor(0.4, PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
    u.fill->setTolerance(25);
    u.d.end(t);
    // The bias point is set after the transaction has ended. Undo restores the fill's earlier
    // state but has to leave this value alone, and redo must not bring the old one back either.
    u.fill->setBiasPoint(Point2(0.1, 0.9));
    // Cleared so that the flags seen after the undo come from the undo itself.
    u.fill->resetFillDirtyFlags(false);

    ASSERT_TRUE(u.d.undo());
    EXPECT_EQ(positions(*u.fill), (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(u.fill->getTolerance(), 10.0);
    // The restored sequence has no key at 0.4 while the current one does, so the tool hears of one
    // removal. The added list is still empty, which also shows that addColor reports nothing to
    // the tool by itself.
    EXPECT_EQ(u.tool->rec.removed, (std::vector<double>{0.4}));
    EXPECT_TRUE(u.tool->rec.added.empty());
    EXPECT_TRUE(u.fill->getFillDirty(0) && u.fill->getFillDirty(1));
    EXPECT_EQ(u.fill->getBiasPoint(), Point2(0.1, 0.9));

    ASSERT_TRUE(u.d.redo());
    EXPECT_EQ(positions(*u.fill), (std::vector<double>{0.0, 0.4, 1.0}));
    EXPECT_EQ(u.fill->getTolerance(), 25.0);
    EXPECT_EQ(u.tool->rec.added, (std::vector<double>{0.4}));
    // Still a single entry, so the redo did not report the removal again.
    EXPECT_EQ(u.tool->rec.removed, (std::vector<double>{0.4}));
    EXPECT_EQ(u.fill->getBiasPoint(), Point2(0.1, 0.9));
    EXPECT_TRUE(u.tool->rec.moved.empty());

    t = u.d.start("move");
    EXPECT_TRUE(u.fill->moveColor(0.4, 0.7));
    u.d.end(t);
    ASSERT_TRUE(u.d.undo());
    EXPECT_EQ(positions(*u.fill), (std::vector<double>{0.0, 0.4, 1.0}));
    // The key stands at 0.7 when the undo puts it back to 0.4. The list holds one pair, so the
    // move itself sent no report, only its undo.
    EXPECT_EQ(u.tool->rec.moved, (std::vector<std::pair<double, double>>{{0.7, 0.4}}));
}

TEST(FillInfoUndo, OnlyAToolUnderAFillWarpToolHearsAddedAndRemovedKeys)
{
    // Here the tool has no fill warp tool above it. Undo and redo still change the keys, but
    // neither is reported.
    UndoFill u(false);
    epKernel::Transaction* t = u.d.start("add");
    u.fill->addColor(0.4, PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
    u.d.end(t);
    ASSERT_TRUE(u.d.undo());
    ASSERT_TRUE(u.d.redo());
    EXPECT_TRUE(u.tool->rec.removed.empty());
    EXPECT_TRUE(u.tool->rec.added.empty());
    EXPECT_EQ(positions(*u.fill), (std::vector<double>{0.0, 0.4, 1.0}));
}

// The bias point is written, so a reopened document keeps it.
TEST(FillInfoStorage, EveryStoredValueAndTheBiasPointSurvive)
{
    int status = -1;
    std::vector<kr::Reference<FillInfo>> read = roundTrip(
        [](epKernel::Group* g) {
            // The values differ from the defaults, and the u and v settings differ from each
            // other, so a member that was dropped or swapped on the way shows up below.
            kr::Reference<FillInfo> f = FillInfo::create(g, 0);
            f->setFloodFillType(FillInfo::eFillTexture);
            f->setTolerance(42.5);
            f->setKeepAlpha(true);
            f->addColor(0.3, PaintColor(0.2f, 0.4f, 0.6f, 0.8f));
            f->setURange(2.5);
            f->setVRange(0.5);
            f->setOpacity(60);
            f->setVFlip(true);
            f->setBiasPoint(Point2(0.25, 0.75));
            f->setStartPoint(Point2(3, 4));
        },
        status);
    EXPECT_EQ(status, epKernel::ePFGood);
    ASSERT_EQ(read.size(), 1u);
    const FillInfo& f = *read[0];
    EXPECT_EQ(f.getFloodFillType(), FillInfo::eFillTexture);
    EXPECT_EQ(f.getTolerance(), 42.5);
    EXPECT_TRUE(f.isKeepAlpha());
    EXPECT_EQ(positions(f), (std::vector<double>{0.0, 0.3, 1.0}));
    EXPECT_EQ(f.getURange(), 2.5);
    EXPECT_EQ(f.getVRange(), 0.5);
    EXPECT_EQ(f.getOpacity(), 60.0);
    EXPECT_FALSE(f.getUFlip());
    EXPECT_TRUE(f.getVFlip());
    EXPECT_EQ(f.getBiasPoint(), Point2(0.25, 0.75));
    // The gradient points are placed again by the tool.
    EXPECT_EQ(f.getStartPoint(), Point2(-1600, -1600));
    // A fill that has been read is dirty in both ways, so it is rendered once after loading.
    EXPECT_TRUE(f.getFillDirty(0) && f.getFillDirty(1));
}

TEST(FillInfoStorage, GradientModesOfOlderRevisions)
{
    struct Case {
        int revision;
        std::vector<int32_t> stored;
        FillInfo::EGradientMode want;
    };
    // The same number can mean different modes: 3 is the stored texture in revision 1, but a
    // texture after the marker 1 in revision 2. Revision 2 with a lone 2 has no such marker and
    // gives the linear mode, as does the unknown value 77. In that lone case only one integer may
    // be taken, or the tolerance would be read from the wrong place.
    const std::vector<Case> cases = {
        {1, {0}, FillInfo::eFillSolid},         {1, {1}, FillInfo::eFillLinear},
        {1, {2}, FillInfo::eFillRadial},        {1, {3}, FillInfo::eFillStoredTexture},
        {2, {1, 3}, FillInfo::eFillTexture},    {2, {1, 0}, FillInfo::eFillSolid},
        {2, {2}, FillInfo::eFillLinear},        {1, {77}, FillInfo::eFillLinear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "revision " << c.revision << " value " << c.stored.back());
        int status = -1;
        std::vector<kr::Reference<FillInfo>> read = roundTrip(
            [&c](epKernel::Group* g) { addOld(g, oldType(c.revision, c.stored), 17.0); }, status);
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0]->getFloodFillType(), c.want);
        // The members after the mode are read in their places.
        EXPECT_EQ(read[0]->getTolerance(), 17.0);
        // Revision 1 wrote no texture members, so the range keeps its default of 1.0; revision 2
        // wrote 2.0. Neither wrote a bias point, so it stays in the middle.
        EXPECT_EQ(read[0]->getURange(), c.revision >= 2 ? 2.0 : 1.0);
        EXPECT_EQ(read[0]->getBiasPoint(), Point2(0.5, 0.5));
    }
}

TEST(TextFill, FollowsItsTextsColourAndLetsGoOfIt)
{
    fillAddIn();
    // Must exist before the text is bound, because the fill asks these services for the colour.
    // Being declared before the text, it also outlives it.
    FakeTexts texts;
    kr::Reference<FakeText> text(new FakeText());
    text->colour = PaintColor(0.0f, 0.0f, 1.0f, 1.0f);
    kr::Reference<TextFillInfo> fill = TextFillInfo::create(nullptr, 0);
    ASSERT_FALSE(fill.isNull());
    EXPECT_EQ(TextFillInfo::getAsTextFillInfo(fill.get()), fill.get());
    // Binding alone makes the fill solid and copies the text's colour into its first key.
    fill->setVectorText(text.get());
    EXPECT_EQ(fill->getVectorText(), text.get());
    EXPECT_EQ(fill->getFloodFillType(), FillInfo::eFillSolid);
    EXPECT_TRUE(same(fill->getColor(0), text->colour));

    const PaintColor green(0.0f, 1.0f, 0.0f, 1.0f);
    // Moves the fill away from solid, so the next checks show that the text's announcement
    // restores the mode as well as the colour.
    fill->setFloodFillType(FillInfo::eFillLinear);
    text->recolour(green);
    EXPECT_EQ(fill->getFloodFillType(), FillInfo::eFillSolid);
    EXPECT_TRUE(same(fill->getColor(0), green));

    // A clone is bound to no text and does not follow this one.
    epKernel::CloneContext context(fill.get());
    kr::Reference<epKernel::Entity> copied = fill->clone(context);
    TextFillInfo* copy = TextFillInfo::getAsTextFillInfo(copied.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getVectorText(), nullptr);
    text->recolour(PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
    // The clone keeps the green it was copied with, while the bound original follows the text to
    // red.
    EXPECT_TRUE(same(copy->getColor(0), green));
    EXPECT_TRUE(same(fill->getColor(0), text->colour));

    // The text going first leaves the fill unbound, not dangling.
    text = nullptr;
    EXPECT_EQ(fill->getVectorText(), nullptr);
    fill->updateFillInfo();
    fill->setVectorText(nullptr);
}

TEST(TextFill, StoredReferenceFindsItsTextOnlyWhenTextsExist)
{
    fillAddIn();
    kr::Reference<TextFillInfo> fill = TextFillInfo::create(nullptr, 0);
    // No FakeTexts here, so this entity is not recognised as a text. The fill keeps its linear
    // mode, where a bound one would turn solid.
    kr::Reference<FakeText> text(new FakeText());
    // Without text items every colour query fails and nothing changes.
    fill->setVectorText(text.get());
    EXPECT_EQ(fill->getFloodFillType(), FillInfo::eFillLinear);
    EXPECT_FALSE(epIllustration::vectorTextIs(text.get()));
    int status = -1;
    std::vector<kr::Reference<FillInfo>> read = roundTrip(
        [](epKernel::Group* g) {
            kr::Reference<TextFillInfo> f = TextFillInfo::create(g, 0);
            // Radial is neither the default nor the solid mode that a bound text forces, so
            // finding it again shows that reading changed nothing.
            f->setFloodFillType(FillInfo::eFillRadial);
        },
        status);
    ASSERT_EQ(read.size(), 1u);
    // The entity comes back as a text fill, not as a plain fill, with no text bound to it.
    TextFillInfo* back = TextFillInfo::getAsTextFillInfo(read[0].get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getVectorText(), nullptr);
    EXPECT_EQ(back->getFloodFillType(), FillInfo::eFillRadial);
}
