// Display materials: a change of a basic material's colours is told to the
// refresh of the view that shows it.
#pragma once

#include "Base/Utility/Color.h"
#include "curvewright_export.h"

namespace epCommonModel {

class WorldRefresh;

class CURVEWRIGHT_API Material {
public:
    Material(const Material&) = default;
    Material& operator=(const Material&) = default;
    virtual ~Material();

    void setWorldRefresh(WorldRefresh* refresh) { m_refresh = refresh; }
    WorldRefresh* getWorldRefresh() const { return m_refresh; }

protected:
    Material() = default;
    // Tells the refresh, when there is one.
    void notifyChanged();

private:
    WorldRefresh* m_refresh = nullptr;
};

class CURVEWRIGHT_API BasicMaterial : public Material {
public:
    BasicMaterial() = default;
    BasicMaterial(const BasicMaterial&) = default;
    BasicMaterial& operator=(const BasicMaterial&) = default;
    ~BasicMaterial() override;

    const krUtil::Color& getDiffuse() const { return m_diffuse; }
    const krUtil::Color& getSpecular() const { return m_specular; }
    // Reported on every call; the world compares if it wants to.
    void setDiffuse(const krUtil::Color& color);
    void setSpecular(const krUtil::Color& color);

private:
    krUtil::Color m_diffuse{0.0f, 0.0f, 0.0f, 1.0f};
    krUtil::Color m_specular{1.0f, 1.0f, 1.0f, 1.0f};
};

}  // namespace epCommonModel
