/*
 * Stores and reads a vector stroke attribute as one binary sub-packet: colour, brush type, tip,
 * size, intensity, rotation, the counted stamp points and last a reference to the brush
 * definition. The field order is the format, so writeData and readData must change together. They
 * work on different things: writing takes a plain VectorStrokeAttribute, while reading builds an
 * entity and leaves it in a Slot. takeDefinition joins the definition to that attribute once the
 * reference is resolved, which may be after readData has returned.
 */
#include "AddIns/Illustration/VectorContent/VectorStrokeAttributeType.h"

#include <algorithm>
#include <cmath>

#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "AddIns/Illustration/DocumentModel/StoredCounts.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorContent/VectorStrokeAttribute.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/WriteContext.h"
#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFMemberKinds.h"
#include "Kernel/Persistence/PFReadInterface.h"
#include "Kernel/Persistence/PFWriteInterface.h"

namespace epIllustration {

namespace {

// NaN is tested first because std::clamp would pass it through, as comparisons with NaN are false.
// So NaN gives 0, -0.2 gives 0 and 1.7 gives 1.
float unit(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

}  // namespace

VectorStrokeAttributeType::VectorStrokeAttributeType(epKernel::AddIn* addIn)
    : ValueType(krString::intern("VectorStrokeAttribute"), addIn)
{
}

bool VectorStrokeAttributeType::registerType(epKernel::AddIn* addIn)
{
    return epKernel::TypeRegistry::get()->registerType(
        kr::Reference<epKernel::Type>(new VectorStrokeAttributeType(addIn)));
}

void VectorStrokeAttributeType::writeData(epKernel::IPFWriteInterface* out, const void* value) const
{
    auto* w = dynamic_cast<epKernel::PFBinWriteInterface*>(out);
    const auto* a = static_cast<const VectorStrokeAttribute*>(value);
    if (!w || !a)
        return;
    ioWriteContext* c = w->getPacketContext();
    w->startSubPacket();
    const PaintColor& colour = a->getColor();
    c->writeFloat(colour.r);
    c->writeFloat(colour.g);
    c->writeFloat(colour.b);
    c->writeFloat(colour.a);
    c->writeInt(a->getBrushType());
    c->writeInt(a->getTip());
    c->writeDouble(a->getSize(false));
    c->writeDouble(a->getIntensity(false));
    c->writeDouble(const_cast<VectorStrokeAttribute*>(a)->getRotation());
    c->writeInt(a->getNumOfSPs());
    for (int i = 0; i < a->getNumOfSPs(); ++i) {
        const StampPoint& p = a->getStampPoint(i);
        c->writeDouble(p.getParam());
        c->writeDouble(p.getPressure());
        c->writeDouble(p.getSizeFactor());
        c->writeDouble(p.getIntensityFactor());
    }
    // Cast to Entity before the address is taken, because readData receives the reference as an
    // Entity pointer and a void pointer carries no type to adjust it by.
    const void* definition = static_cast<const epKernel::Entity*>(a->getBrushDefn());
    w->writeData(&definition, &BuiltInBrushDefinition::type(), epKernel::pfKindReference);
    w->endSubPacket();
}

void VectorStrokeAttributeType::readData(epKernel::IPFReadInterface* in, void* value) const
{
    auto* r = dynamic_cast<epKernel::PFBinReadInterface*>(in);
    auto* slot = static_cast<Slot*>(value);
    if (!r || !slot || !r->openSubPacket())
        return;
    ioReadContext* c = r->getPacketContext();
    kr::Reference<BuiltInVectorStrokeAttribute> a = BuiltInVectorStrokeAttribute::create(nullptr, 3);
    if (epKernel::IPFReaderContext* context = r->getReaderContext())
        if (epKernel::Group* group = context->getMembership(BuiltInVectorStrokeAttribute::type()))
            a->setMembership(group);
    // Declarators in one declaration are initialised from left to right, so the four reads follow
    // the stored order; as arguments of one call their order would be unspecified.
    const float cr = c->readFloat(), cg = c->readFloat(), cb = c->readFloat(), ca = c->readFloat();
    c->readInt();  // the brush type follows from the definition
    kr::Reference<BuiltInBrushAttribute> brush = BuiltInBrushAttribute::create(nullptr);
    const int32_t tip = c->readInt();
    brush->setTip(std::max<int32_t>(tip, 0));
    brush->setSize(c->readDouble());
    brush->setIntensity(c->readDouble());
    brush->setRotation(c->readDouble());
    const int32_t n = c->readInt();
    // 32 is the size of one stored point, four doubles of 8 bytes, so a list of 10 points needs
    // 320 bytes. The count is checked before any point is read.
    bool ok = c->good() && storedCountFits(c, n, 32, "Stroke attribute stamp point list");
    for (int32_t i = 0; ok && i < n; ++i) {
        const double param = c->readDouble(), pressure = c->readDouble();
        const double size = c->readDouble(), intensity = c->readDouble();
        ok = c->good();
        if (ok)
            a->addStampPoint(StampPoint(param, pressure, size, intensity));
    }
    slot->definition = nullptr;
    if (ok)
        r->readData(&slot->definition, &BuiltInBrushDefinition::type(), epKernel::pfKindReference);
    r->closeSubPacket();
    // On failure the slot keeps its former attribute, since the new one is stored below only after
    // the whole packet has been read.
    if (!ok || !r->good())
        return;
    a->setColor(PaintColor(unit(cr), unit(cg), unit(cb), unit(ca)));
    a->setBrushAttribute(kr::Reference<BrushAttribute>(brush.get()));
    slot->attribute = kr::Reference<VectorStrokeAttributeBase>(a.get());
    takeDefinition(*slot);
}

void VectorStrokeAttributeType::takeDefinition(Slot& slot)
{
    if (slot.attribute.isNull() || !slot.definition)
        return;
    BuiltInBrushDefinition* d = BuiltInBrushDefinition::getAsBuiltInBrushDefinition(slot.definition);
    // Cleared whether or not the cast succeeded, so a second call does nothing and a definition of
    // another kind is dropped.
    slot.definition = nullptr;
    if (d)
        slot.attribute->setBrushDefn(kr::Reference<BrushDefinition>(d));
}

}  // namespace epIllustration
