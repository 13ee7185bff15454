/*
 * Stores a colour first and then tells the refresh, so the material handed to materialChanged
 * already holds the new value; without a refresh the change stays silent.
 */
#include "AddIns/CommonModel/Display/Material.h"

#include "AddIns/CommonModel/Display/World.h"

namespace epCommonModel {

Material::~Material() = default;

void Material::notifyChanged()
{
    if (m_refresh)
        m_refresh->materialChanged(*this);
}

BasicMaterial::~BasicMaterial() = default;

void BasicMaterial::setDiffuse(const krUtil::Color& color)
{
    m_diffuse = color;
    notifyChanged();
}

void BasicMaterial::setSpecular(const krUtil::Color& color)
{
    m_specular = color;
    notifyChanged();
}

}  // namespace epCommonModel
