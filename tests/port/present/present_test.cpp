// The picture's rectangle and the renderer path's CPU effects, without SDL
// devices: the map and the integer pass against models written here straight
// from the formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "port/present/present.h"
#include "port/present/present_effects.h"

namespace {

using port::EffectGeometry;

TEST(FitPicture, RectanglesByShapeAndScaling) {
    struct Case {
        int ow, oh, pw, ph;
        port::Shape shape;
        port::Scaling scaling;
        SDL_FRect want;
    };
    const Case cases[] = {
        // 4:3 sharp fills the height; whole pixels keeps 4 x 224 rows.
        {1920, 1080, 384, 224, port::kShapeFourThree, port::kScalingSharp, {240, 0, 1440, 1080}},
        {1920, 1080, 384, 224, port::kShapeFourThree, port::kScalingWholePixels, {362, 92, 1195, 896}},
        {1920, 1080, 512, 224, port::kShapeWide, port::kScalingSharp, {0, 0, 1920, 1080}},
        {1920, 1080, 384, 224, port::kShapeSquarePixels, port::kScalingWholePixels, {192, 92, 1536, 896}},
        // Fill: whole rows when asked, else the whole output.
        {1000, 1000, 384, 224, port::kShapeFill, port::kScalingWholePixels, {0, 52, 1000, 896}},
        {1000, 1000, 384, 224, port::kShapeFill, port::kScalingSharp, {0, 0, 1000, 1000}},
        {1000, 100, 384, 224, port::kShapeFill, port::kScalingWholePixels, {0, 0, 1000, 100}},
        // No whole multiple fits (too low, or too narrow even at one): scaled.
        {300, 200, 384, 224, port::kShapeFourThree, port::kScalingWholePixels,
         {(300 - 200 * 1.3333334f) / 2, 0, 200 * 1.3333334f, 200}},
        {200, 1000, 384, 224, port::kShapeFourThree, port::kScalingWholePixels, {0, 425, 200, 150}},
        // Wide, narrow output: full width, height from the aspect.
        {1000, 1000, 512, 224, port::kShapeWide, port::kScalingSmooth, {0, 218.75f, 1000, 562.5f}},
    };
    for (const Case& c : cases) {
        const SDL_FRect r = port::FitPicture(c.ow, c.oh, c.pw, c.ph, c.shape, c.scaling);
        SCOPED_TRACE(testing::Message() << c.ow << "x" << c.oh << " picture " << c.pw << "x" << c.ph << " shape "
                                        << c.shape << " scaling " << c.scaling);
        EXPECT_NEAR(r.x, c.want.x, 0.01f);
        EXPECT_NEAR(r.y, c.want.y, 0.01f);
        EXPECT_NEAR(r.w, c.want.w, 0.01f);
        EXPECT_NEAR(r.h, c.want.h, 0.01f);
    }
}

TEST(FitPicture, PictureShapeRatios) {
    EXPECT_FLOAT_EQ(port::PictureShape(512, 224, port::kShapeFourThree, 0.0f), 1.7777778f);
    EXPECT_FLOAT_EQ(port::PictureShape(384, 224, port::kShapeFourThree, 0.0f), 1.3333334f);
    EXPECT_FLOAT_EQ(port::PictureShape(512, 224, port::kShapeWide, 0.0f), 1.7777778f);
    EXPECT_FLOAT_EQ(port::PictureShape(384, 224, port::kShapeSquarePixels, 0.0f), 1.7142857f);
    EXPECT_FLOAT_EQ(port::PictureShape(384, 224, port::kShapeFill, 1.6f), 1.6f);
}

// The map's formulas in double precision, as a position (cell + weight / 255)
// so that a block boundary falling either side of a rounding still agrees.
struct ModelEntry {
    bool black = false;
    double x = 0, y = 0;  // filtered source position per axis
    double brightness = 255;
};

double ModelAxis(double position, int scale, int size) {
    const double factor = std::max(scale, 1);
    const double pixel = std::floor(position);
    const double within = position - pixel - 0.5;
    const double flat = 0.5 - 0.5 / factor;
    double at = (within - std::clamp(within, -flat, flat)) * factor + pixel;
    return std::clamp(at, 0.0, double(size - 1));
}

ModelEntry Model(const EffectGeometry& g, int i, int j) {
    ModelEntry m;
    const double u = (i + 0.5) * 2 / g.outputWidth - 1, v = (j + 0.5) * 2 / g.outputHeight - 1;
    double x = u, y = v;
    if (g.curvature) {
        x = u * (1 + 0.035 * v * v);
        y = v * (1 + 0.035 * u * u);
        if (std::fabs(x) > 1 || std::fabs(y) > 1) {
            m.black = true;
            return m;
        }
    }
    m.x = ModelAxis((x + 1) * g.pictureWidth / 2, g.scaleX, g.pictureWidth);
    m.y = ModelAxis((y + 1) * g.pictureHeight / 2, g.scaleY, g.pictureHeight);
    if (g.crt) {
        const double e = std::fabs(u) < std::fabs(v) ? v : u;
        const double k = g.crt == 1 ? 0.14 : 0.24;
        m.brightness = (0.93 + 0.07 * std::sin(M_PI * m.y)) * (1 - e * e * k) * 255;
    }
    return m;
}

struct Unpacked {
    int index, weightX, weightY, brightness;
    bool inside;
};

Unpacked Unpack(uint64_t e) {
    return {int(e & port::kEffectIndexMask), int(e >> port::kEffectWeightXShift & 0xFF),
            int(e >> port::kEffectWeightYShift & 0xFF), int(e >> port::kEffectBrightnessShift & 0xFF),
            (e & port::kEffectInside) != 0};
}

TEST(EffectMap, EntriesFollowTheGeometry) {
    const EffectGeometry geometries[] = {
        // 4.5 times across and down: seams between flat blocks.
        {18, 18, 4, 4, 0, false, 5, 5},
        {90, 61, 24, 16, 1, true, 4, 4},
        {143, 77, 20, 11, 2, true, 8, 7},
        {143, 77, 20, 11, 2, false, 1, 1},  // smooth: plain bilinear positions
        {50, 40, 60, 50, 2, true, 1, 1},    // smaller than the picture
    };
    for (const EffectGeometry& g : geometries) {
        std::vector<uint64_t> map;
        port::BuildEffectMap(g, map);
        ASSERT_EQ(map.size(), size_t(g.outputWidth) * g.outputHeight);
        for (int j = 0; j < g.outputHeight; ++j) {
            for (int i = 0; i < g.outputWidth; ++i) {
                SCOPED_TRACE(testing::Message() << "output " << g.outputWidth << "x" << g.outputHeight << " pixel "
                                                << i << "," << j);
                const uint64_t entry = map[size_t(j) * g.outputWidth + i];
                ASSERT_EQ(entry, port::EffectMapEntry(g, i, j));
                const ModelEntry m = Model(g, i, j);
                if (m.black) {
                    ASSERT_EQ(entry, 0u);
                    continue;
                }
                const Unpacked e = Unpack(entry);
                ASSERT_TRUE(e.inside);
                const int column = e.index % g.pictureWidth, row = e.index / g.pictureWidth;
                // The block's top-left pixel always has a right and a lower neighbour.
                ASSERT_LE(column, g.pictureWidth - 2);
                ASSERT_LE(row, g.pictureHeight - 2);
                ASSERT_NEAR(column + e.weightX / 255.0, m.x, 0.6 / 255 + 1e-4);
                ASSERT_NEAR(row + e.weightY / 255.0, m.y, 0.6 / 255 + 1e-4);
                ASSERT_NEAR(e.brightness, m.brightness, 0.6);
            }
        }
    }
}

TEST(EffectMap, ChosenPixels) {
    // 4 pixels onto 18 with sharp scaling (factor 5): output column 4 sits on
    // the seam between source columns 0 and 1, half way; column 2 is flat.
    const EffectGeometry g{18, 18, 4, 4, 0, false, 5, 5};
    Unpacked seam = Unpack(port::EffectMapEntry(g, 4, 2));
    EXPECT_EQ(seam.index, 0);
    EXPECT_EQ(seam.weightX, 128);  // lroundf(0.5 x 255)
    EXPECT_EQ(seam.weightY, 0);
    EXPECT_EQ(seam.brightness, 255);
    Unpacked flat = Unpack(port::EffectMapEntry(g, 2, 17));  // x 0.56, y 3.89: flat in the last row
    EXPECT_EQ(flat.index, 2 * 4 + 0);                        // the block's top row stops at h - 2
    EXPECT_EQ(flat.weightX, 0);
    EXPECT_EQ(flat.weightY, 255);

    // Curvature: every corner is black, the centre is not.
    const EffectGeometry curved{64, 48, 16, 12, 2, true, 4, 4};
    for (auto [i, j] : {std::pair{0, 0}, {63, 0}, {0, 47}, {63, 47}}) EXPECT_EQ(port::EffectMapEntry(curved, i, j), 0u);
    EXPECT_NE(port::EffectMapEntry(curved, 32, 24), 0u);

    // Brightness: strong CRT at the centre of a flat row is the scanline's
    // 0.93 (sin of a whole row is 0); at the left edge the vignette takes 24%.
    const EffectGeometry crt{40, 40, 8, 8, 2, false, 5, 5};
    // (u, v) = (0.025, 0.125): the larger one, v, is the edge distance.
    EXPECT_EQ(Unpack(port::EffectMapEntry(crt, 20, 22)).brightness, std::lround(0.93 * (1 - 0.125 * 0.125 * 0.24) * 255));
    const double u = (0.5 * 2) / 40 - 1;
    EXPECT_EQ(Unpack(port::EffectMapEntry(crt, 0, 22)).brightness, std::lround(0.93 * (1 - u * u * 0.24) * 255));
}

// The integer pass as the formulas say it, one pixel at a time.
uint32_t ModelPixel(uint64_t entry, const std::vector<uint32_t>& p, int w, int h, int crt) {
    if (entry == 0) return 0;
    const Unpacked e = Unpack(entry);
    const int s = e.index, a = e.weightX, b = e.weightY, L = e.brightness;
    const int x = s % w, y = s / w;
    const int right = w > 1 ? 1 : 0, down = h > 1 ? w : 0;
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        auto P = [&](int i) { return int(p[size_t(i)] >> (8 * c) & 0xFF); };
        const int top = (P(s) * (255 - a) + P(s + right) * a + 127) / 255;
        const int bottom = (P(s + down) * (255 - a) + P(s + down + right) * a + 127) / 255;
        const int value = ((255 - b) * top + b * bottom + 127) / 255;
        int channel;
        if (crt == 0) {
            channel = value * L / 255;
        } else {
            const int left = std::max(x - 1, 0) + y * w, rightOne = std::min(x + 1, w - 1) + y * w;
            const int up = x + std::max(y - 1, 0) * w, under = x + std::min(y + 1, h - 1) * w;
            const int avg = (P(left) + P(rightOne) + P(up) + P(under)) >> 2;
            const int mix = crt == 1 ? 10 : 19;
            const int mixed = (value * (100 - mix) + avg * mix + 50) / 100;
            channel = mixed * L / 255;
            if (c != x % 3) channel = channel * 240 / 255;
        }
        out |= uint32_t(channel) << (8 * c);
    }
    return out;
}

std::vector<uint32_t> RandomPicture(int w, int h, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> picture(size_t(w) * h);
    for (uint32_t& px : picture) px = random();  // the top byte too: it must not leak through
    return picture;
}

TEST(EffectMap, PassMatchesTheFormulas) {
    const EffectGeometry geometries[] = {
        {90, 61, 24, 16, 0, true, 4, 4},  {90, 61, 24, 16, 1, false, 4, 4}, {90, 61, 24, 16, 2, true, 4, 4},
        {143, 77, 20, 11, 1, true, 1, 1}, {50, 40, 60, 50, 2, false, 1, 1},
        // One pixel across or down: no neighbour to read past.
        {31, 19, 5, 4, 2, true, 7, 5},  // an odd number of output pixels
        {30, 20, 1, 5, 2, true, 30, 4},   {30, 20, 7, 1, 1, false, 5, 20},  {9, 9, 1, 1, 2, true, 9, 9},
    };
    for (const EffectGeometry& g : geometries) {
        SCOPED_TRACE(testing::Message() << "picture " << g.pictureWidth << "x" << g.pictureHeight << " crt " << g.crt
                                        << " curvature " << g.curvature);
        const std::vector<uint32_t> picture = RandomPicture(g.pictureWidth, g.pictureHeight, 7u + g.crt);
        std::vector<uint64_t> map;
        port::BuildEffectMap(g, map);
        // The pass this processor runs and the plain one other processors run.
        for (auto pass : {port::ApplyEffectMap, port::ApplyEffectMapPortable}) {
            std::vector<uint32_t> bloom, out(map.size(), 0xDEADBEEF);
            pass(map.data(), map.size(), picture.data(), g.pictureWidth, g.pictureHeight, g.crt, bloom, out.data());
            for (size_t i = 0; i < map.size(); ++i)
                ASSERT_EQ(out[i], ModelPixel(map[i], picture, g.pictureWidth, g.pictureHeight, g.crt))
                    << "pixel " << i << (pass == port::ApplyEffectMap ? "" : " (plain pass)");
        }
    }
}

TEST(EffectMap, MaskFollowsTheSourceColumn) {
    // Flat grey: each output pixel keeps full strength in the channel its
    // block's source column picks (column mod 3) and loses 15/255 in the others.
    const int w = 9, h = 2;
    const std::vector<uint32_t> grey(size_t(w) * h, 0xC8C8C8);
    const EffectGeometry g{29, 7, w, h, 1, false, 4, 4};
    std::vector<uint64_t> map;
    port::BuildEffectMap(g, map);
    std::vector<uint32_t> bloom, out(map.size());
    port::ApplyEffectMap(map.data(), map.size(), grey.data(), w, h, 1, bloom, out.data());
    bool seen[3] = {};
    for (size_t i = 0; i < map.size(); ++i) {
        const Unpacked e = Unpack(map[i]);
        const int full = 200 * e.brightness / 255, masked = full * 240 / 255;
        const int phase = (e.index % w) % 3;
        seen[phase] = true;
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(int(out[i] >> (8 * c) & 0xFF), c == phase ? full : masked) << "pixel " << i << " channel " << c;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

TEST(EffectMap, PresenterKeepsTheMapUntilSomethingChanges) {
    port::Presenter presenter;
    presenter.crt = 1;
    presenter.curvature = true;
    const std::vector<uint32_t> picture = RandomPicture(24, 16, 3);
    const SDL_FRect rect{10, 5, 89.5f, 60.2f};  // W x H = 90 x 61
    bool rebuilt = false;
    ASSERT_TRUE(presenter.Effects(picture.data(), 24, 16, rect, rebuilt));
    EXPECT_TRUE(rebuilt);  // the first frame always builds it
    EXPECT_EQ(presenter.effectPixels.size(), 90u * 61u);
    const std::vector<uint64_t> first = presenter.map;

    ASSERT_TRUE(presenter.Effects(picture.data(), 24, 16, rect, rebuilt));
    EXPECT_FALSE(rebuilt);

    presenter.crt = 2;  // only the CRT level
    ASSERT_TRUE(presenter.Effects(picture.data(), 24, 16, rect, rebuilt));
    EXPECT_TRUE(rebuilt);
    EXPECT_NE(presenter.map, first);

    // Each of the other inputs alone rebuilds it too; then it stays.
    presenter.scaling = port::kScalingSmooth;
    ASSERT_TRUE(presenter.Effects(picture.data(), 24, 16, rect, rebuilt));
    EXPECT_TRUE(rebuilt);
    presenter.curvature = false;
    ASSERT_TRUE(presenter.Effects(picture.data(), 24, 16, rect, rebuilt));
    EXPECT_TRUE(rebuilt);
    ASSERT_TRUE(presenter.Effects(picture.data(), 24, 16, rect, rebuilt));
    EXPECT_FALSE(rebuilt);

    // The output is the pass over the map with the presenter's settings.
    EffectGeometry g{90, 61, 24, 16, 2, false, 1, 1};
    std::vector<uint64_t> map;
    port::BuildEffectMap(g, map);
    EXPECT_EQ(presenter.map, map);
    for (size_t i = 0; i < map.size(); ++i)
        ASSERT_EQ(presenter.effectPixels[i], ModelPixel(map[i], picture, 24, 16, 2)) << "pixel " << i;

    // A new rectangle size and a new picture size rebuild it as well.
    ASSERT_TRUE(presenter.Effects(picture.data(), 24, 16, SDL_FRect{0, 0, 91, 61}, rebuilt));
    EXPECT_TRUE(rebuilt);
    ASSERT_TRUE(presenter.Effects(picture.data(), 16, 24, SDL_FRect{0, 0, 91, 61}, rebuilt));
    EXPECT_TRUE(rebuilt);
}

TEST(EffectMap, PictureTooLargeForTheIndexTakesNoEffects) {
    // 1025 x 1024 pixels is past the 20-bit index; the menu's 1194 x 672 fits.
    port::Presenter presenter;
    presenter.crt = 2;
    bool rebuilt = true;
    std::vector<uint32_t> big(size_t(1025) * 1024, 0x808080);
    EXPECT_FALSE(presenter.Effects(big.data(), 1025, 1024, SDL_FRect{0, 0, 64, 64}, rebuilt));
    EXPECT_FALSE(rebuilt);
    EXPECT_TRUE(presenter.effectPixels.empty());
    std::vector<uint32_t> menu(size_t(1194) * 672, 0x808080);
    EXPECT_TRUE(presenter.Effects(menu.data(), 1194, 672, SDL_FRect{0, 0, 64, 36}, rebuilt));
    EXPECT_TRUE(rebuilt);
}

}  // namespace
