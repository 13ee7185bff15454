// The text transform manipulator as the text handles' tests stand it in:
// the context it hands them, the transform states they set and their
// repositioning calls.
#pragma once

#include <vector>

#include "AddIns/Illustration/Manipulators/TextHandles.h"

namespace texthandletest {

struct Owner : epIllustration::TextHandleOwner {
    epIllustration::TextTransformContext* context = nullptr;
    int state = 0;
    std::vector<int> states;
    int repositioned = 0;
    epIllustration::TextTransformContext* getTextContext() const override { return context; }
    int getTransformState() const override { return state; }
    void setTransformState(int s) override
    {
        state = s;
        states.push_back(s);
    }
    void updateManipsPosition() override { ++repositioned; }
};

}  // namespace texthandletest
