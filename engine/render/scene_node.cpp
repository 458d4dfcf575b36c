#include "engine/render/scene_node.h"

#include "engine/core/error.h"
#include "engine/core/file_stream.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/render/position_segment.h"
#include "engine/render/rotation_segment.h"

namespace {

// Time base used when a scene gives none (the modeller's defaults), so that key
// times never turn into infinities.
constexpr int kDefaultFramesPerSecond = 30;
constexpr int kDefaultTicksPerFrame = 160;

template <class Segment>
Segment* segmentAt(const CListObject* object)
{
    return static_cast<Segment*>(const_cast<CListObject*>(object));
}

void destroyAll(ObjectList& list)
{
    while (CListObject* object = list.at(0)) {
        list.remove(object);
        delete static_cast<AnimationSegment*>(object);
    }
}

void destroyTail(ObjectList& list)
{
    if (CListObject* last = list.tail()) {
        list.remove(last);
        delete static_cast<AnimationSegment*>(last);
    }
}

float lastEnd(const ObjectList& list)
{
    const CListObject* last = list.tail();
    return last ? static_cast<const AnimationSegment*>(last)->end() : 0.0f;
}

}  // namespace

// [SECTION] Playback

SceneNode::SceneNode()
{
    rewind();
}

SceneNode::~SceneNode()
{
    clearSegments();
}

void SceneNode::rewind()
{
    reset();
    animated_ = false;
    positionCursor_ = static_cast<AnimationSegment*>(positionSegments_.head());
    rotationCursor_ = static_cast<AnimationSegment*>(rotationSegments_.head());
    previousTime_ = 0.0f;
}

void SceneNode::start()
{
    animated_ = true;
    previousTime_ = 0.0f;
}

void SceneNode::stop()
{
    animated_ = false;
}

// [SECTION] Tracks

PositionSegment* SceneNode::addPositionSegment(std::unique_ptr<PositionSegment> segment)
{
    PositionSegment* added = segment.release();
    positionSegments_.insert(added);
    if (!positionCursor_)
        positionCursor_ = added;
    return added;
}

RotationSegment* SceneNode::addRotationSegment(std::unique_ptr<RotationSegment> segment)
{
    RotationSegment* added = segment.release();
    rotationSegments_.insert(added);
    if (!rotationCursor_)
        rotationCursor_ = added;
    return added;
}

void SceneNode::clearSegments()
{
    positionCursor_ = nullptr;
    rotationCursor_ = nullptr;
    destroyAll(positionSegments_);
    destroyAll(rotationSegments_);
}

float SceneNode::positionEnd() const
{
    return lastEnd(positionSegments_);
}

float SceneNode::rotationEnd() const
{
    return lastEnd(rotationSegments_);
}

// [SECTION] Animation

void SceneNode::animate(float time)
{
    if (time < 0.0f) {
        float end = 0.0f;
        if (positionSegments_.tail() && positionEnd() > 0.0f)
            end = positionEnd();
        if (rotationSegments_.tail() && rotationEnd() > end)
            end = rotationEnd();
        time = end + time;
    }
    const bool backwards = previousTime_ > time;
    previousTime_ = time;
    animateTrack(positionSegments_, positionCursor_, time, backwards);
    animateTrack(rotationSegments_, rotationCursor_, time, backwards);
}

// Walks the cursor one segment boundary at a time towards the time; a time past
// either end of the track applies the outermost segment and wraps the cursor round.
void SceneNode::animateTrack(const ObjectList& track, AnimationSegment*& cursor, float time, bool backwards)
{
    while (AnimationSegment* segment = cursor) {
        if (segment->start() <= time && time <= segment->end()) {
            segment->apply(*this, time);
            return;
        }
        if (backwards) {
            if (time > segment->end())
                return;     // in a gap after the segment
            if (CListObject* before = track.previousOf(segment)) {
                cursor = static_cast<AnimationSegment*>(before);
            } else {
                cursor = static_cast<AnimationSegment*>(track.tail());
                segment->apply(*this, time);
                return;
            }
        } else {
            if (time < segment->start())
                return;     // in a gap before the segment
            if (CListObject* after = track.nextOf(segment)) {
                cursor = static_cast<AnimationSegment*>(after);
            } else {
                cursor = static_cast<AnimationSegment*>(track.head());
                segment->apply(*this, time);
                return;
            }
        }
    }
}

// [SECTION] Preparing the tracks read from a file

void SceneNode::prepareTracks(int framesPerSecond, int ticksPerFrame, int lastFrame)
{
    const float fps = static_cast<float>(framesPerSecond > 0 ? framesPerSecond : kDefaultFramesPerSecond);
    const float tpf = static_cast<float>(ticksPerFrame > 0 ? ticksPerFrame : kDefaultTicksPerFrame);
    const float ticksPerSecond = fps * tpf;
    preparePositionTrack(ticksPerSecond);
    prepareRotationTrack(ticksPerSecond, fps, lastFrame);
    positionCursor_ = static_cast<AnimationSegment*>(positionSegments_.head());
    rotationCursor_ = static_cast<AnimationSegment*>(rotationSegments_.head());
}

void SceneNode::preparePositionTrack(float ticksPerSecond)
{
    ObjectList& track = positionSegments_;
    if (!track.head())
        return;
    const Vector3 base = segmentAt<PositionSegment>(track.head())->curve().slot(HermiteCurve::kStartValue);
    for (CListObject* s = track.head(); s; s = track.nextOf(s)) {
        const CListObject* n = track.nextOf(s);
        if (!n)
            break;
        PositionSegment* segment = segmentAt<PositionSegment>(s);
        const PositionSegment* next = segmentAt<PositionSegment>(n);
        HermiteCurve& curve = segment->curve();
        const HermiteCurve& nextCurve = next->curve();

        curve.setSlot(HermiteCurve::kEndValue, nextCurve.slot(HermiteCurve::kStartValue));
        const float delta = next->start() - segment->start();      // ticks
        curve.setSlot(HermiteCurve::kStartTangent, curve.slot(HermiteCurve::kEndTangent) * delta);
        curve.setSlot(HermiteCurve::kEndTangent, nextCurve.slot(HermiteCurve::kStartTangent) * -delta);
        segment->setEnd(next->start() / ticksPerSecond);
        segment->setStart(segment->start() / ticksPerSecond);
        curve.setSlot(HermiteCurve::kStartValue, curve.slot(HermiteCurve::kStartValue) - base);
        curve.setSlot(HermiteCurve::kEndValue, curve.slot(HermiteCurve::kEndValue) - base);
    }
    destroyTail(track);     // one key alone gives no position animation
}

void SceneNode::prepareRotationTrack(float ticksPerSecond, float framesPerSecond, int lastFrame)
{
    ObjectList& track = rotationSegments_;
    if (!track.head())
        return;

    // Nodes whose rest orientation is already in their geometry start from no turn.
    if (parent_ || rotationKeyFlag_) {
        RotationSegment* old = segmentAt<RotationSegment>(track.head());
        auto plain = std::make_unique<RotationSegment>(0, old->keyAxisAngle().xyz(), 0.0f, old->tension(),
                                                       old->continuity(), old->bias(), old->easeIn(),
                                                       old->easeOut());
        plain->setStart(old->start());
        track.insert(plain.release(), 0);
        track.remove(old);
        delete old;
    }

    // Relative key rotations become absolute.
    for (CListObject* s = track.nextOf(track.head()); s; s = track.nextOf(s)) {
        RotationSegment* segment = segmentAt<RotationSegment>(s);
        const RotationSegment* previous = segmentAt<RotationSegment>(track.previousOf(s));
        const Matrix4 m = previous->keyRotation().toMatrix().product(segment->keyRotation().toMatrix());
        segment->setKeyRotation(Quaternion::fromMatrix(m));
    }

    // Shortest arcs between neighbours; times to seconds.
    for (CListObject* s = track.head(); s; s = track.nextOf(s)) {
        RotationSegment* segment = segmentAt<RotationSegment>(s);
        if (CListObject* n = track.nextOf(s)) {
            RotationSegment* next = segmentAt<RotationSegment>(n);
            if (segment->keyRotation().dot(next->keyRotation()) < 0.0f)
                next->setKeyRotation(-next->keyRotation());
            segment->setEnd(next->start() / ticksPerSecond);
        }
        segment->setStart(segment->start() / ticksPerSecond);
    }

    // Control points from Kochanek-Bartels tangents in the logarithm space.
    for (CListObject* s = track.head(); s && track.nextOf(s); s = track.nextOf(s)) {
        RotationSegment* segment = segmentAt<RotationSegment>(s);
        const RotationSegment* next = segmentAt<RotationSegment>(track.nextOf(s));
        const CListObject* p = track.previousOf(s);
        const RotationSegment* before = p ? segmentAt<RotationSegment>(p) : segment;
        const CListObject* n2 = track.nextOf(next);
        const RotationSegment* after = n2 ? segmentAt<RotationSegment>(n2) : next;

        const Quaternion& keyBefore = before->keyRotation();
        const Quaternion& key = segment->keyRotation();
        const Quaternion& keyNext = next->keyRotation();
        const Quaternion& keyAfter = after->keyRotation();
        const Quaternion d1 = keyBefore.conjugate().product(key).log();
        const Quaternion d2 = key.conjugate().product(keyNext).log();
        const Quaternion d3 = keyNext.conjugate().product(keyAfter).log();

        const float length = segment->end() - segment->start();
        const float f1 = before == segment ? 2.0f : 2.0f * length / (segment->end() - before->start());
        const float f2 = after == next ? 2.0f : 2.0f * length / (after->start() - segment->start());
        const Quaternion outgoing = (d1 * segment->weight(2) + d2 * segment->weight(3)) * f1;
        const Quaternion incoming = (d2 * next->weight(0) + d3 * next->weight(1)) * f2;

        segment->setControlPoints(key, key.product(((outgoing - d2) * 0.5f).exp()),
                                  keyNext.product(((d2 - incoming) * 0.5f).exp()), keyNext);
    }

    if (track.count() > 1) {
        destroyTail(track);
    } else {
        RotationSegment* only = segmentAt<RotationSegment>(track.head());
        only->setEnd(static_cast<float>(lastFrame) / framesPerSecond);
        const Quaternion key = only->keyRotation();
        only->setControlPoints(key, key, key, key);
    }
}

// [SECTION] Record

void SceneNode::save(FileStream& stream, int mode) const
{
    restPosition_.save(stream, mode);
    restRotation_.save(stream, mode);
    stream.writeInt(positionSegments_.count());
    for (const CListObject* s = positionSegments_.head(); s; s = positionSegments_.nextOf(s))
        static_cast<const AnimationSegment*>(s)->save(stream, mode);
    stream.writeInt(rotationSegments_.count());
    for (const CListObject* s = rotationSegments_.head(); s; s = rotationSegments_.nextOf(s))
        static_cast<const AnimationSegment*>(s)->save(stream, mode);
}

void SceneNode::load(FileStream& stream, int mode)
{
    clearSegments();
    restPosition_.load(stream, mode);
    restRotation_.load(stream, mode);

    const int positions = stream.readInt();
    if (positions < 0)
        throw CError("Read error");
    for (int i = 0; i < positions; i++) {
        auto segment = std::make_unique<PositionSegment>();
        segment->load(stream, mode);
        addPositionSegment(std::move(segment));
    }

    const int rotations = stream.readInt();
    if (rotations < 0)
        throw CError("Read error");
    for (int i = 0; i < rotations; i++) {
        auto segment = std::make_unique<RotationSegment>();
        segment->load(stream, mode);
        addRotationSegment(std::move(segment));
    }
}
