// The curve model's preset kinds: a command preset, a colour preset and a
// colour gallery, kept in the application's preset group, and the
// process-wide index of presets by the gallery that holds them.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/Gallery.h"
#include "curvewright_export.h"

namespace epCommonModel {

class CURVEWRIGHT_API ColorGallery : public epKernel::PresetGallery {
public:
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    krString::IString getDisplayLabel() override;
    static kr::Reference<ColorGallery> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    static bool registerType(epKernel::AddIn* addIn);

protected:
    friend class epKernel::Creator<ColorGallery>;
    template <class C, class... Args>
    friend kr::Reference<C> cmCreate(epKernel::Group*, int, Args&&...);
    ColorGallery();
    explicit ColorGallery(epKernel::IPFContext& context);
    ~ColorGallery() override;
};

class CURVEWRIGHT_API CommandPreset : public epKernel::Preset {
public:
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<CommandPreset> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    static bool registerType(epKernel::AddIn* addIn);
    // A preset of the command in the preset group's gallery of the
    // identifier, handed to the manager; nothing without either.
    static void create(const uint64_t& galleryId, const krString::IString& name, const krString::CString& command);

    const krString::CString& getPresetType() const override;
    void setCommand(const krString::CString& command) { m_cmdName = command; }
    krString::CString getCommand() { return m_cmdName; }
    void removeFromGallery() override;

protected:
    friend class epKernel::Creator<CommandPreset>;
    friend struct PresetAccess;
    template <class C, class... Args>
    friend kr::Reference<C> cmCreate(epKernel::Group*, int, Args&&...);
    CommandPreset();
    explicit CommandPreset(epKernel::IPFContext& context);
    ~CommandPreset() override;

private:
    krString::CString m_cmdName;
};

class CURVEWRIGHT_API ColorPreset : public epKernel::Preset {
public:
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<ColorPreset> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    static bool registerType(epKernel::AddIn* addIn);
    static void create(const uint64_t& galleryId, const krString::IString& name, double c1, double c2, double c3,
                       double alpha);

    const krString::CString& getPresetType() const override;
    void setColor(double c1, double c2, double c3, double alpha);
    void getColor(double& c1, double& c2, double& c3, double& alpha) const;
    void removeFromGallery() override;

    ColorPreset();

protected:
    friend class epKernel::Creator<ColorPreset>;
    friend struct PresetAccess;
    explicit ColorPreset(epKernel::IPFContext& context);
    ~ColorPreset() override;

private:
    double m_c1 = 0.0;
    double m_c2 = 0.0;
    double m_c3 = 0.0;
    double m_alpha = 255.0;
};

class CURVEWRIGHT_API PresetManager : public kr::ReferenceCount {
public:
    static PresetManager* getInstance();
    // Forgets the instance; holders of a reference keep theirs alive.
    static void cleanUp();

    void blockAdds() { m_addsBlocked = true; }
    void unblockAdds() { m_addsBlocked = false; }
    void addPreset(epKernel::Preset* preset);
    void removePreset(uint64_t id);
    void selectPreset(epKernel::Preset* preset) { presetSelectedSignal.emit(preset); }
    kr::Reference<epKernel::Preset> getPreset(uint64_t id);
    kr::vector<kr::Reference<epKernel::Preset>> getPresets(uint64_t galleryId);
    int getNumPresets() const;
    int getPresetCount(const krString::CString& presetType) const;

    krRTB::SignalArg<epKernel::Preset*> presetAddedSignal;
    krRTB::SignalArg<uint64_t> presetRemovedSignal;
    krRTB::SignalArg<epKernel::Preset*> presetSelectedSignal;

protected:
    PresetManager();
    ~PresetManager() override;

private:
    struct GalleryHash {
        size_t operator()(uint64_t id) const
        {
            return static_cast<size_t>(static_cast<uint32_t>(id) ^ static_cast<uint32_t>(id >> 32));
        }
    };
    // Receives the shutdown notice for the manager; dropping it ends the
    // connection.
    struct ShutdownClient : krRTB::SignalClient {
        PresetManager* owner = nullptr;
        void onShutdown(bool forced)
        {
            if (owner)
                owner->processShutdown(forced);
        }
    };

    bool contains(epKernel::Preset* preset) const;
    void processShutdown(bool forced);

    ShutdownClient m_client;
    std::unordered_map<uint64_t, kr::vector<kr::Reference<epKernel::Preset>>, GalleryHash> m_presets;
    bool m_addsBlocked = false;
};

}  // namespace epCommonModel
