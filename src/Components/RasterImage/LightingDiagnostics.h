// Diagnostic writers of the specular-lighting data: a spherical-harmonics
// image (SHRM, 200 x 100 pixels of order-10 coefficients) as ".shrm" files,
// or renderings lit by it as binary PPM files, for developers to inspect.
// Files go into the folder set with setLightingDiagnosticsFolder (the
// working directory by default); a symbolic link planted at a file's name
// is never followed.
#pragma once

#include "RasterImage/Image.h"
#include "RasterImage/SphericalHarmonics.h"

// Null or empty: the working directory.
PIXELIO_API void setLightingDiagnosticsFolder(const char* folder);

// "name.shrm" (the SHRM's pixels, order 10) and the six cube faces
// "name_nx.shrm" ... "name_pz.shrm" (64 x 64 samples up to `order`).
PIXELIO_API void printshrms(const char* name, const char* unused, int order, const krImage::Shrm& shrm,
                            double scale);
// "tmpref.ppm", 400 x 100: the SHRM evaluated for the view direction at
// double width.
PIXELIO_API void dumpimageref(const krImage::Shrm& shrm, double vx, double vy, double vz, double scale);
// "tmp.ppm", 200 x 100: a mirror sphere in latitude-longitude form.
PIXELIO_API void dumpimage(const krImage::Shrm& shrm, double vx, double vy, double vz, double scale);
// "name.ppm", the last image row first; nothing when the file cannot be
// opened.
PIXELIO_API void dumpImage(const char* name, const krImage::TypedImage<krImage::Float3>& image,
                           bool scaleTo255);
// "tmpfreq.ppm" (flag 0) or "tmp3D.ppm", 256 x 256: the sphere seen from the
// view direction.
PIXELIO_API void dumpimagesphere(const void*, const void*, const void*, const krImage::Shrm& shrm, double vx,
                                 double vy, double vz, int flag, int, double scale);
// The same eleven times, "tmpfreq%d.ppm" or "tmp3D%d.ppm", viewing orders
// cut at 0 to 10.
PIXELIO_API void dumpimagesphereall(const void*, const void*, const void*, const krImage::Shrm& shrm,
                                    double vx, double vy, double vz, int flag, int, double scale);
