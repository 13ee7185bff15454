// The skeleton of retained, shaded drawing: drawable objects with their
// shading algorithm, meshes and per-object textures; an iterator reporting
// changes of algorithm and vertex format; passes, profiles and contexts;
// 2D textures and their cache. Backends give the abstract operations meaning.
#pragma once

#include <cstdint>

#include "Base/Utility/List.h"
#include "Base/Utility/Relocatable.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "RasterImage/Image.h"
#include "drawplane_export.h"

namespace krGeom {
class Camera;
class PointMesh;
}  // namespace krGeom

namespace krString {
class IString;
}

namespace krRen {

class ShadingAlg;
class PerObjTexture;
class StateMachine;
class DeviceContext;
class DrawChunk;

// A drawable that may be an instance of another one. The instance pointer is not owned, and a
// copied object refers to the same first instance as its source.
class DRAWPLANE_API DrawObject {
public:
    explicit DrawObject(DrawObject* firstInstance = nullptr) : m_firstInstance(firstInstance) {}
    DrawObject(const DrawObject&) = default;
    DrawObject& operator=(const DrawObject&) = default;
    virtual ~DrawObject();

    virtual ShadingAlg* getShadingAlg() = 0;
    // Appends the object's meshes.
    virtual void getMeshes(kr::vector<krGeom::PointMesh*>& meshes) const = 0;
    virtual PerObjTexture* getPerObjTexture() = 0;
    virtual bool isFlatShaded() { return false; }
    // Bit 0 of the ordered format code.
    virtual bool formatFlag() = 0;
    virtual bool prepareTriangleNormals() { return false; }

    // Follows the link once and not as a chain, so an instance should be built with the first
    // object itself, not with another instance.
    DrawObject* getFirstInstance() { return m_firstInstance ? m_firstInstance : this; }
    bool isFirstInstance() const { return m_firstInstance == nullptr; }

    // Lies just above the valid codes 0 to 3, so it differs from the code of every real object.
    static int invalidFormatCode() { return 4; }
    // 2 with a textured object, plus 1 with formatFlag: 0 to 3.
    int orderedFormatCode();

private:
    DrawObject* m_firstInstance;
};

// Total pixels over the object's images, 0 without a texture, and capped at INT32_MAX.
DRAWPLANE_API int getTextureResolution(DrawObject& object);
DRAWPLANE_API int getNumVertices(const DrawObject& object);
// Null objects in the list are skipped.
DRAWPLANE_API int getNumVertices(const kr::vector<DrawObject*>& objects);

class DRAWPLANE_API ShadingAlg {
public:
    virtual ~ShadingAlg();
    // True when no device-state change is needed between this and other.
    virtual bool isSameAlg(const ShadingAlg& other) const = 0;
    virtual bool doubleSided() { return true; }
};

// Walks a list of draw objects and calls the hooks at every change of
// shading algorithm and of format code.
class DRAWPLANE_API DrawObjIterator {
public:
    // The iterators point into the caller's list, which must outlive this object.
    explicit DrawObjIterator(kr::list<DrawObject*>& list);
    virtual ~DrawObjIterator();

    bool end() const { return m_current == m_end; }
    // Valid only while end() is false.
    DrawObject* operator*() const { return *m_current; }
    void next();

    // Within a run of equal algorithms this is the one that started the run, not necessarily the
    // current object's own. It is null once the end is reached.
    ShadingAlg* currentShadingAlg() const { return m_alg; }
    int32_t currentFormatCode() const { return m_format; }

protected:
    // The hooks do nothing by default, so a derived class overrides just those it needs. The
    // algorithm hooks are skipped for a null algorithm, while the format hooks run regardless.
    virtual void beginShadingAlg(ShadingAlg&) {}
    virtual void beginDataFormat() {}
    virtual void endDataFormat() {}
    virtual void endShadingAlg(ShadingAlg&) {}

private:
    kr::list<DrawObject*>::iterator m_current;
    kr::list<DrawObject*>::iterator m_end;
    ShadingAlg* m_alg;
    int32_t m_format;
};

// The defaults describe a pass that draws, needs no triangle normals and adds no work around
// chunks or objects.
class DRAWPLANE_API ShadingPass {
public:
    virtual ~ShadingPass();
    virtual bool wantDraw() { return true; }
    virtual void preChunk(DrawChunk&) {}
    virtual void postChunk(DrawChunk&) {}
    virtual void preObject(DrawChunk*, DrawObject*, int) {}
    virtual void postObject(DrawChunk*, int) {}
    virtual bool needTriangleNormals() { return false; }
    virtual float stride() { return 1.0f; }
};

class DRAWPLANE_API Shader {
public:
    class DRAWPLANE_API Config {
    public:
        virtual ~Config();
    };
    virtual ~Shader();
};

class DRAWPLANE_API ShaderProfile {
public:
    ShaderProfile() : m_transparency(0.0f, 0.0f, 0.0f, 0.0f) {}
    virtual ~ShaderProfile();
    void setConstantTransparencyColor(const krImage::FloatPixel4<float>& c) { m_transparency = c; }
    void getConstantTransparencyColor(krImage::FloatPixel4<float>& c) const { c = m_transparency; }

private:
    krImage::FloatPixel4<float> m_transparency;
};

}  // namespace krRen

// The macro is used at global scope, so the namespace is closed for it and reopened. It comes
// before PassContext, which keeps ShaderProfile in a kr::vector.
KR_DECLARE_RELOCATABLE(krRen::ShaderProfile);

namespace krRen {

// Passes are added first, then stepped through with nextPass until currentPassNo() equals
// getTotalPasses(). With two passes the number runs 0, 1, 2, and stays at 2.
class DRAWPLANE_API PassContext {
public:
    PassContext() : m_current(0) {}
    // The list holds ShaderProfile values, so the extra state of a derived profile is not kept.
    void addPass(const ShaderProfile& profile) { m_passes.push_back(profile); }
    int getTotalPasses() const { return m_passes.size(); }
    int currentPassNo() const { return m_current; }
    // Stops at the number of passes (all done).
    void nextPass();
    void reset();
    // Throws std::out_of_range for an index outside the passes.
    void getPass(int index, ShaderProfile& profile) const;

private:
    kr::vector<ShaderProfile> m_passes;
    int32_t m_current;
};

// Bundles pointers to what a draw needs. It owns none of them, and copies share them, so the
// device, passes and camera must outlive each context that uses them.
class DRAWPLANE_API ShadedDrawContext {
public:
    ShadedDrawContext() : m_device(nullptr), m_passes(nullptr), m_camera(nullptr), m_name(nullptr) {}
    ShadedDrawContext(const ShadedDrawContext&) = default;
    ShadedDrawContext& operator=(const ShadedDrawContext&) = default;
    virtual ~ShadedDrawContext();

    void setDeviceContext(DeviceContext* device) { m_device = device; }
    DeviceContext* deviceContext() const { return m_device; }
    void setPassContext(PassContext* passes) { m_passes = passes; }
    PassContext* getPassContext() const { return m_passes; }
    void setCamera(const krGeom::Camera* camera) { m_camera = camera; }
    const krGeom::Camera* getCamera() const { return m_camera; }
    // Keeps the pointer and not a copy of the text, so the string must stay valid as long as the
    // name is read.
    void setName(const char* name) { m_name = name; }
    const char* getName() const { return m_name; }

private:
    DeviceContext* m_device;
    PassContext* m_passes;
    const krGeom::Camera* m_camera;
    const char* m_name;
};

class DRAWPLANE_API DrawAlgorithm {
public:
    krRTB::SignalVoid startedSignal;
    krRTB::SignalVoid finishedSignal;
    virtual ~DrawAlgorithm();
};

// Owns its images.
class DRAWPLANE_API PerObjTexture {
public:
    PerObjTexture() : m_chordLength(false) {}
    PerObjTexture(const PerObjTexture&) = delete;
    PerObjTexture& operator=(const PerObjTexture&) = delete;
    ~PerObjTexture();

    // Takes ownership: the image is deleted by clearImages or the destructor, so it must come from
    // new and not be pushed twice. Null is accepted and holds a slot.
    void pushImage(krImage::Image* image) { m_images.push_back(image); }
    int getNumImages() const { return m_images.size(); }
    // Returns null both for an index out of range and for an empty slot. The image stays owned by
    // the texture.
    krImage::Image* getImage(int i) { return i >= 0 && i < m_images.size() ? m_images[i] : nullptr; }
    const krImage::Image* getImage(int i) const { return i >= 0 && i < m_images.size() ? m_images[i] : nullptr; }
    void clearImages();
    uint64_t getSizeInBytes() const;
    // Returns a deep copy that the caller must delete.
    PerObjTexture* clone() const;
    void setChordLength(bool on) { m_chordLength = on; }
    bool isChordLength() const { return m_chordLength; }

private:
    kr::vector<krImage::Image*> m_images;
    bool m_chordLength;
};

// The first part of a name is the filter within a mipmap level, the second how levels are
// combined: eMinLinearMipmapNearest filters linearly in the nearest level, eMinNearestMipmapLinear
// blends nearest samples of two levels.
enum MinificationFilter : int32_t {
    eMinNearest = 0,
    eMinLinear,
    eMinNearestMipmapNearest,
    eMinLinearMipmapNearest,
    eMinNearestMipmapLinear,
    eMinLinearMipmapLinear,
};
// Mipmaps play no part in magnification, so only the two plain filters exist.
enum MagnificationFilter : int32_t { eMagNearest = 0, eMagLinear };

class DRAWPLANE_API Tex2D {
public:
    Tex2D();
    Tex2D(const Tex2D&) = delete;
    Tex2D& operator=(const Tex2D&) = delete;
    virtual ~Tex2D();
    // Called by setFilterMethod when m_applyNow is set, after the new filters have been stored.
    virtual void applyFilterMethod(MinificationFilter min, MagnificationFilter mag) = 0;

    void setUnit(int unit) { m_unit = unit; }
    int getUnit() const { return m_unit; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    void resetData() { m_dataSet = false; }
    bool isDataSet() const { return m_dataSet; }
    MinificationFilter getMinFilter() const { return m_min; }
    MagnificationFilter getMagFilter() const { return m_mag; }
    void setFilterMethod(MinificationFilter min, MagnificationFilter mag);

protected:
    int32_t m_unit;
    // Width and height start at 0 and have no public setter; a derived class fills them in.
    int32_t m_width;
    int32_t m_height;
    MinificationFilter m_min;
    MagnificationFilter m_mag;
    // The public interface can only clear this flag, through resetData; setting it is up to a
    // derived class.
    bool m_dataSet;
    // Starts false, so filter changes are just stored until a derived class turns it on.
    bool m_applyNow;
};

// Textures by name and by identifier, made by the state machine on first
// request and kept until released.
class DRAWPLANE_API TextureCache {
public:
    explicit TextureCache(StateMachine& machine);
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;
    ~TextureCache();

    // The returned texture still belongs to the cache and must not be deleted by the caller.
    // created is true when this call made the texture, including the first request after a
    // release.
    Tex2D* getTexture(const krString::IString& name, bool& created);
    Tex2D* getTexture(int identifier, bool& created);
    // An unknown name or identifier is ignored.
    void releaseTexture(const krString::IString& name);
    void releaseTexture(int identifier);
    void releaseAll();

private:
    struct Impl;
    Impl* m_impl;
};

}  // namespace krRen
