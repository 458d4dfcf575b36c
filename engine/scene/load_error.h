// LoadError: why a load failed, in the words the user reads ("gfx/scene.ase:12:
// *MESH_FACE 3: vertex 9 out of range"). The importers' handlers record it with
// fail(), which answers false so that a handler can end with `return error.fail(...)`.
#pragma once

#include <string>

class LoadError {
public:
    bool fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void set(std::string text) { text_ = std::move(text); }
    void clear() { text_.clear(); }
    bool empty() const { return text_.empty(); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};
