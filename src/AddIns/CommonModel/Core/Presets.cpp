#include "AddIns/CommonModel/Core/Presets.h"

#include <cstddef>
#include <utility>

#include "AddIns/CommonModel/Core/CMStored.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Support/OSInfo.h"

namespace epCommonModel {

struct PresetAccess {
    static int64_t cmdNameOffset() { return CM_MEMBER_OFFSET(CommandPreset, m_cmdName); }
    static int64_t c1Offset() { return CM_MEMBER_OFFSET(ColorPreset, m_c1); }
    static int64_t c2Offset() { return CM_MEMBER_OFFSET(ColorPreset, m_c2); }
    static int64_t c3Offset() { return CM_MEMBER_OFFSET(ColorPreset, m_c3); }
    static int64_t alphaOffset() { return CM_MEMBER_OFFSET(ColorPreset, m_alpha); }
};

namespace {

// Member arguments of every preset member: plain type id, persistent and
// transacted.
constexpr int kPresetTypeId = 0;
constexpr int kPresetMemberFlags = 3;

krString::IString localized(const char* key, const char16_t* fallback)
{
    return epKernel::AddIn::LclzGetLocalizedString(commonModelAddInObject(), krString::CString(key),
                                                   krString::IString(fallback));
}

// Steps shared by both stored-preset creators: the gallery of the
// identifier in the preset group, a new preset there named from `name`.
template <class P>
P* makeInGallery(const uint64_t& galleryId, const krString::IString& name, const char* key, const char16_t* fallback,
                 epKernel::PresetGallery*& gallery)
{
    epKernel::GalleryGroup* group = epKernel::Application::instance().getPresetGroup();
    if (!group)
        return nullptr;
    const krString::IString shown = name.isEmpty() ? localized(key, fallback) : name;
    gallery = group->getGallery(galleryId);
    if (!gallery)
        return nullptr;
    kr::Reference<P> preset = P::create(group, 6);
    if (preset.isNull())
        return nullptr;
    preset->setGalleryId(galleryId);
    const krString::DynamicIString keyName = krString::intern_dynamic(shown);
    if (group->hasEntity(epKernel::EntityKeyName(keyName, group, nullptr, -1)))
        preset->setUniqueName(shown);
    else
        preset->setName(keyName, -1);
    return preset.get();
}

void removeFromItsGallery(epKernel::Preset* preset)
{
    epKernel::GalleryGroup* group = epKernel::Application::instance().getPresetGroup();
    if (!group)
        return;
    if (epKernel::PresetGallery* gallery = group->getGallery(preset->getGalleryId()))
        gallery->removePreset(kr::Reference<epKernel::Preset>(preset));
}

}  // namespace

// ---- ColorGallery -----------------------------------------------------------------------

ColorGallery::ColorGallery() : PresetGallery(2) {}

ColorGallery::ColorGallery(epKernel::IPFContext& context) : PresetGallery(context) {}

ColorGallery::~ColorGallery() = default;

CM_DEFINE_TYPE(ColorGallery, *PresetGallery::type())
CM_DEFINE_CREATE_ENTITY(ColorGallery)

kr::Reference<ColorGallery> ColorGallery::create(epKernel::Group* group, int flags)
{
    return cmCreate<ColorGallery>(group, flags);
}

bool ColorGallery::registerType(epKernel::AddIn* addIn)
{
    const bool ok = cmRegisterType<ColorGallery, true>(addIn, CMType::ColorGallery);
    if (ok)
        cmSchema<ColorGallery>(1, 2, true);
    return ok;
}

krString::IString ColorGallery::getDisplayLabel()
{
    return localized("lclzColorGalleryDisplayLabel", u"ColorGallery");
}

// ---- CommandPreset ----------------------------------------------------------------------

CommandPreset::CommandPreset() = default;

CommandPreset::CommandPreset(epKernel::IPFContext& context) : Preset(context) {}

CommandPreset::~CommandPreset() = default;

CM_DEFINE_TYPE(CommandPreset, *Preset::type())
CM_DEFINE_CREATE_ENTITY(CommandPreset)

kr::Reference<CommandPreset> CommandPreset::create(epKernel::Group* group, int flags)
{
    return cmCreate<CommandPreset>(group, flags);
}

bool CommandPreset::registerType(epKernel::AddIn* addIn)
{
    const bool ok = cmRegisterType<CommandPreset, true>(addIn, CMType::CommandPreset);
    if (ok)
        cmSchema<CommandPreset>(1, 8, true)
            ->addExplicitMemDesc("m_cmdName", "CString", PresetAccess::cmdNameOffset(), kPresetTypeId,
                                 kPresetMemberFlags);
    return ok;
}

const krString::CString& CommandPreset::getPresetType() const
{
    return names::commandPresetType;
}

void CommandPreset::create(const uint64_t& galleryId, const krString::IString& name,
                           const krString::CString& command)
{
    epKernel::PresetGallery* gallery = nullptr;
    CommandPreset* preset = makeInGallery<CommandPreset>(galleryId, name, "lclzCommand", u"Command", gallery);
    if (!preset)
        return;
    preset->setCommand(command);
    gallery->insertPreset(kr::Reference<epKernel::Preset>(preset));
    PresetManager::getInstance()->addPreset(preset);
}

void CommandPreset::removeFromGallery()
{
    removeFromItsGallery(this);
}

// ---- ColorPreset ------------------------------------------------------------------------

ColorPreset::ColorPreset() = default;

ColorPreset::ColorPreset(epKernel::IPFContext& context) : Preset(context) {}

ColorPreset::~ColorPreset() = default;

CM_DEFINE_TYPE(ColorPreset, *Preset::type())
CM_DEFINE_CREATE_ENTITY(ColorPreset)

kr::Reference<ColorPreset> ColorPreset::create(epKernel::Group* group, int flags)
{
    return cmCreate<ColorPreset>(group, flags);
}

bool ColorPreset::registerType(epKernel::AddIn* addIn)
{
    const bool ok = cmRegisterType<ColorPreset, true>(addIn, CMType::ColorPreset);
    if (ok) {
        kr::Reference<epKernel::MemberDescHelper> schema = cmSchema<ColorPreset>(1, 2, true);
        schema->addExplicitMemDesc("m_c1", "Double", PresetAccess::c1Offset(), kPresetTypeId, kPresetMemberFlags);
        schema->addExplicitMemDesc("m_c2", "Double", PresetAccess::c2Offset(), kPresetTypeId, kPresetMemberFlags);
        schema->addExplicitMemDesc("m_c3", "Double", PresetAccess::c3Offset(), kPresetTypeId, kPresetMemberFlags);
        schema->addExplicitMemDesc("m_alpha", "Double", PresetAccess::alphaOffset(), kPresetTypeId,
                                   kPresetMemberFlags);
    }
    return ok;
}

const krString::CString& ColorPreset::getPresetType() const
{
    return names::colorPresetType;
}

void ColorPreset::setColor(double c1, double c2, double c3, double alpha)
{
    m_c1 = c1;
    m_c2 = c2;
    m_c3 = c3;
    m_alpha = alpha;
}

void ColorPreset::getColor(double& c1, double& c2, double& c3, double& alpha) const
{
    c1 = m_c1;
    c2 = m_c2;
    c3 = m_c3;
    alpha = m_alpha;
}

void ColorPreset::create(const uint64_t& galleryId, const krString::IString& name, double c1, double c2, double c3,
                         double alpha)
{
    epKernel::PresetGallery* gallery = nullptr;
    ColorPreset* preset = makeInGallery<ColorPreset>(galleryId, name, "lclzColor", u"Color", gallery);
    if (!preset)
        return;
    preset->setColor(c1, c2, c3, alpha);
    gallery->insertPreset(kr::Reference<epKernel::Preset>(preset));
    PresetManager::getInstance()->addPreset(preset);
}

void ColorPreset::removeFromGallery()
{
    removeFromItsGallery(this);
}

// ---- PresetManager ----------------------------------------------------------------------

namespace {

kr::Reference<PresetManager>& presetManagerSlot()
{
    static kr::Reference<PresetManager> slot;
    return slot;
}

}  // namespace

PresetManager::PresetManager()
{
    m_client.owner = this;
    epSupport::getProcessShutdownSignal().connect(&m_client, &ShutdownClient::onShutdown);
}

PresetManager::~PresetManager() = default;

PresetManager* PresetManager::getInstance()
{
    kr::Reference<PresetManager>& slot = presetManagerSlot();
    if (slot.isNull())
        slot = kr::Reference<PresetManager>(new PresetManager());
    return slot.get();
}

void PresetManager::cleanUp()
{
    kr::Reference<PresetManager>& slot = presetManagerSlot();
    if (slot.isNull())
        return;
    // Stop listening before the last reference may go: a manager kept
    // alive by a holder is no longer the process's.
    slot->m_client.owner = nullptr;
    kr::Reference<PresetManager> last;
    std::swap(last, slot);
}

void PresetManager::processShutdown(bool forced)
{
    if (!forced && presetManagerSlot().get() == this)
        cleanUp();
}

bool PresetManager::contains(epKernel::Preset* preset) const
{
    auto it = m_presets.find(preset->getGalleryId());
    if (it == m_presets.end())
        return false;
    for (const kr::Reference<epKernel::Preset>& p : it->second)
        if (p.get() == preset)
            return true;
    return false;
}

void PresetManager::addPreset(epKernel::Preset* preset)
{
    if (!preset || m_addsBlocked)
        return;
    if (preset->getGalleryId() == 0) {
        epKernel::GalleryGroup* group = epKernel::Application::instance().getPresetGroup();
        if (!group)
            return;
        kr::Reference<epKernel::PresetGallery> gallery = epKernel::PresetGallery::create(group, 4, 4);
        if (gallery.isNull())
            return;
        preset->setGalleryId(gallery->getId());
    }
    if (contains(preset))
        return;
    m_presets[preset->getGalleryId()].push_back(kr::Reference<epKernel::Preset>(preset));
    presetAddedSignal.emit(preset);
}

void PresetManager::removePreset(uint64_t id)
{
    for (auto& entry : m_presets) {
        kr::vector<kr::Reference<epKernel::Preset>>& list = entry.second;
        for (int i = 0; i < static_cast<int>(list.size()); ++i) {
            if (list[i]->getId() != id)
                continue;
            // Held until the signal is out: the gallery and the list may
            // drop the last other references.
            kr::Reference<epKernel::Preset> keep = list[i];
            keep->removeFromGallery();
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            presetRemovedSignal.emit(id);
            return;
        }
    }
}

kr::Reference<epKernel::Preset> PresetManager::getPreset(uint64_t id)
{
    for (auto& entry : m_presets)
        for (const kr::Reference<epKernel::Preset>& p : entry.second)
            if (p->getId() == id)
                return p;
    return kr::Reference<epKernel::Preset>();
}

kr::vector<kr::Reference<epKernel::Preset>> PresetManager::getPresets(uint64_t galleryId)
{
    auto it = m_presets.find(galleryId);
    return it == m_presets.end() ? kr::vector<kr::Reference<epKernel::Preset>>() : it->second;
}

int PresetManager::getNumPresets() const
{
    size_t n = 0;
    for (const auto& entry : m_presets)
        n += entry.second.size();
    return static_cast<int>(n);
}

int PresetManager::getPresetCount(const krString::CString& presetType) const
{
    int n = 0;
    for (const auto& entry : m_presets)
        for (const kr::Reference<epKernel::Preset>& p : entry.second)
            if (p->getPresetType() == presetType)
                ++n;
    return n;
}

}  // namespace epCommonModel
