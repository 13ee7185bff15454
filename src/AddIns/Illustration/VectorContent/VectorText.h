// The stored text items of a vector layer: a string in a font, placed,
// sized and rotated by a four-corner box, and the font description each
// text owns. The layer's text operators paint them and reset the repaint
// level.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Kernel/DataModel/Entity.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "drawdeck_export.h"

namespace epKernel {
class AddIn;
class CloneContext;
class Group;
class IPFContext;
}  // namespace epKernel

namespace epIllustration {

struct FontInfoAccess;
struct VectorTextAccess;

// Sizes follow the Qt 4 font model: a pixel size or a point size, the other
// -1; weight 50 normal, 75 bold.
class DRAWDECK_API FontInfo : public epKernel::Entity {
public:
    enum EStyle : int32_t { eNormal = 0, eItalic = 1 };
    enum ECapitalization : int32_t {
        eMixedCase = 0,
        eAllUppercase = 1,
        eAllLowercase = 2,
        eSmallCaps = 3,
        eCapitalize = 4
    };

    class DRAWDECK_API FontInfoTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static FontInfo* getAsFontInfo(epKernel::Entity* entity);
    static kr::Reference<FontInfo> create(epKernel::Group* group, int flags);
    static kr::Reference<FontInfo> create(const FontInfo& other, epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void deepCopy(epKernel::CloneContext& context) override;

    void setColor(const PaintColor& c);
    PaintColor getColor() const { return m_f.color; }
    void setFamily(const krString::IString& family);
    krString::IString getFamily() const { return m_f.family; }
    // Clamped into the process-wide range; the other size becomes -1.
    void setPixelSize(int size);
    int getPixelSize() const { return m_f.pixelSize; }
    void setPointSize(double size);
    double getPointSize() const { return m_f.pointSize; }
    void setWeight(int weight);
    int getWeight() const { return m_f.weight; }
    void setBold(bool on) { setWeight(on ? 75 : 50); }
    bool getBold() const { return m_f.weight > 50; }
    void setStyle(EStyle style);
    EStyle getStyle() const { return m_f.style; }
    void setItalic(bool on) { setStyle(on ? eItalic : eNormal); }
    bool getItalic() const { return m_f.style == eItalic; }
    void setUnderline(bool on);
    bool getUnderline() const { return m_f.underline; }
    void setOverline(bool on);
    bool getOverline() const { return m_f.overline; }
    void setStrikeOut(bool on);
    bool getStrikeOut() const { return m_f.strikeOut; }
    void setKerning(bool on);
    bool getKerning() const { return m_f.kerning; }
    void setStretch(int stretch);
    int getStretch() const { return m_f.stretch; }
    void setLetterSpacing(int spacing);
    int getLetterSpacing() const { return m_f.letterSpacing; }
    void setWordSpacing(double spacing);
    double getWordSpacing() const { return m_f.wordSpacing; }
    void setCapitalization(ECapitalization c);
    ECapitalization getCapitalization() const { return m_f.capitalization; }

    // Offered to the host program; min is not checked against max.
    static void setFontPixelSizeRange(int min, int max);
    static void getFontPixelSizeRange(int& min, int& max);
    static void setFontPointSizeRange(double min, double max);
    static void getFontPointSizeRange(double& min, double& max);

    FontInfo();
    explicit FontInfo(epKernel::IPFContext& context);

protected:
    ~FontInfo() override;

private:
    friend struct FontInfoAccess;
    struct Fields {
        PaintColor color{static_cast<unsigned char>(0), static_cast<unsigned char>(0), static_cast<unsigned char>(255),
                         static_cast<unsigned char>(255)};
        krString::IString family{"Arrial", krString::UTF8Encoding};
        int32_t pixelSize = -1;
        double pointSize = 10.0;
        int32_t weight = 50;
        EStyle style = eNormal;
        bool underline = false;
        bool overline = false;
        bool strikeOut = false;
        bool kerning = false;
        int32_t stretch = 100;
        int32_t letterSpacing = 100;
        double wordSpacing = 0.0;
        ECapitalization capitalization = eMixedCase;
    };
    void init();

    Fields m_f;
};

class DRAWDECK_API VectorText : public epKernel::Entity {
public:
    // What the text operator must redraw: the glyphs (string, font, box),
    // or only the visibility of the glyphs it drew before.
    enum EDirty : int32_t { eDirtyNone = 0, eDirtyContent = 1, eDirtyVisibility = 2 };
    enum ETextCorner : int32_t { eCorner0 = 0, eCorner1 = 1, eCorner2 = 2, eCorner3 = 3 };
    enum ETextBound : int32_t { eBound0 = 0, eBound1 = 1, eBound2 = 2, eBound3 = 3 };
    enum EResizeType : int32_t {
        eResizeCentre = 0,
        eResizeKeepTop = 1,
        eResizeKeepBottom = 2,
        eResizeKeepLeft = 3,
        eResizeKeepRight = 4,
        eResizeKeepCorner0 = 5,
        eResizeKeepCorner1 = 6,
        eResizeKeepCorner2 = 7,
        eResizeKeepCorner3 = 8
    };

    class DRAWDECK_API VectorTextTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static VectorText* getAsVectorText(epKernel::Entity* entity);
    // The text and its own default font description join the group
    // together (text first).
    static kr::Reference<VectorText> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void deepCopy(epKernel::CloneContext& context) override;
    void txnModify() override;
    void doPostRestoreUpdate() override;

    void setString(const krString::IString& s);
    krString::IString getString() const { return m_string; }
    void setFontInfo(kr::Reference<FontInfo> font);
    kr::Reference<FontInfo> getFontInfo() const { return m_fontInfo; }
    void setVisibility(bool on);
    bool getVisibility() const { return m_visibility; }
    void setXformPivot(const krLinear::Point2& p);
    krLinear::Point2 getXformPivot() const { return m_xformPivot; }
    void setXformRotate(double degrees);
    double getXformRotate() const { return m_xformRotate; }
    void setDirty(EDirty level) { m_dirty = level; }
    EDirty getDirty() const { return m_dirty; }
    // Tells the graph the text looks different; the setters do not.
    void update();

    void setBoundingBox(const krLinear::Point2& p0, const krLinear::Point2& p1, const krLinear::Point2& p2,
                        const krLinear::Point2& p3);
    void setBoundingBox(const krLinear::Point2& origin, int w, int h);
    void setBoundingBox(const Rect8f& box);
    Rect8f getBoundingBox() const { return m_boundingBox; }
    krLinear::Point2 getCorner(ETextCorner corner) const;
    krLinear::Vector2 getBound(ETextBound edge) const;
    krLinear::Point2 getCenter() const;
    krLinear::Point2 getGlobalTranslate() const { return getCorner(eCorner0); }
    double getWidth() const;
    double getHeight() const;
    // Every edge at least 7 long.
    bool isValidBoundingBox() const;
    // Degrees in [0, 360) of edge 0 from the x axis; 0 for an invalid box.
    double getGlobalRotate() const;
    // At least 7 by 7, keeping the box's directions and the part the type
    // names; a type outside 0 to 8 changes nothing.
    void resizeBoundingBox(EResizeType type, int w, int h);
    // Any box read as a text reads its own: the four-corner setter's box,
    // a corner, an edge and the turn of edge 0.
    static Rect8f boxThrough(const krLinear::Point2& p0, const krLinear::Point2& p1, const krLinear::Point2& p2,
                             const krLinear::Point2& p3);
    static krLinear::Point2 boxCorner(const Rect8f& box, ETextCorner corner);
    static krLinear::Vector2 boxBound(const Rect8f& box, ETextBound edge);
    static double boxRotate(const Rect8f& box);

    VectorText();
    explicit VectorText(epKernel::IPFContext& context);

protected:
    ~VectorText() override;
    void txnDestroy() override;

private:
    friend struct VectorTextAccess;
    void init();
    void takeReadFont();

    kr::Reference<FontInfo> m_fontInfo;
    krString::IString m_string;
    Rect8f m_boundingBox;
    krLinear::Point2 m_xformPivot{0, 0};
    double m_xformRotate = 0.0;
    bool m_visibility = true;
    EDirty m_dirty = eDirtyContent;
    epKernel::Entity* m_ioFont = nullptr;
};

}  // namespace epIllustration
