#include "demo/character.h"

#include "demo/character_script.h"

Character::Character() {}
Character::~Character() { clearCommands(); }
void Character::clearCommands()
{
    while (CListObject* o = commands_.head()) {
        commands_.remove(o);
        delete static_cast<CharacterCommand*>(o);
    }
}
void Character::setGround(const Face& face) { ground_ = face; }
bool Character::load(Scene* scene, const Vector3& direction, const char* const* bodyNames, const char* const* partNames,
                     const char* scriptFile, SceneNode* door) { return true; }
bool Character::readScript(const char* file) { return false; }
void Character::update() {}
void Character::start() {}
void Character::setDirection(const Vector3& v) {}
void Character::replaceFlags(int newFlags) {}
void Character::setFlags(int bits) {}
void Character::clearFlags(int bits) {}
void Character::openDoor() {}
void Character::closeDoor() {}
void Character::rewindDoor() {}
void Character::scriptStep() {}
float Character::hopHeight() const { return 0.0f; }
float Character::heading() const { return 0.0f; }
const CharacterCommand* Character::nextCommand() const { return nullptr; }
float Character::groundZ() const { return 0.0f; }
