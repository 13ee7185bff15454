// A vector layer's strokes painted into its stroke image with the stroke
// engine: only the strokes a change touches are repainted, in layer order,
// and a stroke just added is painted over the image without clearing it.
// A stroke taken out (also by undo or redo) repaints only where it was.
// The older operator of the same role is kept so that documents holding it
// read; it paints nothing.
#pragma once

#include "AddIns/Illustration/GraphOperators/IllustrationOperator.h"
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Base/Utility/Map.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"

class ilSmartImage;

namespace epVectorLayerUtility {
struct VectorStrokeCache;
}

namespace epIllustration {

class Image;
class StrokeEngine;

class DRAWDECK_API RasterizeVectorStrokesOperator : public IllustrationOperator {
public:
    // What a stroke left in the image: where it reaches and its place in
    // the layer's order when it was painted.
    struct Painted {
        ilTile box;
        int order = 0;
        uint32_t seen = 0;  // the last paint that found it among the inputs
    };
    using PaintedStrokes = std::unordered_map<uint64_t, Painted>;  // by entity id

    class DRAWDECK_API RasterizeVectorStrokesOperatorTxnState : public IllustrationOperatorTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;
        // The painted strokes when the step began: what the image's own
        // record of its pixels holds.
        PaintedStrokes m_painted;

    protected:
        RasterizeVectorStrokesOperatorTxnState() = default;
        ~RasterizeVectorStrokesOperatorTxnState() override;
    };

    // VectorStroke::EDirty.
    enum EDirty : int { eClean = 0, eSomeDirty = 1, eAllDirty = 2 };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static RasterizeVectorStrokesOperator* getAsRasterizeVectorStrokesOperator(epKernel::Entity* entity);
    static kr::Reference<RasterizeVectorStrokesOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void deepCopy(epKernel::CloneContext& context) override;
    void txnModify() override;
    bool evaluate(epKernel::EvaluationContext* context) override;
    void adjustRoleIndices(const epDC::Role& role, ERoleChange change) override;
    void inputTurnedDirty(uint64_t id) override;

    Image* getOutputImage() const;
    // Paints the strokes appended and those the graph said changed since
    // the last paint, as a run of the group would: the graph tells of an
    // input's change when it happens, in a run or outside one.
    bool evaluateAppended();
    // Records the painted strokes in this step: undoing or redoing it
    // repaints where strokes came or went, whether the step also recorded
    // the image's pixels or not.
    void txnRefreshOutputImage();
    // Whether the last evaluation only painted one added stroke.
    bool wasIncremental() const { return m_incremental; }
    // The strokes every operator's paints looked at (walked or asked for
    // their brush) since the program started: a bound on that work for the
    // tests.
    static uint64_t strokesLookedAt();
    // The threads a layer's repaint may use: 0 (the default) as many as
    // the stored pages' expansion, 1 only the calling one.
    static void setPaintThreads(int threads);
    static int paintThreads();
    // Where the image's pixels changed since it counted `adds` damage
    // added: known when one of this operator's last paints began at that
    // count and only its paints added damage to the image since.
    bool changedSince(const Image* image, uint64_t adds, ilTileManager& out) const;
    const epVectorLayerUtility::VectorStrokeCache* getVectorStrokeCache(const epKernel::Entity* stroke) const;
    // Paints one stroke of this operator's, whole, into `target` as the
    // stroke image holds it; false for a stroke it has not painted.
    bool paintStrokeInto(kr::TempReference<ilSmartImage> target, epKernel::Entity* stroke);

    RasterizeVectorStrokesOperator();
    explicit RasterizeVectorStrokesOperator(epKernel::IPFContext& context);

protected:
    ~RasterizeVectorStrokesOperator() override;

    void computeTile(Image* output, epKernel::EvaluationContext* context);
    void compute(Image* output);
    void renderVector(kr::TempReference<ilSmartImage> target, epKernel::Entity* stroke, const kr::vector<bool>& flags);
    // The stroke painted whole into target, as its paint does; false for a
    // stroke this operator has not measured or the engine does not paint.
    bool paintStroke(kr::TempReference<ilSmartImage> target, epKernel::Entity* stroke);
    // The strokes to repaint painted into the clear image fresh (of fill),
    // band by band on the expansion's helper threads where that pays, else
    // here; false (nothing painted) with no helper threads to share with.
    bool paintOnHelpers(kr::TempReference<ilSmartImage> fresh, const ilPixel& fill);
    epVectorLayerUtility::VectorStrokeCache* updateVectorStrokeCache(epKernel::Entity* stroke, bool& changed);
    bool calculateDirtySegments(epKernel::Entity* stroke, epVectorLayerUtility::VectorStrokeCache* cache,
                                const int* state, ilTileManager& tiles);
    // Whether any of the stroke's m stamp points' segments reach the damage.
    // The stroke's bound grown by its safe radius; kept while it stays clean.
    struct Reach {
        ilTile box;
        bool known = false;
    };
    bool segmentsReachDamage(epKernel::Entity* stroke, const epVectorLayerUtility::VectorStrokeCache* cache,
                             const ilTileManager& damage, int m, Reach& reach);
    void markDirtySegments(epKernel::Entity* stroke, epVectorLayerUtility::VectorStrokeCache* cache, Reach& reach);
    ilTileManager getSafeBound(epKernel::Entity* stroke, epVectorLayerUtility::VectorStrokeCache* cache,
                               int stampPoint);
    bool strokeOnFrisketLayer() const;

private:
    friend struct RasterizeVectorStrokesTestAccess;
    // The strokes in layer order, kept while the group's graph stays.
    const kr::vector<epKernel::Entity*>& inputStrokes();
    RasterizeVectorStrokesOperatorTxnState* currentState() const;
    // The damage a replay leaves for the strokes: where strokes that are
    // gone were, and the strokes that came or moved listed to be painted
    // whole; false, with every stroke's place, when the layer's order
    // changed.
    bool replayDamage(const kr::vector<epKernel::Entity*>& inputs, ilTileManager& tiles);
    void notePainted(epKernel::Entity* stroke, int order, const ilTileManager& own, bool whole);
    // Lists input k under the cells its known reach meets.
    void placeInReachIndex(int k);
    // The inputs whose known reach may meet the damage, ascending, added
    // to `out` (which holds those whose reach is unknown).
    void inputsNearDamage(std::vector<int32_t>& out);

    kr::map<const epKernel::Entity*, epVectorLayerUtility::VectorStrokeCache*> m_caches;
    // The strokes to repaint, in layer order, with their segment flags.
    std::vector<std::pair<epKernel::Entity*, kr::vector<bool>>> m_dirtySegments;
    kr::vector<epKernel::Entity*> m_inputs;
    kr::vector<epVectorLayerUtility::VectorStrokeCache*> m_inputCaches;  // beside m_inputs
    kr::vector<Reach> m_inputReach;                                      // beside m_inputs
    // The inputs by where their known reach lies: cells of kReachCell
    // pixels, keyed by cell row and column; each input is listed under
    // the cells of m_inputPlaced[k] (the cell range, empty when unlisted).
    static constexpr int kReachCell = 128;
    struct CellRange {
        int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    };
    std::unordered_map<uint64_t, std::vector<int32_t>> m_reachCells;
    std::vector<CellRange> m_inputPlaced;  // beside m_inputs
    std::vector<uint32_t> m_inputMark;     // beside m_inputs: taken by the query of that number
    uint32_t m_markRound = 0;
    kr::vector<uint64_t> m_inputIds;  // the role's edge ends m_inputs came from
    // Stroke roles added since the inputs were listed, each past the last
    // listed one; any other edit of the role lists them again.
    kr::vector<epDC::Role> m_addedRoles;
    bool m_inputsInSync = false;
    int m_lastInputIndex = -1;
    const epKernel::Group* m_inputsGroup = nullptr;
    uint64_t m_inputsVersion = 0;
    uint64_t m_inputsShrinkVersion = 0;
    bool m_inputsHaveGaps = false;  // an edge end named no entity
    ilTileManager m_damage;
    // The image's count of damage added when the last paint ended: damage
    // added since is others' and painted again whole.
    uint64_t m_leftDamageAdds = 0;
    const Image* m_leftDamageImage = nullptr;
    // The last paints that followed one another with no damage of others
    // between: the image's count each started from and where it painted.
    struct OwnPaint {
        uint64_t from = 0;
        ilTileManager tiles;
    };
    static constexpr size_t kOwnPaints = 8;
    std::vector<OwnPaint> m_ownPaints;
    bool m_paintFromOthers = true;  // this paint found damage others added
    // The strokes when last painted, kept only once the inputs were listed
    // afresh since: until then they are the first m_paintedCount inputs.
    kr::vector<epKernel::Entity*> m_lastStrokes;
    bool m_relisted = true;
    size_t m_paintedCount = 0;
    size_t m_readyCount = 0;  // the inputs but the trailing ones of unfitted curves
    // Inputs (by stroke or curve id) whose nodes turned this one dirty
    // since the last paint. Trusted in a run of the group once the node
    // asks for them and the inputs stayed listed; otherwise every input
    // is looked at.
    std::vector<uint64_t> m_noticed;
    bool m_noticesLost = true;
    const void* m_noticeNode = nullptr;
    std::unordered_map<uint64_t, int32_t> m_inputById;
    void indexInput(int k);
    // The inputs whose reach was left unknown by the last paint.
    std::vector<int32_t> m_unknownReach;
    // The strokes a paint that did not walk every input looked at.
    std::vector<epKernel::Entity*> m_visited;
    bool m_walkedAll = true;
    bool m_appendedOnly = false;
    bool m_incremental = false;
    PaintedStrokes m_painted;
    // Set by undo or redo: the painted strokes before each replay since
    // the last paint. The image holds what one of them, or the painted
    // strokes now, painted: its own record may or may not have been taken.
    bool m_replayed = false;
    // Every replay since the last paint gave the output image back from a
    // record of the same step: its pixels are those of the strokes now.
    bool m_replayImageKept = true;
    std::vector<PaintedStrokes> m_replaySets;
    kr::vector<int> m_replayChanged;  // inputs a replay left to paint whole
    uint32_t m_paintRound = 0;
    // A stroke dragged: paints in a row that change only that stroke take
    // the strokes below it from an image of them, painted once over a
    // margin round the damage, and paint only it and those above it.
    epKernel::Entity* m_solo = nullptr;  // the one stroke the last paint changed
    int m_soloIndex = -1;
    bool m_soloAgain = false;  // this paint changes m_solo alone, as the last did
    kr::TempReference<ilSmartImage> m_below;
    ilTile m_belowBox;  // what m_below holds
    ilTileManager m_belowTiles;  // what it holds when kept at an add: only these
    bool m_keepBelow = false;    // this paint adds m_solo on top and keeps what is under it
    ilTileManager m_addedTiles;  // where that stroke paints
    bool m_ownDamage = false;    // this paint's damage is only what its changes reach
    uint64_t m_belowVersion = 0;  // m_listing when m_solo was noted
    uint64_t m_listing = 0;       // counts the inputs listed afresh
    // The strokes below m_solo where the damage is, when a paint changes it
    // alone again; null otherwise.
    kr::TempReference<ilSmartImage> imageBelow(Image* output, const kr::vector<epKernel::Entity*>& inputs);
    void paintOverBelow(Image* output, kr::TempReference<ilSmartImage> below);
    void dropBelow();
};

class DRAWDECK_API RasterizeVectorOperator : public IllustrationOperator {
public:
    class DRAWDECK_API RasterizeVectorOperatorTxnState : public IllustrationOperatorTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;
        bool m_refreshOutputImage = false;

    protected:
        RasterizeVectorOperatorTxnState() = default;
        ~RasterizeVectorOperatorTxnState() override;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static RasterizeVectorOperator* getAsRasterizeVectorOperator(epKernel::Entity* entity);
    static kr::Reference<RasterizeVectorOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void deepCopy(epKernel::CloneContext& context) override;
    void txnModify() override;
    bool evaluate(epKernel::EvaluationContext* context) override;
    void txnRefreshOutputImage();

    RasterizeVectorOperator();
    explicit RasterizeVectorOperator(epKernel::IPFContext& context);

protected:
    ~RasterizeVectorOperator() override;
};

}  // namespace epIllustration
