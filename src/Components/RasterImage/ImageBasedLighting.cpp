#include "RasterImage/ImageBasedLighting.h"

#include <memory>

#include "Base/OS/Filename.h"
#include "Base/Utility/Progress.h"
#include "RasterImage/ImageFilters.h"
#include "RasterImage/ImageResize.h"

namespace krImage {

namespace {

krOS::Filename& iblRotationFilename()
{
    static krOS::Filename name;
    return name;
}

}  // namespace

ImageBasedLighting::ImageBasedLighting() : m_usable(false), m_lightCoeffs(nullptr) {}

ImageBasedLighting::ImageBasedLighting(const ImageBasedLighting& other)
    : m_usable(other.m_usable), m_reflectionMap(other.m_reflectionMap), m_lightCoeffs(nullptr),
      m_irradiance(other.m_irradiance), m_specularMaps(other.m_specularMaps)
{
}

ImageBasedLighting& ImageBasedLighting::operator=(const ImageBasedLighting& other)
{
    if (this == &other)
        return *this;
    m_usable = other.m_usable;
    m_reflectionMap = other.m_reflectionMap;
    delete m_lightCoeffs;
    m_lightCoeffs = nullptr;
    m_irradiance = other.m_irradiance;
    m_specularMaps = other.m_specularMaps;
    return *this;
}

ImageBasedLighting::~ImageBasedLighting()
{
    delete m_lightCoeffs;
}

void ImageBasedLighting::setRotationMatrixFilename(const krOS::Filename& name)
{
    iblRotationFilename() = name;
}

EnvironmentMap* ImageBasedLighting::makeLightProbeMap(Image* image, krUtil::Error& error)
{
    if (!image) {
        error = krUtil::Error(1, "Image-based lighting file not found.");
        return nullptr;
    }
    EnvironmentMap* map = newEnvironmentMap(*image);
    if (!map) {
        error = krUtil::Error(1, "The image you have specified is not a recognized environment map shape."
                                 "Please consult the documentation for descriptions of the supported types.");
        return nullptr;
    }
    if (map->type() == EnvironmentMap::Sphere) {
        delete map;
        error = krUtil::Error(1, "Image based lighting only supports vertical cross and latitude-longitude "
                                 "environment maps.");
        return nullptr;
    }
    return map;
}

void ImageBasedLighting::setLightProbe(TypedImage<Float3>* image, krUtil::Error& error)
{
    delete m_lightCoeffs;
    m_lightCoeffs = nullptr;
    m_reflectionMap = nullptr;
    m_irradiance.clear();
    m_specularMaps.clear();
    m_usable = false;
    if (!image) {
        error = krUtil::Error();
        return;
    }
    m_reflectionMap = makeLightProbeMap(image, error);
    m_usable = m_reflectionMap.get() != nullptr;
}

void ImageBasedLighting::updateLightCoeffs(krUtil::Progress* progress)
{
    if (m_lightCoeffs || !m_reflectionMap || !m_reflectionMap->image())
        return;
    const krString::IString& path = iblRotationFilename().name();
    if (!initializeReflectance(path.asMultibyte(), progress))
        return;
    const Image& probe = *m_reflectionMap->image();
    kr::Reference<Image> light;
    if (m_reflectionMap->type() == EnvironmentMap::LatLong) {
        // A wide probe is blurred first so that the reduction keeps its energy.
        const float x = 200.0f / float(probe.xSize());
        kr::Reference<Image> blurred;
        if (x < 0.5f) {
            blurred = probe.newEmpty();
            imageBlur(probe, *blurred, int(1.0f / x + 1.0f), false, false);
        }
        light = resize(blurred ? *blurred : probe, 200, 100, true);
    } else {
        TypedImage<Float3>* cross = new TypedImage<Float3>;
        light = cross;
        cross->resize(200, 100);
        cross->setWrap(true, false);
    }
    // The coefficients are computed from float RGB only.
    if (!light || light->pixelTypeId() != PixelFloat3)
        return;
    kr::Reference<EnvironmentMap> lightMap(newEnvironmentMap(*light));
    if (!lightMap)
        return;
    if (m_reflectionMap->type() != EnvironmentMap::LatLong)
        remap(*m_reflectionMap, *lightMap);
    checkpoint(nullptr);
    IrradianceAlg alg;
    alg.accumulate(*lightMap);
    alg.getIrradiance(m_irradiance);
    checkpoint("irradiance");
    std::unique_ptr<SphericalHarmonics<Double3>> coeffs(new SphericalHarmonics<Double3>(20));
    computeLightCoeffs(static_cast<const TypedImage<Float3>&>(*light), *coeffs);
    checkpoint("lighting coeffs");
    m_lightCoeffs = coeffs.release();
}

void ImageBasedLighting::getIrradiance(Irradiance& result, krUtil::Progress* progress)
{
    if (!m_usable) {
        result.clear();
        return;
    }
    updateLightCoeffs(progress);
    result = m_irradiance;
}

void ImageBasedLighting::setCacheEntry(int key, EnvironmentMap* map)
{
    auto it = m_specularMaps.find(key);
    if (it != m_specularMaps.end()) {
        it->second.map = map;
        return;
    }
    CacheEntry entry;
    entry.map = map;
    m_specularMaps.insert(key, entry);
}

EnvironmentMap* ImageBasedLighting::getSpecularMap(const ReflectanceFunction& function, krUtil::Progress* progress)
{
    if (!m_usable)
        return nullptr;
    const int key = function.getKey();
    auto it = m_specularMaps.find(key);
    if (it != m_specularMaps.end()) {
        it->second.used = true;
        return it->second.map.get();
    }
    updateLightCoeffs(progress);
    std::unique_ptr<Shrm> shrm(computeSHRM(function, m_lightCoeffs, progress));
    if (!shrm) {
        setCacheEntry(key, nullptr);
        return nullptr;
    }
    TypedImage<Float3>* image = new TypedImage<Float3>;
    kr::Reference<Image> imageRef(image);
    image->resize(200, 100);
    const double view[3] = {0, 0, 1};
    computeSpecularMap(*shrm, view, 10, 1.0, *image);
    checkpoint("view-dependent texture");
    if (progress)
        progress->set(1.0);
    shrm.reset();
    LatLongMap* map = new LatLongMap(200, 100);
    map->setImage(image);
    setCacheEntry(key, map);
    return map;
}

void ImageBasedLighting::markSpecularMapUsed(int key)
{
    auto it = m_specularMaps.find(key);
    if (it != m_specularMaps.end())
        it->second.used = true;
}

void ImageBasedLighting::markAllSpecularMapsUnused()
{
    for (auto it = m_specularMaps.begin(); it != m_specularMaps.end(); ++it)
        it->second.used = false;
}

void ImageBasedLighting::deleteUnusedSpecularMaps()
{
    for (auto it = m_specularMaps.begin(); it != m_specularMaps.end();) {
        if (!it->second.used)
            it = m_specularMaps.erase(it);
        else
            ++it;
    }
}

}  // namespace krImage
