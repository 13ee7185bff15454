// A straight segment from (x0, y0) to (x0 + dx, y0 + dy): the record stroke
// interpolators emit and the scan-line fill consumes.
#pragma once

struct LineSeg {
    float x0 = 0, y0 = 0, dx = 0, dy = 0;
};
