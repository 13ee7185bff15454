/*
 * Does the counting, change tracking, pass bookkeeping and texture ownership behind retained
 * drawing. DrawObjIterator compares each object's format code, which rests on its texture's pixel
 * count, and its shading algorithm with those before, and calls hooks where either changes.
 * PassContext keeps a position beside its stored profiles and hands out their colours by index.
 * TextureCache asks the state machine for a texture when a name or identifier isn't held yet, and
 * deletes it on release. The cache owns these textures, so a caller must not use a pointer after
 * its release.
 */
#include "Render/DrawObject.h"

#include <map>
#include <stdexcept>

#include "Base/Utility/String.h"
#include "GeometryDefinitions/PointMesh.h"
#include "Render/RenderState.h"

namespace krRen {

// ---- DrawObject ---------------------------------------------------------------

DrawObject::~DrawObject() = default;

// The textured part needs at least one pixel, so a texture with no images, or with null ones only,
// counts as none. A textured object with formatFlag set gives 2 + 1 = 3.
int DrawObject::orderedFormatCode() { return (getTextureResolution(*this) > 0 ? 2 : 0) + (formatFlag() ? 1 : 0); }

int getTextureResolution(DrawObject& object)
{
    const PerObjTexture* texture = object.getPerObjTexture();
    if (!texture)
        return 0;
    // Summed in 64 bits because two images of 32768 by 32768 already make 2147483648 pixels, one
    // more than an int32_t holds. The sum is clamped to INT32_MAX on return.
    int64_t total = 0;
    for (int i = 0; i < texture->getNumImages(); ++i)
        if (const krImage::Image* image = texture->getImage(i))
            total += int64_t(image->xSize()) * image->ySize();
    return total > INT32_MAX ? INT32_MAX : int(total);
}

int getNumVertices(const DrawObject& object)
{
    // getMeshes appends, so the vector starts empty for each object. Null entries are skipped, and
    // a mesh listed twice counts twice.
    kr::vector<krGeom::PointMesh*> meshes;
    object.getMeshes(meshes);
    int total = 0;
    for (const krGeom::PointMesh* mesh : meshes)
        if (mesh)
            total += mesh->getNumVertices();
    return total;
}

int getNumVertices(const kr::vector<DrawObject*>& objects)
{
    int total = 0;
    for (const DrawObject* object : objects)
        if (object)
            total += getNumVertices(*object);
    return total;
}

ShadingAlg::~ShadingAlg() = default;

// ---- DrawObjIterator ----------------------------------------------------------

DrawObjIterator::DrawObjIterator(kr::list<DrawObject*>& list)
    : m_current(list.begin()), m_end(list.end()), m_alg(nullptr), m_format(DrawObject::invalidFormatCode())
{
    // Records the first object's state without calling a begin hook, since a virtual call during
    // construction would not reach a derived class. An empty list leaves a null algorithm and the
    // invalid code.
    if (m_current != m_end) {
        m_alg = (*m_current)->getShadingAlg();
        m_format = (*m_current)->orderedFormatCode();
    }
}

DrawObjIterator::~DrawObjIterator() = default;

// With objects of algorithm and format (A, 0), (A, 2), (B, 2), the first step ends and begins the
// data format, the second ends A and begins B, and the third ends the format and then B.
void DrawObjIterator::next()
{
    // Further calls at the end return here, so the closing hooks run once.
    if (m_current == m_end)
        return;
    ++m_current;
    if (m_current == m_end) {
        endDataFormat();
        if (m_alg)
            endShadingAlg(*m_alg);
        m_alg = nullptr;
        m_format = DrawObject::invalidFormatCode();
        return;
    }
    DrawObject* object = *m_current;
    const int32_t format = object->orderedFormatCode();
    ShadingAlg* alg = object->getShadingAlg();
    const bool formatChanged = format != m_format;
    // The format ends before the algorithm ends and begins after the new one begins, so the format
    // hooks nest inside the algorithm hooks when both change. currentFormatCode() still gives the
    // old code during endDataFormat.
    if (formatChanged)
        endDataFormat();
    // isSameAlg needs two algorithms; if either is null, only two nulls match. On a match m_alg
    // keeps pointing at the earlier object's algorithm.
    const bool same = m_alg && alg ? m_alg->isSameAlg(*alg) : m_alg == alg;
    if (!same) {
        if (m_alg)
            endShadingAlg(*m_alg);
        m_alg = alg;
        if (m_alg)
            beginShadingAlg(*m_alg);
    }
    if (formatChanged) {
        m_format = format;
        beginDataFormat();
    }
}

// ---- passes, shaders, contexts ------------------------------------------------

ShadingPass::~ShadingPass() = default;
Shader::Config::~Config() = default;
Shader::~Shader() = default;
ShaderProfile::~ShaderProfile() = default;
DrawAlgorithm::~DrawAlgorithm() = default;

void PassContext::nextPass()
{
    if (m_current < m_passes.size())
        ++m_current;
}

void PassContext::reset()
{
    // Both are cleared together, since an old position would lie past the end of the emptied
    // passes.
    m_current = 0;
    m_passes.clear();
}

void PassContext::getPass(int index, ShaderProfile& profile) const
{
    if (index < 0 || index >= m_passes.size())
        throw std::out_of_range("PassContext::getPass: no such pass");
    // Only the constant transparency colour is carried over; whatever else a derived profile holds
    // stays as the caller left it.
    krImage::FloatPixel4<float> colour;
    m_passes[index].getConstantTransparencyColor(colour);
    profile.setConstantTransparencyColor(colour);
}

ShadedDrawContext::~ShadedDrawContext()
{
    // The context owns none of these objects, so it drops the pointers without deleting.
    m_device = nullptr;
    m_passes = nullptr;
    m_camera = nullptr;
}

// ---- PerObjTexture ------------------------------------------------------------

PerObjTexture::~PerObjTexture() { clearImages(); }

void PerObjTexture::clearImages()
{
    for (krImage::Image* image : m_images)
        delete image;
    // Emptying the list keeps the destructor, which calls this again, from deleting the same
    // images twice.
    m_images.clear();
}

uint64_t PerObjTexture::getSizeInBytes() const
{
    // The count starts at 8, so a texture without images reports 8, and one with images of 100 and
    // 200 bytes reports 308.
    uint64_t total = 8;
    for (const krImage::Image* image : m_images)
        if (image)
            total += image->byteSize();
    return total;
}

PerObjTexture* PerObjTexture::clone() const
{
    PerObjTexture* copy = new PerObjTexture;
    try {
        // Null slots are copied as null, so each image keeps its index in the copy.
        for (const krImage::Image* image : m_images)
            copy->pushImage(image ? image->clone() : nullptr);
    } catch (...) {
        // The partial copy's destructor deletes the images it has taken so far.
        delete copy;
        throw;
    }
    copy->m_chordLength = m_chordLength;
    return copy;
}

// ---- Tex2D --------------------------------------------------------------------

Tex2D::Tex2D()
    : m_unit(0), m_width(0), m_height(0), m_min(eMinNearest), m_mag(eMagNearest), m_dataSet(false), m_applyNow(false)
{
}

Tex2D::~Tex2D()
{
    m_dataSet = false;
    m_applyNow = false;
}

void Tex2D::setFilterMethod(MinificationFilter min, MagnificationFilter mag)
{
    // The filters are stored even when they are not applied at once, so the getters report the
    // latest request.
    m_min = min;
    m_mag = mag;
    if (m_applyNow)
        applyFilterMethod(min, mag);
}

// ---- TextureCache -------------------------------------------------------------

namespace {
// std::map treats two names as one key when neither is less than the other, so krString::less
// decides which names share a texture.
struct TextureCacheNameLess {
    bool operator()(const krString::IString& a, const krString::IString& b) const { return krString::less(a, b); }
};
}  // namespace

// The two maps are independent: a name and an identifier each get a texture of their own, and
// releasing one leaves the other. The state machine is held by reference and must outlive the last
// getTexture call that has to create.
struct TextureCache::Impl {
    explicit Impl(StateMachine& m) : machine(m) {}
    StateMachine& machine;
    std::map<krString::IString, Tex2D*, TextureCacheNameLess> byName;
    std::map<int32_t, Tex2D*> byId;
};

TextureCache::TextureCache(StateMachine& machine) : m_impl(new Impl(machine)) {}

TextureCache::~TextureCache()
{
    releaseAll();
    delete m_impl;
}

Tex2D* TextureCache::getTexture(const krString::IString& name, bool& created)
{
    auto it = m_impl->byName.find(name);
    created = it == m_impl->byName.end();
    if (!created)
        return it->second;
    Tex2D* texture = m_impl->machine.createTexture2D();
    m_impl->byName.emplace(name, texture);
    return texture;
}

Tex2D* TextureCache::getTexture(int identifier, bool& created)
{
    auto it = m_impl->byId.find(identifier);
    created = it == m_impl->byId.end();
    if (!created)
        return it->second;
    Tex2D* texture = m_impl->machine.createTexture2D();
    m_impl->byId.emplace(identifier, texture);
    return texture;
}

void TextureCache::releaseTexture(const krString::IString& name)
{
    auto it = m_impl->byName.find(name);
    if (it == m_impl->byName.end())
        return;
    // The texture goes first, because erasing the entry invalidates the iterator that leads to it.
    delete it->second;
    m_impl->byName.erase(it);
}

void TextureCache::releaseTexture(int identifier)
{
    auto it = m_impl->byId.find(identifier);
    if (it == m_impl->byId.end())
        return;
    delete it->second;
    m_impl->byId.erase(it);
}

void TextureCache::releaseAll()
{
    for (auto& entry : m_impl->byName)
        delete entry.second;
    for (auto& entry : m_impl->byId)
        delete entry.second;
    // The maps must not keep deleted pointers, as the destructor runs this function again after an
    // explicit call.
    m_impl->byName.clear();
    m_impl->byId.clear();
}

}  // namespace krRen
