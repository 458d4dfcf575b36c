/*
 * Sizes a baked map and spreads its light from covered texels into the empty ones. The filling is
 * a breadth-first flood over a working copy of the coverage, settling one ring before gathering
 * the next. The covered flags stay untouched, so they still tell baked texels from filled ones
 * afterwards.
 */
#include "tools/lightbake/irradiance_map.h"

#include "tools/lightbake/bake_math.h"

namespace lightbake {

void IrradianceMap::resize(int w, int h)
{
    width = w;
    height = h;
    // Old contents are overwritten too, so a reused map starts black and uncovered.
    texels.assign(static_cast<size_t>(w) * h, Float3());
    underlay.assign(static_cast<size_t>(w) * h, Float3());
    covered.assign(static_cast<size_t>(w) * h, 0);
}

void IrradianceMap::fillUncovered()
{
    const size_t count = static_cast<size_t>(width) * height;
    if (count == 0)
        return;
    // 0 empty, 1 filled, 2 queued for the current ring.
    std::vector<uint8_t> state(covered.begin(), covered.end());
    bool any = false;
    for (uint8_t s : state)
        any = any || s;
    if (!any)
        return;

    auto neighbour = [&](int x, int y, int dx, int dy) {
        // Adding the size first keeps the left side of % from going negative: x = 0, dx = -1 and
        // width 8 give 7, the far column.
        const int nx = (x + dx + width) % width;
        const int ny = (y + dy + height) % height;
        return static_cast<size_t>(ny) * width + nx;
    };

    // The first ring: empty texels beside a covered one, in image order.
    std::vector<size_t> ring;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const size_t i = static_cast<size_t>(y) * width + x;
            if (state[i] != 0)
                continue;
            // d walks the 3 x 3 block row by row: 4 is the texel itself, and the odd numbers are
            // its four sides.
            for (int d = 0; d < 9; d++) {
                if (d != 4 && state[neighbour(x, y, d % 3 - 1, d / 3 - 1)] == 1) {
                    ring.push_back(i);
                    state[i] = 2;
                    break;
                }
            }
        }
    }

    std::vector<Float3> values;
    std::vector<Float3> underlays;
    std::vector<size_t> next;
    while (!ring.empty()) {
        // Values from the texels filled before this ring only, so the order within a
        // ring does not matter. Side neighbours weigh twice the diagonal ones.
        values.resize(ring.size());
        underlays.resize(ring.size());
        for (size_t r = 0; r < ring.size(); r++) {
            const int x = static_cast<int>(ring[r] % width);
            const int y = static_cast<int>(ring[r] / width);
            Float3 sum, under;
            float weight = 0.0f;
            for (int d = 0; d < 9; d++) {
                if (d == 4)
                    continue;
                const size_t n = neighbour(x, y, d % 3 - 1, d / 3 - 1);
                if (state[n] != 1)
                    continue;
                const float w = (d % 2 == 1) ? 2.0f : 1.0f;
                sum = sum + texels[n] * w;
                under = under + underlay[n] * w;
                weight += w;
            }
            // The weight is above zero, since a texel is queued only beside a filled one. A side
            // neighbour of 0.9 and a diagonal one of 0.3 give (2 * 0.9 + 0.3) / 3 = 0.7.
            values[r] = sum * (1.0f / weight);
            underlays[r] = under * (1.0f / weight);
        }
        next.clear();
        for (size_t r = 0; r < ring.size(); r++) {
            texels[ring[r]] = values[r];
            underlay[ring[r]] = underlays[r];
            state[ring[r]] = 1;
        }
        for (size_t r = 0; r < ring.size(); r++) {
            const int x = static_cast<int>(ring[r] % width);
            const int y = static_cast<int>(ring[r] / width);
            for (int d = 0; d < 9; d++) {
                const size_t n = neighbour(x, y, d % 3 - 1, d / 3 - 1);
                if (d != 4 && state[n] == 0) {
                    // Marked at once, so that a texel with several filled neighbours is not queued
                    // twice.
                    state[n] = 2;
                    next.push_back(n);
                }
            }
        }
        ring.swap(next);
    }
}

}  // namespace lightbake
