#include "engine/math/vector3.h"

#include "engine/core/file_stream.h"
#include "engine/math/colour.h"
#include "engine/math/vector4.h"

void Vector3::assignFirstThree(const Colour& c)
{
    x = c.r;
    y = c.g;
    z = c.b;
}

void Vector3::assignFirstThree(const Vector4& v)
{
    x = v.x;
    y = v.y;
    z = v.z;
}

Vector3& Vector3::rotateAround(const Vector3& origin, const Vector3& axis, float angle)
{
    const Vector3 unitAxis = axis.normalized();
    if (unitAxis.x == 0.0f && unitAxis.y == 0.0f && unitAxis.z == 0.0f)
        return *this;       // no axis, no turn (the formula would scale the point towards origin)
    const Vector3 foot = origin + unitAxis * (*this - origin).dot(unitAxis);
    Vector3 radial = *this - foot;
    Vector3 side = radial.cross(unitAxis);

    const float s = kmath::sinF(angle);
    const float c = kmath::cosF(angle);
    const Vector3 turned =
        Vector3(0.0f, radial.length(), 0.0f).transform(Matrix3(Vector3(c, s, 0.0f), Vector3(-s, c, 0.0f),
                                                                Vector3(0.0f, 0.0f, 1.0f)));
    radial.normalize();
    side.normalize();
    *this = foot + turned.transform(Matrix3(side, radial, unitAxis));
    return *this;
}

void Vector3::save(FileStream& stream, int mode) const
{
    stream.writeFloat(x);
    stream.writeFloat(y);
    stream.writeFloat(z);
}

void Vector3::load(FileStream& stream, int mode)
{
    x = stream.readFloat();
    y = stream.readFloat();
    z = stream.readFloat();
}
