// The work behind the image file filter: telling picture files apart,
// importing them into an illustration and writing an illustration as one.
#pragma once

#include "Base/Utility/String.h"
#include "drawdeck_export.h"

namespace epKernel {
class Document;
}

namespace epImageFileFilterUtil {

DRAWDECK_API bool isPSDFile(const krString::IString& path);
DRAWDECK_API bool isTiffFile(const krString::IString& path);
DRAWDECK_API bool isFileFormatHasAlphaChannel(const krString::IString& path);
DRAWDECK_API bool isLayeredImageFile(const krString::IString& path);
DRAWDECK_API bool isLayeredTiff(const krString::IString& path);

DRAWDECK_API bool importImage(epKernel::Document* document, const krString::IString& path,
                              krString::IString& warning, bool fit);
DRAWDECK_API bool importPSDFile(epKernel::Document* document, const krString::IString& path,
                                krString::IString& warning, bool fit);
// Warning says why a layer of the file was refused, where the reader says.
DRAWDECK_API bool importLayeredTiff(epKernel::Document* document, const krString::IString& path,
                                    krString::IString& warning, bool fit);
// A picture of the other formats onto the active paint layer; warning says
// why a file that cannot be read was refused.
DRAWDECK_API bool importCommonImage(epKernel::Document* document, const krString::IString& path,
                                    krString::IString& warning, bool fit);

// Each save answers whether the file was written whole.
DRAWDECK_API bool saveImage(epKernel::Document* document, const krString::IString& path, int merged);
DRAWDECK_API bool savePSD(epKernel::Document* document, const krString::IString& path, bool layered);
DRAWDECK_API bool saveQuillcraftTiff(epKernel::Document* document, const krString::IString& path);
DRAWDECK_API bool saveCommonImageFile(epKernel::Document* document, const krString::IString& path);
DRAWDECK_API bool saveActiveLayerAsCommonImageFile(epKernel::Document* document, const krString::IString& path);

DRAWDECK_API bool hasBakingEffect(epKernel::Document* document);
DRAWDECK_API bool supportLayeredDataModel(epKernel::Document* document);
DRAWDECK_API bool hasOnlyOnePaintLayer(epKernel::Document* document);

// The canvas resolution in pixels per inch of a resolution in the unit
// (2 per inch, 3 per centimetre), rounded; 0 when there is none.
DRAWDECK_API int resolutionPerInch(double value, int unit);

}  // namespace epImageFileFilterUtil
