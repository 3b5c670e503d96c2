/*
 * Finds collision boxes in the game's memory and turns them into picture rectangles.
 * AddPlayerBoxes follows two pointers in an object, one to frame data holding record numbers and
 * one to a list of box tables, and reads memory through the range-checked Byte, Word and Long. A
 * failed read drops either the whole object or just the one box. ToPicture does only the last
 * step, for boxes that are already decoded.
 */
#include "game/training.h"

namespace arcrun {

namespace {

// headerOffset locates, in the list, the 16-bit distance to this kind's table. frameByte locates,
// in the frame data, the record number, where 0 means no box. recordSize is the step from one
// record to the next.
struct Kind {
    uint8_t headerOffset;
    uint8_t frameByte;
    uint8_t recordSize;
    uint8_t r, g, b;
    uint8_t attack;
};

// Processed in this order: push, the three vulnerability boxes, attack.
constexpr Kind kinds[5] = {
    {8, 13, 4, 50, 220, 90, 0},  {0, 8, 4, 65, 145, 255, 0}, {2, 9, 4, 65, 145, 255, 0},
    {4, 10, 4, 65, 145, 255, 0}, {6, 12, 16, 255, 60, 60, 1},
};

constexpr uint32_t kCameraX = 0xFF8ED4;
constexpr uint32_t kCameraY = 0xFF8ED8;

// Every byte the game's data points at comes from work RAM or the program
// image, never from anywhere else, whatever the data holds.
bool Byte(uint32_t address, uint8_t& out) {
    if (address >= 0xFF0000 && address <= 0xFFFFFF) {
        out = *Ram(address);
        return true;
    }
    if (address < ProgramSize()) {
        out = *Program(address);
        return true;
    }
    return false;
}

// The high byte comes first, so bytes 0x12 and 0x34 give 0x1234. On failure out is left untouched.
bool Word(uint32_t address, uint16_t& out) {
    uint8_t hi, lo;
    if (!Byte(address, hi) || !Byte(address + 1, lo)) return false;
    out = uint16_t(hi << 8 | lo);
    return true;
}

bool Long(uint32_t address, uint32_t& out) {
    uint16_t hi, lo;
    if (!Word(address, hi) || !Word(address + 2, lo)) return false;
    out = uint32_t(hi) << 16 | lo;
    return true;
}

}  // namespace

void AddPlayerBoxes(unsigned address, int wide, std::vector<HudBox>& boxes, bool& attackFound, bool projectile) {
    const uint32_t a = address;
    uint16_t header, x, y, cameraX, cameraY;
    uint8_t facing, state;
    uint32_t frame, list;
    if (!Word(a, header) || header <= 0x100) return;
    if (!Word(a + 6, x) || !Word(a + 0x0A, y) || !Byte(a + 0x12, facing) || !Byte(a + 3, state) ||
        !Long(a + 0x1A, frame) || !Long(a + 0x34, list) || !Word(kCameraX, cameraX) || !Word(kCameraY, cameraY))
        return;
    const int sx = int(int16_t(x)) - int(cameraX) + wide;
    // World y grows upwards and picture rows grow downwards, hence the subtraction: y 40 with
    // cameraY 0 lands on row 199.
    const int sy = 239 - int(int16_t(y)) + int(cameraY);
    if (sx < -128 || sx > (wide ? 640 : 512) || sy < -128 || sy > 352) return;

    for (const Kind& k : kinds) {
        if (k.attack && !projectile && state == 0) continue;
        uint8_t n;
        if (!Byte(frame + k.frameByte, n) || n == 0) continue;
        uint16_t distance;
        if (!Word(list + k.headerOffset, distance)) continue;
        // The distance is signed, so a table may lie before the list. Distance 0x20, record 3 and
        // size 4 give list + 0x2C.
        const uint32_t record = list + uint32_t(int32_t(int16_t(distance))) + uint32_t(n) * k.recordSize;
        uint8_t bx, by, hw, hh;
        if (!Byte(record, bx) || !Byte(record + 1, by) || !Byte(record + 2, hw) || !Byte(record + 3, hh)) continue;
        if (hw < 1 || hw > 96 || hh < 1 || hh > 96) continue;
        int dx = int8_t(bx);
        const int dy = int8_t(by);
        if (k.attack) {
            uint8_t extra;
            // With its high bit set, byte 5 replaces the offset and can reach further than a
            // signed byte: 0x90 gives -144. This must come before the mirroring below, which turns
            // it into 144 for facing 1.
            if (Byte(record + 5, extra) && (extra & 0x80)) dx = -int(extra);
            attackFound = true;
        }
        if (facing == 1) dx = -dx;
        HudBox box;
        box.x = sx + dx - hw;
        box.y = sy - dy - hh;
        box.w = 2 * hw;
        box.h = 2 * hh;
        if (projectile) {
            box.r = k.attack ? 255 : 50;
            box.g = k.attack ? 140 : 230;
            box.b = k.attack ? 20 : 230;
        } else {
            box.r = k.r;
            box.g = k.g;
            box.b = k.b;
        }
        box.a = 48;
        boxes.push_back(box);
    }
}

}  // namespace arcrun

namespace arcrun::fight {

HudBox ToPicture(const StageBox& box, int cameraX, int floorRow, int cameraY) {
    HudBox out;
    // Goes from centre and half sizes to corner and full size: x 300, halfWidth 20 and cameraX 100
    // give left edge 180 and width 40.
    out.x = box.x - box.halfWidth - cameraX;
    out.y = floorRow + cameraY - box.y - box.halfHeight;
    out.w = 2 * box.halfWidth;
    out.h = 2 * box.halfHeight;
    switch (box.kind) {
    case 1:
        out.r = 255, out.g = box.flag ? 140 : 40, out.b = 40, out.a = 56;
        break;
    case 2:
        out.r = 60, out.g = 220, out.b = 90, out.a = 56;
        break;
    case 3:
        out.r = 250, out.g = 230, out.b = 60, out.a = 56;
        break;
    case 4:
        out.r = 250, out.g = 230, out.b = 60, out.a = 0;  // drawn as an outline only
        break;
    default:
        out.r = 70, out.g = 130, out.b = 255, out.a = 56;
        break;
    }
    return out;
}

}  // namespace arcrun::fight
