// Scenes of strokes as tests/cases/regions has them: "scene NAME" ...
// "end", with L (a line's two points), C (a cubic's four), P (a probe) and,
// where polylines are read, Q (a polyline) and B (a clamped cubic B-spline):
// a count of points, the points, and 1 where closed, 0 where open.
#pragma once

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fillstest {

// A stroke's control points, x y of each; closed ones repeat the first
// point last. Its kind is the letter of its line: L, C, Q or B.
struct SceneStroke {
    std::vector<double> xy;
    bool closed = false;
    char kind = 'L';
};

struct StrokeScene {
    std::string name;
    std::vector<SceneStroke> strokes;
    std::vector<std::pair<double, double>> probes;
};

// The scenes of the file at `path`; none, with the reason in `error`, when
// it cannot be read or has a line it does not know.
inline std::vector<StrokeScene> readStrokeScenes(const std::string& path, std::string& error, bool polylines)
{
    std::vector<StrokeScene> out;
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return out;
    }
    StrokeScene s;
    bool open = false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key;
        if (!(words >> key) || key[0] == '#')
            continue;
        if (key == "scene") {
            s = StrokeScene();
            words >> s.name;
            open = true;
            continue;
        }
        if (key == "end") {
            if (open)
                out.push_back(s);
            open = false;
            continue;
        }
        const bool polyline = polylines && (key == "Q" || key == "B");
        if (key != "L" && key != "C" && key != "P" && !polyline) {
            error = "unknown line in " + path + ": " + line;
            return {};
        }
        size_t count = key == "L" ? 4 : key == "C" ? 8 : key == "P" ? 2 : 0;
        int closed = 0;
        if (polyline) {
            int points = 0;
            if (words >> points && points >= (key == "B" ? 4 : 2))
                count = 2 * static_cast<size_t>(points);
        }
        std::vector<double> v;
        for (double x; v.size() < count && words >> x;)
            v.push_back(x);
        if (polyline && !(words >> closed && (closed == 0 || closed == 1)))
            count = 0;
        if (count == 0 || v.size() != count || !open) {
            error = "bad line in " + path + ": " + line;
            return {};
        }
        if (key == "P")
            s.probes.emplace_back(v[0], v[1]);
        else
            s.strokes.push_back(SceneStroke{v, closed == 1, key[0]});
    }
    return out;
}

}  // namespace fillstest
