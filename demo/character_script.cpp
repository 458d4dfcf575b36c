#include "demo/character_script.h"

#include "engine/core/object_list.h"

bool readCharacterScript(const char* path, int flags, const Vector3& direction, ObjectList& commands) { return false; }
void readCharacterScriptText(const char* bytes, size_t size, int flags, const Vector3& direction, ObjectList& commands) {}
std::string describeCommand(const CharacterCommand& command) { return std::string(); }
