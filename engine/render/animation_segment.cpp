#include "engine/render/animation_segment.h"

#include "engine/core/file_stream.h"

bool AnimationSegment::greater(const CListObject* other) const
{
    return start_ > static_cast<const AnimationSegment*>(other)->start_;
}

bool AnimationSegment::less(const CListObject* other) const
{
    return start_ < static_cast<const AnimationSegment*>(other)->start_;
}

void AnimationSegment::save(FileStream& stream, int mode) const
{
    stream.writeFloat(start_);
    stream.writeFloat(end_);
}

void AnimationSegment::load(FileStream& stream, int mode)
{
    start_ = stream.readFloat();
    end_ = stream.readFloat();
}
