/*
 * Answers a brush's type, name and icon from its definition, draws a preview image for it, and
 * converts between brush types, their names and preset types. The conversions rest on two constant
 * tables, and the two name maps are filled from the first of them when first asked. Without a
 * definition a brush has type 0 and an empty name and icon. Type 0 is also the result for an
 * unknown name.
 */
#include "AddIns/Illustration/BrushesAndPresets/Brush.h"

#include <map>

#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

namespace epIllustration {

namespace {

struct BrushTypeName {
    int32_t type;
    const char* name;
};

// In the order the name tables are filled.
constexpr BrushTypeName kBrushTypeNames[] = {
    {2, "Pencil"},        {4, "Pen"},       {5, "Airbrush"},   {6, "PaintBrush"}, {3, "Marker"},
    {7, "Solidbrush"},    {8, "Eraser"},    {12, "SharpenBrush"}, {13, "BlurBrush"}, {14, "DodgeBrush"},
    {15, "BurnBrush"},    {16, "SmearBrush"}, {19, "CustomBrush"}, {20, "GuideBrush"},
};

// The position is the preset type and the value the brush type, so reordering the entries changes
// both conversions at the end of the file.
constexpr int32_t kPresetBrushTypes[] = {4, 2, 3, 5, 7, 6, 8, 19};

}  // namespace

Brush::Brush(BrushDefinition* definition) : m_definition(definition) { setTransactable(false); }

// The copy uses the same definition but gets its own clone of the attribute, so replacing or
// editing one brush's attribute does not reach the other. The Entity base starts fresh, which is
// why the transactable flag is switched off again here.
Brush::Brush(const Brush& other) : Entity(), m_definition(other.m_definition), m_dirty(other.m_dirty)
{
    if (!other.m_attribute.isNull())
        m_attribute = other.m_attribute->clone();
    setTransactable(false);
}

Brush::~Brush() = default;

int32_t Brush::getBrushType() const { return m_definition ? m_definition->getBrushType() : 0; }

krString::CString Brush::getName() const { return m_definition ? m_definition->getBrushName() : krString::CString(); }

krString::IString Brush::getIcon() const { return m_definition ? m_definition->getIcon() : krString::IString(); }

bool Brush::isMediaBrush() const
{
    // The range takes in type 9, which has no entry in the name table. Type 0 of a brush without
    // definition falls outside, as do 19 and 20, which are not effect brushes either.
    const int32_t t = getBrushType();
    return t >= 2 && t <= 9;
}

bool Brush::isEffectBrush() const
{
    const int32_t t = getBrushType();
    return t >= 12 && t <= 17;
}

// Keeps the reference it is given and makes no clone, so the caller and the brush share the
// attribute.
void Brush::setBrushAttribute(kr::Reference<BrushAttribute> attribute) { m_attribute = attribute; }

kr::Reference<Image> Brush::createIconImage()
{
    kr::Reference<Image> icon = Image::create(nullptr, 6);
    Brushes* list = Brushes::get();
    kr::Reference<BrushParams> params = getParameters();
    // The brush list and the parameters may both be missing; they are tested before use, and the
    // icon is then returned without an image.
    kr::TempReference<ilWQMImage> preview =
        list && !params.isNull() ? list->getBrushPreview(*params, list->getColor()) : kr::TempReference<ilWQMImage>();
    if (preview.isNull()) {
        icon->setGroupOwns(false);
        return icon;
    }
    const ilTile b = preview->getBounds();
    const int c = preview->getCsize();
    // The preview's bounds need not start at 0, so its pixels are moved from (b.x, b.y) to the
    // origin of a new image. An empty side is raised to 1 to keep the image size valid, and the
    // copy is then skipped.
    kr::TempReference<ilZTMemoryImg> cut(
        new ilZTMemoryImg(ilSize(b.nx < 1 ? 1 : b.nx, b.ny < 1 ? 1 : b.ny, c), ilTypeUChar, ilOrderInterleaved));
    if (b.nx > 0 && b.ny > 0)
        cut->copyTile3D(0, 0, 0, b.nx, b.ny, 1, preview.get(), b.x, b.y, 0, nullptr, 1);
    icon->setNumChannel(c);
    icon->setWQMImage(kr::TempReference<ilWQMImage>(cut.get()), false);
    icon->setGroupOwns(false);
    return icon;
}

int32_t Brush::toBrushType(const krString::CString& name)
{
    static std::map<krString::CString, int32_t> byName;
    if (byName.empty())
        for (const BrushTypeName& n : kBrushTypeNames)
            byName.emplace(krString::CString(n.name), n.type);
    auto it = byName.find(name);
    return it == byName.end() ? 0 : it->second;
}

krString::CString Brush::toBrushName(int32_t type)
{
    static std::map<int32_t, krString::CString> byType;
    if (byType.empty())
        for (const BrushTypeName& n : kBrushTypeNames)
            byType.emplace(n.type, krString::CString(n.name));
    auto it = byType.find(type);
    // An unlisted type such as 9 gives "NONE", which toBrushType() turns into 0 and not back into
    // 9.
    return it == byType.end() ? krString::CString("NONE") : it->second;
}

// Brush type 7 sits at position 4 and gives 4. A type without a preset, such as 12, gives 1, the
// position of type 2, so converting it back yields 2 and not 12.
int32_t getBrushPresetTypeFromBrushType(int32_t type)
{
    for (int32_t p = 0; p < int32_t(sizeof kPresetBrushTypes / sizeof kPresetBrushTypes[0]); ++p)
        if (kPresetBrushTypes[p] == type)
            return p;
    return 1;
}

int32_t getBrushTypeFromBrushPresetType(int32_t presetType)
{
    // Both ends are checked because presetType is signed; a value outside the table gives type 2,
    // the same brush that the fallback above leads to.
    if (presetType >= 0 && presetType < int32_t(sizeof kPresetBrushTypes / sizeof kPresetBrushTypes[0]))
        return kPresetBrushTypes[presetType];
    return 2;
}

}  // namespace epIllustration
