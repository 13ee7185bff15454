// Replaces colours of a layer: pixels whose hue, saturation and lightness
// fall in source ranges (faded in over a tolerance band) get new values by
// mapping, shifting or adjusting, optionally weighted by a selection mask.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/EffectFilters/EffectFilter.h"

#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

// Settings keeps these as plain int32_t and the getters cast them back, so the numbers belong to
// the stored data and have to keep their meaning.
enum EReplaceMode : int32_t { kReplaceMap = 0, kReplaceShift = 1, kReplaceAdjust = 2, kReplaceKeep = 3 };
// The values double as array indices: 0, 1 and 2 match the rows that the H, S and L accessors use
// in Settings.
enum EHSLChannel : int32_t { kChannelHue = 0, kChannelSaturation = 1, kChannelLuminance = 2 };

class DRAWDECK_API ColorReplaceEffectFilter : public EffectFilter {
public:
    // The stored settings, one record so that undo and copies take them whole.
    struct Settings {
        // Indexed by channel, then by end: sourceRange[1][0] is what getSourceRangeS hands back as
        // first.
        float sourceRange[3][2] = {{0, 0}, {0, 0}, {0, 0}};
        float targetRange[3][2] = {{0, 0}, {0, 0}, {0, 0}};
        // Flags in the order hue, saturation, lightness for the channels that take part in the
        // selection; by default hue alone.
        int32_t sourceChannel[3] = {1, 0, 0};
        // One mode per output channel. With the defaults hue is mapped from itself and both its
        // bands are 0 to 0, while the other two channels are kept, so by the rule of
        // changesNothing a fresh filter leaves the image alone.
        int32_t replaceMode[3] = {kReplaceMap, kReplaceKeep, kReplaceKeep};
        // For each output channel, the channel it is mapped from: mapFrom[2] equal to kChannelHue
        // makes lightness follow hue.
        int32_t mapFrom[3] = {kChannelHue, kChannelSaturation, kChannelLuminance};
        // One width shared by the three channels, unlike the ranges, which are kept per channel.
        float tolerance = 0;
        float shift[3] = {0, 0, 0};
        float adjust[3] = {0, 0, 0};
        bool operator==(const Settings& o) const;
    };

    // Adds to the shared undo state the two things this filter stores itself, the Settings record
    // and the mask reference. A new plain setting belongs in Settings; a stored member placed
    // beside it needs its own counterpart here, or undo misses it.
    class DRAWDECK_API ColorReplaceEFTxnState : public EffectFilterTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    protected:
        ColorReplaceEFTxnState() = default;
        ~ColorReplaceEFTxnState() override;

    private:
        Settings m_settings;
        kr::TempReference<ilWQMImage> m_mask;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static ColorReplaceEffectFilter* getAsColorReplaceEffectFilter(epKernel::Entity* entity);
    static kr::Reference<ColorReplaceEffectFilter> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    // The range setters differ only in the row they pass to setRange, so whatever a change of
    // range involves has a single place.
    void setSourceRangeH(float first, float second) { setRange(m_s.sourceRange[0], first, second); }
    void setSourceRangeS(float first, float second) { setRange(m_s.sourceRange[1], first, second); }
    void setSourceRangeL(float first, float second) { setRange(m_s.sourceRange[2], first, second); }
    void setTargetRangeH(float first, float second) { setRange(m_s.targetRange[0], first, second); }
    void setTargetRangeS(float first, float second) { setRange(m_s.targetRange[1], first, second); }
    void setTargetRangeL(float first, float second) { setRange(m_s.targetRange[2], first, second); }
    void getSourceRangeH(float& first, float& second) const { getRange(m_s.sourceRange[0], first, second); }
    void getSourceRangeS(float& first, float& second) const { getRange(m_s.sourceRange[1], first, second); }
    void getSourceRangeL(float& first, float& second) const { getRange(m_s.sourceRange[2], first, second); }
    void getTargetRangeH(float& first, float& second) const { getRange(m_s.targetRange[0], first, second); }
    void getTargetRangeS(float& first, float& second) const { getRange(m_s.targetRange[1], first, second); }
    void getTargetRangeL(float& first, float& second) const { getRange(m_s.targetRange[2], first, second); }
    // Shift and adjust amounts have arrays of their own, so both can be stored at once. Setting an
    // amount passes on that field alone; the mode is chosen separately through
    // setTargetReplaceModeH, S or L.
    void setTargetShiftH(float v) { setValue(m_s.shift[0], v); }
    void setTargetShiftS(float v) { setValue(m_s.shift[1], v); }
    void setTargetShiftL(float v) { setValue(m_s.shift[2], v); }
    void setTargetAdjustH(float v) { setValue(m_s.adjust[0], v); }
    void setTargetAdjustS(float v) { setValue(m_s.adjust[1], v); }
    void setTargetAdjustL(float v) { setValue(m_s.adjust[2], v); }
    float getTargetShiftH() const { return m_s.shift[0]; }
    float getTargetShiftS() const { return m_s.shift[1]; }
    float getTargetShiftL() const { return m_s.shift[2]; }
    float getTargetAdjustH() const { return m_s.adjust[0]; }
    float getTargetAdjustS() const { return m_s.adjust[1]; }
    float getTargetAdjustL() const { return m_s.adjust[2]; }
    void setSourceChannel(bool h, bool s, bool l);
    void getSourceChannel(bool& h, bool& s, bool& l) const;
    void setSourceToleranceRange(float v) { setValue(m_s.tolerance, v); }
    float getSourceToleranceRange() const { return m_s.tolerance; }
    // The index names the output channel and from the channel it is read from:
    // setTargetReplaceModeS(kReplaceMap, kChannelHue) asks for a saturation that follows the hue.
    void setTargetReplaceModeH(EReplaceMode mode, EHSLChannel from) { setMode(0, mode, from); }
    void setTargetReplaceModeS(EReplaceMode mode, EHSLChannel from) { setMode(1, mode, from); }
    void setTargetReplaceModeL(EReplaceMode mode, EHSLChannel from) { setMode(2, mode, from); }
    // The stored integer is cast without a range check, and the enum's fixed int32_t base can hold
    // any such number, so a switch on the result should cope with values outside the four modes.
    EReplaceMode getTargetReplaceModeH() const { return EReplaceMode(m_s.replaceMode[0]); }
    EReplaceMode getTargetReplaceModeS() const { return EReplaceMode(m_s.replaceMode[1]); }
    EReplaceMode getTargetReplaceModeL() const { return EReplaceMode(m_s.replaceMode[2]); }
    EHSLChannel mapHFrom() const { return EHSLChannel(m_s.mapFrom[0]); }
    EHSLChannel mapSFrom() const { return EHSLChannel(m_s.mapFrom[1]); }
    EHSLChannel mapLFrom() const { return EHSLChannel(m_s.mapFrom[2]); }

    // The mask that weights the effect: one 8-bit channel; none for all.
    void setSelectionMask(kr::TempReference<ilSmartImage> mask);
    // The member is held as the wider ilWQMImage, so this has to narrow the reference and relies
    // on only smart images having been set.
    kr::TempReference<ilSmartImage> getSelectionMask() const;
    // Every setting back to its default and the mask released, untransacted.
    virtual void reset();

    void txnDestroy() override;
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void evaluateFilter(Image* image) override;
    // Each channel kept, shifted or adjusted by 0, or mapped from itself
    // onto the bands it is taken from.
    bool changesNothing() const override;

    // One colour (0..1, not premultiplied) through the selection and the
    // rules; false when it is not selected. Weight and premultiplication
    // are the caller's.
    bool replace(float& r, float& g, float& b) const;

    ColorReplaceEffectFilter();
    explicit ColorReplaceEffectFilter(epKernel::IPFContext& context);

protected:
    ~ColorReplaceEffectFilter() override;

    // The ranges in working form: for each channel four source numbers in s and four target
    // numbers in t. One build by buildTables can serve many pixels, since the per-pixel functions
    // take the tables as const.
    struct Tables {
        float s[3][4], t[3][4];
    };
    // Hue is an angle that wraps round, so it has its own set-up; saturation and lightness do not
    // wrap and share the next one, with c telling them apart.
    void initializeHMapping(Tables& m) const;
    void initializeSLMapping(Tables& m, int c) const;
    // Static, so the verdict rests on the arguments alone: the flags say which channels count, and
    // index hands back one integer per channel.
    static bool isValidSelectedPixel(bool useH, bool useS, bool useL, const Tables& m, const float hsl[3],
                                     int index[3]);
    // Source and target rows come in separately, so s may belong to one channel and t to another,
    // as a mapping across channels needs.
    static void mapRange(float& out, const float s[4], const float t[4], float x, int k);
    void buildTables(Tables& m) const;
    // The form for loops over pixels, with the tables already built; the public overload takes no
    // tables and suits a single colour.
    bool replace(const Tables& m, float& r, float& g, float& b) const;

private:
    friend class ColorReplaceEFTxnState;
    friend struct ColorReplaceSchema;
    // Taking the array by reference fixes its length at two and lets the function write straight
    // into the row of m_s.
    void setRange(float (&range)[2], float first, float second);
    static void getRange(const float (&range)[2], float& first, float& second)
    {
        first = range[0];
        second = range[1];
    }
    // The field has to be one of this object's own m_s, as the callers above pass it.
    void setValue(float& field, float v);
    void setMode(int c, EReplaceMode mode, EHSLChannel from);
    void record();

    // Comparing two Settings says nothing about the mask, which lives beside the record.
    Settings m_s;
    // Held as the stored reference type; only smart images are set.
    kr::TempReference<ilWQMImage> m_mask;
};

} // namespace epIllustration
