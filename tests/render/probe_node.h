// Test nodes and segments that record what the animation code pushes into them.
#pragma once

#include "engine/math/matrix4.h"
#include "engine/render/position_segment.h"
#include "engine/render/rotation_segment.h"
#include "engine/render/scene_node.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class ProbeNode : public SceneNode {
public:
    void reset() override { resets++; }
    void setRotation(const Matrix4& m) override
    {
        rotation = m;
        rotations++;
    }
    void setPosition(const Vector3& p) override
    {
        position = p;
        positions++;
    }

    int resets = 0;
    int rotations = 0;
    int positions = 0;
    Matrix4 rotation;
    Vector3 position{-999, -999, -999};
};

// One applied segment: its name and the time it was applied at.
using ApplyLog = std::vector<std::pair<std::string, float>>;

// Segments covering [start, end] that log their apply calls.
template <class Segment>
class LoggingSegment : public Segment {
public:
    LoggingSegment(std::string name, float start, float end, ApplyLog* log) : name_(std::move(name)), log_(log)
    {
        this->setStart(start);
        this->setEnd(end);
    }
    void apply(SceneNode& node, float time) const override { log_->emplace_back(name_, time); }

private:
    std::string name_;
    ApplyLog* log_;
};
using LoggingPositionSegment = LoggingSegment<PositionSegment>;
using LoggingRotationSegment = LoggingSegment<RotationSegment>;

// A position key at a time in ticks with zero tangents.
inline std::unique_ptr<PositionSegment> positionKey(int ticks, const Vector3& value,
                                                    const Vector3& inTangent = Vector3(),
                                                    const Vector3& outTangent = Vector3())
{
    return std::make_unique<PositionSegment>(static_cast<float>(ticks), value, inTangent, outTangent);
}

// A rotation key relative to the previous one, with tension, continuity and bias 0.
inline std::unique_ptr<RotationSegment> rotationKey(int ticks, const Vector3& axis, float angle, float tension = 0,
                                                    float continuity = 0, float bias = 0, float easeIn = 0,
                                                    float easeOut = 0)
{
    return std::make_unique<RotationSegment>(ticks, axis, angle, tension, continuity, bias, easeIn, easeOut);
}
