/*
 * Samples or evaluates a spherical-harmonics image and writes the result to disk as coefficient
 * files or PPM pictures. The entry points at the end turn output pixels into directions;
 * diagTablePosition maps a direction to a fractional row and column, diagSample blends the
 * coefficients there, and diagEvaluate sums them into a colour for one view. dumpimage and
 * dumpimageref read table pixels directly instead. All output goes through diagOpen, which reads a
 * folder string shared by the whole process, so the folder has to be set before dumping. A file
 * that cannot be opened is skipped silently.
 */
#include "RasterImage/LightingDiagnostics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using krImage::Double3;
using krImage::Shrm;
using krImage::ShrmPixel;

constexpr double kDiagPi = 3.14159265358979323846;

// Built on first use, so it does not depend on the order of static initialisation. Access takes no
// lock: set the folder before other threads dump.
std::string& diagFolder()
{
    static std::string folder;
    return folder;
}

// Opens name in the folder for writing; a symbolic link at the name makes
// the open fail rather than write through it.
FILE* diagOpen(const std::string& name)
{
    const std::string& folder = diagFolder();
    // AT_FDCWD makes openat resolve the name against the working directory. It is a marker and not
    // an open descriptor, which is why the close below leaves it out. A named folder must already
    // exist, as it is not created here.
    const int dir = folder.empty() ? AT_FDCWD : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir == -1)
        return nullptr;
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (dir != AT_FDCWD)
        ::close(dir);
    if (fd == -1)
        return nullptr;
    // On success the stream owns fd and the caller's fclose closes it; on failure fd still belongs
    // to this function.
    FILE* f = ::fdopen(fd, "wb");
    if (!f)
        ::close(fd);
    return f;
}

// Polar and azimuth table positions of a direction (normalised here).
void diagTablePosition(double x, double y, double z, double thetaCap, double phiCap, double& tPos,
                       double& pPos)
{
    double len = std::sqrt(x * x + y * y + z * z);
    // A near-zero vector is left undivided, so (0, 0, 0) lands on row 50, column 0 instead of
    // producing NaN.
    if (len < 1e-6)
        len = 1.0;
    x /= len, y /= len, z /= len;
    // Rounding can push z slightly past 1, where acos would return NaN.
    const double theta = std::acos(std::clamp(z, -1.0, 1.0));
    double phi = std::atan2(y, x);
    if (phi < 0.0)
        phi += 2.0 * kDiagPi;
    // Half a turn of theta spans 100 rows and a full turn of phi spans 200 columns: (0, -1, 0) has
    // theta 90 and phi 270 degrees, giving position 50, 150. The caps keep the truncated indices
    // inside the table.
    tPos = std::min(theta / kDiagPi * 100.0, thetaCap);
    pPos = std::min(phi / (2.0 * kDiagPi) * 200.0, phiCap);
}

// Coefficients bilinearly between the four pixels around a table position.
ShrmPixel diagSample(const Shrm& shrm, double tPos, double pPos)
{
    // The sums below accumulate into out, so a default ShrmPixel has to start at zero.
    ShrmPixel out;
    const int r0 = int(tPos), c0 = int(pPos);
    // The second row and column stop at the table's edge. At position 99.0 both rows are 99, with
    // weights 1 and 0.
    const int r1 = std::min(r0 + 1, shrm.ySize() - 1), c1 = std::min(c0 + 1, shrm.xSize() - 1);
    const double fr = tPos - r0, fc = pPos - c0;
    const ShrmPixel* p[4] = {&shrm.at(c0, r0), &shrm.at(c1, r0), &shrm.at(c0, r1), &shrm.at(c1, r1)};
    // The weights add up to 1: fr 0.25 and fc 0.5 give 0.375, 0.375, 0.125 and 0.125.
    const double w[4] = {(1 - fr) * (1 - fc), (1 - fr) * fc, fr * (1 - fc), fr * fc};
    for (int i = 0; i < out.size; ++i)
        for (int k = 0; k < 4; ++k)
            out.coeffs[i] += p[k]->coeffs[i] * w[k];
    return out;
}

// The pixel's light for view direction v, viewing orders 0..maxOrder.
Double3 diagEvaluate(const ShrmPixel& px, double vx, double vy, double vz, double scale, int maxOrder = 10)
{
    const double theta = std::acos(std::clamp(vz, -1.0, 1.0));
    double phi = std::atan2(vy, vx);
    if (phi < 0.0)
        phi += 2.0 * kDiagPi;
    const double tPos = std::min(theta / kDiagPi * 100.0, 98.9999);
    const double pPos = std::min(phi / (2.0 * kDiagPi) * 200.0, 198.9999);
    Double3 sum(0.0);
    for (int l = 0; l <= maxOrder && l <= 10; ++l)
        for (int m = -l; m <= l; ++m) {
            const double y = krImage::evalSphericalHarmonic(l, m, tPos, pPos);
            sum += px.coeffs[l * (l + 1) + m] * (y * scale);
        }
    return sum;
}

// Truncates rather than rounds: 254.9 becomes 254.
unsigned char diagByte(double v)
{
    return static_cast<unsigned char>(std::clamp(v, 0.0, 255.0));
}

// px must hold w * h colours, top row first, already scaled to 0..255; the count is not checked.
void diagWritePpm(const std::string& name, int w, int h, const std::vector<Double3>& px)
{
    FILE* f = diagOpen(name);
    if (!f)
        return;
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (const Double3& p : px) {
        const unsigned char rgb[3] = {diagByte(p.r), diagByte(p.g), diagByte(p.b)};
        std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
}

// A ".shrm" file of the samples (row by row), coefficients up to order.
void diagWriteShrm(const std::string& name, const std::vector<ShrmPixel>& samples, int order, double scale)
{
    FILE* f = diagOpen(name);
    if (!f)
        return;
    const int n = (order + 1) * (order + 1);
    std::vector<double> largest(size_t(3 * n), 0.0);
    for (const ShrmPixel& s : samples)
        for (int i = 0; i < n; ++i) {
            const double c[3] = {s.coeffs[i].r, s.coeffs[i].g, s.coeffs[i].b};
            for (int k = 0; k < 3; ++k)
                largest[size_t(k * n + i)] = std::max(largest[size_t(k * n + i)], std::fabs(c[k]));
        }
    for (int k = 0; k < 3; ++k) {
        // scale goes into these header values alone; the codes below are ratios and do not change
        // with it.
        for (int i = 0; i < n; ++i)
            std::fprintf(f, "%lf ", largest[size_t(k * n + i)] * scale);
        std::fputs("\n", f);
    }
    for (const ShrmPixel& s : samples)
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < n; ++i) {
                const double c = k == 0 ? s.coeffs[i].r : k == 1 ? s.coeffs[i].g : s.coeffs[i].b;
                const double big = largest[size_t(k * n + i)];
                // A coefficient that is zero in every sample has no range to divide by, so it is
                // stored as ratio 0.
                const double v = big != 0.0 ? c / big : 0.0;
                // Maps -1..1 to 0..65535: -1 gives 0, 0 gives 32767 and 1 gives 65535. The factor
                // stays below 65536, which would not fit in two bytes.
                const auto u = static_cast<uint32_t>((v + 1.0) * 0.5 * 65535.999);
                const unsigned char b[2] = {static_cast<unsigned char>(u >> 8),
                                            static_cast<unsigned char>(u)};
                std::fwrite(b, 1, 2, f);
            }
    std::fclose(f);
}

// The position formulas and loops in this code have 200 columns and 100 rows written in, so any
// other size is refused.
bool diagUsable(const Shrm& shrm)
{
    return shrm.pixels() && shrm.xSize() == 200 && shrm.ySize() == 100;
}

// The sphere of 256 x 256 pixels seen along v, viewing orders 0..order.
std::vector<Double3> diagSphere(const Shrm& shrm, double vx, double vy, double vz, double scale, int order)
{
    std::vector<Double3> out(size_t(256) * 256, Double3(0.0));
    double len = std::sqrt(vx * vx + vy * vy + vz * vz);
    if (len < 1e-6)
        len = 1.0;
    const double f[3] = {vx / len, vy / len, vz / len};
    const double theta = std::acos(std::clamp(f[2], -1.0, 1.0)), phi = std::atan2(f[1], f[0]);
    // Camera frame: right and up around the view direction.
    const double right[3] = {-std::sin(phi), std::cos(phi), 0.0};
    // Built from the angles, the frame stays defined when looking straight along z, since atan2(0,
    // 0) is 0. For view (1, 0, 0), right is (0, 1, 0) and up is (0, 0, 1).
    const double up[3] = {-std::cos(theta) * std::cos(phi), -std::cos(theta) * std::sin(phi),
                          std::sin(theta)};
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) {
            // The disc has radius 96.5 around 127.5 and thus spans pixels 31 to 224; the rest
            // stays black.
            if (i < 31 || i > 224 || j < 31 || j > 224)
                continue;
            const double g = (j - 127.5) / 96.5, h = (127.5 - i) / 96.5;
            if (g * g + h * h > 1.0)
                continue;
            // d completes the unit normal on the half facing the viewer.
            const double d = std::sqrt(1.0 - g * g - h * h);
            double n[3];
            for (int k = 0; k < 3; ++k)
                n[k] = g * right[k] + h * up[k] + d * f[k];
            const double dot = n[0] * f[0] + n[1] * f[1] + n[2] * f[2];
            double r[3];
            for (int k = 0; k < 3; ++k)
                r[k] = 2.0 * dot * n[k] - f[k];
            double tPos, pPos;
            diagTablePosition(r[0], r[1], r[2], 99.0, 199.0, tPos, pPos);
            out[size_t(i) * 256 + size_t(j)] =
                diagEvaluate(diagSample(shrm, tPos, pPos), f[0], f[1], f[2], scale, order);
        }
    return out;
}

} // namespace

void setLightingDiagnosticsFolder(const char* folder)
{
    diagFolder() = folder ? folder : "";
}

// order limits only the cube faces; the main file is always written at order 10. Likewise scale
// applies to the main file, while the faces use 1.
void printshrms(const char* name, const char*, int order, const Shrm& shrm, double scale)
{
    if (!name || !diagUsable(shrm))
        return;
    order = std::clamp(order, 0, 10);
    std::vector<ShrmPixel> samples(shrm.pixels(), shrm.pixels() + shrm.area());
    diagWriteShrm(std::string(name) + ".shrm", samples, 10, scale);
    static const char* const faces[6] = {"nx", "px", "ny", "py", "nz", "pz"};
    for (int face = 0; face < 6; ++face) {
        samples.assign(size_t(64) * 64, ShrmPixel());
        for (int i = 0; i < 64; ++i)
            for (int j = 0; j < 64; ++j) {
                // Both run over exactly -1..1, so border samples lie on the cube's edges. The rows
                // of dirs must keep the order of faces, and their vectors are normalised by
                // diagTablePosition.
                const double a = (31.5 - i) / 31.5, b = (j - 31.5) / 31.5;
                const double dirs[6][3] = {{-1, a, b}, {1, a, -b},  {b, -1, a},
                                           {b, 1, -a}, {-b, a, -1}, {b, a, 1}};
                double tPos, pPos;
                diagTablePosition(dirs[face][0], dirs[face][1], dirs[face][2], 98.9999, 198.9999, tPos, pPos);
                samples[size_t(i) * 64 + size_t(j)] = diagSample(shrm, tPos, pPos);
            }
        diagWriteShrm(std::string(name) + "_" + faces[face] + ".shrm", samples, order, 1.0);
    }
}

void dumpimageref(const Shrm& shrm, double vx, double vy, double vz, double scale)
{
    if (!diagUsable(shrm))
        return;
    std::vector<Double3> out(size_t(400) * 100);
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 400; ++j) {
            // A copy, so averaging leaves the SHRM untouched. Even columns show table column j /
            // 2, odd ones the mean with the next; column 399 has no next one and repeats 199.
            ShrmPixel p = shrm.at(j / 2, i);
            if (j % 2 == 1 && j / 2 < 199)
                for (int c = 0; c < p.size; ++c)
                    p.coeffs[c] = (p.coeffs[c] + shrm.at(j / 2 + 1, i).coeffs[c]) * 0.5;
            out[size_t(i) * 400 + size_t(j)] = diagEvaluate(p, vx, vy, vz, scale);
        }
    diagWritePpm("tmpref.ppm", 400, 100, out);
}

void dumpimage(const Shrm& shrm, double vx, double vy, double vz, double scale)
{
    if (!diagUsable(shrm))
        return;
    std::vector<Double3> out(size_t(200) * 100, Double3(0.0));
    for (int r = 0; r < 100; ++r)
        for (int c = 0; c < 200; ++c) {
            // Each output pixel is a surface normal, with pi / 100 per step both ways.
            const double th = r * kDiagPi / 100.0, ph = c * kDiagPi / 100.0;
            const double n[3] = {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
            const double g = n[0] * vx + n[1] * vy + n[2] * vz;
            // Normals facing away from the viewer stay black.
            if (g < 0.0)
                continue;
            double rf[3] = {2 * g * n[0] - vx, 2 * g * n[1] - vy, 2 * g * n[2] - vz};
            if (std::fabs(rf[2]) > 1.0)
                rf[2] *= 0.999;
            const double t = std::acos(std::clamp(rf[2], -1.0, 1.0));
            double p = std::atan2(rf[1], rf[0]);
            if (p < 0.0)
                p += 2.0 * kDiagPi;
            // Takes the table pixel the direction falls in, without blending: p = 3.0 gives 95.49
            // and so column 95. The limits catch a full turn and t = pi, which would give 200 and
            // 100.
            const int col = std::min(int(p / (2.0 * kDiagPi) * 200.0), 199);
            const int row = std::min(int(t / kDiagPi * 100.0), 99);
            out[size_t(r) * 200 + size_t(c)] = diagEvaluate(shrm.at(col, row), vx, vy, vz, scale);
        }
    diagWritePpm("tmp.ppm", 200, 100, out);
}

void dumpImage(const char* name, const krImage::TypedImage<krImage::Float3>& image, bool scaleTo255)
{
    if (!name)
        return;
    const int w = image.xSize(), h = image.ySize();
    std::vector<Double3> out;
    // A negative size would turn into a huge size_t, hence the max.
    out.reserve(size_t(std::max(w, 0)) * size_t(std::max(h, 0)));
    const double k = scaleTo255 ? 255.0 : 1.0;
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            const krImage::Float3& p = image.at(x, y);
            out.push_back(Double3(p.r * k, p.g * k, p.b * k));
        }
    diagWritePpm(std::string(name) + ".ppm", w, h, out);
}

void dumpimagesphere(const void*, const void*, const void*, const Shrm& shrm, double vx, double vy, double vz,
                     int flag, int, double scale)
{
    if (!diagUsable(shrm))
        return;
    diagWritePpm(flag ? "tmp3D.ppm" : "tmpfreq.ppm", 256, 256, diagSphere(shrm, vx, vy, vz, scale, 10));
}

void dumpimagesphereall(const void*, const void*, const void*, const Shrm& shrm, double vx, double vy,
                        double vz, int flag, int, double scale)
{
    if (!diagUsable(shrm))
        return;
    // Picture p sums orders 0 to p, so comparing neighbours shows what one order adds.
    for (int p = 0; p <= 10; ++p) {
        char name[32];
        std::snprintf(name, sizeof name, flag ? "tmp3D%d.ppm" : "tmpfreq%d.ppm", p);
        diagWritePpm(name, 256, 256, diagSphere(shrm, vx, vy, vz, scale, p));
    }
}
