// The canvas's eight grips: corners drawn by the host, edge middles drawn as
// 4 by 16 pixel bars; dragging one resizes the canvas about the opposite side.
#include "OrvelIllustrationEditor.h"

#include <cmath>
#include <cstdint>

namespace {

KtCmColor gripColor(KtDbGripOperations::DrawType state)
{
    KtCmColor c;
    switch (state) {
    case KtDbGripOperations::kWarmGrip: c.setRGB(10, 120, 255); break;
    case KtDbGripOperations::kHoverGrip: c.setRGB(255, 127, 127); break;
    case KtDbGripOperations::kHotGrip: c.setRGB(165, 0, 0); break;
    default: break;
    }
    return c;
}

// Kind 1 bars are long along the height edge, kind 2 along the width edge.
bool drawBar(int kind, KtDbGripData* grip, KtGiViewportDraw* vd, const KtDbObjectId& id,
             KtDbGripOperations::DrawType state)
{
    if (!grip || !vd)
        return false;
    KtGeMatrix3d ucs;
    ktedGetCurrentUCS(ucs);
    const KtGeMatrix3d toUcs = ucs.inverse();
    const KtGePoint3d p = toUcs.apply(grip->gripPoint());
    const KtCmColor color = gripColor(state);

    KtDbHatch hatch;
    hatch.setNormal(KtGeVector3d(0, 0, 1));
    hatch.setElevation(0);
    hatch.setAssociative(false);
    hatch.setPattern(KtDbHatch::kPreDefined, "SOLID");
    hatch.setHatchStyle(KtDbHatch::kNormal);
    hatch.setColor(color);

    double w0[3] = {0, 0, 0}, w1[3] = {0, 0, 0};
    ktedCoordFromPixelToWorld(1, 0, 0, w0);
    ktedCoordFromPixelToWorld(1, 2, 8, w1);
    const KtGePoint3d q0 = toUcs.apply(KtGePoint3d(w0[0], w0[1], w0[2]));
    const KtGePoint3d q1 = toUcs.apply(KtGePoint3d(w1[0], w1[1], w1[2]));
    const double dx = q1.x - q0.x, dy = q1.y - q0.y;
    const double a = kind == 1 ? dx : dy;
    const double b = kind == 1 ? dy : dx;

    KtGeVector3d u(1, 0, 0), v(0, 1, 0);
    ZKPWOrvelIllustrationEditor* canvas = nullptr;
    if (ktdbOpenObject(canvas, id, KtDb::kForRead) == Ostd::eOk) {
        KtGePoint3d o;
        KtGeVector3d x, y;
        canvas->getOrientation(o, x, y);
        canvas->close();
        u = x.normal() * a;
        v = y.normal() * b;
    }
    const KtGePoint3d loop[5] = {p - u + v, p + u + v, p + u - v, p - u - v, p - u + v};
    std::vector<KtGePoint2d> vertices;
    for (const KtGePoint3d& c : loop)
        vertices.push_back(KtGePoint2d{c.x, c.y});
    hatch.appendLoop(KtDbHatch::kDefault, vertices, std::vector<double>(5, 0.0));
    hatch.evaluateHatch();
    vd->geometry().pushModelTransform(ucs);
    vd->geometry().draw(&hatch);
    vd->geometry().popModelTransform();

    if (reinterpret_cast<intptr_t>(grip->appData()) == 8) {
        KtDbPolyline outline;
        if (ktdbOpenObject(canvas, id, KtDb::kForRead) == Ostd::eOk) {
            canvas->buildOutline(outline, color);
            canvas->close();
        } else {
            ZKPWOrvelIllustrationEditor collapsed;
            collapsed.setOrientation(KtGePoint3d(), KtGeVector3d(), KtGeVector3d());
            collapsed.buildOutline(outline, color);
        }
        vd->geometry().pushModelTransform(ucs);
        vd->geometry().draw(&outline);
        vd->geometry().popModelTransform();
    }
    return true;
}

bool drawKind1(KtDbGripData* grip, KtGiViewportDraw* vd, const KtDbObjectId& id,
               KtDbGripOperations::DrawType state, KtGePoint3d*, int)
{
    return drawBar(1, grip, vd, id, state);
}

bool drawKind2(KtDbGripData* grip, KtGiViewportDraw* vd, const KtDbObjectId& id,
               KtDbGripOperations::DrawType state, KtGePoint3d*, int)
{
    return drawBar(2, grip, vd, id, state);
}

// The pixel count follows the edge, rounded; a count beyond the integer
// range stays at its largest value rather than wrapping.
int32_t scaledPixels(int32_t pixels, double newLength, double oldLength)
{
    double v = pixels * newLength / oldLength + 0.5;
    if (!(v < 2147483647.0))
        return INT32_MAX;
    if (!(v > -2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

Ostd::ErrorStatus ZKPWOrvelIllustrationEditor::subGetGripPoints(KtDbGripDataPtrArray& grips, double, int,
                                                                const KtGeVector3d&, int) const
{
    KtGeMatrix3d ucs;
    ktedGetCurrentUCS(ucs);
    const KtGePoint3d o = ucs.apply(m_origin);
    const KtGeVector3d x = ucs.apply(m_xAxis), y = ucs.apply(m_yAxis);
    const KtGePoint3d points[8] = {o + y, o + y + x, o + x, o, o + y + x / 2, o + y / 2 + x, o + x / 2, o + y / 2};
    const GripViewportDrawPtr draws[8] = {nullptr, nullptr, nullptr, nullptr, drawKind2, drawKind1, drawKind2, drawKind1};
    for (int i = 0; i < 8; ++i) {
        auto* g = new KtDbGripData;
        g->setGripPoint(points[i]);
        g->setAppData(reinterpret_cast<void*>(static_cast<intptr_t>(i + 1)));
        if (draws[i])
            g->setViewportDraw(draws[i]);
        grips.push_back(g);
    }
    return Ostd::eOk;
}

Ostd::ErrorStatus ZKPWOrvelIllustrationEditor::subMoveGripPointsAt(const KtDbVoidPtrArray& appData,
                                                                   const KtGeVector3d& offset, int flags)
{
    if (appData.empty())
        return KtDbEntity::subMoveGripPointsAt(appData, offset, flags);
    KtGeMatrix3d ucs;
    ktedGetCurrentUCS(ucs);
    const KtGeVector3d d = ucs.inverse().apply(offset);
    const intptr_t k = reinterpret_cast<intptr_t>(appData[0]);
    const KtGeVector3d X = m_xAxis, Y = m_yAxis;
    const double lenX = X.length(), lenY = Y.length();
    const bool lock = m_isLockRation;
    // A canvas without width or height has no direction to grow in.
    if (k < 1 || k > 8 || !(lenX > KtGeContext::gTol.equalVector) || !(lenY > KtGeContext::gTol.equalVector))
        return KtDbEntity::subMoveGripPointsAt(appData, offset, flags);

    auto project = [&d](const KtGeVector3d& edge) {
        return edge.normal(KtGeContext::gTol) * (d.length() * std::cos(d.angleTo(edge)));
    };
    const KtGeVector3d dX = project(X);
    KtGeVector3d dY;
    if (!lock || k == 5 || k == 7)
        dY = project(Y);

    double lx = lenX, ly = lenY;
    switch (k) {
    case 1: lx = (X - dX).length(); ly = lock ? lx * lenY / lenX : (Y + dY).length(); break;
    case 2: lx = (X + dX).length(); ly = lock ? lx * lenY / lenX : (Y + dY).length(); break;
    case 3: lx = (X + dX).length(); ly = lock ? lx * lenY / lenX : (Y - dY).length(); break;
    case 4: lx = (X - dX).length(); ly = lock ? lx * lenY / lenX : (Y - dY).length(); break;
    case 5: ly = (Y + dY).length(); lx = lock ? ly * lenX / lenY : lenX; break;
    case 6: lx = (X + dX).length(); ly = lock ? lx * lenY / lenX : lenY; break;
    case 7: ly = (Y - dY).length(); lx = lock ? ly * lenX / lenY : lenX; break;
    case 8: lx = (X - dX).length(); ly = lock ? lx * lenY / lenX : lenY; break;
    }
    const KtGeVector3d X2 = X * (lx / lenX), Y2 = Y * (ly / lenY);
    const KtGeVector3d eX = X2 - X, eY = Y2 - Y;
    KtGeVector3d shift;
    switch (k) {
    case 1: shift = -eX; break;
    case 2: break;
    case 3: shift = -eY; break;
    case 4: shift = -eX - eY; break;
    case 5: shift = -eX / 2; break;
    case 6: shift = -eY / 2; break;
    case 7: shift = -eX / 2 - eY; break;
    case 8: shift = -eX - eY / 2; break;
    }
    if (!lock) {
        m_imageWidth = scaledPixels(m_imageWidth, X2.length(), lenX);
        m_imageHeight = scaledPixels(m_imageHeight, Y2.length(), lenY);
    }
    m_origin = m_origin + shift;
    m_xAxis = X2;
    m_yAxis = Y2;
    return KtDbEntity::subMoveGripPointsAt(appData, offset, flags);
}
