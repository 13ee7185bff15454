// The text tool of a vector layer: makes texts at a seed point, edits one
// of them, carries the current font (for new texts and the font panels),
// passes font changes to the edited text and fits its box, and owns the
// text transform tool as its child. The text handles switch its mode: 1
// while text is typed, 2 while a text is transformed as a whole, 0 idle.
#pragma once

#include <memory>

#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Support/ReferenceCount.h"
#include "Kernel/Transactions/OperationContext.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

class ilImage;

namespace epCommonModel {
class NurbsCurve;
}
namespace epDC {
class DCOperator;
}

namespace epIllustration {

class FillInfo;
class Image;
class TextTool;
class TextTransformContext;
class VectorLayer;
class VectorTextToolView;

class DRAWDECK_API VectorTextContext : public epKernel::OperationContext {
public:
    enum EOperationMode : int32_t { eModeNone = 0, eModeInput = 1, eModeTransform = 2 };

    class DRAWDECK_API VectorTextContextTxnState : public epKernel::TransactedObject::TransactedObjectTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;
        EOperationMode getMode() const { return m_mode; }

    private:
        VectorText* m_text = nullptr;
        EOperationMode m_mode = eModeNone;
    };

    static kr::Reference<VectorTextContext> create(VectorLayer* layer, epKernel::OperationContext* parent);
    static VectorTextContext* getAsVectorTextContext(epKernel::OperationContext* context);
    krString::DynamicIString getOperationName() const override;

    EOperationMode getTextOperationMode() const { return m_mode; }
    // Recorded and announced also when the mode does not change.
    void setTextOperationMode(EOperationMode mode);

    // A 10 by 10 text at the seed point in a copy of the tool's font, owned
    // by the layer; null without a layer.
    VectorText* createText(const krLinear::Point2& seedPoint);
    void removeText(VectorText* text);
    VectorLayer* getVectorLayer() const { return m_vectorLayer.get(); }
    void setVectorLayer(VectorLayer* layer);
    VectorText* getVectorText() const { return m_vectorText.get(); }
    void setVectorText(VectorText* text);
    void setSelectedVectorText(const kr::vector<VectorText*>& texts);
    kr::vector<VectorText*> getSelectedVectorText() const;

    FontInfo* getFontInfo() const { return m_fontInfo.get(); }
    TextTransformContext* getTransformContext() const { return m_transformContext.get(); }
    // The tool as the text manipulator drives it.
    TextTool* getTextTool();

    krString::IString getString() const;
    void setString(const krString::IString& s);
    // Corner 3 of the edited text, (0, 0) without one.
    krLinear::Point2 getSeedPoint() const;
    void updateText();
    // Null until the text utilities render previews.
    kr::TempReference<ilImage> getTextPreview(int width, int height) const;
    // One list of new curves (in no group) per closed loop of the outline.
    kr::vector<kr::vector<kr::Reference<epCommonModel::NurbsCurve>>> getTextOutline(VectorText* text) const;

    // Getters read the edited text's font, else the tool's. Setters set the
    // tool's font and the edited text's, which is then marked dirty and
    // fitted; each announces fontChanged.
    krString::IString getFont() const;
    void setFont(const krString::IString& family);
    int getFontPixelSize() const;
    void setFontPixelSize(int size);
    double getFontPointSize() const;
    void setFontPointSize(double size);
    bool getBold() const;
    void setBold(bool on);
    bool getItalic() const;
    void setItalic(bool on);
    bool getUnderline() const;
    void setUnderline(bool on);
    bool getOverline() const;
    void setOverline(bool on);
    bool getStrikeOut() const;
    void setStrikeOut(bool on);
    bool getKerning() const;
    void setKerning(bool on);
    int getStretch() const;
    void setStretch(int stretch);
    int getLetterSpacing() const;
    void setLetterSpacing(int spacing);
    double getWordSpacing() const;
    void setWordSpacing(double spacing);
    FontInfo::ECapitalization getCapitalization() const;
    void setCapitalization(FontInfo::ECapitalization c);
    // Marks the edited text dirty with 2 only: no fitting, no fontChanged.
    PaintColor getFontColor() const;
    void setFontColor(const PaintColor& colour);

    // The edited text's fill pipeline, found when the edited text changes.
    epDC::DCOperator* getFillWarpOperator() const { return m_fillWarpOperator; }
    FillInfo* getFillInfo() const { return m_fillInfo; }
    Image* getTextImage() const { return m_textImage; }

    krRTB::SignalArg<int> modeChanged;
    krRTB::SignalVoid fontChanged;

protected:
    explicit VectorTextContext(VectorLayer* layer);
    ~VectorTextContext() override;
    bool doStart() override;
    void doEnd(bool aborted) override;
    void txnModify() override;

private:
    FontInfo* readFont() const;
    template <class Set>
    void setFontField(Set set);
    void updateContext(VectorText* text);
    void updateTextSize();

    epSupport::WeakReference<VectorLayer> m_vectorLayer;
    epSupport::WeakReference<VectorText> m_vectorText;
    kr::Reference<FontInfo> m_fontInfo;
    kr::Reference<TextTransformContext> m_transformContext;
    std::unique_ptr<VectorTextToolView> m_view;
    EOperationMode m_mode = eModeNone;
    // Set by a snapshot restore that changed the mode.
    bool m_modeRestored = false;
    FillInfo* m_fillInfo = nullptr;
    Image* m_textImage = nullptr;
    epDC::DCOperator* m_fillWarpOperator = nullptr;
};

}  // namespace epIllustration
