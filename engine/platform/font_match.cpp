#include "engine/platform/font_match.h"

#include <SDL.h>
#include <fontconfig/fontconfig.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Never destroyed: fonts with static storage may unregister during exit.
std::mutex& registryMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

std::map<std::string, int>& registeredFiles()   // canonical path -> registration count
{
    static auto* files = new std::map<std::string, int>;
    return *files;
}

const FcChar8* fcText(const std::string& s) { return reinterpret_cast<const FcChar8*>(s.c_str()); }

FcPattern* requestPattern(const std::string& faceName, bool bold, bool italic)
{
    FcPattern* pattern = FcPatternCreate();
    if (!faceName.empty())
        FcPatternAddString(pattern, FC_FAMILY, fcText(faceName));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

bool isScalable(FcPattern* font)
{
    FcBool outline = FcFalse;
    return FcPatternGetBool(font, FC_OUTLINE, 0, &outline) == FcResultMatch && outline;
}

// Weight and slant as the face itself declares them. Matched patterns are not asked:
// the configuration may already have rewritten them for its own synthetic styles.
void declaredStyle(const std::string& file, int index, int& weight, int& slant)
{
    weight = FC_WEIGHT_REGULAR;
    slant = FC_SLANT_ROMAN;
    int count = 0;
    FcPattern* face = FcFreeTypeQuery(fcText(file), static_cast<unsigned int>(index), nullptr, &count);
    if (!face)
        return;
    double value = 0.0;
    if (FcPatternGetInteger(face, FC_WEIGHT, 0, &weight) != FcResultMatch)
        weight = FcPatternGetDouble(face, FC_WEIGHT, 0, &value) == FcResultMatch ? static_cast<int>(value)
                                                                                 : FC_WEIGHT_REGULAR;
    if (FcPatternGetInteger(face, FC_SLANT, 0, &slant) != FcResultMatch)
        slant = FC_SLANT_ROMAN;
    FcPatternDestroy(face);
}

bool fillMatch(FcPattern* font, bool bold, bool italic, FontMatch& match)
{
    FcChar8* file = nullptr;
    if (!font || FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !isScalable(font))
        return false;
    match.file = reinterpret_cast<const char*>(file);
    int index = 0;
    match.index = FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch ? index : 0;
    FcChar8* family = nullptr;
    match.family = FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch
                       ? reinterpret_cast<const char*>(family) : "";
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    declaredStyle(match.file, match.index, weight, slant);
    match.syntheticBold = bold && weight < FC_WEIGHT_DEMIBOLD;
    match.syntheticItalic = italic && slant == FC_SLANT_ROMAN;
    return true;
}

std::vector<std::string>& fontFolders()
{
    static std::vector<std::string> folders;
    return folders;
}

// A relative name the working directory does not hold, looked for beside the
// running program, then in the folders added: fonts shipped with it are found
// wherever it is started from, installed or not.
bool resolveBesideProgram(const std::string& path, char resolved[PATH_MAX])
{
    if (path.empty() || path[0] == '/')
        return false;
    char* base = SDL_GetBasePath();         // with its trailing separator
    const std::string program = base ? base : "";
    SDL_free(base);
    if (!program.empty() && realpath((program + path).c_str(), resolved))
        return true;
    std::lock_guard<std::mutex> lock(registryMutex());
    for (const std::string& folder : fontFolders()) {
        const std::string in = (folder[0] == '/' ? folder : program + folder) + "/" + path;
        if (realpath(in.c_str(), resolved))
            return true;
    }
    return false;
}

}  // namespace

bool registerFontFile(const std::string& path, std::string& canonical)
{
    char resolved[PATH_MAX];
    if (path.empty() || (!realpath(path.c_str(), resolved) && !resolveBesideProgram(path, resolved)))
        return false;
    std::lock_guard<std::mutex> lock(registryMutex());
    std::map<std::string, int>& files = registeredFiles();
    auto it = files.find(resolved);
    if (it != files.end()) {
        it->second++;
    } else {
        if (!FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(resolved)))
            return false;
        files[resolved] = 1;
    }
    canonical = resolved;
    return true;
}

void addFontFolder(const std::string& folder)
{
    if (folder.empty())
        return;
    std::lock_guard<std::mutex> lock(registryMutex());
    fontFolders().push_back(folder);
}

void unregisterFontFile(const std::string& canonical)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    std::map<std::string, int>& files = registeredFiles();
    auto it = files.find(canonical);
    if (it == files.end() || --it->second > 0)
        return;
    files.erase(it);
    // fontconfig forgets application fonts only all at once: re-add the others.
    FcConfigAppFontClear(nullptr);
    for (const auto& entry : files)
        FcConfigAppFontAddFile(nullptr, fcText(entry.first));
}

bool matchFontFace(const std::string& faceName, bool bold, bool italic, FontMatch& match)
{
    FcPattern* pattern = requestPattern(faceName, bold, italic);
    FcResult result = FcResultNoMatch;
    FcPattern* font = FcFontMatch(nullptr, pattern, &result);
    bool found = fillMatch(font, bold, italic, match);
    if (font)
        FcPatternDestroy(font);
    if (!found) {
        // The best match is a bitmap face: take the best scalable one instead.
        FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
        for (int i = 0; sorted && i < sorted->nfont && !found; i++) {
            FcPattern* candidate = FcFontRenderPrepare(nullptr, pattern, sorted->fonts[i]);
            found = fillMatch(candidate, bold, italic, match);
            if (candidate)
                FcPatternDestroy(candidate);
        }
        if (sorted)
            FcFontSetDestroy(sorted);
    }
    FcPatternDestroy(pattern);
    return found;
}

bool matchFontInFile(const std::string& file, const std::string& faceName, bool bold, bool italic,
                     FontMatch& match)
{
    FcFontSet* faces = FcFontSetCreate();
    int count = 0;
    FcFreeTypeQueryAll(fcText(file), static_cast<unsigned int>(-1), nullptr, &count, faces);
    // Only scalable faces compete.
    FcFontSet* scalable = FcFontSetCreate();
    for (int i = 0; i < faces->nfont; i++) {
        if (isScalable(faces->fonts[i])) {
            FcPatternReference(faces->fonts[i]);
            FcFontSetAdd(scalable, faces->fonts[i]);
        }
    }
    FcFontSetDestroy(faces);
    bool found = false;
    if (scalable->nfont > 0) {
        FcPattern* pattern = requestPattern(faceName, bold, italic);
        FcResult result = FcResultNoMatch;
        FcFontSet* sets[] = {scalable};
        FcPattern* font = FcFontSetMatch(nullptr, sets, 1, pattern, &result);
        found = fillMatch(font, bold, italic, match);
        if (found)
            match.file = file;
        if (font)
            FcPatternDestroy(font);
        FcPatternDestroy(pattern);
    }
    FcFontSetDestroy(scalable);
    return found;
}
