#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "Base/OS/AppOutput.h"
#include "Base/OS/DebugChannel.h"
#include "Base/Utility/String.h"
#include "Kernel/DataModel/KernelDebug.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "KernelTestUtil.h"

using namespace epKernel;

namespace kerneltest {

AddIn* kernelAddIn()
{
    static AddIn* addIn = [] {
        AddIn* a = new AddIn("QuendrixQXD:KernelTest", nullptr, nullptr);
        Application::instance().onStartup(a);
        return a;
    }();
    return addIn;
}

}  // namespace kerneltest

using kerneltest::kernelAddIn;

namespace {

const ValueType* valueType(const char* name)
{
    kernelAddIn();
    const Type* t = TypeRegistry::get()->getType(name);
    return t && t->isValueType() ? static_cast<const ValueType*>(t) : nullptr;
}

std::string dumpOf(const Type& t)
{
    char path[] = "/tmp/kr_dumpXXXXXX";
    const int fd = mkstemp(path);
    close(fd);
    krOS::AppOutputStream stream;
    stream.open(krString::IString(path, krString::UTF8Encoding), false);
    t.dump(stream);
    stream.close();
    FILE* f = std::fopen(path, "r");
    char buf[128] = {};
    std::fgets(buf, sizeof buf, f);
    std::fclose(f);
    unlink(path);
    return buf;
}

}  // namespace

TEST(BuiltInTypes, NamesSizesAndIdentifiers)
{
    struct Case {
        const char* name;
        int size, id;
    };
    const Case cases[] = {{"Int", 4, 1},          {"UInt", 4, 2},         {"Short", 2, 3},      {"UShort", 2, 4},
                          {"Int64", 8, 5},        {"UInt64", 8, 6},       {"Bool", 1, 7},       {"Char", 1, 8},
                          {"UChar", 1, 9},        {"Float", 4, 10},       {"Double", 8, 11},    {"String", 16, 12},
                          {"CString", 16, 40},    {"Pointer", 8, 4096},   {"Reference", 8, 8192},
                          {"krOS::Uuid", 16, 41}, {"LVector", 24, 27},    {"LVector2", 16, 28}, {"LNormal", 25, 29},
                          {"LPoint", 24, 30},     {"LPoint2", 16, 31},    {"LLine", 49, 32},    {"LRange1d", 16, 33},
                          {"LRange2d", 32, 34},   {"LRange3d", 48, 35},   {"LPlane", 49, 36},
                          {"LParamPlane", 97, 37}, {"LAffineMatrix", 96, 38}, {"LAffineMatrix2", 48, 39}};
    for (const Case& c : cases) {
        const ValueType* t = valueType(c.name);
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(t->size(), c.size) << c.name;
        EXPECT_EQ(t->getTypeId(), c.id) << c.name;
        EXPECT_EQ(dumpOf(*t), "concrete ValueType\n");
    }
    EXPECT_EQ(TypeRegistry::get()->getType("Uuid"), nullptr);
    EXPECT_EQ(TypeRegistry::get()->getType(krString::intern("Int")), TypeRegistry::get()->getType("Int"));
    EXPECT_EQ(TypeRegistry::get()->getType("NoSuchType"), nullptr);
    EXPECT_EQ(TypeRegistry::get()->getType(krString::intern("NoSuchType")), nullptr);
}

TEST(BuiltInTypes, CollectionsOverBasicTypesOnly)
{
    kernelAddIn();
    TypeRegistry* r = TypeRegistry::get();
    for (const char* n : {"Vector<Int>", "Set<Int>", "Vector<krOS::Uuid>", "Set<krOS::Uuid>", "Vector<String>"}) {
        const Type* t = r->getType(n);
        ASSERT_NE(t, nullptr) << n;
        EXPECT_TRUE(t->isCollectionType());
        EXPECT_EQ(dumpOf(*t), "concrete CollectionType\n");
    }
    EXPECT_EQ(static_cast<const CollectionType*>(r->getType("Vector<Int>"))->getElementType(), r->getType("Int"));
    EXPECT_EQ(r->getType("Vector<Int>")->size(), 24);
    EXPECT_EQ(r->getType("Set<Int>")->size(), 104);
    EXPECT_EQ(r->getType("Vector<LPoint>"), nullptr);

    // A second vector over one element is refused; the first stays.
    const Type* first = r->getType("Vector<Int>");
    EXPECT_FALSE(r->registerType(new VectorType(r->getType("Int"), kernelAddIn())));
    EXPECT_EQ(r->getType("Vector<Int>"), first);

    kr::Reference<MapType> map(new MapType(static_cast<ValueType*>(r->getType("Int")), r->getType("Double"),
                                           kernelAddIn()));
    EXPECT_STREQ(map->getNameText(), "Map<Int,Double>");
    EXPECT_TRUE(map->hasKey());
    EXPECT_EQ(map->getKeyType(), r->getType("Int"));
    EXPECT_TRUE(r->registerType(map.get()));
    // Types live in the registry's list of made types: copies go on the heap.
    kr::Reference<MapType> copy(new MapType(*map));
    EXPECT_STREQ(copy->getNameText(), "Map<Int,Double>");
    EXPECT_EQ(copy->getKeyType(), map->getKeyType());
    kr::Reference<VectorType> nested(new VectorType(map.get(), kernelAddIn()));
    EXPECT_STREQ(nested->getNameText(), "Vector<Map<Int,Double>>");
}

TEST(TypeRegistry, FirstRegistrationWins)
{
    kernelAddIn();
    TypeRegistry* r = TypeRegistry::get();
    kr::Reference<Type> a(new ValueType(krString::intern("test.twice"), kernelAddIn()));
    kr::Reference<Type> b(new ValueType(krString::intern("test.twice"), kernelAddIn()));
    EXPECT_TRUE(r->registerType(a));
    EXPECT_FALSE(r->registerType(b));
    EXPECT_EQ(r->getType("test.twice"), a.get());
    // The refused object lives on in the list of made types.
    const int refs = b->refs();
    EXPECT_GE(refs, 2);
    // An add-in's value type without an identifier of its own.
    EXPECT_EQ(static_cast<ValueType*>(a.get())->getTypeId(), -1);

    EXPECT_EQ(a->getCounter(), 1u);
    EXPECT_EQ(a->getCounter(), 2u);
    EXPECT_EQ(a->getCounter(), 3u);

    // A second start-up registration through a fresh object is refused
    // name by name and changes nothing.
    const Type* intType = r->getType("Int");
    BuiltIns again;
    const int32_t live = epSupport::ReferenceCount::numberOfActiveObjects();
    again.registerBuiltInTypes(r);
    EXPECT_EQ(r->getType("Int"), intType);
    EXPECT_GT(epSupport::ReferenceCount::numberOfActiveObjects(), live);  // it tried: new type objects
    // The same object again makes nothing at all.
    const int32_t after = epSupport::ReferenceCount::numberOfActiveObjects();
    again.registerBuiltInTypes(r);
    EXPECT_EQ(epSupport::ReferenceCount::numberOfActiveObjects(), after);
}

TEST(TypeRegistry, CreateInstanceOnlyForConcreteEntityTypes)
{
    kernelAddIn();
    TypeRegistry* r = TypeRegistry::get();
    EXPECT_TRUE(r->createInstance(krString::intern("Int"), nullptr, 0).isNull());
    EXPECT_TRUE(r->createInstance(krString::intern("Entity"), nullptr, 0).isNull());  // abstract
    EXPECT_TRUE(r->createInstance(krString::intern("unknown.type"), nullptr, 0).isNull());
    ASSERT_NE(Entity::type(), nullptr);
    EXPECT_EQ(dumpOf(*Entity::type()), "abstract EntityType\n");
    EXPECT_EQ(lookupEntityType(krString::intern("Entity")), Entity::type());
    EXPECT_EQ(lookupEntityType(krString::intern("not.registered")), nullptr);
    EXPECT_EQ(lookupEntityType(krString::intern("Int")), nullptr);
    ASSERT_NE(TransactedObject::type(), nullptr);
    EXPECT_EQ(dumpOf(*TransactedObject::type()), "concrete InvalidType\n");

    static Creator<kerneltest::TestEntity> creator;
    bool registered = false;
    kr::Reference<EntityType> concrete = EntityType::create(krString::intern("test.Concrete"), kernelAddIn(),
                                                            krString::intern("Entity"), registered, &creator);
    EXPECT_TRUE(registered);
    EXPECT_EQ(concrete->getBaseType(), Entity::type());
    kr::Reference<Entity> made = r->createInstance(krString::intern("test.Concrete"), nullptr, 0);
    ASSERT_FALSE(made.isNull());
    EXPECT_NE(dynamic_cast<kerneltest::TestEntity*>(made.get()), nullptr);
}

TEST(KernelDebug, ModulesByExactName)
{
    EXPECT_FALSE(shouldDebugModule("blend"));
    debugModule("blend");
    debugModule("blend");
    EXPECT_TRUE(shouldDebugModule("blend"));
    EXPECT_FALSE(shouldDebugModule("Blend"));
    EXPECT_FALSE(debugTypes().enabled());
    EXPECT_EQ(&debugAddIns(), &debugAddIns());
    EXPECT_NE(&debugExtension(), &debugSceneGraph());
}

TEST(AddIn, NamesAreUnique)
{
    AddInRegistry& registry = Application::instance().getAddInRegistry();
    const size_t before = registry.getAddIns().size();
    {
        AddIn a("QuendrixQXD:Unique", nullptr, nullptr);
        AddIn b("QuendrixQXD:Unique", nullptr, nullptr);
        EXPECT_TRUE(a.isRegistered());
        EXPECT_FALSE(b.isRegistered());
        EXPECT_EQ(registry.findAddIn(krString::IString(u"QuendrixQXD:Unique")), &a);
        EXPECT_EQ(registry.findAddIn(krString::IString(u"QuendrixQXD:Missing")), nullptr);
        EXPECT_EQ(registry.getAddIns().back(), &a);  // registration order
    }
    // Gone with their objects; the refused one never took the place.
    EXPECT_EQ(registry.getAddIns().size(), before);
    EXPECT_EQ(registry.findAddIn(krString::IString(u"QuendrixQXD:Unique")), nullptr);

    EXPECT_EQ(getLclzAddIn(), nullptr);
    setLclzAddIn(kernelAddIn());
    EXPECT_EQ(getLclzAddIn(), kernelAddIn());
    setLclzAddIn(nullptr);
}
