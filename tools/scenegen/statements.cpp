/*
 * Turns source text into Statement objects and serves their values to the builders with type
 * checks. readStatements() loads a file and hands it to parseStatements(), which collects tokens
 * and folds them into a statement at each line end that is not continued. The accessors reach
 * properties through find(), which marks them as used; check() relies on those marks, so it must
 * run after the last read. Failures are thrown as SourceError, and nothing here catches them.
 */
#include "tools/scenegen/statements.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace scenegen {

namespace {

// The whole token must be consumed, so "1.5x" and a lone "-" are words. The test of the first
// character keeps "inf" and "nan" words too, though strtod would accept them. `value` may be
// overwritten even when the result is false.
bool parseNumber(const std::string& token, double& value)
{
    if (token.empty())
        return false;
    const char first = token[0];
    if (!(first == '-' || first == '+' || first == '.' || (first >= '0' && first <= '9')))
        return false;
    char* end = nullptr;
    value = std::strtod(token.c_str(), &end);
    return end && *end == '\0';
}

// The flag keeps a quoted "200" a text, where a bare 200 is a number.
struct Token {
    std::string text;
    bool quoted = false;
};

}  // namespace

void Statement::fail(const std::string& why) const { throw SourceError(where() + why); }

// Marking happens even on a const Statement because `used` is mutable. A mere has() therefore
// counts as a read and satisfies check(). The pointer refers into `properties` and lasts only
// while that vector is unchanged.
const Statement::Property* Statement::find(const char* property) const
{
    for (const Property& p : properties) {
        if (p.name == property) {
            p.used = true;
            return &p;
        }
    }
    return nullptr;
}

const Statement::Property& Statement::require(const char* property) const
{
    const Property* p = find(property);
    if (!p)
        fail(keyword + " " + name + ": needs \"" + property + "\"");
    return *p;
}

bool Statement::has(const char* property) const { return find(property) != nullptr; }

std::vector<double> Statement::numbers(const char* property, size_t count) const
{
    const Property& p = require(property);
    // A count of 0 accepts any number of values except none.
    if (p.values.empty() || (count && p.values.size() != count))
        fail("\"" + std::string(property) + "\" wants " + (count ? std::to_string(count) : std::string("some")) +
             " number" + (count == 1 ? "" : "s") + ", has " + std::to_string(p.values.size()));
    std::vector<double> out;
    for (size_t i = 0; i < p.values.size(); i++) {
        double v = 0.0;
        if (p.quoted[i] || !parseNumber(p.values[i], v))
            fail("\"" + std::string(property) + "\": \"" + p.values[i] + "\" is not a number");
        out.push_back(v);
    }
    return out;
}

double Statement::number(const char* property) const { return numbers(property, 1)[0]; }
// The fallback covers only an absent property; one that is present with a bad value still fails.
double Statement::number(const char* property, double fallback) const
{
    return has(property) ? number(property) : fallback;
}

int Statement::integer(const char* property, int fallback) const
{
    if (!has(property))
        return fallback;
    const double v = number(property);
    // The round trip through int exposes a fraction: 3.5 becomes 3 and differs, while 36.0 passes.
    if (v != static_cast<double>(static_cast<int>(v)))
        fail("\"" + std::string(property) + "\" wants a whole number");
    return static_cast<int>(v);
}

Vec3 Statement::vec3(const char* property) const
{
    const std::vector<double> v = numbers(property, 3);
    return {v[0], v[1], v[2]};
}

Vec3 Statement::vec3(const char* property, const Vec3& fallback) const
{
    return has(property) ? vec3(property) : fallback;
}

Vec2 Statement::vec2(const char* property, const Vec2& fallback) const
{
    if (!has(property))
        return fallback;
    const std::vector<double> v = numbers(property, 2);
    return {v[0], v[1]};
}

std::string Statement::text(const char* property) const
{
    const Property& p = require(property);
    // Names must be quoted in the source: in `material snow` the bare word starts a property of
    // its own, which leaves "material" without a value and fails here.
    if (p.values.size() != 1 || !p.quoted[0])
        fail("\"" + std::string(property) + "\" wants one quoted text");
    return p.values[0];
}

std::string Statement::text(const char* property, const std::string& fallback) const
{
    return has(property) ? text(property) : fallback;
}

bool Statement::flag(const char* property) const
{
    const Property* p = find(property);
    if (p && !p->values.empty())
        fail("\"" + std::string(property) + "\" takes no values");
    return p != nullptr;
}

double Statement::position(size_t index) const
{
    if (index >= positional.size())
        fail(keyword + ": wants " + std::to_string(index + 1) + " leading number" + (index ? "s" : ""));
    return positional[index];
}

void Statement::check() const
{
    for (const Property& p : properties) {
        if (!p.used)
            fail(keyword + " " + name + ": unknown property \"" + p.name + "\"");
    }
}

std::vector<Statement> parseStatements(const std::string& text, const std::string& fileName)
{
    std::vector<Statement> statements;
    std::vector<Token> tokens;
    int statementLine = 0;
    int line = 1;
    size_t i = 0;

    // Folds the collected tokens into one statement and empties the list; blank and comment lines
    // bring no tokens and add nothing.
    auto finish = [&]() {
        if (tokens.empty())
            return;
        Statement s;
        s.file = fileName;
        s.line = statementLine;
        size_t k = 0;
        if (tokens[k].quoted)
            throw SourceError(s.where() + "a statement starts with a keyword, not a quoted text");
        s.keyword = tokens[k++].text;
        double value = 0.0;
        // A word right after the keyword is always taken as the name, even if it was meant as a
        // property: `key eye 1 2 3` gives the name "eye" and three positional values. In `key 17.8
        // eye 620 -760 40` the number comes first, so the name stays empty.
        if (k < tokens.size() && (tokens[k].quoted || !parseNumber(tokens[k].text, value)))
            s.name = tokens[k++].text;
        while (k < tokens.size() && !tokens[k].quoted && parseNumber(tokens[k].text, value)) {
            s.positional.push_back(value);
            k++;
        }
        while (k < tokens.size()) {
            // Only a quoted text directly after the name or the positional numbers ends up here,
            // since the loops around this test consume numbers and a property's own values.
            if (tokens[k].quoted || parseNumber(tokens[k].text, value))
                throw SourceError(s.where() + "\"" + tokens[k].text + "\" belongs to no property");
            Statement::Property p;
            p.name = tokens[k++].text;
            while (k < tokens.size() && (tokens[k].quoted || parseNumber(tokens[k].text, value))) {
                p.values.push_back(tokens[k].text);
                p.quoted.push_back(tokens[k].quoted);
                k++;
            }
            for (const Statement::Property& other : s.properties) {
                if (other.name == p.name)
                    throw SourceError(s.where() + "\"" + p.name + "\" given twice");
            }
            s.properties.push_back(std::move(p));
        }
        statements.push_back(std::move(s));
        tokens.clear();
    };

    bool continued = false;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            if (!continued)
                finish();
            continued = false;
            line++;
            i++;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            i++;
            continue;
        }
        if (c == '#') {
            // Stops at the newline without consuming it, so the branch above still ends the
            // statement and counts the line.
            while (i < text.size() && text[i] != '\n')
                i++;
            continue;
        }
        // Seen only where a token could start: `200\` is read as one word and does not continue
        // the line, so a space must come before the backslash. A comment may follow it.
        if (c == '\\') {
            continued = true;
            i++;
            continue;
        }
        // A continued statement reports the line of its first token in errors.
        if (tokens.empty())
            statementLine = line;
        Token t;
        if (c == '"') {
            const size_t close = text.find('"', i + 1);
            const size_t end = text.find('\n', i + 1);
            // The closing quote must come before the next newline, so a forgotten quote is
            // reported on its own line instead of swallowing the following ones.
            if (close == std::string::npos || (end != std::string::npos && end < close))
                throw SourceError(fileName + ":" + std::to_string(line) + ": unterminated quoted text");
            t.text = text.substr(i + 1, close - i - 1);
            t.quoted = true;
            i = close + 1;
        } else {
            const size_t start = i;
            while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n' &&
                   text[i] != '#' && text[i] != '"')
                i++;
            t.text = text.substr(start, i - start);
        }
        tokens.push_back(std::move(t));
    }
    // Completes a last line that has no newline after it.
    finish();
    return statements;
}

std::string readTextFile(const std::string& path)
{
    // Binary mode leaves line ends as they are; the parser skips '\r' like a space.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw SourceError(path + ": cannot open the file");
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<Statement> readStatements(const std::string& path)
{
    std::string name = path;
    // Errors show the bare file name: "scene/world.txt" is reported as "world.txt".
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    return parseStatements(readTextFile(path), name);
}

}  // namespace scenegen
