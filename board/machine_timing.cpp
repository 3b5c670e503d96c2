/*
 * Runs the board one frame at a time, from one vblank line to the next. RunFrame settles the
 * picture width, calls RunLine for each line and closes the frame. A line first updates raster
 * counters and interrupts, then runs the 68000 up to lineEnd, then the sound side, and draws its
 * row last, so what the program writes during a line can still show in it.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/machine.h"
#include "shared/file_writer.h"

namespace arcrun {

namespace {

// ARCRUN_WIDE, read at the first frame: -1 while unread, 0 unset, 1 set.
int g_wideRead = -1;
int g_wideValue = 0;

// ARCRUN_BUS_LOG, opened at the first frame end and kept for the run. A
// log that cannot be opened or written is told once and written no more.
bool g_busLogRead = false;
recomp::OutputFile g_busLog;
bool g_busLogTold = false;

void TellBusLog(const std::string& error) {
    if (g_busLogTold) return;
    g_busLogTold = true;
    std::fprintf(stderr, "ARCRUN_BUS_LOG: %s\n", error.c_str());
}

}  // namespace

// Returns the 68000 cycles the video takes in this line. It also clears the pending palette copy,
// so it must be called only once per line. 101 units cost 4 * 101 + 2 = 406 cycles.
uint32_t Machine::LineDma() {
    const int m = (line + 2) % kLines;
    const uint32_t v = videoRegisters[0x11];
    uint32_t units = 0;
    if (m < 240 || m > 257) {
        if (v & 1) units += 1;
        if ((v & 2) && ((videoRegisters[7] + m + 1) & 7) == 0) units += 100;
        if ((v & 4) && ((videoRegisters[9] + m + 1) & 15) == 0) units += 98;
        if ((v & 8) && (((videoRegisters[11] + m + 1) & 15) == 0 || m == 0)) units += 30;
    }
    if (paletteDmaPending) {
        paletteDmaPending = 0;
        units += 512 * uint32_t(__builtin_popcount(controlRegisters[0x18] & 0x3F));
    }
    return units ? 4 * units + 2 : 0;
}

void Machine::StartFrame() {
    if (g_wideRead < 0) {
        const char* env = std::getenv("ARCRUN_WIDE");
        g_wideRead = env ? 1 : 0;
        g_wideValue = env ? std::atoi(env) : 0;
    }
    const int wide = std::clamp(g_wideRead ? g_wideValue : int(video.wide), 0, 64);
    // RunLine places rows by pitch, so both are set before the first line.
    video.wide = wide;
    pitch = 384 + 2 * wide;
}

void Machine::RunLine() {
    bool hit;
    if (line == 0) {
        rasterCounters[0] = rasterReloads[0];
        rasterCounters[1] = rasterReloads[1];
    } else {
        rasterCounters[0] = (rasterCounters[0] - 1) & 0x1FF;
        rasterCounters[1] = (rasterCounters[1] - 1) & 0x1FF;
    }
    hit = rasterCounters[0] == 0 || rasterCounters[1] == 0;
    rasterLatch = rasterPosition;

    if (line == kVblankLine) {
        vblankPending = 1;
        UpdateInterruptLevel();
        video.LatchObjects(&objectRam[(objectBank & 1u) * kObjectBankSize]);
    }
    if (arcadeTiming) {
        // The video's fetches take the bus from the 68000.
        const uint32_t d = LineDma();
        m68k.cycles += d;
        dmaCycles += d;
    }
    // Counting from the old line end, not from the processor's clock, keeps an overrun from adding
    // up over the lines.
    const uint64_t start = lineEnd;
    lineEnd = start + uint64_t(kLineCycles) * cpuSpeed;
    // The line is split so that the interrupt rises part way through: a latch of 0x40 stops the
    // 68000 256 cycles after the start.
    if (hit) {
        m68k.Run(start + uint64_t(rasterLatch) * 4, cpuMode);
        rasterPending = 1;
        UpdateInterruptLevel();
    }
    m68k.Run(lineEnd, cpuMode);
    RunSound(kLineZ80Cycles);
    if (line >= kFirstVisibleLine && line <= kLastVisibleLine) {
        const int row = line - kFirstVisibleLine;
        video.RenderLine(row, &picture[size_t(row) * size_t(pitch)]);
    }
    line = (line + 1) % kLines;
}

void Machine::EndFrame() {
    video.FinishPicture(picture.data());
    soundtrack.Frame();
    frame++;
    if (!g_busLogRead) {
        g_busLogRead = true;
        std::string error;
        if (const char* path = std::getenv("ARCRUN_BUS_LOG"); path && !g_busLog.Open(path, error)) TellBusLog(error);
    }
    if (g_busLog.IsOpen()) {
        if (!g_busLog.Print("%llu %llu %llu\n", (unsigned long long)frame, (unsigned long long)m68k.waited,
                            (unsigned long long)dmaCycles) &&
            !g_busLogTold)
            TellBusLog(g_busLog.Failure());
        m68k.waited = 0;
        dmaCycles = 0;
    }
}

// Returns false if opening, writing or closing the log failed at any time in the run.
bool CloseBusLog() {
    std::string error;
    if (g_busLog.IsOpen() && !g_busLog.Close(error)) TellBusLog(error);
    return !g_busLogTold;
}

void Machine::RunFrame() {
    StartFrame();
    // The test comes last because a frame normally begins on the vblank line itself.
    do {
        RunLine();
    } while (line != kVblankLine);
    EndFrame();
}

}  // namespace arcrun
