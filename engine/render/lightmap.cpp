#include "engine/render/lightmap.h"

#include "engine/platform/vfs_folder.h"

#include <GL/gl.h>

#include <cctype>
#include <cstdlib>

namespace {

// The characters after tag up to the next space or the end; false without the tag.
bool tagValue(const std::string& text, const char* tag, std::string& value)
{
    const size_t at = text.find(tag);
    if (at == std::string::npos)
        return false;
    const size_t start = at + std::char_traits<char>::length(tag);
    const size_t end = text.find(' ', start);
    value = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return true;
}

}  // namespace

Lightmap::Lightmap()
{
    setMinificationFilter(GL_LINEAR);
}

void Lightmap::clearNames()
{
    baseName_.clear();
    coordinatesFileName_.clear();
    imageFileName_.clear();
    imagePath_.clear();
    coordinatesPath_.clear();
}

Lightmap::Names Lightmap::deriveNames(const char* nodeName)
{
    Names names;
    std::string n = nodeName ? nodeName : "";
    for (char& c : n)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    size_t i = n.empty() ? 0 : n.find(' ', 1);
    if (i == std::string::npos)
        i = n.size();
    names.base = i > 0 ? n.substr(0, i - 1) : std::string();

    if (!tagValue(n, "lightmap=", names.imageFile))
        names.imageFile = names.base + "_lightmap" + ".jpeg";
    if (!tagValue(n, "lightcoords=", names.coordinatesFile))
        names.coordinatesFile = names.base + "_lightmap" + ".coords";
    std::string sizeText;
    names.size = tagValue(n, "lmsize=", sizeText) ? std::atoi(sizeText.c_str()) : kDefaultSize;
    return names;
}

bool Lightmap::setup(const char* directory, const char* nodeName, VfsFolder* folder)
{
    const std::string d = directory ? directory : "";
    clearNames();
    Names names = deriveNames(nodeName);
    baseName_ = std::move(names.base);
    imageFileName_ = std::move(names.imageFile);
    coordinatesFileName_ = std::move(names.coordinatesFile);
    size_ = names.size;

    imagePath_ = d + imageFileName_;
    coordinatesPath_ = d + coordinatesFileName_;
    if (folder && !folder->mayHold(imageFileName_)) {
        setMissing(imagePath_.c_str());
        return false;
    }
    if (!load(imagePath_.c_str()))
        return false;
    upload();
    return true;
}
