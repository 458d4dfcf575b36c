// AnimationSegment: one piece of a scene node's position or rotation track, valid
// from its start to its end time (seconds once the node's tracks are prepared;
// modeller ticks before that).
//
// Segments sort by start time (greater/less compare the start times as floats). A
// node owns its segments and, each frame, calls apply() on the one covering the scene
// time; apply pushes a position or rotation into the node. The base does nothing.
#pragma once

#include "engine/core/list_object.h"
#include "engine/core/serializable.h"

class SceneNode;

class AnimationSegment : public CListObject, public virtual Serializable {
public:
    AnimationSegment() = default;
    explicit AnimationSegment(float start) : start_(start) {}
    AnimationSegment(const AnimationSegment&) = delete;
    AnimationSegment& operator=(const AnimationSegment&) = delete;
    ~AnimationSegment() override = default;

    bool greater(const CListObject* other) const override;
    bool less(const CListObject* other) const override;

    virtual void apply(SceneNode& node, float time) const {}

    float start() const { return start_; }
    float end() const { return end_; }
    void setStart(float start) { start_ = start; }
    void setEnd(float end) { end_ = end; }

    void save(FileStream& stream, int mode) const override;    // start, end floats
    void load(FileStream& stream, int mode) override;

private:
    float start_ = 0.0f;
    float end_ = 0.0f;
};
