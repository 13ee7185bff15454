// The operators of a page's selection: one keeps the selection's outline
// (its boundary pixels) up to date, the other combines the selection with
// the add-on mask into the composite mask that painting consults. Both
// write derived data, never recorded for undo.
#pragma once

#include "AddIns/Illustration/GraphOperators/IllustrationOperator.h"
#include "Base/Utility/Intern.h"

namespace epKernel {
class Group;
}

namespace epIllustration {

class LineSegments;
class MaskImage;

class DRAWDECK_API MaskToLineSegmentOperator : public IllustrationOperator {
public:
    static const krString::ConstantCString& roleInput();
    static const krString::ConstantCString& roleOutput();

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static MaskToLineSegmentOperator* getAsMaskToLineSegmentOperator(epKernel::Entity* entity);
    static kr::Reference<MaskToLineSegmentOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    // Stores the sorted boundary of the mask inside the canvas; a disabled
    // or empty mask clears it.
    bool evaluate(epKernel::EvaluationContext* context) override;

    MaskToLineSegmentOperator();
    explicit MaskToLineSegmentOperator(epKernel::IPFContext& context);

protected:
    ~MaskToLineSegmentOperator() override;
    MaskImage* getInputMaskImage() const;
    LineSegments* getOutputLineSegments() const;
};

class DRAWDECK_API AddOnMaskOperator : public IllustrationOperator {
public:
    static const krString::ConstantCString& roleInputMask();
    static const krString::ConstantCString& roleInputAddOnMask();
    static const krString::ConstantCString& roleOutputCompositeMask();

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static AddOnMaskOperator* getAsAddOnMaskOperator(epKernel::Entity* entity);
    static kr::Reference<AddOnMaskOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    // Neither mask in use: an empty composite; one: its pixels shared;
    // both: their product.
    bool evaluate(epKernel::EvaluationContext* context) override;

    AddOnMaskOperator();
    explicit AddOnMaskOperator(epKernel::IPFContext& context);

protected:
    ~AddOnMaskOperator() override;
    MaskImage* getInputMaskImage() const;
    MaskImage* getInputAddOnMaskImage() const;
    MaskImage* getOutputCompositMask() const;
};

// The page root's two operators, wired to its masks and line segments.
DRAWDECK_API bool createMaskToLineSegmentOperator(epKernel::Group* root);
DRAWDECK_API bool createAddOnMaskOperator(epKernel::Group* root);

}  // namespace epIllustration
