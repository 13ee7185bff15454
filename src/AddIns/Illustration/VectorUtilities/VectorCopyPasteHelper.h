// Moves vector content between two vector layers through the layer-item
// clipboard payload: copying writes the identifiers of the chosen strokes,
// fills and texts; pasting makes new strokes for the curves and clones the
// fills and texts with the part of the source graph they need, then points
// identifier references in the clones at the copies. One object serves one
// copy or paste.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "AddIns/DesignCapture/Graph/DCRole.h"
#include "Base/Utility/Vector.h"
#include "drawdeck_export.h"

namespace epKernel {
class Entity;
}

namespace epIllustration {

class FillInfo;
class ItemCopiedData;
class VectorLayer;

class DRAWDECK_API VectorCopyPasteHelper {
public:
    VectorCopyPasteHelper(VectorLayer* source, VectorLayer* destination);
    virtual ~VectorCopyPasteHelper();

    // The grey measure a fill pasted from a colour into a frisket layer
    // takes (see colorToGrey).
    void setConvertColorOption(int32_t option) { m_colorOption = option; }
    // Every stroke and every fill of the source layer (fills in blend
    // order); texts stay behind.
    void copySrcContentToData(ItemCopiedData& data);
    // The selected curves, curve segments, fills and texts of the source
    // layer in the active view's selection.
    void copyToData(ItemCopiedData& data);
    void pasteFromData(ItemCopiedData& data);

    // Source identifier -> the identifier of its copy.
    const std::map<uint64_t, uint64_t>& getIdMap() const { return m_idMap; }

    // A fill moving between a colour and a frisket layer takes the other
    // kind's colours; nothing between layers of one kind.
    void convertFilledRegionColor(FillInfo* fill);

private:
    void copyTextToData(ItemCopiedData& data, const kr::vector<epKernel::Entity*>& texts);
    // The candidates' identifiers in the order of their images among the
    // source blend's inputs; candidates without an image there are left out.
    void addInBlendOrder(const kr::vector<epKernel::Entity*>& candidates, bool texts, kr::vector<uint64_t>& out) const;
    void pasteCurves(ItemCopiedData& data, std::map<uint64_t, uint64_t>& pastedCurves);
    void pasteFills(const ItemCopiedData& data, const std::map<uint64_t, uint64_t>& pastedCurves);
    void pasteTextFromData(const ItemCopiedData& data);
    void resetIds();

    epKernel::Entity* cloneIntoDestination(epKernel::Entity* source);
    epKernel::Entity* destinationOf(uint64_t sourceId) const;
    void clonePredecessor(epKernel::Entity* source, const std::set<uint64_t>& skip);
    void cloneSuccessor(epKernel::Entity* source);
    void resolveFrontierPredecessor(epKernel::Entity* frontier, epKernel::Entity* predecessor, const epDC::Role& role);

    VectorLayer* m_source;
    VectorLayer* m_destination;
    std::map<uint64_t, uint64_t> m_idMap;
    std::set<uint64_t> m_frontier;
    int32_t m_colorOption = -1;
};

}  // namespace epIllustration
