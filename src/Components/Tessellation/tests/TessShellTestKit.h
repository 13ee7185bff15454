// Kernel geometry and output capture shared by the shell boundary tests.
#pragma once

#include <string>
#include <unistd.h>

#include "Base/OS/AppOutput.h"
#include "Base/Utility/String.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "Tessellation/TessProperties.h"
#include "TessTestFiles.h"

// A line from a to b over [t0, t1] as a kernel spline of dimension dim.
inline nux_spline* tessKitLine(const krLinear::Point& a, const krLinear::Point& b, double t0, double t1, int dim)
{
    krNUX::nuxCompactSpline s;
    s.initialize(1, 1, 0, dim, false);
    s.knot(-1) = s.knot(0) = t0;
    s.knot(1) = s.knot(2) = t1;
    for (int k = 0; k < dim; ++k) {
        s.CV(0)[k] = a[k];
        s.CV(1)[k] = b[k];
    }
    s.modified();
    return s.toNUX();
}

// S(u, v) = (u, v, tilt u) over [0, 1]^2.
inline krNUX::nuxCompactSurface tessKitPlane(double tilt = 0.0)
{
    krNUX::nuxCompactSurface s;
    s.initialize(1, 1, 1, 1, 0, 0, 3, false);
    const double k[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        s.knotU(i - 1) = k[i];
        s.knotV(i - 1) = k[i];
    }
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            s.CV(i, j)[0] = i;
            s.CV(i, j)[1] = j;
            s.CV(i, j)[2] = tilt * i;
        }
    s.modified();
    return s;
}

inline krTess::TessellationProperties tessKitPerSpan(int n)
{
    krTess::TessellationProperties p;
    p.setIsAdaptive(false);
    p.setSampleType(krTess::TessellationProperties::samplePerSpan);
    p.setNumSamples(n);
    return p;
}

// Captures what the application output prints up to the given level.
struct TessKitOutCapture {
    explicit TessKitOutCapture(int level)
    {
        char dir[] = "/tmp/tesskitXXXXXX";
        m_dir = mkdtemp(dir);
        m_path = m_dir + "/out.txt";
        out().open(krString::IString(m_path.c_str(), krString::UTF8Encoding), false);
        out().setLevel(level);
    }
    ~TessKitOutCapture()
    {
        out().setLevel(0);
        out().close();
        unlink(m_path.c_str());
        rmdir(m_dir.c_str());
    }
    static krOS::AppOutputStream& out() { return krOS::AppOutput::getInstance().out; }
    std::string text() const { return tessReadFile(m_path); }
    std::string m_dir, m_path;
};
