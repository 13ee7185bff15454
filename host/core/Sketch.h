// One open drawing: the kernel document with its root group, the view root
// whose transaction manager keeps its undo history, and its file. Host
// strokes enter in one operation step named "Stroke"; where the curve model
// is built, pen strokes become its KCurves in a design-capture group of the
// document, one step "KCurve Stroke Operation" each. Undo and redo step
// through the document's history.
#pragma once

#include <string>
#include <vector>

#include "HostEntities.h"
#include "HostKernel.h"
#include "Kernel/DataModel/Occurrence.h"

#if KR_HOST_CURVES
namespace epDC {
class DCGroup;
}
namespace epCommonModel {
class CMEvaluationContext;
class NurbsCurve;
} // namespace epCommonModel
#endif

namespace krNUX {
class nuxCompactSpline;
}

namespace krHost {

// The box of a spline's own points (x and y): each coordinate's extremes
// along it, where its derivative vanishes, not at sampled parameters. The
// box is the curve's, whatever its knots: the same curve made again with
// other knots or spans (a curve read back from a file is rebuilt so)
// frames the same. False for a spline with no points.
bool splineExtent(const krNUX::nuxCompactSpline& spline, double& x0, double& y0, double& x1, double& y1);

struct StrokeInput {
    std::vector<double> samples; // canvas units, x0 y0 ...
    std::vector<double> pressures;
    std::vector<double> times;
};

class Sketch {
public:
    // Null with the failing step.
    static std::unique_ptr<Sketch> create(HostFailure& failure);
    static std::unique_ptr<Sketch> open(const std::string& path, std::string& why);
    // A document a file filter read; null with why when it holds no drawing.
    static std::unique_ptr<Sketch> adopt(kr::Reference<epKernel::Document> document, const std::string& path,
                                         std::string& why);
    ~Sketch();

    // Fits the samples (tolerance in canvas units) and adds the stroke as
    // one step; null when nothing could be fitted.
    HostStroke* addStroke(const StrokeInput& input, double tolerance);
#if KR_HOST_CURVES
    // Resampled, made a KCurve pinned at both ends and fitted, as one step;
    // false (nothing recorded) when the stroke is too short to keep.
    bool addCurveStroke(const StrokeInput& input);
    // The fitted curves, in the order they were made.
    std::vector<epCommonModel::NurbsCurve*> curves() const;
    epDC::DCGroup* curveGroup() const { return m_curves.get(); }
#endif
    epKernel::OccurrenceRoot* root() const { return m_root.get(); }
    bool undo();
    bool redo();
    bool canUndo() const;
    bool canRedo() const;
    // Steps in the history that undo can take back.
    int doneSteps() const;
    // Their names, oldest first.
    std::vector<std::string> doneStepNames() const;

    // In the order they were made.
    std::vector<HostStroke*> strokes() const;
    // Over every stroke's fitted points and every curve's own extent;
    // false when there is nothing.
    bool bounds(double& x0, double& y0, double& x1, double& y1) const;
    // Something to frame: a stroke or a curve (cheaper than its bounds).
    bool hasContent() const;

    // Save keeps the path for the next plain save.
    bool saveAs(const std::string& path, std::string& why);
    const std::string& path() const { return m_path; }
    bool isModified() const;

    epKernel::Document* document() const { return m_document.get(); }

private:
    Sketch(kr::Reference<epKernel::Document> document);
    uint64_t historyMark() const;

    kr::Reference<epKernel::Document> m_document;
    kr::Reference<epKernel::OccurrenceRoot> m_root;
    std::string m_path;
    uint64_t m_savedMark = 0;
    // Every stroke made here, held until the drawing goes.
    std::vector<kr::Reference<HostStroke>> m_made;
#if KR_HOST_CURVES
    kr::Reference<epDC::DCGroup> m_curves;
    kr::Reference<epCommonModel::CMEvaluationContext> m_evaluation;
#endif
};

} // namespace krHost
