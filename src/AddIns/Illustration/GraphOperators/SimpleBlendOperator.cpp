/*
 * Keeps one output image equal to its input images blended in order, and redraws no more of it
 * than it can show to have changed. Each evaluation compares the inputs with the list kept from
 * the last drawing, then gathers damage either from what was added since or, when that cannot be
 * told, from all the damage the images hold. That damage goes onto the output, the area is cleared
 * and blended again, and the damage counters are stored for the next run. The counters are read
 * before this operator adds its own damage and stored after it, and the comparison depends on that
 * order.
 */
#include "AddIns/Illustration/GraphOperators/SimpleBlendOperator.h"

#include <algorithm>
#include <set>

#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCNodeInfo.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/GraphOperators/RasterizeVectorOperators.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"

namespace epIllustration {

namespace {

// Holds the type in a function-local static, so it exists from the first call whatever the order
// of static initialisation. It is handed out by reference because registerType fills it in; until
// then it is null.
kr::Reference<epKernel::EntityType>& simpleBlendTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// Where an input's pixels lie.
ilTile simpleBlendBoundOf(Image* image)
{
    kr::TempReference<ilWQMImage> pixels = image->getWQMImage(false);
    return pixels.isNull() ? ilTile(0, 0, 0, 0, 0, 0) : pixels->getBounds();
}

void simpleBlendAddBound(ilTileManager& tiles, const ilTile& bound)
{
    // An input without pixels has a bound of zero size, and is dropped here so that a change of
    // stack order or membership adds no empty tile for it.
    if (bound.nx > 0 && bound.ny > 0)
        tiles.appendTile(bound);
}

}  // namespace

kr::Reference<epKernel::ITxnState> SimpleBlendOperator::SimpleBlendOperatorTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new SimpleBlendOperatorTxnState());
}

SimpleBlendOperator::SimpleBlendOperatorTxnState::~SimpleBlendOperatorTxnState() = default;

bool SimpleBlendOperator::SimpleBlendOperatorTxnState::cache(void* object, ETxnStateType type)
{
    return DCOperatorTxnState::cache(object, type);
}

// A state that needs no restoring counts as success. The drawing records (m_drawn, m_inputAdds and
// the rest) are not put back by an undo, which lets the next evaluate notice the inputs that the
// undo added or removed.
bool SimpleBlendOperator::SimpleBlendOperatorTxnState::restore(void* object, ETxnStateStatus status,
                                                               ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    return IllustrationOperatorTxnState::restore(object, status, type);
}

SimpleBlendOperator::SimpleBlendOperator() { defineTxnStateCreator(&SimpleBlendOperatorTxnState::create); }

SimpleBlendOperator::SimpleBlendOperator(epKernel::IPFContext& context) : IllustrationOperator(context)
{
    defineTxnStateCreator(&SimpleBlendOperatorTxnState::create);
}

SimpleBlendOperator::~SimpleBlendOperator() = default;

bool SimpleBlendOperator::registerType(epKernel::AddIn* addIn)
{
    // Static because its address is handed to the registration and must outlive this call.
    static epKernel::Creator<SimpleBlendOperator> creator;
    if (!epDC::dcRegisterEntityType(simpleBlendTypeRef(), "epIllustration::SimpleBlendOperator", addIn,
                                    "epIllustration::IllustrationOperator", &creator))
        return false;
    epKernel::MemberDescHelper::registerEntitySchema(1, static_cast<epKernel::ESchemaVersion>(2),
                                                     epKernel::eSchemaWritten, simpleBlendTypeRef().get(), true);
    return true;
}

const epKernel::EntityType& SimpleBlendOperator::type()
{
    // Before registration the parent's type stands in, so the returned reference is valid at any
    // time.
    return simpleBlendTypeRef().isNull() ? IllustrationOperator::type() : *simpleBlendTypeRef();
}

const epKernel::EntityType& SimpleBlendOperator::getType() const { return type(); }

SimpleBlendOperator* SimpleBlendOperator::getAsSimpleBlendOperator(epKernel::Entity* entity)
{
    return dynamic_cast<SimpleBlendOperator*>(entity);
}

kr::Reference<SimpleBlendOperator> SimpleBlendOperator::create(epKernel::Group* group, int flags)
{
    // A group that does not allow this type gives an empty reference; a null group skips the check
    // and goes on to the creation helper.
    if (group && !group->isAllowed(type()))
        return kr::Reference<SimpleBlendOperator>();
    return epDC::dcCreateMember<SimpleBlendOperator>(group, flags);
}

kr::Reference<epKernel::Entity> SimpleBlendOperator::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

kr::Reference<epKernel::Entity> SimpleBlendOperator::clone(epKernel::CloneContext& context)
{
    return epDC::dcCloneEntity<SimpleBlendOperator>(context, epDC::dcCloneOwner(context), &type());
}

// Copies none of the drawing records. An operator whose m_drawnKnown is still false draws from the
// output's whole damage on its first evaluation.
void SimpleBlendOperator::deepCopy(epKernel::CloneContext& context) { DCOperator::deepCopy(context); }

void SimpleBlendOperator::txnDestroy() { DCOperator::txnDestroy(); }

// Appends in role index order, which is the stacking order from the bottom up. Entities that are
// not images are skipped, so a position in the vector can be lower than the role index.
void SimpleBlendOperator::getInputImages(kr::vector<Image*>& images) const
{
    const int n = getNumInputs(names::roleBlendInput());
    for (int i = 0; i < n; ++i)
        if (Image* image = Image::getAsImage(getInputEntity(epDC::Role(names::roleBlendInput(), i, true))))
            images.push_back(image);
}

Image* SimpleBlendOperator::getOutputImage() const
{
    return Image::getAsImage(getOutputEntity(epDC::Role(names::roleBlendOutput(), 0, true)));
}

// Returns false without a group or an output image, before any record is touched, so the next
// successful run still compares with the last real drawing.
bool SimpleBlendOperator::evaluate(epKernel::EvaluationContext*)
{
    epDC::DCGroup* group = getDCGroup();
    if (!group)
        return false;
    Image* output = getOutputImage();
    if (!output)
        return false;
    kr::vector<Image*> inputs;
    getInputImages(inputs);
    // The output's damage is kept until whoever shows it takes it: what
    // the last drawing left there is drawn already, unless others added
    // damage to it since.
    const bool sameOutput = m_drawnKnown && m_outputDrawn == output;
    const bool drawnBefore = sameOutput && output->damageAdds() == m_outputAdds;
    // Damage others added (a restore, a new canvas) is drawn again where
    // they added it, where the output still tells.
    ilTileManager others;
    // This must be asked before damageRestackedInputs, which adds to the output's damage itself
    // and would make the operator's own tiles look like someone else's. When nobody added any,
    // `others` stays empty.
    const bool othersKnown = sameOutput && !drawnBefore && output->damageAddedSince(m_outputAdds, others);
    const ilTileManager restacked = damageRestackedInputs(inputs, output);
    ilTileManager viewable, expanded;
    // The narrow path needs both sides known: what others did to the output and what each input
    // gained. If either is unknown, for instance on the first drawing or with a different output
    // image, all the damage held is drawn.
    const bool fresh = (drawnBefore || othersKnown) && freshInputDamage(inputs, viewable, expanded);
    if (!fresh)
        computeTile(viewable, expanded);
    // Has to come before compute(output), which takes its area from the output's own damage.
    output->addDamageTile(viewable, expanded);
    if (epDC::DCNodeInfo* node = group->getInfo(output))
        node->setDirty();
    if (fresh) {
        // Built from the new parts alone, since the output's damage may still hold areas drawn
        // earlier. The restacked tiles are in the output's damage already, but this path does not
        // read that, so they are added here too.
        ilTileManager area = expanded;
        area.appendTile(restacked);
        area.appendTile(others);
        compute(output, area);
    } else {
        compute(output);
    }
    m_inputAdds.clear();
    for (Image* input : inputs)
        m_inputAdds.emplace_back(input->getId(), input->damageAdds());
    // Read after this run's own additions. If the count is 8 here, 8 at the next evaluation means
    // nobody else added damage, while 9 sends it to damageAddedSince.
    m_outputAdds = output->damageAdds();
    // Kept for comparing addresses and not dereferenced, so it does not hold the image alive.
    m_outputDrawn = output;
    return true;
}

bool SimpleBlendOperator::freshInputDamage(const kr::vector<Image*>& inputs, ilTileManager& viewable,
                                           ilTileManager& expanded) const
{
    epDC::DCGroup* group = getDCGroup();
    viewable.startQuickComputeMode();
    expanded.startQuickComputeMode();
    for (Image* input : inputs) {
        const auto seen = std::find_if(m_inputAdds.begin(), m_inputAdds.end(),
                                       [&](const auto& p) { return p.first == input->getId(); });
        // One that came is drawn where it lies, as damageRestackedInputs said.
        if (seen == m_inputAdds.end() || seen->second == input->damageAdds())
            continue;
        // A stroke image tells where its last paint changed it.
        bool told = false;
        // Without a group both pointers stay null, the loop over edges is skipped and the input's
        // own damage record is used.
        const epDC::DCEdge *begin = nullptr, *end = nullptr;
        if (group)
            group->getPredecessorIterators(input, begin, end);
        for (const epDC::DCEdge* e = begin; e && e != end && !told; ++e) {
            auto* painter = RasterizeVectorStrokesOperator::getAsRasterizeVectorStrokesOperator(
                group->getEntity(epKernel::EntityKey(e->second)));
            ilTileManager changed;
            // The painter's answer is preferred because it can be narrower than the damage added
            // to the image. The first painter that can answer ends the search.
            if (painter && painter->changedSince(input, seen->second, changed)) {
                viewable.appendTile(changed);
                expanded.appendTile(changed);
                told = true;
            }
        }
        // Else the input tells what was added to it since.
        if (!told) {
            ilTileManager added;
            // One input that cannot tell makes the whole result unusable, and evaluate falls back
            // to computeTile.
            if (!input->damageAddedSince(seen->second, added))
                return false;
            viewable.appendTile(added);
            expanded.appendTile(added);
        }
    }
    viewable.endQuickComputeMode(10);
    expanded.endQuickComputeMode(10);
    return true;
}

ilTileManager SimpleBlendOperator::damageRestackedInputs(const kr::vector<Image*>& inputs, Image* output)
{
    std::vector<DrawnInput> now;
    now.reserve(inputs.size());
    for (Image* input : inputs)
        now.push_back({input->getId(), simpleBlendBoundOf(input)});
    ilTileManager changed;
    // Before the first drawing the output's own damage says what to draw.
    if (m_drawnKnown) {
        std::set<uint64_t> before, after;
        for (const DrawnInput& d : m_drawn)
            before.insert(d.id);
        for (const DrawnInput& d : now)
            after.insert(d.id);
        // These point into m_drawn and `now`, so neither vector may change until the comparison
        // below is done.
        std::vector<const DrawnInput*> keptBefore, keptAfter;
        for (const DrawnInput& d : m_drawn) {
            if (after.count(d.id))
                keptBefore.push_back(&d);
            else
                simpleBlendAddBound(changed, d.bound);
        }
        for (const DrawnInput& d : now) {
            if (before.count(d.id))
                keptAfter.push_back(&d);
            else
                simpleBlendAddBound(changed, d.bound);
        }
        // The inputs in both, where their order differs.
        for (size_t i = 0; i < keptBefore.size() && i < keptAfter.size(); ++i)
            if (keptBefore[i]->id != keptAfter[i]->id) {
                // Position by position, A B C D becoming A C B D differs at the second and third
                // places, so the bounds of B and C are added and those of A and D are not. Inputs
                // that came or went are left out of both lists first; otherwise removing A would
                // shift all the others and damage them too.
                simpleBlendAddBound(changed, keptBefore[i]->bound);
                simpleBlendAddBound(changed, keptAfter[i]->bound);
            }
        if (!changed.isEmpty())
            output->addDamageTile(changed);
    }
    // Replaced even when nothing changed, so that the bounds match this drawing: an input removed
    // later is cleared where it lay last.
    m_drawn = std::move(now);
    m_drawnKnown = true;
    return changed;
}

void SimpleBlendOperator::computeTile(ilTileManager& viewable, ilTileManager& expanded)
{
    viewable.startQuickComputeMode();
    expanded.startQuickComputeMode();
    kr::vector<Image*> inputs;
    getInputImages(inputs);
    for (Image* input : inputs) {
        viewable.appendTile(input->getViewableDamageTile());
        expanded.appendTile(input->getExpandedDamageTile());
    }
    viewable.endQuickComputeMode(10);
    expanded.endQuickComputeMode(10);
}

void SimpleBlendOperator::compute(Image* output) { compute(output, output->getExpandedDamageTile()); }

void SimpleBlendOperator::compute(Image* output, const ilTileManager& damage)
{
    // Drawn at full resolution; the proxy is rebuilt from the result.
    const bool wasProxy = output->getProxyMode();
    // Must precede getWQMImage, so that the image fetched is the full resolution one.
    if (wasProxy)
        output->setProxyMode(false);
    kr::TempReference<ilWQMImage> pixels = output->getWQMImage(false);
    if (pixels.get()) {
        kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(pixels.get()), 1));
        uint32_t clear = 0;
        // One and zero make the fill replace what is there. Without clearing, an input of alpha
        // 0.5 drawn again over its own earlier result would give 0.5 + 0.5 * 0.5 = 0.75.
        painter->blend_func(BlendState::BlendOne, BlendState::BlendZero);
        for (const ilTile& t : damage.getTiles())
            painter->rect_fill(t.x, t.y, t.nx, t.ny, &clear, nullptr);
        // Source-over for colours already multiplied by their alpha. The tiles must not overlap,
        // as a pixel in two of them would receive each input twice.
        painter->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
        kr::vector<Image*> inputs;
        getInputImages(inputs);
        for (Image* input : inputs) {
            kr::TempReference<ilWQMImage> source = input->getWQMImage(false);
            // An input without pixels adds nothing, and the rest of the stack is still drawn.
            if (!source.get())
                continue;
            for (const ilTile& t : damage.getTiles())
                painter->rect_copy(t.x, t.y, t.nx, t.ny, kr::TempReference<ilImage>(source.get()), t.x, t.y, nullptr,
                                   1.0f, 1.0f);
        }
    }
    // Runs even when the output had no pixels, so the image leaves in the mode it came in.
    if (wasProxy) {
        output->setProxyMode(true);
        output->refreshProxyImage();
    }
}

krGeom::Polyline2d tileToPolyline(const ilTile& tile)
{
    // The far sides lie at x + nx and y + ny, one past the last pixel. A tile at (10, 20) of 30 by
    // 40 gives (10, 20), (10, 60), (40, 60), (40, 20), (10, 20).
    const double x = tile.x, y = tile.y, w = tile.nx, h = tile.ny;
    const krLinear::Point2 points[5] = {{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}, {x, y}};
    // One unit for each side whatever its length: in that example 2.5 is halfway along the third
    // side, at (40, 40).
    const double params[5] = {0.0, 1.0, 2.0, 3.0, 4.0};
    return krGeom::Polyline2d(5, points, params);
}

}  // namespace epIllustration
