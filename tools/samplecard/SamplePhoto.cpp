/*
 * Paints a synthetic landscape from a seed. Ridge lines, sun, buildings and two noise grids are
 * drawn from one random sequence first; then each pixel is coloured as sky, far hill or ground by
 * comparing its row with the two ridge lines of its column, and the buildings are painted over the
 * result. The order of the random draws is part of the picture: adding, removing or moving one
 * changes everything drawn after it.
 */
#include "SampleEncoders.h"
#include "SampleRandom.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Rgb {
    float r, g, b;
};

Rgb mix(Rgb a, Rgb b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Smooth value noise on a coarse grid, evaluated one row at a time (bilinear, cheap per pixel).
class RowNoise {
public:
    // Two extra columns and rows let row() read the neighbour beyond the last pixel. Width 100
    // with cell 8 gives 14 columns; pixel 99 lies in column 12 and also reads column 13, the last
    // one.
    RowNoise(int width, int height, int cell, SampleRandom& random)
        : m_cell(cell), m_columns(width / cell + 2), m_rows(height / cell + 2), m_grid(size_t(m_columns * m_rows))
    {
        for (float& v : m_grid)
            v = float(random.unit());
    }

    // Fills row (width values in [0, 1]) for image row y.
    void row(int y, std::vector<float>& out) const
    {
        // Row 10 with cell 4 lies in grid row 2 with fy 0.5, halfway between grid rows 2 and 3.
        const int gy = y / m_cell;
        const float fy = float(y % m_cell) / float(m_cell);
        const float* a = &m_grid[size_t(gy * m_columns)];
        const float* b = a + m_columns;
        // The size of out sets how many pixels are computed, so it must not exceed the width given
        // to the constructor.
        for (size_t x = 0; x < out.size(); ++x) {
            const int gx = int(x) / m_cell;
            const float fx = float(int(x) % m_cell) / float(m_cell);
            const float top = a[gx] + (a[gx + 1] - a[gx]) * fx;
            const float bottom = b[gx] + (b[gx + 1] - b[gx]) * fx;
            out[x] = top + (bottom - top) * fy;
        }
    }

private:
    int m_cell;
    int m_columns;
    int m_rows;
    std::vector<float> m_grid;
};

struct Building {
    int left, right, top, bottom;
    Rgb wall;
    int windowStep;
};

quint8 clampByte(float v)
{
    // Clamped before the conversion, since a float outside the byte's range has no defined result;
    // fractions are cut off.
    return quint8(std::clamp(v, 0.0f, 255.0f));
}

}

namespace SampleEncoders {

QImage photo(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB888);
    // A size QImage cannot allocate ends here, before width is used to size the vectors.
    if (image.isNull())
        return image;
    SampleRandom random(seed);
    const float w = float(width);
    const float h = float(height);

    // Between -20 and 20; a positive value adds red and takes away blue in the sky.
    const float warmth = float(random.unit()) * 40.0f - 20.0f;
    const Rgb skyTop{35.0f + warmth * 0.3f, 85.0f, 165.0f - warmth * 0.5f};
    const Rgb skyHorizon{205.0f + warmth, 212.0f, 225.0f - warmth};
    const Rgb farHill{95.0f, 115.0f, 140.0f};
    const Rgb groundNear{70.0f + warmth, 105.0f, 45.0f};
    const Rgb groundFar{120.0f + warmth, 135.0f, 80.0f};

    // Ridge lines: a few sines per layer, with seeded phases.
    const size_t columns = static_cast<size_t>(width);
    std::vector<int> farLine(columns), nearLine(columns);
    const float p1 = float(random.unit()) * 6.283f, p2 = float(random.unit()) * 6.283f;
    const float p3 = float(random.unit()) * 6.283f, p4 = float(random.unit()) * 6.283f;
    for (int x = 0; x < width; ++x) {
        const float u = float(x) / w;
        // For a height of 1000 the far ridge stays between about rows 375 and 565, and the near
        // one between about 598 and 722, so the two do not cross.
        farLine[size_t(x)] = int(h * (0.47f + 0.07f * std::sin(u * 5.1f + p1) + 0.025f * std::sin(u * 23.0f + p2)));
        nearLine[size_t(x)] = int(h * (0.66f + 0.05f * std::sin(u * 3.3f + p3) + 0.012f * std::sin(u * 41.0f + p4)));
    }

    const float sunX = w * (0.18f + 0.15f * float(random.unit()));
    const float sunY = h * (0.16f + 0.08f * float(random.unit()));
    const float sunRadius = h * 0.05f;
    const float glowRadius = sunRadius * 4.0f;

    std::vector<Building> buildings;
    // Three to six buildings.
    const int buildingCount = 3 + random.below(4);
    for (int i = 0; i < buildingCount; ++i) {
        Building b;
        const int bw = int(w * (0.04f + 0.05f * float(random.unit())));
        b.left = int(w * (0.40f + 0.55f * float(random.unit())));
        b.right = std::min(width, b.left + bw);
        // The foot sits slightly below the near ridge at the building's left edge, so that it does
        // not float above the ground.
        const int base = nearLine[size_t(std::min(b.left, width - 1))] + int(h * 0.02f);
        b.bottom = std::min(height, base);
        b.top = std::max(0, b.bottom - int(h * (0.10f + 0.16f * float(random.unit()))));
        const float shade = 90.0f + 110.0f * float(random.unit());
        b.wall = {shade, shade * 0.92f, shade * 0.85f};
        // The minimum matters for small pictures: at height 50 the product truncates to 0, and the
        // step is used as a divisor.
        b.windowStep = std::max(4, int(h * 0.018f));
        buildings.push_back(b);
    }

    // The cell sizes are divisors too, hence their lower bounds.
    const RowNoise coarse(width, height, std::max(4, width / 48), random);
    const RowNoise fine(width, height, std::max(2, width / 300), random);
    std::vector<float> coarseRow(columns), fineRow(columns);
    SampleRandom grain(seed ^ 0x5bd1e995u);

    for (int y = 0; y < height; ++y) {
        coarse.row(y, coarseRow);
        fine.row(y, fineRow);
        uchar* line = image.scanLine(y);
        const float sky = std::min(1.0f, float(y) / (h * 0.55f));
        // Squaring keeps the upper sky dark for longer: halfway down the gradient only a quarter
        // of the horizon colour is mixed in.
        const Rgb skyColour = mix(skyTop, skyHorizon, sky * sky);
        const float dy = float(y) - sunY;
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(x);
            Rgb c;
            // Brightness factor from 0.8 to 1.2 for land; the sky replaces it with 0.97 to 1.03 to
            // look smooth.
            float texture = 0.8f + 0.25f * coarseRow[i] + 0.15f * fineRow[i];
            if (y < farLine[i]) {
                c = skyColour;
                texture = 0.97f + 0.06f * coarseRow[i];
                const float dx = float(x) - sunX;
                // The cheap box test spares most sky pixels the square root. The glow's weight is
                // 0.45 at the sun's edge and fades to 0 at glowRadius.
                if (std::abs(dx) < glowRadius && std::abs(dy) < glowRadius) {
                    const float d = std::sqrt(dx * dx + dy * dy);
                    if (d < sunRadius)
                        c = {255.0f, 250.0f, 225.0f};
                    else if (d < glowRadius)
                        c = mix(c, Rgb{255.0f, 235.0f, 190.0f}, 0.6f * (1.0f - d / glowRadius));
                }
            } else if (y < nearLine[i]) {
                // The haze at the ridge is gone 0.15 of the picture height below it, where depth
                // reaches 0.5.
                const float depth = float(y - farLine[i]) / (h * 0.3f);
                c = mix(mix(skyHorizon, farHill, 0.55f), farHill, std::min(1.0f, depth * 2.0f));
            } else {
                const float depth = float(y - nearLine[i]) / std::max(1.0f, h - float(nearLine[i]));
                c = mix(groundFar, groundNear, depth);
                // Furrows that widen towards the viewer.
                const int period = 3 + int(depth * 18.0f);
                if (((y - nearLine[i]) / period + x / (period * 8 + 1)) % 2 == 0)
                    texture *= 0.86f;
            }
            // From -8 to 7 and equal for the three channels, so the grain changes brightness
            // rather than hue.
            const float n = float(int(grain.next() & 15u) - 8);
            line[3 * x + 0] = clampByte(c.r * texture + n);
            line[3 * x + 1] = clampByte(c.g * texture + n);
            line[3 * x + 2] = clampByte(c.b * texture + n);
        }
    }

    // Later buildings cover earlier ones, and the grain sequence carries on from the last
    // landscape pixel.
    for (const Building& b : buildings) {
        for (int y = b.top; y < b.bottom; ++y) {
            uchar* line = image.scanLine(y);
            // Odd bands hold windows: with a step of 4, rows 4 to 7 and 12 to 15 below the top.
            // The columns follow the same rule.
            const bool windowRow = ((y - b.top) / b.windowStep) % 2 == 1;
            for (int x = b.left; x < b.right; ++x) {
                const bool window = windowRow && ((x - b.left) / b.windowStep) % 2 == 1;
                const bool lit = window && ((x / b.windowStep + y / b.windowStep) % 3 == 0);
                Rgb c = window ? (lit ? Rgb{240.0f, 220.0f, 150.0f} : Rgb{40.0f, 50.0f, 65.0f}) : b.wall;
                // Two darker columns give the left wall a hard edge.
                if (x - b.left < 2)
                    c = {c.r * 0.6f, c.g * 0.6f, c.b * 0.6f};
                const float n = float(int(grain.next() & 7u) - 4);
                line[3 * x + 0] = clampByte(c.r + n);
                line[3 * x + 1] = clampByte(c.g + n);
                line[3 * x + 2] = clampByte(c.b + n);
            }
        }
    }
    return image;
}

}
