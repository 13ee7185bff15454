// What a copied layer item carries besides the kernel's record of the
// group: the page's mask outline at the time of the copy, the curve
// selections of a vector layer, and the copied fill regions and texts.
// The written lists travel as four attributes of the copied group's
// element in the clipboard description file.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/DocumentModel/LineSeg.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/GroupCopiedData.h"
#include "drawdeck_export.h"

namespace epIllustration {

class DRAWDECK_API ItemCopiedData : public epKernel::GroupCopiedData {
public:
    // A whole stroke sets only strokeId; a segment of a stroke's curve
    // also names the curves that bound it and its end parameters.
    struct CurveSelection {
        int32_t isSegment = 0;
        uint64_t strokeId = 0;
        uint64_t intersectCurve0Id = 0;
        uint64_t intersectCurve1Id = 0;
        double param0 = 0.0;
        double param1 = 0.0;
        bool operator==(const CurveSelection& o) const
        {
            return isSegment == o.isSegment && strokeId == o.strokeId && intersectCurve0Id == o.intersectCurve0Id &&
                   intersectCurve1Id == o.intersectCurve1Id && param0 == o.param0 && param1 == o.param1;
        }
    };

    ItemCopiedData();
    ItemCopiedData(const ItemCopiedData& other);
    ItemCopiedData& operator=(const ItemCopiedData& other);
    ~ItemCopiedData() override;

    void setLineSegsList(const kr::vector<kr::vector<LineSeg>>& lists);
    const kr::vector<kr::vector<LineSeg>>& getLineSegsList() const { return m_lineSegsList; }
    const kr::vector<CurveSelection>& getCurveSelection() const { return m_curveSelection; }
    // Filled by a paste for the command to select the pasted curves;
    // never written.
    const kr::vector<CurveSelection>& getPastedCurveSelection() const { return m_pastedCurveSelection; }
    const kr::vector<uint64_t>& getFillRegions() const { return m_fillRegions; }
    const kr::vector<uint64_t>& getVectorTexts() const { return m_vectorTexts; }
    void addCurveSelection(const CurveSelection& s) { m_curveSelection.append(s); }
    void addPastedCurveSelection(const CurveSelection& s) { m_pastedCurveSelection.append(s); }
    void addFillRegion(uint64_t id) { m_fillRegions.append(id); }
    void addVectorText(uint64_t id) { m_vectorTexts.append(id); }

    // The text form of each written list, and its readers; readers append
    // to what the lists hold.
    krString::IString getLineSegsListAsStr() const;
    krString::IString getCurveSelectionAsStr() const;
    krString::IString getFillRegionsAsStr() const { return getEntitiesAsStr(m_fillRegions); }
    krString::IString getVectorTextsAsStr() const { return getEntitiesAsStr(m_vectorTexts); }
    void getLineSegsListFromStr(const krString::IString& text);
    void getCurveSelectionFromStr(const krString::IString& text);
    void getFillRegionsFromStr(const krString::IString& text) { getEntitiesFromStr(m_fillRegions, text); }
    void getVectorTextsFromStr(const krString::IString& text) { getEntitiesFromStr(m_vectorTexts, text); }

protected:
    void saving(epSupport::XMLNode& node) override;
    void saving(epSupport::XMLWriter* writer) override;
    void restoring(epSupport::XMLNode& node) override;

private:
    static krString::IString getEntitiesAsStr(const kr::vector<uint64_t>& ids);
    static void getEntitiesFromStr(kr::vector<uint64_t>& ids, const krString::IString& text);

    kr::vector<kr::vector<LineSeg>> m_lineSegsList;
    kr::vector<CurveSelection> m_curveSelection;
    kr::vector<CurveSelection> m_pastedCurveSelection;
    kr::vector<uint64_t> m_fillRegions;
    kr::vector<uint64_t> m_vectorTexts;
};

}  // namespace epIllustration
