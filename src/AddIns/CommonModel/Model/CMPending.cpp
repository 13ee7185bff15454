#include "AddIns/CommonModel/Model/CMPending.h"

#include "AddIns/DesignCapture/Graph/DCGraphSearch.h"

namespace epCommonModel {

namespace pending {

kr::Reference<epDC::Behavior> makeMirrorBehavior(WorkPlane*)
{
    return epDC::Behavior::create();
}

}  // namespace pending

}  // namespace epCommonModel
