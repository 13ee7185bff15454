// Message templates whose printf-like fields name their argument by
// position ("Open %2s in %1s"), so that a translation may reorder them. A
// template that cannot be used comes back unchanged.
#pragma once

#include "Base/Utility/String.h"
#include "propwell_export.h"

namespace epSupport {

PROPWELL_API krString::CString epFormatMessage(const char* format, ...);
PROPWELL_API krString::CString epFormatMessage(const krString::CString* format, ...);
PROPWELL_API krString::IString epFormatMessage(const krwchar* format, ...);
PROPWELL_API krString::IString epFormatMessage(const krString::IString* format, ...);

}  // namespace epSupport
