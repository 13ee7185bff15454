// The paper under every page: a colour and an optional texture, shown
// through the layer chain as the bottom layer. Documents of the first
// revision kept the canvas size here; it moves into the canvas on opening.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/DocumentModel/Layer.h"

namespace epIllustration {

// 0 solid colour, 1 to 6 the paper resources, 7 the named file.
using ETextureType = int32_t;

class DRAWDECK_API BackgroundLayer : public Layer {
public:
    class DRAWDECK_API BackgroundLayerTxnState : public LayerTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;
        bool textureTypeChanged() const { return m_textureTypeChanged; }

    protected:
        BackgroundLayerTxnState() = default;
        ~BackgroundLayerTxnState() override;

    private:
        krString::IString m_name;
        uint32_t m_colour = 0xFFFFFFFFu;
        uint32_t m_colourWithAlpha = 0xFFFFFFFFu;
        ETextureType m_textureType = 0;
        bool m_textureEnabled = true;
        krString::IString m_textureName;
        bool m_textureTypeChanged = false;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static BackgroundLayer* getAsBackgroundLayer(epKernel::Entity* entity);
    static BackgroundLayer* getBackgroundLayer(epKernel::Instance* instance);
    static kr::Reference<BackgroundLayer> create(epKernel::Group* owner, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* owner, int flags);

    uint32_t getBackgroundColor() const { return m_colour; }
    uint32_t getBackgroundColorWithAlpha() const { return m_colourWithAlpha; }
    const ETextureType& getTextureType() const { return m_textureType; }
    bool getTextureEnableFlag() const { return m_textureEnabled; }
    const krString::IString& getTextureName() const { return m_textureName; }
    const krString::IString& getBackgroundLayerName() const { return m_name; }
    Image* getBackgroundTexture() const;
    void setBackgroundColor(uint32_t colour);
    void setTextureType(const ETextureType& textureType);
    void enableTexture(bool on);
    void setTextureName(const krString::IString& name);
    // The file the texture would be read from; empty for the solid colour.
    krString::IString textureFileName() const;
    // The reader's setter of the canvas size stored by the first revision.
    void _io_setObsoleteSize(int x, int y)
    {
        m_obsSizeX = x;
        m_obsSizeY = y;
    }
    // True when the texture image took new pixels.
    bool refreshTextureImg();

    void txnModify() override;
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void migrate(int revision) override;
    void doPostRestoreUpdate() override;
    kr::TempReference<ilImage> getPreview(int width, int height) const override;
    void setOpacity(double opacity) override;
    void setVisibility(bool visible) override;
    void damageCurrentTile(bool) override {}
    bool isBackgroundLayer() const override { return true; }

    BackgroundLayer();
    explicit BackgroundLayer(epKernel::IPFContext& context);

protected:
    ~BackgroundLayer() override;
    Image* createOperatorChain(Image* unused) override;
    bool resolveName() override;
    void updateBackGroundColorWithAlpha();

private:
    friend class BackgroundLayerTxnState;
    friend struct BackgroundLayerSchema;
    void setDirty(int kind);

    krString::IString m_name;
    int32_t m_obsSizeX = -1;
    int32_t m_obsSizeY = -1;
    // Read only by the stored schema (through its offset), which clang does
    // not count as a use in some unity batches.
    [[maybe_unused]] int32_t m_obsResolution = -1;
    uint32_t m_colour = 0xFFFFFFFFu;
    uint32_t m_colourWithAlpha = 0xFFFFFFFFu;
    ETextureType m_textureType = 0;
    bool m_textureEnabled = true;
    krString::IString m_textureName;
    int32_t m_migration = -1;
};

}  // namespace epIllustration
