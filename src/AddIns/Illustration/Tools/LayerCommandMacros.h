// The members every one-shot layer command shares: creation with its
// parent, the lookup, the operation name, a start that needs a view, and
// an end step with nothing to undo of its own.
#pragma once

// This goes inside the class body and leaves it in a public section, so the class must open its
// own private one for its data. The constructor is defaulted, which means that data members need
// their start values where they are declared. It is also protected, so objects come from create.
#define KR_LAYER_COMMAND_BASICS(Class)                                           \
public:                                                                          \
    static kr::Reference<Class> create(epKernel::OperationContext* parent);      \
    static Class* getAs##Class(epKernel::OperationContext* context);             \
    krString::DynamicIString getOperationName() const override;                  \
    bool doStart() override;                                                     \
    EApplyResult doApply(EApplyOption option) override;                          \
    void doEnd(bool) override {}                                                 \
                                                                                 \
protected:                                                                       \
    Class() = default;                                                           \
    ~Class() override;                                                           \
                                                                                 \
public:

// Use this once for each class, in a source file, since it writes full definitions. It leaves
// doApply out, which every command has to define itself. The name is pasted together:
// DeleteLayerContext gives getAsDeleteLayerContext, which returns null for a context of another
// kind. In create the parent is set before the notification, so that whoever hears of the new
// context already finds its parent.
#define KR_LAYER_COMMAND_COMMON(Class, Name)                                                   \
    Class::~Class() = default;                                                                 \
    kr::Reference<Class> Class::create(epKernel::OperationContext* parent)                     \
    {                                                                                          \
        kr::Reference<Class> made(new Class());                                                \
        made->setParent(parent);                                                               \
        made->notifyContextCreated();                                                          \
        return made;                                                                           \
    }                                                                                          \
    Class* Class::getAs##Class(epKernel::OperationContext* context) { return dynamic_cast<Class*>(context); } \
    krString::DynamicIString Class::getOperationName() const { return krString::intern_dynamic(Name); } \
    bool Class::doStart() { return getOccurrenceRoot() != nullptr; }
