// The readable source format of the production's scene: one statement per line,
//
//     # a comment runs to the end of the line
//     keyword name value... property value... property value...
//
// The word after the keyword is the statement's name (a quoted text may hold
// spaces); numbers right after it are its positional values. After that, every
// unquoted word that is not a number starts a property, and the numbers or quoted
// texts that follow it are that property's values. A line that ends with a
// backslash continues on the next one.
//
//     lamp farol1 at 90 -250 -145 height 200
//     key 17.8 eye 620 -760 40 look 300 -120 -60
//
// Builders read what they understand through the accessors; check() then refuses
// any property nobody read, so a misspelt word is an error, not a silent default.
// Every error is a SourceError whose text starts with "file:line: ".
#pragma once

#include "tools/scenegen/geometry.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace scenegen {

class SourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Statement {
public:
    struct Property {
        std::string name;
        std::vector<std::string> values;
        std::vector<bool> quoted;
        mutable bool used = false;
    };

    std::string file;
    int line = 0;
    std::string keyword;
    std::string name;
    std::vector<double> positional;
    std::vector<Property> properties;

    std::string where() const { return file + ":" + std::to_string(line) + ": "; }
    [[noreturn]] void fail(const std::string& why) const;

    bool has(const char* property) const;
    // The property's values as numbers; `count` of them (0: any count, at least one).
    std::vector<double> numbers(const char* property, size_t count = 0) const;
    double number(const char* property) const;
    double number(const char* property, double fallback) const;
    int integer(const char* property, int fallback) const;
    Vec3 vec3(const char* property) const;
    Vec3 vec3(const char* property, const Vec3& fallback) const;
    Vec2 vec2(const char* property, const Vec2& fallback) const;
    std::string text(const char* property) const;
    std::string text(const char* property, const std::string& fallback) const;
    bool flag(const char* property) const;          // present without values
    double position(size_t index) const;            // positional value

    // Refuses properties that no accessor read.
    void check() const;

private:
    const Property* find(const char* property) const;
    const Property& require(const char* property) const;
};

// Splits a source text into statements. Refuses unterminated quotes and a property
// given twice in one statement.
std::vector<Statement> parseStatements(const std::string& text, const std::string& fileName);
std::vector<Statement> readStatements(const std::string& path);

std::string readTextFile(const std::string& path);

}  // namespace scenegen
