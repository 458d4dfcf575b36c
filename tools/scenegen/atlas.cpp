/*
 * Builds a mesh out of flat charts, lays the charts out on one image and paints them. Geometry is
 * added first, through corner() and triangle() or the helpers on top of them; pack() then finds a
 * common scale and writes the final texture coordinates, and paint() reads that layout. st_ and
 * uvChart_ run parallel to the mesh's uvs, so the uv index alone leads back to a chart position.
 * Geometry added after pack() has no place in the layout until pack() runs again.
 */
#include "tools/scenegen/atlas.h"

#include "tools/scenegen/noise.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace scenegen {

// The returned index is the handle that the other calls take.
int Atlas::beginChart(int pattern)
{
    Chart c;
    c.pattern = pattern;
    charts_.push_back(c);
    return static_cast<int>(charts_.size()) - 1;
}

// Returns the existing corner when the chart already has one at this st, and otherwise adds a
// vertex and a uv. Corners are shared within a chart only, so two charts that meet in space keep
// separate vertices along the seam.
Atlas::Corner Atlas::corner(int chart, const Vec3& position, const Vec2& st)
{
    Chart& c = charts_[chart];
    // Chart coordinates rounded to 1/1024 unit identify a shared corner.
    const auto key = std::make_pair(std::llround(st.x * 1024.0), std::llround(st.y * 1024.0));
    const auto found = c.corners.find(key);
    // The position passed in is ignored here: the first caller's position stands.
    if (found != c.corners.end())
        return found->second;
    Corner k;
    k.vertex = mesh_.addVertex(position);
    // A placeholder until pack() fills it in. pack() uses one index for st_ and the mesh's uvs, so
    // uvs may be added to the mesh only together with these two entries.
    k.uv = mesh_.addUv({0.0, 0.0});
    st_.push_back(st);
    uvChart_.push_back(chart);
    c.low = {std::min(c.low.x, st.x), std::min(c.low.y, st.y)};
    c.high = {std::max(c.high.x, st.x), std::max(c.high.y, st.y)};
    c.corners[key] = k;
    return k;
}

void Atlas::triangle(int chart, const Corner& a, const Corner& b, const Corner& c, int materialId)
{
    mesh_.addTriangle(a.vertex, b.vertex, c.vertex, a.uv, b.uv, c.uv, materialId);
    Tri t;
    t.chart = chart;
    t.v[0] = a.vertex, t.v[1] = b.vertex, t.v[2] = c.vertex;
    t.t[0] = a.uv, t.t[1] = b.uv, t.t[2] = c.uv;
    // Kept beside the mesh's own copy because paint() also needs the chart.
    tris_.push_back(t);
}

void Atlas::quad(int chart, const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec2& s0,
                 const Vec2& s1, const Vec2& s2, const Vec2& s3, int materialId)
{
    // Split along the diagonal from p0 to p2; both triangles keep the winding of the four points.
    const Corner a = corner(chart, p0, s0), b = corner(chart, p1, s1), c = corner(chart, p2, s2),
                 d = corner(chart, p3, s3);
    triangle(chart, a, b, c, materialId);
    triangle(chart, a, c, d, materialId);
}

void Atlas::rectangle(int chart, const Vec3& origin, const Vec3& sAxis, const Vec3& tAxis, double sLength,
                      double tLength, double cell, const Vec2& stOrigin, int materialId)
{
    // The cell size is an upper limit: a length of 5 with cells of 2 gives 3 columns of 5/3. The
    // small subtraction absorbs rounding, so a quotient of 3.0000000001 gives 3 columns, not 4.
    const int ns = std::max(1, static_cast<int>(std::ceil(sLength / cell - 1e-9)));
    const int nt = std::max(1, static_cast<int>(std::ceil(tLength / cell - 1e-9)));
    for (int j = 0; j < nt; j++) {
        for (int i = 0; i < ns; i++) {
            // Computed from the index rather than by adding steps, so the end of one cell equals
            // the start of the next and corner() finds the shared corner.
            const double s0 = sLength * i / ns, s1 = sLength * (i + 1) / ns;
            const double t0 = tLength * j / nt, t1 = tLength * (j + 1) / nt;
            auto p = [&](double s, double t) { return origin + sAxis * s + tAxis * t; };
            auto st = [&](double s, double t) { return Vec2(stOrigin.x + s, stOrigin.y + t); };
            quad(chart, p(s0, t0), p(s1, t0), p(s1, t1), p(s0, t1), st(s0, t0), st(s1, t0), st(s1, t1), st(s0, t1),
                 materialId);
        }
    }
}

// Tries one scale and reports whether the charts fit. It overwrites the chart rectangles as it
// goes, so after a failure they hold a mix of old and new values.
bool Atlas::place(double scale, int width, int height, int gutter)
{
    std::vector<int> order(charts_.size());
    for (size_t i = 0; i < order.size(); i++) {
        Chart& c = charts_[i];
        // The gutter is added on both sides: a span of 2.5 at scale 10 with a gutter of 2 takes 25
        // + 4 = 29 texels.
        c.width = static_cast<int>(std::ceil((c.high.x - c.low.x) * scale)) + 2 * gutter;
        c.height = static_cast<int>(std::ceil((c.high.y - c.low.y) * scale)) + 2 * gutter;
        order[i] = static_cast<int>(i);
        if (c.width > width || c.height > height)
            return false;
    }
    // Tallest first, so the first chart on a shelf sets its height. The stable sort keeps charts
    // of equal height in creation order, which makes the layout repeatable.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return charts_[a].height > charts_[b].height; });
    // Shelves, filled left to right.
    int x = 0, y = 0, shelf = 0;
    for (int index : order) {
        Chart& c = charts_[index];
        if (x + c.width > width) {
            y += shelf;
            x = 0;
            shelf = 0;
        }
        if (y + c.height > height)
            return false;
        c.x = x;
        c.y = y;
        x += c.width;
        shelf = std::max(shelf, c.height);
    }
    return true;
}

// Searches for a large scale at which all charts fit: doubling finds an upper bound, halving the
// interval then narrows it. Returns false without charts, or when even a tiny scale fails because
// the gutters alone take too much room.
bool Atlas::pack(int width, int height, int gutter)
{
    if (charts_.empty())
        return false;
    double lo = 0.0, hi = 1.0;
    while (place(hi, width, height, gutter) && hi < 1e6)
        hi *= 2.0;
    lo = hi / 2.0;
    // Reached without a tested lower bound when scale 1 already failed: hi is then 1 and lo 0.5.
    // If 0.5 fails too, the search starts from 0.
    if (!place(lo, width, height, gutter)) {
        lo = 0.0;
        if (!place(1e-6, width, height, gutter))
            return false;
    }
    for (int i = 0; i < 40; i++) {
        const double mid = (lo + hi) * 0.5;
        // lo moves only to scales that fitted, and hi only to ones that did not.
        if (place(mid, width, height, gutter))
            lo = mid;
        else
            hi = mid;
    }
    // The last attempt may have failed and left rectangles from another scale, so the layout is
    // made once more at the chosen one.
    place(lo, width, height, gutter);
    scale_ = lo;
    width_ = width;
    height_ = height;
    gutter_ = gutter;
    for (size_t k = 0; k < st_.size(); k++) {
        const Chart& c = charts_[uvChart_[k]];
        // t runs up the image; the file's v counts from the bottom row.
        const double x = c.x + gutter + (st_[k].x - c.low.x) * scale_;
        // The chart's highest t lands just below the upper gutter, at the smallest y. The next
        // line flips again, so y = 0 becomes v = 1.
        const double y = c.y + gutter + (c.high.y - st_[k].y) * scale_;
        mesh_.uvs[k] = {x / width, 1.0 - y / height};
    }
    return true;
}

// Needs a layout from pack() and an image at least that large. Texels without an owner, such as
// those between charts, keep what the image held.
void Atlas::paint(Image& image, const std::function<Colour(const SurfaceSample&)>& pattern) const
{
    const int w = width_, h = height_;
    // Every texel of a chart's rectangle is painted from one of the chart's
    // triangles: the one that covers its centre, else the nearest one found by
    // growing outward from the covered texels (extrapolating its plane).
    std::vector<int> owner(static_cast<size_t>(w) * h, -1);
    std::vector<int> rectChart(static_cast<size_t>(w) * h, -1);
    for (size_t ci = 0; ci < charts_.size(); ci++) {
        const Chart& c = charts_[ci];
        for (int y = c.y; y < c.y + c.height && y < h; y++)
            for (int x = c.x; x < c.x + c.width && x < w; x++)
                rectChart[static_cast<size_t>(y) * w + x] = static_cast<int>(ci);
    }
    // The reverse of the last step in pack(): uv back to image coordinates, with y running down.
    auto texel = [&](int uv) { return Vec2(mesh_.uvs[uv].x * w, (1.0 - mesh_.uvs[uv].y) * h); };
    std::deque<int> frontier;
    for (size_t ti = 0; ti < tris_.size(); ti++) {
        const Tri& t = tris_[ti];
        const Vec2 a = texel(t.t[0]), b = texel(t.t[1]), c = texel(t.t[2]);
        const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        // The weights divide by this area, here and in the final loop, so a triangle without area
        // must never become an owner.
        if (std::fabs(area) < 1e-12)
            continue;
        const int x0 = std::max(0, floorInt(std::min({a.x, b.x, c.x}))), x1 = std::min(w - 1, floorInt(std::max({a.x, b.x, c.x})));
        const int y0 = std::max(0, floorInt(std::min({a.y, b.y, c.y}))), y1 = std::min(h - 1, floorInt(std::max({a.y, b.y, c.y})));
        for (int y = y0; y <= y1; y++) {
            for (int x = x0; x <= x1; x++) {
                const double px = x + 0.5, py = y + 0.5;
                // Dividing by the signed area makes the weights positive inside for either
                // winding.
                const double w0 = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
                const double w1 = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
                const double w2 = 1.0 - w0 - w1;
                // The tolerance keeps a centre on a shared edge from being rejected by both
                // triangles. Both may accept it, and the first one added wins.
                if (w0 < -1e-9 || w1 < -1e-9 || w2 < -1e-9)
                    continue;
                const size_t i = static_cast<size_t>(y) * w + x;
                if (owner[i] < 0 && rectChart[i] == t.chart) {
                    owner[i] = static_cast<int>(ti);
                    frontier.push_back(static_cast<int>(i));
                }
            }
        }
    }
    // Spreads in rings from the covered texels through the rest of the rectangle, gutter included.
    // The chart comparison stops it at the border of a neighbouring chart.
    while (!frontier.empty()) {
        const int i = frontier.front();
        frontier.pop_front();
        const int x = i % w, y = i / w;
        static const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
        for (int k = 0; k < 4; k++) {
            const int nx = x + dx[k], ny = y + dy[k];
            if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                continue;
            const size_t n = static_cast<size_t>(ny) * w + nx;
            if (owner[n] < 0 && rectChart[n] >= 0 && rectChart[n] == tris_[owner[i]].chart) {
                owner[n] = owner[i];
                frontier.push_back(static_cast<int>(n));
            }
        }
    }
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const int ti = owner[static_cast<size_t>(y) * w + x];
            if (ti < 0)
                continue;
            const Tri& t = tris_[ti];
            const Vec2 a = texel(t.t[0]), b = texel(t.t[1]), c = texel(t.t[2]);
            const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
            const double px = x + 0.5, py = y + 0.5;
            // For texels reached by growing, a weight may be negative or above 1; position and st
            // then continue past the triangle's edge.
            const double w0 = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
            const double w1 = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
            const double w2 = 1.0 - w0 - w1;
            SurfaceSample s;
            const Vec3& p0 = mesh_.positions[t.v[0]];
            const Vec3& p1 = mesh_.positions[t.v[1]];
            const Vec3& p2 = mesh_.positions[t.v[2]];
            s.position = p0 * w0 + p1 * w1 + p2 * w2;
            s.st = st_[t.t[0]] * w0 + st_[t.t[1]] * w1 + st_[t.t[2]] * w2;
            // One flat normal per triangle, its side given by the order of the corners.
            s.normal = cross(p1 - p0, p2 - p0).normalized();
            s.chart = t.chart;
            s.pattern = charts_[t.chart].pattern;
            image.at(x, y) = pattern(s);
        }
    }
}

}  // namespace scenegen
