// Draws textured triangles: every destination pixel whose centre lies in a
// triangle takes the source sampled by a resampling filter at the texture
// coordinate interpolated to that centre. Works on two tiled images or two
// memory images; triangles may be drawn as tasks of the task queue.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/RasterPaint/ResampleFilter.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/ThreadedTask.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Support/ReferenceCount.h"
#include "RasterEngine/ImageGraph/ilImage.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

class ilKRTiledImage;
class ilZTMemoryImg;
namespace krTiledImage {
class PixelReader;
class TileNodeWriter;
}  // namespace krTiledImage

namespace epIllustration {

// A rectangle of texture coordinates, as the vertices carry them (before
// the shader scales normalised ones to the source).
struct TextureWindow {
    double s0 = 0, t0 = 0, s1 = 0, t1 = 0;
    bool meets(double smin, double tmin, double smax, double tmax) const
    {
        return smax >= s0 && smin <= s1 && tmax >= t0 && tmin <= t1;
    }
};

class DRAWDECK_API PolygonShader : public epSupport::ReferenceCount {
public:
    struct Vertex {
        double x = 0, y = 0, w = 1, s = 0, t = 0;
        Vertex() = default;
        Vertex(double x_, double y_, double w_, double s_, double t_) : x(x_), y(y_), w(w_), s(s_), t(t_) {}
    };
    struct CoordTriangle {
        Vertex v[3];
    };
    struct IndexTriangle {
        int i[3] = {0, 0, 0};
    };
    struct DrawRegion {
        ilTile clip{0, 0, 0, 0, 0, 1};
        int rowStride = 0;
        int originX = 0, originY = 0;
    };

    class DRAWDECK_API DrawCoordTrianglesTask : public krUtil::ThreadedTask {
    public:
        DrawCoordTrianglesTask(PolygonShader* shader, const kr::vector<CoordTriangle>& triangles)
            : m_shader(shader), m_triangles(triangles)
        {
        }
        ~DrawCoordTrianglesTask() override;
        void execute(int threadIndex) override;

    private:
        PolygonShader* m_shader;
        kr::vector<CoordTriangle> m_triangles;
    };

    class DRAWDECK_API DrawSingleTriangleTask : public krUtil::ThreadedTask {
    public:
        DrawSingleTriangleTask(PolygonShader* shader, const Vertex& a, const Vertex& b, const Vertex& c)
            : m_shader(shader), m_a(a), m_b(b), m_c(c)
        {
        }
        ~DrawSingleTriangleTask() override;
        void execute(int threadIndex) override;

    private:
        PolygonShader* m_shader;
        Vertex m_a, m_b, m_c;
    };

    PolygonShader();
    PolygonShader(const PolygonShader& other);
    PolygonShader& operator=(const PolygonShader& other);

    bool init(kr::TempReference<ilImage> src, const ilTile& srcSampleRect, kr::TempReference<ilImage> dst,
              const ilTile& dstClipRect);
    void beginDraw(int offsetX, int offsetY, bool normalizedUV, kr::Reference<ResampleFilter> filter);
    void drawCoordTriangles(const kr::vector<CoordTriangle>& triangles);
    void drawIndexTriangles(const kr::vector<IndexTriangle>& triangles, const kr::vector<Vertex>& vertices);
    void drawSingleTriangle(const Vertex& a, const Vertex& b, const Vertex& c);
    void endDraw();

    kr::TempReference<ilImage> getSrcImg() const { return m_srcImg; }
    kr::TempReference<ilImage> getDstImg() const { return m_dstImg; }
    const ilTile& getSrcSampleRect() const { return m_srcRect; }
    const ilTile& getDstClipRect() const { return m_dstClip; }
    bool isKRTiledImage() const { return m_tiled; }
    int getNumChannels() const { return m_numChannels; }
    const kr::vector<DrawRegion>& getDrawRegions() const { return m_regions; }
    void enableWireframe(bool on) { m_wireframe = on; }
    bool isWireframeEnabled() const { return m_wireframe; }
    void setWireframeColor(unsigned colour) { m_wireframeColor = colour; }
    // Set when every texel outside the window is transparent black: a grid
    // may then leave out the cells that read none inside it.
    void setTextureWindow(const TextureWindow& window)
    {
        m_window = window;
        m_hasWindow = true;
    }
    void clearTextureWindow() { m_hasWindow = false; }
    // Draws at a reduced level of the page: the vertices' positions are
    // multiplied by `scale` (the target is that level's image), and the
    // texels that normalised coordinates give over `fullSource` (the
    // source rectangle at full resolution) by `texelScale`: `scale` for a
    // source at the same level, 1 for a texture of its own. Set before
    // beginDraw.
    void setLevelMap(const ilTile& fullSource, double scale, double texelScale)
    {
        m_levelSource = fullSource;
        m_levelScale = scale;
        m_levelTexelScale = texelScale;
    }
    const TextureWindow* getTextureWindow() const { return m_hasWindow ? &m_window : nullptr; }
    unsigned getWireframeColor() const { return m_wireframeColor; }

protected:
    ~PolygonShader() override;

private:
    struct Buffer {
        void* data = nullptr;
        int width = 0, height = 0;
    };
    template <class T>
    void drawTriangle(const Vertex& a, const Vertex& b, const Vertex& c) const;
    template <class T>
    void scanRegion(const Vertex& a, const Vertex& b, const Vertex& c, const DrawRegion& region,
                    const Buffer& buffer) const;
    void releaseDrawing();

    kr::TempReference<ilImage> m_srcImg, m_dstImg;
    ilTile m_srcRect{0, 0, 0, 0, 0, 1};
    ilTile m_dstClip{0, 0, 0, 0, 0, 1};
    int m_numChannels = 0;
    bool m_tiled = false;
    kr::vector<DrawRegion> m_regions;
    kr::TempReference<ilZTMemoryImg> m_srcMem, m_dstMem;
    unsigned m_srcWidth = 0, m_srcHeight = 0, m_dstWidth = 0, m_dstHeight = 0;
    kr::TempReference<ilKRTiledImage> m_srcTiled, m_dstTiled;
    int m_tileRows = 0, m_tileColumns = 0, m_firstTileRow = 0, m_firstTileColumn = 0, m_tileSize = 0;
    kr::Reference<krTiledImage::PixelReader> m_reader;
    kr::vector<kr::Reference<krTiledImage::TileNodeWriter>> m_writers;
    kr::vector<Buffer> m_tileBuffers;
    int m_offsetX = 0, m_offsetY = 0;
    bool m_normalizedUV = false;
    kr::Reference<ResampleFilter> m_filter;
    bool m_wireframe = false;
    unsigned m_wireframeColor = 0xff000000u;
    TextureWindow m_window;
    bool m_hasWindow = false;
    ilTile m_levelSource{0, 0, 0, 0, 0, 1};
    double m_levelScale = 1.0;
    double m_levelTexelScale = 1.0;
};

// Draws its triangles on its own copy of a shader.
class DRAWDECK_API PolygonShaderTask : public krUtil::ThreadedTask {
public:
    PolygonShaderTask(const PolygonShader& shader, const kr::vector<PolygonShader::CoordTriangle>& triangles);
    ~PolygonShaderTask() override;
    void execute(int threadIndex) override;

private:
    kr::Reference<PolygonShader> m_shader;
    kr::vector<PolygonShader::CoordTriangle> m_triangles;
};

}  // namespace epIllustration
