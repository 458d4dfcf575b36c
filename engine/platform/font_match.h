// Finding the font file behind a face name, and font files registered for the process.
//
// Faces are matched through fontconfig, which, like GDI, always yields a substitute
// (a face name that is not installed gives the configured default face). A font file
// registered here joins fontconfig's application fonts until it is unregistered as
// many times as it was registered.
#pragma once

#include <string>

struct FontMatch {
    std::string file;               // font file to open
    int index = 0;                  // face index inside the file (named instance in the high bits)
    std::string family;             // family name of the chosen face
    bool syntheticBold = false;     // bold asked, the face is lighter than semi-bold
    bool syntheticItalic = false;   // italic asked, the face is upright
};

// Registers a font file; false when it is missing or holds no font. A relative path
// is taken from the working directory, or else from the running program's own
// directory, or else from the folders added below. canonical receives the absolute
// path, the key for unregisterFontFile.
bool registerFontFile(const std::string& path, std::string& canonical);
void unregisterFontFile(const std::string& canonical);
// One more folder for relative font files, itself relative to the running program's
// directory unless absolute (an installed program's "../share/NAME").
void addFontFolder(const std::string& folder);

// The best scalable face for the name and style among all installed and registered
// fonts; false only when none is installed at all.
bool matchFontFace(const std::string& faceName, bool bold, bool italic, FontMatch& match);

// The face of one file that fits the name and style best; false when the file holds
// no scalable face.
bool matchFontInFile(const std::string& file, const std::string& faceName, bool bold, bool italic,
                     FontMatch& match);
