// The files a run writes because the player asked for them: the logs opened
// at the start and kept, the files written later tried at the start, and
// each failure told once.
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "port/native_port.h"
#include "port/run_files.h"
#include "port/screenshot.h"
#include "shared/file_writer.h"

namespace port {

namespace {

// By the order of Output: the option that names each, and what its file is
// to the run.
constexpr const char* kOptions[] = {
    "--record",     "--hash-log", "--trace",         "--dump-ram",     "--shot-every",     "--state-save",
    "--menu",       "--audio-dump", "--soundtrack-dump", "--present-test", "--record-entries", "--net-log",
    "ARCRUN_BUS_LOG", "--eeprom",
};
static_assert(std::size(kOptions) == size_t(Output::Count));
constexpr const char* kRoles[] = {
    "the recording", "the hash log", "the trace", "a file of the RAM dump", "a screenshot", "the state to save",
    "the menu's picture", "the sound dump", "the soundtrack dump", "the present test's picture", "the entry list",
    "the netplay log", "the bus log", "the EEPROM",
};
static_assert(std::size(kRoles) == size_t(Output::Count));

}  // namespace

std::vector<OutputName> OutputNames(const Options& o) {
    std::vector<OutputName> names;
    auto add = [&](Output output, const std::string& path, bool tried, bool readToo = false) {
        names.push_back({output, path, tried, readToo});
    };
    if (!o.record.empty()) add(Output::Record, o.record, true);
    if (!o.hashLog.empty()) add(Output::HashLog, o.hashLog, false);
    if (!o.trace.file.empty()) add(Output::Trace, o.trace.file, false);
    if (!o.dumpRam.file.empty())
        for (const char* ending : {"", ".video", ".objects", ".regs"})
            add(Output::DumpRam, o.dumpRam.file + ending, true);
    if (o.shotEvery != 0) {
        // Each picture is a file of its own, as many as the run makes: all
        // are checked by the form of their names; only the first is tried.
        add(Output::Shots, PictureName(o.shotPrefix, o.shotEvery), true);
        names.back().pictures = o.shotPrefix;
    }
    if (!o.stateSave.file.empty()) add(Output::StateSave, o.stateSave.file, true);
    if (!o.menu.picture.empty()) add(Output::MenuPicture, o.menu.picture, true);
    // The command line takes these only for a run without a window.
    if (!o.audioDump.empty()) add(Output::AudioDump, o.audioDump, true);
    if (!o.soundtrackDump.empty()) add(Output::SoundtrackDump, o.soundtrackDump, true);
    if (!o.presentTest.empty()) add(Output::PresentTest, o.presentTest, true);
    if (!o.recordEntries.empty()) {
        add(Output::EntryList, o.recordEntries, true, true);
        add(Output::EntryList, o.recordEntries + ".z80", true, true);
    }
    if (!o.netLog.empty()) add(Output::NetLog, o.netLog, false);
    if (const char* bus = std::getenv("ARCRUN_BUS_LOG")) add(Output::BusLog, bus, false);
    if (!o.eeprom.empty()) add(Output::Eeprom, o.eeprom, false, true);
    return names;
}

const char* RoleOf(Output output) { return output < Output::Count ? kRoles[size_t(output)] : ""; }

const char* OptionOf(Output output) { return output < Output::Count ? kOptions[size_t(output)] : ""; }

void Port::OutputFailed(Output output, const std::string& error) {
    if (OutputTold(output)) return;
    outputsTold |= 1u << unsigned(output);
    std::fprintf(stderr, "%s: %s\n", OptionOf(output), error.c_str());
}

bool Port::OpenOutputs(std::string& error) {
    // A file that cannot be written is better found before the run than
    // after it. A trial leaves no file behind, nor the folders it made (the
    // writer takes away what a write not made had made). The logs are kept
    // open for the run; when the run is refused, what was made for them
    // goes again.
    auto refuse = [&](Output output, const std::string& why) {
        error = std::string(OptionOf(output)) + ": " + why;
        hashFile.Abandon();
        traceFile.Abandon();
        return false;
    };
    std::string why;
    for (const OutputName& file : OutputNames(options)) {
        if (!file.tried) continue;
        recomp::FileWriter trial;
        if (!trial.Open(file.path, why)) return refuse(file.output, why);
    }
    if (!options.hashLog.empty() && !hashFile.Open(options.hashLog, why)) return refuse(Output::HashLog, why);
    if (!options.trace.file.empty() && !traceFile.Open(options.trace.file, why)) return refuse(Output::Trace, why);
    return true;
}

void Port::TellUnreached() {
    // Each is made once its frame has run (the menu's before the frame
    // after it), and `frame` counts every frame run.
    auto unreached = [&](Output output, uint64_t at, const std::string& path) {
        OutputFailed(output, "the run ended after frame " + std::to_string(frame) + ", before frame " +
                                 std::to_string(at) + "; " + recomp::ShownPath(path) + " not written");
    };
    if (!options.stateSave.file.empty() && options.stateSave.frame > frame)
        unreached(Output::StateSave, options.stateSave.frame, options.stateSave.file);
    if (!options.dumpRam.file.empty() && options.dumpRam.frame > frame)
        unreached(Output::DumpRam, options.dumpRam.frame, options.dumpRam.file);
    if (options.shotEvery > frame)
        unreached(Output::Shots, options.shotEvery, PictureName(options.shotPrefix, options.shotEvery));
    if (!options.menu.picture.empty() && options.menu.frame >= frame)
        unreached(Output::MenuPicture, options.menu.frame + 1, options.menu.picture);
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
    const TraceRange& range = options.trace;
    if (!traceFile.IsOpen() || range.high < range.low || OutputTold(Output::Trace)) return;
    const bool written = traceFile.Write(machine->workRam.data() + range.low, size_t(range.high - range.low) + 1) &&
                         traceFile.Flush();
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
    if (!WritePng(PictureName(options.shotPrefix, frame), shot.data(), uint32_t(machine->pitch),
                  uint32_t(arcrun::Machine::kPictureLines), error))
        OutputFailed(Output::Shots, error);
}

}  // namespace port
