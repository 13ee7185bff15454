// Errors of the UI command model. They carry no data: the class says what
// went wrong, and callers catch the class or one of its bases.
#pragma once

#include "cmdstage_export.h"

namespace krUI {

class CMDSTAGE_API Error {
protected:
    Error() = default;

public:
    Error(const Error&) = default;
    Error& operator=(const Error&) { return *this; }
};

// Misuse of the interface.
class CMDSTAGE_API ImplError : public Error {
public:
    ImplError() = default;
    ImplError& operator=(const ImplError&) { return *this; }
};

// A required pointer argument is null.
class CMDSTAGE_API NullError : public ImplError {
public:
    NullError() = default;
    NullError& operator=(const NullError&) { return *this; }
};

// An index outside a list, or a missing insertion point.
class CMDSTAGE_API IndexError : public ImplError {
public:
    IndexError() = default;
    IndexError& operator=(const IndexError&) { return *this; }
};

// A second entry of one name or object.
class CMDSTAGE_API DuplicateError : public ImplError {
public:
    DuplicateError() = default;
    DuplicateError& operator=(const DuplicateError&) { return *this; }
};

// A container that would hold itself, or a message that comes back to an
// entity that already sent a link of its chain.
class CMDSTAGE_API CycleError : public ImplError {
public:
    CycleError() = default;
    CycleError& operator=(const CycleError&) { return *this; }
};

// A key text that cannot be understood.
class CMDSTAGE_API KeybindingError : public ImplError {
public:
    KeybindingError() = default;
    KeybindingError& operator=(const KeybindingError&) { return *this; }
};

// A value read or reset while it has neither a value nor a default.
class CMDSTAGE_API NotSetError : public ImplError {
public:
    NotSetError() = default;
    NotSetError& operator=(const NotSetError&) { return *this; }
};

// A generic setter applied to a value of another kind.
class CMDSTAGE_API TypeError : public ImplError {
public:
    TypeError() = default;
    TypeError& operator=(const TypeError&) { return *this; }
};

// Kept for callers that catch it; nothing raises it.
class CMDSTAGE_API NotFoundError : public ImplError {
public:
    NotFoundError() = default;
    NotFoundError& operator=(const NotFoundError&) { return *this; }
};

}  // namespace krUI
