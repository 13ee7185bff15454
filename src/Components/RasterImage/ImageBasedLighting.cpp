/*
 * Lights a scene from an environment image by deriving irradiance, light coefficients and one
 * specular map per reflectance function from it. Setting a probe only checks its shape and clears
 * earlier results; the costly work waits until irradiance or a specular map is first asked for.
 * Irradiance and coefficients are computed together from a 200 x 100 latitude-longitude version of
 * the probe, and the specular maps are cached by the function's key. Packets carry the probe, the
 * irradiance and the cached maps, but not the coefficients, which are computed again on demand.
 */
#include "RasterImage/ImageBasedLighting.h"

#include <memory>

#include "Base/OS/Filename.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/WriteContext.h"
#include "Base/Utility/Progress.h"
#include "RasterImage/ImageFilters.h"
#include "RasterImage/ImageResize.h"

namespace krImage {

namespace {

// Float RGB of a probe read in another colour type; null for types without
// colour channels.
template <class P>
TypedImage<Float3>* iblFloat3From(const Image& in)
{
    // The cast is unchecked, so P must match the image's type id; the switch in iblProbeAsFloat3
    // sees to that. Values are converted without scaling, which is why Byte4 takes the
    // imageConvert route and its division by 255.
    const auto& src = static_cast<const TypedImage<P>&>(in);
    auto* out = new TypedImage<Float3>;
    out->resize(src.xSize(), src.ySize());
    for (int i = 0; i < src.area(); ++i) {
        const P& p = src.pixels()[i];
        out->pixels()[i] = Float3(float(p.r), float(p.g), float(p.b));
    }
    return out;
}

// Returns either the image passed in or a new one, so callers put the result in a reference at
// once, which is right in both cases.
Image* iblProbeAsFloat3(Image* image)
{
    if (!image)
        return nullptr;
    TypedImage<Float3>* out = nullptr;
    switch (image->pixelTypeId()) {
    case PixelFloat3:
        return image;
    case PixelByte4:
        out = new TypedImage<Float3>;
        imageConvert(static_cast<const TypedImage<Byte4>&>(*image), *out);
        break;
    case PixelHalf4:
        out = iblFloat3From<Half4>(*image);
        break;
    case PixelFloat4:
        out = iblFloat3From<Float4>(*image);
        break;
    case PixelDouble3:
        out = iblFloat3From<Double3>(*image);
        break;
    default:
        // Single-value types end here, and so does Int4; readSubPacket treats the null as no
        // image.
        return nullptr;
    }
    // A new image starts with wrapping off, so the source's edge behaviour has to be carried over.
    out->setWrap(image->wrapX(), image->wrapY());
    return out;
}

// One name shared by all objects, constructed on first use and therefore independent of static
// initialization order.
krOS::Filename& iblRotationFilename()
{
    static krOS::Filename name;
    return name;
}

}  // namespace

ImageBasedLighting::ImageBasedLighting() : m_usable(false), m_lightCoeffs(nullptr) {}

// The coefficients are a raw pointer deleted by its holder, so the copy starts without them rather
// than sharing them; updateLightCoeffs fills them in when needed.
ImageBasedLighting::ImageBasedLighting(const ImageBasedLighting& other)
    : m_usable(other.m_usable), m_reflectionMap(other.m_reflectionMap), m_lightCoeffs(nullptr),
      m_irradiance(other.m_irradiance), m_specularMaps(other.m_specularMaps)
{
}

ImageBasedLighting& ImageBasedLighting::operator=(const ImageBasedLighting& other)
{
    // Self-assignment would otherwise throw away the computed coefficients.
    if (this == &other)
        return *this;
    m_usable = other.m_usable;
    m_reflectionMap = other.m_reflectionMap;
    // These belong to the old probe. If they stayed, updateLightCoeffs would take them as finished
    // and return early.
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

// Returns a new map that the caller must take hold of, or null with the error filled in. On
// success the error is left as it was, so success shows in the returned map.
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
    // A square image is recognized as a sphere map but not supported here. No reference has been
    // taken to the map yet, so it is deleted directly.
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
    // Everything derived from the previous probe goes first, so a rejected image leaves the object
    // unusable rather than lit by the old one. A null image is a plain reset and clears the error.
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
    // Non-null coefficients mark the work as done. The early returns leave them null, so the next
    // call tries again.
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
        // A probe 800 wide gives x = 0.25 and is blurred with 1 / 0.25 + 1 = 5; one 400 wide gives
        // exactly 0.5 and is reduced directly.
        if (x < 0.5f) {
            blurred = probe.newEmpty();
            imageBlur(probe, *blurred, int(1.0f / x + 1.0f), false, false);
        }
        light = resize(blurred ? *blurred : probe, 200, 100, true);
    } else {
        // A cross cannot simply be scaled to this layout. The image is only allocated here and
        // gets its pixels from remap below, once a map has been put around it. It wraps in x
        // because longitude closes on itself.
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
    // Has to run before anything reads the light map, whose pixels are unset until then in the
    // cross case.
    if (m_reflectionMap->type() != EnvironmentMap::LatLong)
        remap(*m_reflectionMap, *lightMap);
    checkpoint(nullptr);
    IrradianceAlg alg;
    alg.accumulate(*lightMap);
    alg.getIrradiance(m_irradiance);
    checkpoint("irradiance");
    // Held locally until filled, so an exception frees them and m_lightCoeffs never points at
    // half-computed values.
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
    // If the update returns early, the stored irradiance is handed out: empty after setLightProbe,
    // or the values read from a packet.
    updateLightCoeffs(progress);
    result = m_irradiance;
}

void ImageBasedLighting::setCacheEntry(int key, EnvironmentMap* map)
{
    auto it = m_specularMaps.find(key);
    if (it != m_specularMaps.end()) {
        // Only the map is replaced; the entry's used flag stays as it was.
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
    // A hit may hold a null map, which records that the computation failed; it is not tried again
    // while the entry exists.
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
    // Keeps the image alive, and frees it on an exception, until the map below holds it too.
    kr::Reference<Image> imageRef(image);
    image->resize(200, 100);
    const double view[3] = {0, 0, 1};
    computeSpecularMap(*shrm, view, 10, 1.0, *image);
    checkpoint("view-dependent texture");
    if (progress)
        progress->set(1.0);
    shrm.reset();
    // The size must match the image's 200 x 100.
    LatLongMap* map = new LatLongMap(200, 100);
    map->setImage(image);
    setCacheEntry(key, map);
    // The pointer belongs to the cache: it can go stale when the entry is erased by
    // deleteUnusedSpecularMaps or the probe is replaced.
    return map;
}

void ImageBasedLighting::markSpecularMapUsed(int key)
{
    auto it = m_specularMaps.find(key);
    if (it != m_specularMaps.end())
        it->second.used = true;
}

// First step of a sweep: clear the flags, let getSpecularMap or markSpecularMapUsed set them for
// the keys still wanted, then call deleteUnusedSpecularMaps.
void ImageBasedLighting::markAllSpecularMapsUnused()
{
    for (auto it = m_specularMaps.begin(); it != m_specularMaps.end(); ++it)
        it->second.used = false;
}

void ImageBasedLighting::deleteUnusedSpecularMaps()
{
    for (auto it = m_specularMaps.begin(); it != m_specularMaps.end();) {
        // erase returns the following entry, so the iterator advances by itself only when nothing
        // was removed.
        if (!it->second.used)
            it = m_specularMaps.erase(it);
        else
            ++it;
    }
}

void ImageBasedLighting::writeSubPacket(ioWriteContext& ctx) const
{
    ctx.startSubPacket();
    ctx.writeBool(m_usable);
    packetFile::writeIrradiance(ctx, m_irradiance);
    Image* probe = m_reflectionMap ? m_reflectionMap->image() : nullptr;
    if (probe) {
        // The image is written before the reference that names it. This order of fields is the one
        // readSubPacket expects, so both must change together.
        packetFile::writeImage(ctx, probe);
        ctx.writeReference(probe, false);
    } else {
        ctx.writeReference(0, false);
    }
    ctx.writeInt(m_specularMaps.size());
    for (auto it = m_specularMaps.begin(); it != m_specularMaps.end(); ++it) {
        // Entries without a map are written too, with reference 0, because the count above
        // includes them.
        Image* image = it->second.map ? it->second.map->image() : nullptr;
        if (image)
            packetFile::writeImage(ctx, image);
        ctx.startSubPacket();
        ctx.writeInt(it->first);
        if (image)
            ctx.writeReference(image, false);
        else
            ctx.writeReference(0, false);
        ctx.endSubPacket();
    }
    ctx.endSubPacket();
}

void ImageBasedLighting::readSubPacket(ioReadContext& ctx, const packetFile::ReadInterface& images)
{
    ctx.startSubPacket();
    m_usable = ctx.readBool();
    packetFile::readIrradiance(ctx, m_irradiance);
    krUtil::Error ignored;
    {
        // The reference keeps a freshly converted probe alive while its shape is checked, and
        // releases it if no map takes it.
        kr::Reference<Image> probe(iblProbeAsFloat3(images.madeImage(ctx.readReferenceUsage())));
        m_reflectionMap = probe ? makeLightProbeMap(probe.get(), ignored) : nullptr;
    }
    // The flag only with a map to light from.
    m_usable = m_usable && m_reflectionMap;
    const int count = ctx.readInt();
    // Every entry takes bytes of this packet: a larger count is damage.
    if (count < 0 || count > ctx.getBytesRead()) {
        ctx.badData("ioPacketFile: %d image-based lighting maps claimed.\n", count);
        return;
    }
    for (int i = 0; i < count && !ctx.isHalted(); ++i) {
        ctx.startSubPacket();
        const int key = ctx.readInt();
        kr::Reference<Image> image(iblProbeAsFloat3(images.madeImage(ctx.readReferenceUsage())));
        // Closed before the entry is judged, so that skipping it still leaves the reader at the
        // next one.
        ctx.endSubPacket();
        // Entries stored without an image are not put back in the cache, so their functions are
        // computed afresh when asked for.
        if (!image)
            continue;
        if (EnvironmentMap* map = makeLightProbeMap(image.get(), ignored))
            setCacheEntry(key, map);
    }
    ctx.endSubPacket();
}

}  // namespace krImage
