#include "engine/math/vector4.h"

#include "engine/core/file_stream.h"
#include "engine/math/matrix4.h"

Vector4 Vector4::timesMatrix(const Matrix4& m) const
{
    Vector4 r;
    for (int j = 0; j < 4; j++)
        r[j] = x * m.at(0, j) + y * m.at(1, j) + z * m.at(2, j) + w * m.at(3, j);
    return r;
}

void Vector4::save(FileStream& stream, int mode) const
{
    stream.writeFloat(x);
    stream.writeFloat(y);
    stream.writeFloat(z);
    stream.writeFloat(w);
}

void Vector4::load(FileStream& stream, int mode)
{
    x = stream.readFloat();
    y = stream.readFloat();
    z = stream.readFloat();
    w = stream.readFloat();
}
