// Image-based lighting: one light probe (a latitude-longitude map or a
// vertical cross of float RGB), the diffuse irradiance derived from it, and
// specular maps per reflectance function, cached by the function's key with
// a used mark for pruning. Light coefficients are computed on first need.
#pragma once

#include "Base/Utility/Error.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/ReferenceCount.h"
#include "RasterImage/EnvironmentMap.h"
#include "RasterImage/ImagePacket.h"
#include "RasterImage/Reflectance.h"
#include "RasterImage/SphericalHarmonics.h"

namespace krOS {
class Filename;
}

namespace krImage {

class PIXELIO_API ImageBasedLighting {
public:
    ImageBasedLighting();
    // Shares the reflection map and the cached maps; the light coefficients
    // are computed again on demand by the copy.
    ImageBasedLighting(const ImageBasedLighting& other);
    ImageBasedLighting& operator=(const ImageBasedLighting& other);
    virtual ~ImageBasedLighting();

    // The rotation-matrix file of later coefficient computations.
    static void setRotationMatrixFilename(const krOS::Filename& name);

    // Replaces the probe; null leaves none (error cleared), a refused image
    // leaves none with the reason in error (number 1).
    void setLightProbe(TypedImage<Float3>* image, krUtil::Error& error);
    bool haveUsableLightProbe() const { return m_usable; }
    EnvironmentMap* getReflectionMap() const { return m_reflectionMap.get(); }

    // Zero without a probe.
    void getIrradiance(Irradiance& result, krUtil::Progress* progress);
    // Owned by the cache; null without a probe or when the function gives
    // no map. One computation per key.
    EnvironmentMap* getSpecularMap(const ReflectanceFunction& function, krUtil::Progress* progress);

    void markSpecularMapUsed(int key);
    void markAllSpecularMapsUnused();
    void deleteUnusedSpecularMaps();

    // The state as a sub-packet of the current packet: the flag, the
    // irradiance, the probe image and the cached maps' images (each image
    // packet before its reference).
    void writeSubPacket(ioWriteContext& ctx) const;
    // Reads what writeSubPacket wrote; references are taken only to images
    // `images` made. A probe of another pixel type is converted to float
    // RGB; a refused image leaves no probe or skips its entry.
    void readSubPacket(ioReadContext& ctx, const packetFile::ReadInterface& images);

    // The probe check: a new latitude-longitude or cross map of the image,
    // or null with the reason in error.
    static EnvironmentMap* makeLightProbeMap(Image* image, krUtil::Error& error);

private:
    struct CacheEntry {
        kr::Reference<EnvironmentMap> map;
        bool used = true;
    };
    void updateLightCoeffs(krUtil::Progress* progress);
    void setCacheEntry(int key, EnvironmentMap* map);

    bool m_usable;
    kr::Reference<EnvironmentMap> m_reflectionMap;
    SphericalHarmonics<Double3>* m_lightCoeffs;
    Irradiance m_irradiance;
    kr::map<int, CacheEntry> m_specularMaps;
};

}  // namespace krImage
