// The wavy closed outline the long-stroke benchmark opens and the import's
// memory test bounds: n vertices about a circle of radius 1,000, every
// other segment a shallow arc when bulged, one closed polyline scaled to a
// page of 2,000 pixels. One owner, so that the test holds the benchmark's
// drawing.
#pragma once

#include <cmath>
#include <string>

#include "ktdb/KtDbDrawing.h"
#include "ktdb/KtDbImport.h"

// Writes the outline to path, as a light polyline or as a POLYLINE of
// VERTEX records; whether the drawing was saved.
inline bool writeWavyOutline(const std::string& path, int n, bool bulged, bool vertexRecords = false)
{
    KtDbDatabase db;
    auto* p = new KtDbPolyline;
    p->vertices.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double a = 6.283185307179586 * i / n;
        const double r = 1000 + 30 * std::sin(40 * a) + 10 * std::sin(997 * a);
        p->vertices.push_back({{1000 + r * std::cos(a), 1000 + r * std::sin(a)}, bulged && i % 2 ? 0.2 : 0.0});
    }
    p->closed = true;
    KtDbEntity* e = p;
    if (vertexRecords) {
        auto* q = new KtDb2dPolyline;
        q->vertices.reserve(p->vertices.size());
        for (const KtGeVertex2d& v : p->vertices)
            q->vertices.push_back({{v.point.x, v.point.y, 0.0}, v.bulge, 0});
        q->closed = true;
        delete p;
        e = q;
    }
    e->setLayer(db.layerZeroId());
    KtDbObjectId id;
    db.appendToModelSpace(e, id);
    return db.saveAs(path.c_str()) == Ostd::eOk;
}
