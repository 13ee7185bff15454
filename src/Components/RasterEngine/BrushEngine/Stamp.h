// The brush tip: size and shape, falloff profile, opacity, colour or image
// source and shape mask of one dab. Values are normalised when set, and each
// change is announced to the stamp's observers with the code of what changed.
#pragma once

#include "Base/Utility/ReferenceCount.h"
#include "RasterEngine/BrushEngine/GenericFunction.h"
#include "RasterEngine/BrushEngine/ImagePaintObj.h"
#include "RasterEngine/BrushEngine/Observer.h"
#include "RasterEngine/ImageGraph/Matrix2D.h"
#include "RasterEngine/ImageGraph/ilTypes.h"

class ilImage;

enum SrcToStampMethod : int { SrcToStampDefault = 0, SrcToStampSeparable = 2 };

// Observer and subject at once: it listens to its paint objects and reports to its own observers.
// It takes no lock, so callers sharing a stamp between threads must serialise access themselves.
class PIXELFORGE_API Stamp : public kr::ReferenceCount, public Observable, public Observer {
public:
    // Plain codes, not bit flags: a notice carries one of them, and they must not be combined with
    // or. ParamAll stands for a change of unknown extent.
    enum StampParam : int {
        ParamNone = 0,
        ParamRadius = 1,
        ParamProfile = 2,
        ParamSource = 3,
        ParamSourceTransp = 4,
        ParamMask = 5,
        ParamSides = 6,
        ParamMethod = 7,
        ParamOpacity = 8,
        ParamSquish = 9,
        ParamAngle = 10,
        ParamXform = 11,
        ParamSourceOffset = 12,
        ParamAll = 13,
    };

    Stamp();
    Stamp(float radius, kr::Reference<ImagePaintObj> source, SrcToStampMethod method,
          kr::Reference<GenericFunction> profile, kr::Reference<ImagePaintObj> mask, float opacity, int sides,
          float squish, float angle, int sepAlpha, int noise);
    // Paint objects and profile stay shared. A holder needing independence must replace them
    // afterwards, as StampImplCache does for its entries.
    Stamp(const Stamp& other);
    Stamp& operator=(const Stamp& other)
    {
        // Self-assignment would otherwise count as a change and announce ParamAll.
        if (this != &other)
            copy(other);
        return *this;
    }
    ~Stamp() override;

    // Each call needs its own ResumeNotifies; observers stay silent until the depth is back at 0.
    virtual void SuspendNotifies() { ++m_suspend; }
    virtual void ResumeNotifies();

    void set_radius(float r);
    void set_squish(float s);
    void set_angle(float a);
    void set_opacity(float o);
    void set_opacity(float o, float real, bool munged);
    void set_sides(int n);
    void set_method(SrcToStampMethod m);
    void set_source_offset(int x, int y);
    void set_xform(const Matrix2D& m);
    void set_identity_xform();
    void set_profile(kr::Reference<GenericFunction> p);
    void set_source(kr::Reference<ImagePaintObj> s);
    void set_source_transp(kr::Reference<ImagePaintObj> s);
    void set_stamp_mask(kr::Reference<ImagePaintObj> s);
    // Red, green, blue, alpha in 0..1: a one-pixel source of that colour.
    void set_color(float r, float g, float b, float a);
    // Reads four consecutive floats, so the pointer must not be null.
    void set_color(const float* rgba) { set_color(rgba[0], rgba[1], rgba[2], rgba[3]); }
    void set_transp_color(float r, float g, float b, float a);
    void set_transp_color(const float* rgba) { set_transp_color(rgba[0], rgba[1], rgba[2], rgba[3]); }
    // Stored as given, without notice or change count, like the four setters after it. set_radius
    // does not consult it; its limit is a fixed 512.
    void setMaxRadius(float r) { m_maxRadius = r; }
    void can_use_sep_alpha(int f) { m_sepAlpha = f != 0; }
    void noise(int f) { m_noise = f != 0; }
    // Flips the flag alone. checkOpacity then treats m_realOpacity as the saved request, so the
    // two must be set to agree.
    void MungOpacity(bool f) { m_munged = f; }
    void set_realOpacity(float o) { m_realOpacity = o; }

    float get_radius() const { return m_radius; }
    float get_squish() const { return m_squish; }
    float get_angle() const { return m_angle; }
    float get_opacity() const { return m_opacity; }
    float getMaxRadius() const { return m_maxRadius; }
    int get_sides() const { return m_sides; }
    SrcToStampMethod get_method() const { return m_method; }
    const Matrix2D& get_xform() const { return m_xform; }
    void get_source_offset(int& x, int& y) const
    {
        x = m_offsetX;
        y = m_offsetY;
    }
    kr::Reference<ImagePaintObj> get_source() const { return m_source; }
    kr::Reference<ImagePaintObj> get_source_transp() const { return m_sourceTransp; }
    kr::Reference<ImagePaintObj> get_stamp_mask() const { return m_mask; }
    kr::Reference<GenericFunction> get_profile() const { return m_profile; }
    bool can_use_sep_alpha() const { return m_sepAlpha; }
    bool noise() const { return m_noise; }
    bool isOpacityMunged() const { return m_munged; }
    // The flag has to be tested first: without force, checkOpacity leaves m_realOpacity at 0,
    // which is not the opacity.
    float getRealOpacity() const { return m_munged ? m_realOpacity : m_opacity; }
    // The last code announced. During suspension it keeps its earlier value, so changes() is the
    // one to poll then.
    StampParam updated() const { return m_updated; }
    // Counts changes, announced or not (suspended notices still count), so
    // a caller can tell the stamp is as it was when it last looked.
    uint64_t changes() const { return m_changes; }
    // After a copy or a resume this answers true for every code.
    bool was_updated(StampParam p) const { return m_updated == p || m_updated == ParamAll; }

    // These three ask the paint object for its image with a size of 0 by 0, the two after them
    // with the tip's size. An empty slot gives null.
    kr::TempReference<ilImage> get_il_source() const;
    kr::TempReference<ilImage> get_il_source_transp() const;
    kr::TempReference<ilImage> get_il_stamp_mask() const;
    kr::TempReference<ilImage> get_il_source_size() const;
    kr::TempReference<ilImage> get_il_stamp_mask_size() const;

    int64_t mem_used() const;

    void update(Observable* o) override;
    // Nothing to release here: the slots keep their counted references until they are refilled or
    // the stamp is destroyed.
    void disconnect(Observable*) override {}

    // Steps of 1/8 for the radius and 1/256 for opacity; applying either twice changes nothing
    // more.
    static float QuantizeRadius(float r);
    static float QuantizeOpacity(float o);

protected:
    void copy(const Stamp& other);

private:
    void init();
    void attachSources();
    void checkOpacity();
    void notify_observers(StampParam p);
    // The slot must be one of the stamp's own three, because registration is kept per slot.
    void replaceSource(kr::Reference<ImagePaintObj>& slot, kr::Reference<ImagePaintObj> s);
    static kr::Reference<ImagePaintObj> colorSource(float r, float g, float b, float a);
    kr::TempReference<ilImage> sized(const kr::Reference<ImagePaintObj>& p) const;

    // A multiple of 1/8, at most 512.
    float m_radius = 5.0f;
    kr::Reference<GenericFunction> m_profile;
    kr::Reference<ImagePaintObj> m_mask;
    int m_sides = 40;
    kr::Reference<ImagePaintObj> m_source;
    kr::Reference<ImagePaintObj> m_sourceTransp;
    SrcToStampMethod m_method = SrcToStampDefault;
    bool m_sepAlpha = true;
    bool m_noise = false;
    float m_squish = 1;
    float m_angle = 0;
    float m_maxRadius = 512;
    Matrix2D m_xform;
    int m_offsetX = 0, m_offsetY = 0;
    // Depth of nested suspensions; belongs to this object and is not copied.
    int m_suspend = 0;
    float m_opacity = 1;
    // Holds the requested opacity only while m_munged is set.
    float m_realOpacity = 1;
    bool m_munged = false;
    StampParam m_updated = ParamNone;
    // Goes up with each notify_observers call and starts afresh in a copy, so it is comparable
    // only for the same stamp object. StampCacheMemo pairs it with the stamp's address for that
    // reason.
    uint64_t m_changes = 0;
};
