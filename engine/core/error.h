// CError: the engine's one exception type, thrown by value and caught by the code
// that drives a whole save or load. It owns a copy of its message.
#pragma once

#include "engine/core/list_object.h"

#include <string>

class CError : public CListObject {
public:
    explicit CError(const char* message) : message_(message ? message : "") {}
    const char* message() const { return message_.c_str(); }

private:
    std::string message_;
};
