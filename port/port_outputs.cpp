// The files a run writes because the player asked for them: the logs opened
// at the start and kept, the files written later tried at the start, and
// each failure told once.
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "port/native_port.h"
#include "port/screenshot.h"
#include "shared/file_writer.h"

namespace port {

namespace {

// By the order of Output.
constexpr const char* kOptions[] = {
    "--record",     "--hash-log", "--trace",         "--dump-ram",     "--shot-every",     "--state-save",
    "--menu",       "--audio-dump", "--soundtrack-dump", "--present-test", "--record-entries", "--net-log",
    "ARCRUN_BUS_LOG", "--eeprom",
};
static_assert(std::size(kOptions) == size_t(Output::Count));

// The text after the `n`th ':' of `spec`, or "" when it has fewer.
std::string AfterColon(const std::string& spec, int n) {
    size_t at = 0;
    for (int i = 0; i < n; ++i) {
        at = spec.find(':', at);
        if (at == std::string::npos) return "";
        ++at;
    }
    return spec.substr(at);
}

std::string ShotName(const std::string& prefix, uint64_t frame) {
    // The name is used whole, however long the prefix: a cut name would
    // write over another file.
    char number[24];
    std::snprintf(number, sizeof number, "%06llu", static_cast<unsigned long long>(frame));
    return prefix + number + ".png";
}

struct Later {
    Output output;
    std::string path;
};

// The files written once, later in the run (or at its end), by the names
// they will have; for --shot-every the first picture's.
std::vector<Later> FilesWrittenLater(const Options& o) {
    std::vector<Later> later;
    if (!o.record.empty()) later.push_back({Output::Record, o.record});
    if (o.stateSave.find(':') != std::string::npos) later.push_back({Output::StateSave, AfterColon(o.stateSave, 1)});
    if (o.dumpRam.find(':') != std::string::npos) later.push_back({Output::DumpRam, AfterColon(o.dumpRam, 1)});
    if (o.shotEvery != 0) later.push_back({Output::Shots, ShotName(o.shotPrefix, o.shotEvery)});
    if (const size_t first = o.menu.find(':');
        first != std::string::npos && o.menu.find(':', first + 1) != std::string::npos)
        later.push_back({Output::MenuPicture, AfterColon(o.menu, 2)});
    if (!o.recordEntries.empty()) {
        later.push_back({Output::EntryList, o.recordEntries});
        later.push_back({Output::EntryList, o.recordEntries + ".z80"});
    }
    // Only a run without a window writes these.
    if (o.headless) {
        if (!o.audioDump.empty()) later.push_back({Output::AudioDump, o.audioDump});
        if (!o.soundtrackDump.empty()) later.push_back({Output::SoundtrackDump, o.soundtrackDump});
        if (!o.presentTest.empty()) later.push_back({Output::PresentTest, o.presentTest});
    }
    return later;
}

}  // namespace

const char* OptionOf(Output output) { return output < Output::Count ? kOptions[size_t(output)] : ""; }

void Port::OutputFailed(Output output, const std::string& error) {
    if (OutputTold(output)) return;
    outputsTold |= 1u << unsigned(output);
    std::fprintf(stderr, "%s: %s\n", OptionOf(output), error.c_str());
}

bool Port::OpenOutputs(std::string& error) {
    auto refuse = [&](Output output, const std::string& why) {
        error = std::string(OptionOf(output)) + ": " + why;
        return false;
    };
    std::string why;
    // A file that cannot be written is better found before the run than
    // after it; a trial leaves no file behind.
    for (const Later& file : FilesWrittenLater(options)) {
        recomp::FileWriter trial;
        if (!trial.Open(file.path, why)) return refuse(file.output, why);
    }
    if (!options.hashLog.empty() && !hashFile.Open(options.hashLog, why)) return refuse(Output::HashLog, why);
    if (!options.trace.empty()) {
        const std::string& spec = options.trace;
        traceLow = uint16_t(std::strtoul(spec.c_str(), nullptr, 16));
        const size_t dash = spec.find('-');
        traceHigh =
            uint16_t(std::strtoul(dash == std::string::npos ? spec.c_str() : spec.c_str() + dash + 1, nullptr, 16));
        const size_t colon = spec.find(':');
        const std::string path = colon == std::string::npos ? spec : spec.substr(colon + 1);
        if (!traceFile.Open(path, why)) return refuse(Output::Trace, why);
    }
    return true;
}

void Port::CloseOutputs() {
    std::string error;
    if (hashFile.IsOpen() && !hashFile.Close(error)) OutputFailed(Output::HashLog, error);
    if (traceFile.IsOpen() && !traceFile.Close(error)) OutputFailed(Output::Trace, error);
    if (net && !net->CloseLog(error)) OutputFailed(Output::NetLog, error);
    if (!arcrun::CloseBusLog()) outputsTold |= 1u << unsigned(Output::BusLog);
}

// The file stays open for the rest of the run and is flushed every frame,
// so that it can be followed while the run goes on.
void Port::Trace() {
    if (!traceFile.IsOpen() || traceHigh < traceLow || OutputTold(Output::Trace)) return;
    const bool written =
        traceFile.Write(machine->workRam.data() + traceLow, size_t(traceHigh - traceLow) + 1) && traceFile.Flush();
    if (!written) OutputFailed(Output::Trace, traceFile.Failure());
}

// --dump-ram: work RAM, video RAM, object RAM and the register blocks.
void Port::DumpRam(const std::string& path) {
    const arcrun::Machine& m = *machine;
    uint8_t regs[140];
    size_t n = 0;
    auto put = [&](const uint16_t* words, int count) {
        for (int i = 0; i < count; ++i) {
            regs[n++] = uint8_t(words[i]);
            regs[n++] = uint8_t(words[i] >> 8);
        }
    };
    put(m.videoRegisters, 32);
    put(m.controlRegisters, 32);
    put(m.objectRegisters, 6);
    const struct {
        std::string path;
        const void* data;
        size_t size;
    } files[] = {
        {path, m.workRam.data(), m.workRam.size()},
        {path + ".video", m.videoRam.data(), m.videoRam.size()},
        {path + ".objects", m.objectRam.data(), m.objectRam.size()},
        {path + ".regs", regs, n},
    };
    // Each is written whatever became of the others; the first failure is told.
    for (const auto& file : files) {
        std::string error;
        if (!recomp::WriteFile(file.path, file.data, file.size, error)) OutputFailed(Output::DumpRam, error);
    }
}

void Port::Shot() {
    Shown(shot);
    std::string error;
    if (!WritePng(ShotName(options.shotPrefix, frame), shot.data(), uint32_t(machine->pitch),
                  uint32_t(arcrun::Machine::kPictureLines), error))
        OutputFailed(Output::Shots, error);
}

}  // namespace port
