// What the KCurve utility tests share: a document group that holds KCurve
// operators, and stand-in stroke services in which a stroke is its curve,
// with its guide flag and whether it was registered for rasterising.
#pragma once

#include <cmath>
#include <map>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/tests/DocumentModelTestUtil.h"
#include "StrokeFitting/BSplineFitter.h"

namespace kcurvetest {

using krLinear::Point2;

// Fixtures for tests on KCurve operators: KDoc registers the KCurve types and makes a document
// with a group, and TestStrokes swaps the stroke services for lambdas over one shared table. In
// those lambdas the stroke returned is the curve itself, so a test can look up a curve's address
// in strokeTable() and see what was done to it. The table is shared state, cleared when a
// TestStrokes begins and ends. A test that checks strokes therefore keeps one alive around the
// calls.
inline void registerKCurves()
{
    // A static initialiser runs once per process, so the types are registered a single time
    // however many KDocs are made.
    static const bool done = [] {
        epCommonModel::registerKCurveTypes(dmtest::addIn());
        return true;
    }();
    (void)done;
}

struct StrokeFacts {
    bool guide = false;
    bool registered = false;
};

inline std::map<const epKernel::Entity*, StrokeFacts>& strokeTable()
{
    static std::map<const epKernel::Entity*, StrokeFacts> t;
    return t;
}

// Stroke services over the table for the test's lifetime.
struct TestStrokes {
    epIllustration::VectorStrokeServices saved;
    TestStrokes()
    {
        // Keys are addresses, which a later document may use again; facts left from an earlier
        // test could then pass for those of a new curve.
        strokeTable().clear();
        epIllustration::VectorStrokeServices s;
        s.findStroke = [](epKernel::Group*, const epCommonModel::NurbsCurve* c) -> epKernel::Entity* {
            // Looks up with find because operator[] would insert the curve and so give it a
            // stroke.
            auto it = strokeTable().find(c);
            return it == strokeTable().end() ? nullptr : const_cast<epCommonModel::NurbsCurve*>(c);
        };
        s.createStroke = [](epKernel::Group*, epCommonModel::NurbsCurve* c, epIllustration::VectorStrokeAttributeBase*,
                            bool guide) -> epKernel::Entity* {
            strokeTable()[c].guide = guide;
            return c;
        };
        s.registerStroke = [](epKernel::Group*, epKernel::Entity* stroke, bool) {
            strokeTable()[stroke].registered = true;
            return true;
        };
        s.isGuideCurve = [](epKernel::Entity* stroke) { return strokeTable()[stroke].guide; };
        s.curve = [](epKernel::Entity* stroke) { return epCommonModel::NurbsCurve::getAsNurbsCurve(stroke); };
        // Setting the services returns the former ones, which the destructor puts back.
        saved = epIllustration::setVectorStrokeServices(s);
    }
    ~TestStrokes()
    {
        epIllustration::setVectorStrokeServices(saved);
        strokeTable().clear();
    }
};

struct KDoc {
    kr::Reference<epKernel::Document> doc;
    kr::Reference<epDC::DCGroup> group;
    KDoc()
    {
        // The types are registered before the document that will hold them is made.
        registerKCurves();
        doc = epKernel::Document::create(0);
        group = epDC::DCGroup::create(doc.get(), false, 0);
    }
    epCommonModel::KCurveOperator* op(const kr::vector<Point2>& points)
    {
        return epCommonModel::KCurveOperator::create(points, group.get(), 6).get();
    }
};

inline double dist(const Point2& a, const Point2& b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// The straight spline from a to b over [0, 1].
inline krNUX::nuxCompactSpline straight(const Point2& a, const Point2& b)
{
    krNUX::nuxCompactSpline s;
    TolvaneCM::BSplineFitter::createBsLine(a, b, s, 1.0);
    return s;
}

inline kr::vector<Point2> tess(const epCommonModel::KCurveOperator* op)
{
    // A null operator, or one without a tessellation, gives an empty list, so callers check for
    // emptiness before using front() or back().
    kr::vector<Point2> v;
    if (op && op->getTess())
        op->getTess()->getVertices(v);
    return v;
}

}  // namespace kcurvetest
