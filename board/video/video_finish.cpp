/*
 * Repairs and dresses a drawn picture, mostly in the extra columns beside the game's own area.
 * Hole filling works on one line of pens, before they become colours. The finishing pass works on
 * whole rows of pixels, in a fixed order: flash redraw, fade, then squaring off. Each step sees
 * what the one before left, so a fade replaces redrawn margins, and squaring measures the faded
 * ones.
 */
#include <algorithm>
#include <bit>
#include <cstring>

#include "board/video/video.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ARCRUN_VIDEO_SSE2 1
#endif

namespace arcrun {
namespace {

// A pixel counts as part of a flash when it is near white.
inline bool Bright(uint32_t p) {
    // Red is the low byte, as ConvertColour packs it, so the limits are red 240, green 220 and
    // blue 170.
    return (p & 0xFF) >= 240 && ((p >> 8) & 0xFF) >= 220 && ((p >> 16) & 0xFF) >= 170;
}

// First column from i on whose pen is the background pen, or count.
inline int NextHole(const uint16_t* pens, int i, int count) {
#ifdef ARCRUN_VIDEO_SSE2
    const __m128i hole = _mm_set1_epi16(short(kBackgroundPen));
    for (; i + 8 <= count; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pens + i));
        const unsigned m = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(v, hole)));
        // The byte mask has two bits per pen, hence the halving: a lowest set bit of 6 means pen i
        // + 3.
        if (m) return i + std::countr_zero(m) / 2;
    }
#endif
    while (i < count && pens[i] != kBackgroundPen) ++i;
    return i;
}

constexpr int kFlashThreshold = 165;  // of 20 rows x 33 columns sampled

inline uint32_t Scale(uint32_t p, float g) {
    const uint32_t r = uint32_t(float(p & 0xFF) * g);
    const uint32_t gr = uint32_t(float((p >> 8) & 0xFF) * g);
    const uint32_t b = uint32_t(float((p >> 16) & 0xFF) * g);
    return r | gr << 8 | b << 16;
}

}  // namespace

void Video::FillHoles(uint16_t* pens, int count, bool marginsOnly) const {
    const int w = std::clamp<int32_t>(wide, 0, kMaxWide);
    count = std::clamp(count, 0, kMaxLineWidth);
    int i = NextHole(pens, 0, count);
    if (i >= count) return;  // most lines have none
    // Every test and every source pen comes from the copy, so a filled
    // pixel never feeds another fill.
    uint16_t copy[kMaxLineWidth];
    std::memcpy(copy, pens, sizeof(uint16_t) * size_t(count));
    while (i < count) {
        int e = i;
        while (e < count && copy[e] == kBackgroundPen) ++e;
        // Longer runs stay as they are, and with no extra columns nothing is filled.
        bool fill = e - i <= w;
        // The run must lie wholly in one margin; one that crosses into the game's own area is left
        // alone.
        if (fill && marginsOnly) fill = e <= w || i > w + kPictureWidth - 1;
        if (fill) {
            for (int k = i; k < e; ++k) {
                // The anchor is the pen next to the run that the fill mirrors about: the nearer
                // end, the left one on a tie, or the sole neighbour when the run touches a line
                // end.
                int a;
                if (i == 0)
                    a = e;
                else if (e == count)
                    a = i - 1;
                else
                    a = (k - (i - 1) <= e - k) ? i - 1 : e;
                // For a run at 10 to 12, column 10 mirrors about 9 and takes pen 8, column 11
                // takes pen 7, and column 12 mirrors about 13 and takes pen 14. A mirrored pen
                // that is off the line or itself background gives way to the anchor's pen.
                const int m = 2 * a - k;
                pens[k] = (m >= 0 && m < count && copy[m] != kBackgroundPen) ? copy[m] : copy[a];
            }
        }
        if (e >= count) break;
        i = NextHole(copy, e, count);
    }
}

void Video::FinishPicture(uint32_t* picture) {
    const int w = std::clamp<int32_t>(wide, 0, kMaxWide);
    if (w == 0) return;
    const int count = kPictureWidth + 2 * w;

    if (flashCheck) {
        int bright = 0;
        for (int row = 48; row <= 200; row += 8)
            for (int col = w + 64; col <= w + 320; col += 8) bright += Bright(picture[row * count + col]);
        // The threshold is a quarter of the 660 samples, all taken inside the game's own area.
        if (bright >= kFlashThreshold) {
            // Redraw the margins from scroll layer 3 alone.
            const uint32_t savedMask = layerMask;
            const uint8_t savedClip = clipMargins;
            const uint8_t savedBlank = blankMargins;
            // RenderLine reads these settings from the object itself, so they are changed for the
            // redraw and must be put back after it.
            layerMask = 8;
            clipMargins = 0;
            blankMargins = 0;
            uint32_t line[kMaxLineWidth];
            for (int row = 0; row < kPictureRows; ++row) {
                RenderLine(row, line);
                uint32_t* out = picture + row * count;
                // Just the two margins are copied; the middle keeps the picture already drawn.
                std::memcpy(out, line, sizeof(uint32_t) * size_t(w));
                std::memcpy(out + w + kPictureWidth, line + w + kPictureWidth, sizeof(uint32_t) * size_t(w));
            }
            layerMask = savedMask;
            clipMargins = savedClip;
            blankMargins = savedBlank;
        }
    }

    if (fadeMargins) {
        // G = 0.88 t^2 + 0.12 in single precision, evaluated step by step
        // (no fused multiply-add) so every build gives the same bytes.
        float gain[kMaxWide];
        // Index 0 is the outermost column and w - 1 the one beside the picture, where the gain
        // reaches 1. With w = 64, j = 31 gives t = 0.5 and a gain of about 0.34.
        for (int j = 0; j < w; ++j) {
            const float t = float(j + 1) / float(w);
            const float a = 0.88f * t;
            const float b = a * t;
            gain[j] = b + 0.12f;
        }
        for (int row = 0; row < kPictureRows; ++row) {
            uint32_t* out = picture + row * count;
            // The whole margin is made from the row's edge pixel, so whatever was drawn there is
            // lost.
            const uint32_t left = out[w];
            const uint32_t right = out[w + kPictureWidth - 1];
            for (int j = 0; j < w; ++j) {
                out[j] = Scale(left, gain[j]);
                out[count - 1 - j] = Scale(right, gain[j]);
            }
        }
    }

    if (squareMargins) {
        // Blanking may reach up to 16 columns into the game's own area.
        const int limit = w + 16;
        int left = 0, right = 0;
        for (int row = 0; row < kPictureRows; ++row) {
            const uint32_t* in = picture + row * count;
            int l = 0;
            while (l < limit && in[l] == 0) ++l;
            int r = 0;
            while (r < limit && in[count - 1 - r] == 0) ++r;
            // The row with the longest black run sets the width for all rows; one row black up to
            // the limit blanks the full band.
            left = std::max(left, l);
            right = std::max(right, r);
        }
        // Rounds up to 16 columns, then caps: with w = 20 the limit is 36, so 5 becomes 16 and 33
        // becomes 36, while 0 stays 0.
        left = std::min((left + 15) / 16 * 16, limit);
        right = std::min((right + 15) / 16 * 16, limit);
        for (int row = 0; row < kPictureRows; ++row) {
            uint32_t* out = picture + row * count;
            std::fill(out, out + left, 0u);
            std::fill(out + count - right, out + count, 0u);
        }
    }
}

}  // namespace arcrun
