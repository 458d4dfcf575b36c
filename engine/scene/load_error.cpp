/*
 * Formats a load failure's message by printf's rules and keeps at most 1023 characters of it.
 */
#include "engine/scene/load_error.h"

#include <cstdarg>
#include <cstdio>

bool LoadError::fail(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    text_ = text;
    return false;
}
