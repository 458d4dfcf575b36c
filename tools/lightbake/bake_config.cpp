/*
 * Turns the text of a bake description into a BakeConfig, one line at a time, and matches its name
 * patterns against node names. parseBakeConfig splits a line into words, readStatement picks a
 * branch by the first word, and the light, tone and quality readers consume the rest through the
 * same Words cursor. A reader reports failure by returning false with a reason, to which
 * parseBakeConfig adds the line number before it stops. Light statements append a new entry, while
 * tone, quality and litpass overwrite single values, so a later one wins.
 */
#include "tools/lightbake/bake_config.h"

#include "tools/lightbake/light_baker.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace lightbake {

namespace {

std::string lower(std::string text)
{
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 127 become where char is signed.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The words of one statement, and a cursor over them.
class Words {
public:
    explicit Words(const std::string& line)
    {
        // Without a "#", find gives npos and substr keeps the whole line. A "#" inside a word cuts
        // there too, so "box#2 512" leaves just "box". Splitting on whitespace also drops the
        // carriage return of a CRLF line.
        std::istringstream in(line.substr(0, line.find('#')));
        std::string word;
        while (in >> word)
            words_.push_back(word);
    }
    bool empty() const { return words_.empty(); }
    bool done() const { return next_ >= words_.size(); }
    // Does not check the end: call it only after done() or empty() has returned false. The
    // reference stays valid as long as this object, since words_ no longer changes after
    // construction.
    const std::string& take() { return words_[next_++]; }
    // Consumes a word even when it is not a number, so a caller cannot retry the same word as
    // something else; the readers treat a failure as the end of the statement.
    bool number(float& value)
    {
        if (done())
            return false;
        const std::string& word = take();
        char* end = nullptr;
        value = std::strtof(word.c_str(), &end);
        // The whole word must be used up, so "2.3deg" fails, and isfinite rejects "inf", "nan" and
        // values that overflow a float.
        return end && *end == '\0' && end != word.c_str() && std::isfinite(value);
    }
    bool numbers(float* values, int count)
    {
        for (int i = 0; i < count; i++) {
            if (!number(values[i]))
                return false;
        }
        return true;
    }
    // Accepts low and high themselves. The value is written only on success, so a rejected word
    // leaves the caller's default in place.
    bool integer(int& value, int low, int high)
    {
        if (done())
            return false;
        const std::string& word = take();
        char* end = nullptr;
        // strtol reports overflow only through errno and does not clear it on success, so a
        // leftover error would otherwise reject a good number.
        errno = 0;
        const long v = std::strtol(word.c_str(), &end, 10);
        if (errno != 0 || !end || *end != '\0' || end == word.c_str() || v < low || v > high)
            return false;
        value = static_cast<int>(v);
        return true;
    }

private:
    std::vector<std::string> words_;
    size_t next_ = 0;
};

Float3 float3(const float* v) { return Float3(v[0], v[1], v[2]); }

// Upper limit for the samples property of moons, lamps and skies alike.
constexpr int kMaxSamples = 4096;

// "property values" pairs of one light statement; false with why.
bool readMoon(Words& w, DiscLight& light, std::string& why)
{
    // Each round takes a property name and then its values. A known name with a missing or
    // out-of-range value fails its condition, matches no later name and ends in the same error as
    // an unknown one. A repeated property overwrites the earlier value.
    while (!w.done()) {
        const std::string property = w.take();
        float v[3];
        if (property == "direction" && w.numbers(v, 3)) {
            light.direction = float3(v);
        } else if (property == "angle" && w.number(v[0]) && v[0] >= 0.0f && v[0] < 45.0f) {
            // Degrees to radians: an angle of 2.3 is stored as about 0.0401.
            light.angularRadius = v[0] * 0.017453293f;
        } else if (property == "irradiance" && w.numbers(v, 3)) {
            light.irradiance = float3(v);
        } else if (property == "samples" && w.integer(light.samples, 1, kMaxSamples)) {
        } else {
            why = "moon: bad or unknown \"" + property + "\"";
            return false;
        }
    }
    return true;
}

// Same scheme as readMoon. Radius, lobe and clearance may be zero, while reference and range must
// be above it.
bool readLamp(Words& w, PointLight& light, std::string& why)
{
    while (!w.done()) {
        const std::string property = w.take();
        float v[3];
        if (property == "position" && w.numbers(v, 3)) {
            light.position = float3(v);
        } else if (property == "radius" && w.number(v[0]) && v[0] >= 0.0f) {
            light.radius = v[0];
        } else if (property == "irradiance" && w.numbers(v, 3)) {
            light.irradiance = float3(v);
        } else if (property == "reference" && w.number(v[0]) && v[0] > 0.0f) {
            light.reference = v[0];
        } else if (property == "range" && w.number(v[0]) && v[0] > 0.0f) {
            light.range = v[0];
        } else if (property == "axis" && w.numbers(v, 3)) {
            light.axis = float3(v);
        } else if (property == "lobe" && w.number(v[0]) && v[0] >= 0.0f) {
            light.lobeExponent = v[0];
        } else if (property == "clearance" && w.number(v[0]) && v[0] >= 0.0f) {
            light.clearance = v[0];
        } else if (property == "samples" && w.integer(light.samples, 1, kMaxSamples)) {
        } else {
            why = "lamp: bad or unknown \"" + property + "\"";
            return false;
        }
    }
    return true;
}

bool readSky(Words& w, SkyLight& sky, std::string& why)
{
    while (!w.done()) {
        const std::string property = w.take();
        float v[3];
        if (property == "irradiance" && w.numbers(v, 3)) {
            sky.irradiance = float3(v);
        } else if (property == "up" && w.numbers(v, 3)) {
            sky.up = float3(v);
        } else if (property == "bounce" && w.number(v[0]) && v[0] >= 0.0f && v[0] <= 1.0f) {
            sky.bounce = v[0];
        } else if (property == "distance" && w.number(v[0]) && v[0] > 0.0f) {
            sky.distance = v[0];
        } else if (property == "samples" && w.integer(sky.samples, 1, kMaxSamples)) {
        } else {
            why = "sky: bad or unknown \"" + property + "\"";
            return false;
        }
    }
    return true;
}

bool readTone(Words& w, ToneMapping& tone, std::string& why)
{
    while (!w.done()) {
        const std::string property = w.take();
        float v = 0.0f;
        // The number is read into a local and stored only once its range is checked, so a rejected
        // value never reaches the tone mapping.
        if (property == "exposure" && w.number(v) && v > 0.0f) {
            tone.exposure = v;
        } else if (property == "knee" && w.number(v) && v >= 0.0f && v < 1.0f) {
            tone.knee = v;
        } else if (property == "gamma" && w.number(v) && v > 0.0f) {
            tone.gamma = v;
        } else {
            why = "tone: bad or unknown \"" + property + "\"";
            return false;
        }
    }
    return true;
}

bool readQuality(Words& w, BakeConfig& config, std::string& why)
{
    while (!w.done()) {
        const std::string property = w.take();
        int v = 0;
        if (property == "texel" && w.integer(v, 1, 8)) {
            config.texelSamples = v;
        } else if (property == "seed" && w.integer(v, 0, 0x7fffffff)) {
            config.seed = static_cast<uint32_t>(v);
        } else if (property == "jpeg" && w.integer(v, 1, 100)) {
            config.jpegQuality = v;
        } else {
            why = "quality: bad or unknown \"" + property + "\"";
            return false;
        }
    }
    return true;
}

// Needs at least one word in w, because the first is taken unchecked. The line number is used only
// to record where a lightmap statement stands.
bool readStatement(Words& w, int line, BakeConfig& config, std::string& why)
{
    const std::string statement = w.take();
    if (statement == "lightmap") {
        BakeConfig::Receiver r;
        r.line = line;
        if (w.done()) {
            why = "lightmap: no mesh name";
            return false;
        }
        r.pattern = w.take();
        if (!w.integer(r.width, 1, kMaxLightmapSize)) {
            why = "lightmap " + r.pattern + ": no size (1 to " + std::to_string(kMaxLightmapSize) + ")";
            return false;
        }
        // A single size means a square map: "suelo 1024" gives 1024 x 1024, and "suelo 1024 512"
        // gives 1024 x 512.
        r.height = r.width;
        if (!w.done() && !w.integer(r.height, 1, kMaxLightmapSize)) {
            why = "lightmap " + r.pattern + ": bad height";
            return false;
        }
        if (!w.done()) {
            why = "lightmap " + r.pattern + ": more than a size";
            return false;
        }
        config.lightmaps.push_back(r);
        return true;
    }
    if (statement == "ignore" || statement == "noshadow") {
        std::vector<std::string>& list = statement == "ignore" ? config.ignored : config.shadowless;
        if (w.done()) {
            why = statement + ": no mesh name";
            return false;
        }
        while (!w.done())
            list.push_back(w.take());
        return true;
    }
    if (statement == "moon") {
        // The entry is added with its defaults first and then filled in place, so properties left
        // out keep them. A bare "moon" is therefore valid and adds a default light.
        config.moons.emplace_back();
        return readMoon(w, config.moons.back(), why);
    }
    if (statement == "lamp") {
        config.lamps.emplace_back();
        return readLamp(w, config.lamps.back(), why);
    }
    if (statement == "sky") {
        config.skies.emplace_back();
        return readSky(w, config.skies.back(), why);
    }
    if (statement == "tone")
        return readTone(w, config.tone, why);
    if (statement == "litpass") {
        // A missing value becomes an empty string, which fails the test below just as a wrong word
        // does; a word after "on" or "off" is refused too.
        const std::string value = w.done() ? std::string() : w.take();
        if ((value != "on" && value != "off") || !w.done()) {
            why = "litpass: \"on\" or \"off\"";
            return false;
        }
        config.litPass = value == "on";
        return true;
    }
    if (statement == "quality")
        return readQuality(w, config, why);
    why = "unknown statement \"" + statement + "\"";
    return false;
}

}  // namespace

bool parseBakeConfig(const std::string& text, BakeConfig& config, std::string& error)
{
    // Starting from defaults keeps lists from an earlier parse out of this one. After a failure,
    // config still holds what was read up to the bad line.
    config = BakeConfig();
    error.clear();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the reported number is the line's position in the
        // text.
        number++;
        Words words(line);
        // This check must come before readStatement, which takes the first word without looking.
        if (words.empty())
            continue;
        std::string why;
        if (!readStatement(words, number, config, why)) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    return true;
}

bool nameMatches(const std::string& pattern, const std::string& nodeName)
{
    // Only the node name is cut at its first space; with no space, npos keeps all of it.
    const std::string name = lower(nodeName.substr(0, nodeName.find(' ')));
    const std::string p = lower(pattern);
    // Compares just the part before the "*": for "pSphere*" the first 7 characters of the name
    // must be "psphere". A shorter name compares unequal, and a lone "*" compares nothing and so
    // matches every name. A "*" anywhere but at the end is an ordinary character.
    if (!p.empty() && p.back() == '*')
        return name.compare(0, p.size() - 1, p, 0, p.size() - 1) == 0;
    return name == p;
}

}  // namespace lightbake
