// Serializable: the virtual base of everything that can be written to a compiled
// scene file. Both operations do nothing unless a class overrides them; mode is 0
// unless a record says otherwise. They throw CError on a short transfer.
#pragma once

class FileStream;

class Serializable {
public:
    virtual ~Serializable() = default;
    virtual void save(FileStream& stream, int mode) const {}
    virtual void load(FileStream& stream, int mode) {}
};
