// The class table as the kernel's own units read it. The table is a symbol
// of the library that is not exported, so a look-up inside the library is
// a load and a bounds test, with no call through the procedure linkage
// table; nux_get_class_record answers the same for callers outside it.
// The table and the records may change between calls (registration, a
// record rewritten through nux_get_class_record), so readers look a record
// up each time they need it and keep nothing.
#pragma once

#include "NurbsKernel/C/objects/nux_object.h"

// Entry 0 is never used; nux__init_object clears all entries.
NUXKERNEL_NO_EXPORT extern NUX_CLASS_RECORD *nux_ops_table[NUX_MAX_CLASSES];

inline NUX_CLASS_RECORD *nux_class_at(unsigned id) {
    return id < NUX_MAX_CLASSES ? nux_ops_table[id] : nullptr;
}
