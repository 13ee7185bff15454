/*
 * Passes the parent on to the base context and supplies the operation's name; firing the signals
 * and using the held object are left to subclasses.
 */
#include "AddIns/CommonModel/Contexts/CurveOperationContext.h"

#include "Base/Utility/Intern.h"

namespace epCommonModel {

CurveOperationContext::CurveOperationContext(epKernel::OperationContext* parent) : OperationContext(parent) {}

CurveOperationContext::~CurveOperationContext() = default;

krString::DynamicIString CurveOperationContext::getOperationName() const
{
    return krString::intern_dynamic(krString::IString("CurveOperation", krString::UTF8Encoding));
}

}  // namespace epCommonModel
