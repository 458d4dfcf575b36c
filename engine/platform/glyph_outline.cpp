#include "engine/platform/glyph_outline.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

namespace {

constexpr int kMaxCurveSegments = 64;
constexpr double kSmoothCosine = 0.766;   // cos 40°: sharper turns keep a crease on the sides

// Collects the tessellator's output as independent triangles.
struct Tessellation {
    std::vector<GlyphOutline::Point>* triangles = nullptr;
    std::deque<std::array<GLdouble, 3>> combined;   // vertices made at intersections
    bool failed = false;
};

void GLAPIENTRY tessBegin(GLenum, void*) {}
void GLAPIENTRY tessEnd(void*) {}
void GLAPIENTRY tessEdgeFlag(GLboolean, void*) {}   // its presence asks for GL_TRIANGLES only

void GLAPIENTRY tessVertex(void* vertex, void* data)
{
    const GLdouble* v = static_cast<const GLdouble*>(vertex);
    static_cast<Tessellation*>(data)->triangles->push_back({v[0], v[1]});
}

void GLAPIENTRY tessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data)
{
    Tessellation* t = static_cast<Tessellation*>(data);
    t->combined.push_back({coords[0], coords[1], coords[2]});
    *out = t->combined.back().data();
}

void GLAPIENTRY tessError(GLenum, void* data) { static_cast<Tessellation*>(data)->failed = true; }

_GLUfuncptr callback(void (GLAPIENTRY* f)(GLenum, void*)) { return reinterpret_cast<_GLUfuncptr>(f); }
_GLUfuncptr callback(void (GLAPIENTRY* f)(void*)) { return reinterpret_cast<_GLUfuncptr>(f); }
_GLUfuncptr callback(void (GLAPIENTRY* f)(GLboolean, void*)) { return reinterpret_cast<_GLUfuncptr>(f); }
_GLUfuncptr callback(void (GLAPIENTRY* f)(void*, void*)) { return reinterpret_cast<_GLUfuncptr>(f); }
_GLUfuncptr callback(void (GLAPIENTRY* f)(GLdouble*, void**, GLfloat*, void**, void*))
{
    return reinterpret_cast<_GLUfuncptr>(f);
}

// Outward normal of the edge a -> b (the filled side is on the right).
GlyphOutline::Point outwardNormal(const GlyphOutline::Point& a, const GlyphOutline::Point& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    if (length == 0.0)
        return {0.0, 0.0};
    return {-dy / length, dx / length};
}

GlyphOutline::Point blend(const GlyphOutline::Point& n, const GlyphOutline::Point& other)
{
    if (n.x * other.x + n.y * other.y < kSmoothCosine)
        return n;
    const double x = n.x + other.x, y = n.y + other.y, length = std::hypot(x, y);
    return length > 0.0 ? GlyphOutline::Point{x / length, y / length} : n;
}

}  // namespace

// [SECTION] Building the outline

GlyphOutline::GlyphOutline(double scale, double tolerance)
    : scale_(scale), tolerance_(std::max(tolerance, 1e-9))
{
}

void GlyphOutline::add(double x, double y)
{
    lastX_ = x;
    lastY_ = y;
    const Point p{x * scale_, y * scale_};
    Contour& contour = contours_.back();
    if (contour.empty() || contour.back().x != p.x || contour.back().y != p.y)
        contour.push_back(p);
}

int GlyphOutline::curveSegments(double chordError) const
{
    // chordError: the error of a single chord; n even steps divide it by n².
    const int n = static_cast<int>(std::ceil(std::sqrt(chordError / tolerance_)));
    return std::clamp(n, 1, kMaxCurveSegments);
}

void GlyphOutline::moveTo(double x, double y)
{
    contours_.emplace_back();
    add(x, y);
}

void GlyphOutline::lineTo(double x, double y)
{
    if (contours_.empty())
        contours_.emplace_back();
    add(x, y);
}

void GlyphOutline::conicTo(double cx, double cy, double x, double y)
{
    if (contours_.empty())
        contours_.emplace_back();
    const double x0 = lastX_, y0 = lastY_;
    const int n = curveSegments(std::hypot(x0 - 2 * cx + x, y0 - 2 * cy + y) / 4.0);
    for (int i = 1; i <= n; i++) {
        const double t = static_cast<double>(i) / n, u = 1.0 - t;
        add(u * u * x0 + 2 * u * t * cx + t * t * x, u * u * y0 + 2 * u * t * cy + t * t * y);
    }
}

void GlyphOutline::cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y)
{
    if (contours_.empty())
        contours_.emplace_back();
    const double x0 = lastX_, y0 = lastY_;
    const double m = std::max(std::hypot(x0 - 2 * c1x + c2x, y0 - 2 * c1y + c2y),
                              std::hypot(c1x - 2 * c2x + x, c1y - 2 * c2y + y));
    const int n = curveSegments(3.0 * m / 4.0);
    for (int i = 1; i <= n; i++) {
        const double t = static_cast<double>(i) / n, u = 1.0 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        add(a * x0 + b * c1x + c * c2x + d * x, a * y0 + b * c1y + c * c2y + d * y);
    }
}

void GlyphOutline::finish()
{
    double signedArea = 0.0;   // twice the area; positive for counter-clockwise
    for (Contour& contour : contours_) {
        if (contour.size() > 1 && contour.front().x == contour.back().x && contour.front().y == contour.back().y)
            contour.pop_back();
        for (size_t i = 0; i < contour.size(); i++) {
            const Point& a = contour[i];
            const Point& b = contour[(i + 1) % contour.size()];
            signedArea += a.x * b.y - b.x * a.y;
        }
    }
    contours_.erase(std::remove_if(contours_.begin(), contours_.end(),
                                   [](const Contour& c) { return c.size() < 3; }),
                    contours_.end());
    // Outer contours outweigh holes: a counter-clockwise total means the other convention.
    if (signedArea > 0.0) {
        for (Contour& contour : contours_)
            std::reverse(contour.begin(), contour.end());
    }
}

void GlyphOutline::addBar(double x0, double y0, double x1, double y1)
{
    if (x1 <= x0 || y1 <= y0)
        return;
    // Clockwise, so that the inside is on the right of each edge.
    contours_.push_back({{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}});
}

GlyphOutline::Box GlyphOutline::bounds() const
{
    Box box;
    bool first = true;
    for (const Contour& contour : contours_) {
        for (const Point& p : contour) {
            if (first) {
                box = {p.x, p.y, p.x, p.y};
                first = false;
            }
            box.minX = std::min(box.minX, p.x);
            box.minY = std::min(box.minY, p.y);
            box.maxX = std::max(box.maxX, p.x);
            box.maxY = std::max(box.maxY, p.y);
        }
    }
    return box;
}

// [SECTION] Triangulation

std::vector<GlyphOutline::Point> GlyphOutline::triangulate() const
{
    std::vector<Point> triangles;
    if (contours_.empty())
        return triangles;
    std::vector<std::array<GLdouble, 3>> vertices;   // filled before the tessellator keeps pointers
    for (const Contour& contour : contours_) {
        for (const Point& p : contour)
            vertices.push_back({p.x, p.y, 0.0});
    }
    GLUtesselator* tess = gluNewTess();
    if (!tess)
        return triangles;
    Tessellation state;
    state.triangles = &triangles;
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, callback(tessBegin));
    gluTessCallback(tess, GLU_TESS_END_DATA, callback(tessEnd));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, callback(tessEdgeFlag));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, callback(tessVertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, callback(tessCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, callback(tessError));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessNormal(tess, 0.0, 0.0, 1.0);
    gluTessBeginPolygon(tess, &state);
    size_t next = 0;
    for (const Contour& contour : contours_) {
        gluTessBeginContour(tess);
        for (size_t i = 0; i < contour.size(); i++, next++)
            gluTessVertex(tess, vertices[next].data(), vertices[next].data());
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    if (state.failed || triangles.size() % 3 != 0) {
        triangles.clear();
        return triangles;
    }
    // Make every triangle counter-clockwise and drop the degenerate ones.
    size_t kept = 0;
    for (size_t i = 0; i < triangles.size(); i += 3) {
        Point a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
        const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (area == 0.0)
            continue;
        if (area < 0.0)
            std::swap(b, c);
        triangles[kept++] = a;
        triangles[kept++] = b;
        triangles[kept++] = c;
    }
    triangles.resize(kept);
    return triangles;
}

// [SECTION] Emitting geometry

void GlyphOutline::emitPolygons(double depth) const
{
    const std::vector<Point> triangles = triangulate();
    if (triangles.empty())
        return;
    glBegin(GL_TRIANGLES);
    glNormal3f(0.0f, 0.0f, 1.0f);
    for (const Point& p : triangles)
        glVertex3d(p.x, p.y, 0.0);
    if (depth > 0.0) {
        glNormal3f(0.0f, 0.0f, -1.0f);
        for (size_t i = 0; i < triangles.size(); i += 3) {
            glVertex3d(triangles[i].x, triangles[i].y, -depth);
            glVertex3d(triangles[i + 2].x, triangles[i + 2].y, -depth);
            glVertex3d(triangles[i + 1].x, triangles[i + 1].y, -depth);
        }
    }
    glEnd();
    if (depth > 0.0)
        emitSides(depth);
}

void GlyphOutline::emitSides(double depth) const
{
    glBegin(GL_QUADS);
    for (const Contour& contour : contours_) {
        const size_t n = contour.size();
        std::vector<Point> normals(n);
        for (size_t i = 0; i < n; i++)
            normals[i] = outwardNormal(contour[i], contour[(i + 1) % n]);
        for (size_t i = 0; i < n; i++) {
            const Point& p = contour[i];
            const Point& q = contour[(i + 1) % n];
            const Point start = blend(normals[i], normals[(i + n - 1) % n]);
            const Point end = blend(normals[i], normals[(i + 1) % n]);
            // Front p, front q, back q, back p: counter-clockwise seen from outside.
            glNormal3d(start.x, start.y, 0.0);
            glVertex3d(p.x, p.y, 0.0);
            glNormal3d(end.x, end.y, 0.0);
            glVertex3d(q.x, q.y, 0.0);
            glVertex3d(q.x, q.y, -depth);
            glNormal3d(start.x, start.y, 0.0);
            glVertex3d(p.x, p.y, -depth);
        }
    }
    glEnd();
}

void GlyphOutline::emitLines(double depth) const
{
    for (int face = 0; face < (depth > 0.0 ? 2 : 1); face++) {
        const double z = face == 0 ? 0.0 : -depth;
        glNormal3f(0.0f, 0.0f, face == 0 ? 1.0f : -1.0f);
        for (const Contour& contour : contours_) {
            glBegin(GL_LINE_LOOP);
            for (const Point& p : contour)
                glVertex3d(p.x, p.y, z);
            glEnd();
        }
    }
}
