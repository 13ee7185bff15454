// The clipboard description file is written by another process: the
// readers of a copied item's lists must end on every text, and what they
// read must write back to a text that reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "AddIns/Illustration/DocumentModel/ItemCopiedData.h"

namespace {

krString::IString copiedFuzzText(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }
std::string copiedFuzzUtf8(const krString::IString& s) { return s.asUTF8() ? s.asUTF8() : ""; }

}  // namespace

// The input holds the four attribute texts separated by NUL bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string parts[4];
    int k = 0;
    for (size_t i = 0; i < size && k < 4; ++i) {
        if (data[i] == 0)
            ++k;
        else
            parts[k] += char(data[i]);
    }
    epIllustration::ItemCopiedData first;
    first.getLineSegsListFromStr(copiedFuzzText(parts[0]));
    first.getCurveSelectionFromStr(copiedFuzzText(parts[1]));
    first.getFillRegionsFromStr(copiedFuzzText(parts[2]));
    first.getVectorTextsFromStr(copiedFuzzText(parts[3]));

    const std::string texts[4] = {copiedFuzzUtf8(first.getLineSegsListAsStr()),
                                  copiedFuzzUtf8(first.getCurveSelectionAsStr()),
                                  copiedFuzzUtf8(first.getFillRegionsAsStr()),
                                  copiedFuzzUtf8(first.getVectorTextsAsStr())};
    epIllustration::ItemCopiedData second;
    second.getLineSegsListFromStr(copiedFuzzText(texts[0]));
    second.getCurveSelectionFromStr(copiedFuzzText(texts[1]));
    second.getFillRegionsFromStr(copiedFuzzText(texts[2]));
    second.getVectorTextsFromStr(copiedFuzzText(texts[3]));
    // A single empty outline list writes the empty text, which reads as
    // none: the only list that does not come back.
    const bool lonelyEmpty = first.getLineSegsList().size() == 1 && first.getLineSegsList()[0].empty();
    if ((!lonelyEmpty && second.getLineSegsList() != first.getLineSegsList()) ||
        second.getFillRegions() != first.getFillRegions() || second.getVectorTexts() != first.getVectorTexts())
        std::abort();
    // NaN parameters never compare equal; compare the written texts.
    if (copiedFuzzUtf8(second.getCurveSelectionAsStr()) != texts[1])
        std::abort();
    return 0;
}
