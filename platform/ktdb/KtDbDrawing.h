#pragma once
// Drawing content of the CAD host's database: curves, paper-space
// viewports, block records and their layouts.
#include "KtDb.h"

#include <string>
#include <utility>
#include <vector>

using KtDbDxfGroups = std::vector<std::pair<int, std::string>>;

// The object coordinate system of a normal by the arbitrary-axis rule: its
// x axis; the y axis is normal x xAxis.
KTDB_API KtGeVector3d ktdbOcsXAxis(const KtGeVector3d& normal);
KTDB_API KtGePoint3d ktdbWcsToOcs(const KtGePoint3d& p, const KtGeVector3d& normal);

class KTDB_API KtDbCurve : public KtDbEntity {
public:
    static KtRxClass* desc();
    KtRxClass* isA() const override;
};

class KTDB_API KtDbLine : public KtDbCurve {
public:
    KtDbLine() = default;
    KtDbLine(const KtGePoint3d& start, const KtGePoint3d& end) : startPoint(start), endPoint(end) {}
    static KtRxClass* desc();
    KtRxClass* isA() const override;
    bool dxfOutGeometry(KtDbDxfGroups& tags) const override;
    bool dxfInGeometry(const KtDbDxfGroups& tags) override;
    Ostd::ErrorStatus getGeomExtents(KtGePoint3d& min, KtGePoint3d& max) const override;
    KtGePoint3d startPoint, endPoint;
};

class KTDB_API KtDbCircle : public KtDbCurve {
public:
    KtDbCircle() = default;
    KtDbCircle(const KtGePoint3d& c, const KtGeVector3d& n, double r) : center(c), normal(n), radius(r) {}
    static KtRxClass* desc();
    KtRxClass* isA() const override;
    bool dxfOutGeometry(KtDbDxfGroups& tags) const override;
    bool dxfInGeometry(const KtDbDxfGroups& tags) override;
    Ostd::ErrorStatus getGeomExtents(KtGePoint3d& min, KtGePoint3d& max) const override;
    KtGePoint3d center;
    KtGeVector3d normal{0, 0, 1};
    double radius = 0;
};

// Angles in radians from the x axis of the normal's object coordinate
// system, counter-clockwise about the normal.
class KTDB_API KtDbArc : public KtDbCurve {
public:
    KtDbArc() = default;
    KtDbArc(const KtGePoint3d& c, const KtGeVector3d& n, double r, double start, double end)
        : center(c), normal(n), radius(r), startAngle(start), endAngle(end) {}
    static KtRxClass* desc();
    KtRxClass* isA() const override;
    bool dxfOutGeometry(KtDbDxfGroups& tags) const override;
    bool dxfInGeometry(const KtDbDxfGroups& tags) override;
    Ostd::ErrorStatus getGeomExtents(KtGePoint3d& min, KtGePoint3d& max) const override;
    // The point at the start angle.
    KtGePoint3d startPointOf() const;
    KtGePoint3d center;
    KtGeVector3d normal{0, 0, 1};
    double radius = 0, startAngle = 0, endAngle = 0;
};

// Kept as parameters t of centre + cos t major + sin t minor; made, like the
// host's, from start and end angles (polar, from the major axis).
class KTDB_API KtDbEllipse : public KtDbCurve {
public:
    KtDbEllipse() = default;
    KtDbEllipse(const KtGePoint3d& c, const KtGeVector3d& n, const KtGeVector3d& major, double ratio,
                double startAngle, double endAngle)
        : center(c), normal(n), majorAxis(major), radiusRatio(ratio), startParam(paramOf(startAngle, ratio)),
          endParam(paramOf(endAngle, ratio)) {}
    // The polar angles of the start and end points.
    double startAngle() const { return angleOf(startParam, radiusRatio); }
    double endAngle() const { return angleOf(endParam, radiusRatio); }
    // Between a polar angle and a parameter; whole turns are kept.
    static double paramOf(double angle, double ratio);
    static double angleOf(double param, double ratio);
    static KtRxClass* desc();
    KtRxClass* isA() const override;
    bool dxfOutGeometry(KtDbDxfGroups& tags) const override;
    bool dxfInGeometry(const KtDbDxfGroups& tags) override;
    // No ellipse: a zero major axis, a ratio outside (0, 1], or a major axis
    // not perpendicular to the normal.
    bool isNull() const;
    Ostd::ErrorStatus getGeomExtents(KtGePoint3d& min, KtGePoint3d& max) const override;
    KtGePoint3d center;
    KtGeVector3d normal{0, 0, 1}, majorAxis{1, 0, 0};
    double radiusRatio = 1, startParam = 0, endParam = 0;
};

class KTDB_API KtDbSpline : public KtDbCurve {
public:
    KtDbSpline() = default;
    KtDbSpline(int degree, bool rational, bool closed, bool periodic, const std::vector<KtGePoint3d>& points,
               const std::vector<double>& knots, const std::vector<double>& weights, double fitTol = 0,
               double knotTol = 0);
    static KtRxClass* desc();
    KtRxClass* isA() const override;
    bool dxfOutGeometry(KtDbDxfGroups& tags) const override;
    bool dxfInGeometry(const KtDbDxfGroups& tags) override;
    // No spline: degree below 1, fewer than degree + 1 points, a knot count
    // other than points + degree + 1, falling knots, or a rational spline
    // without a positive weight per point.
    bool isNull() const;
    Ostd::ErrorStatus getGeomExtents(KtGePoint3d& min, KtGePoint3d& max) const override;
    int degree = 0;
    bool rational = false, closed = false, periodic = false;
    std::vector<KtGePoint3d> controlPoints;
    std::vector<double> knots, weights;
    double fitTolerance = 0, knotTolerance = 0;
    // A spline a drawing gave by fit points alone keeps them (and its end
    // directions, zero when not given) and is written back so.
    std::vector<KtGePoint3d> fitPoints;
    KtGeVector3d startTangent, endTangent;
};

class KTDB_API KtDbViewport : public KtDbEntity {
public:
    static KtRxClass* desc();
    KtRxClass* isA() const override;
    bool dxfOutGeometry(KtDbDxfGroups& tags) const override;
    bool dxfInGeometry(const KtDbDxfGroups& tags) override;
    KtGePoint3d centerPoint;
    double width = 0, height = 0;
    KtGePoint2d viewCenter;
    double viewHeight = 0;
    KtGeVector3d viewDirection{0, 0, 1};
    double customScale = 1;
    int circleSides = 100;
    int number = 1;
    // What the import reads of a viewport besides: whether it shows its view,
    // the standard scale type (0 custom), the twist, the target, the layers
    // frozen in it and a non-rectangular clip boundary.
    bool isOn = true, perspective = false;
    int standardScale = 0;
    double twistAngle = 0;
    KtGePoint3d viewTarget;
    std::vector<KtDbHandle> frozenLayers;
    KtDbHandle clipEntity = 0;
    bool nonRectClip = false;
};

// A block of entities; model and paper space blocks each have a layout.
class KTDB_API KtDbBlockTableRecord : public KtDbObject {
public:
    static KtRxClass* desc();
    KtRxClass* isA() const override;
    std::string name;
    bool isLayout() const { return !m_layout.isNull(); }
    KtDbObjectId getLayoutId() const { return m_layout; }
    // Adds the entity (which the database then owns) at the block's end.
    Ostd::ErrorStatus appendKtDbEntity(KtDbObjectId& id, KtDbEntity* ent);
    // The entities in drawing order, erased ones left out.
    std::vector<KtDbObjectId> entities() const;
    bool isModelSpace() const;
    // Blocks for inserts: base point, and where the block comes from.
    KtGePoint3d origin;
    bool isFromExternalReference = false, isFromOverlayReference = false, isUnloaded = false;

private:
    friend class KtDbDxfIO;
    friend class KtDbDatabase;
    friend class KtDbLayout;
    KtDbObjectId m_layout;
    std::vector<KtDbHandle> m_entities;  // paper-space blocks; model space is the database's list
};

class KTDB_API KtDbLayout : public KtDbObject {
public:
    static KtRxClass* desc();
    KtRxClass* isA() const override;
    const std::string& getLayoutName() const { return m_name; }
    Ostd::ErrorStatus setLayoutName(const std::string& name);
    KtDbObjectId getBlockTableRecordId() const { return m_block; }
    bool modelType() const { return m_modelType; }
    int tabOrder() const { return m_tabOrder; }
    // Gives a paper-space layout its plot settings and one viewport when its
    // block has none.
    Ostd::ErrorStatus initialize(KtDbObjectId* viewportId = nullptr);
    Ostd::ErrorStatus getCustomPrintScale(double& numerator, double& denominator) const;
    int plotPaperUnits() const { return m_paperUnits; }  // 0 inches, 1 millimetres
    void setPlotPaperUnits(int u) { m_paperUnits = u; }
    void setPaperSize(double w, double h) { m_paperWidth = w, m_paperHeight = h; }
    void getPaperSize(double& w, double& h) const { w = m_paperWidth, h = m_paperHeight; }
    void setMargins(double left, double bottom, double right, double top);
    void getMargins(double& left, double& bottom, double& right, double& top) const;
    // 0 none, 1 a quarter turn, 2 half, 3 three quarters.
    int plotRotation = 0;
    bool useStandardScale = false;
    double standardScaleFactor = 1;
    KtGePoint2d limitsMin;
    Ostd::ErrorStatus getStdScale(double& factor) const
    {
        factor = standardScaleFactor;
        return factor > 0 ? Ostd::eOk : Ostd::eInvalidInput;
    }
    void setCustomPrintScale(double numerator, double denominator)
    {
        m_scaleNumerator = numerator, m_scaleDenominator = denominator;
    }

private:
    friend class KtDbDxfIO;
    friend class KtDbDatabase;
    std::string m_name;
    KtDbObjectId m_block;
    bool m_modelType = false;
    int m_tabOrder = 0;
    int m_paperUnits = 1;
    double m_paperWidth = 297, m_paperHeight = 210;
    double m_margins[4] = {7.5, 20, 7.5, 20};
    double m_scaleNumerator = 1, m_scaleDenominator = 1;
    bool m_initialized = false;
};

// Ends the plot initialisation a layout's initialize began; the stand-in
// has none pending.
KTDB_API void ktdbEndPlotInitialize();

// Makes the model and paper-space blocks and their layouts of db when it
// has none (a new drawing, or one read without them).
KTDB_API void ktdbEnsureLayouts(KtDbDatabase& db);
