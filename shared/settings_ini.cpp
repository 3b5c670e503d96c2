#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "shared/file_reader.h"
#include "shared/file_writer.h"
#include "shared/settings.h"

namespace recomp {

namespace {

// Bytes of UTF-8 byte-order marks that open the text: some editors write
// one, and it is not part of the first line. All of them, so that what a
// save writes loads back the same.
size_t LeadingByteOrderMarks(const std::string& text) {
    size_t at = 0;
    while (text.compare(at, 3, "\xEF\xBB\xBF") == 0) at += 3;
    return at;
}

}  // namespace

bool Ini::load() {
    std::string error;
    return load(error);
}

bool Ini::load(std::string& error) {
    lines.clear();
    std::string text, why;
    const ReadStatus read = ReadWholeFile(path.string(), text, why, FileKind::Settings);
    // A missing file is an empty one; anything else (a folder, a pipe, no
    // access) is a file that is there but could not be read.
    if (read == ReadStatus::Missing) return true;
    if (read != ReadStatus::Read) {
        error = "cannot read " + why;
        return false;
    }
    // Any line a player may type stays as it is; a file that is no text at
    // all (a picture or a movie named as the settings) is no settings file,
    // never taken for one and so never written back.
    why = FirstLineNotText(path.string(), text);
    if (!why.empty()) {
        error = "cannot read " + why;
        return false;
    }
    size_t start = LeadingByteOrderMarks(text);
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') --stop;  // one CR only
        lines.emplace_back(text, start, stop - start);
        start = end + 1;
    }
    return true;
}

bool Ini::save() const {
    std::string error;
    return save(error);
}

bool Ini::save(std::string& error) const {
    FileWriter out;
    if (!out.Open(path.string(), error, FileKind::Settings)) return false;
    for (const std::string& line : lines) {
        out.Write(line);
        out.Write("\n", 1);
    }
    return out.Commit(error);
}

std::string Ini::get(std::string_view section, std::string_view key) const {
    std::string_view current;
    for (const std::string& line : lines) {
        std::string_view name, k, v;
        if (SectionLine(line, name)) {
            current = name;
        } else if (current == section && KeyLine(line, k, v) && k == key) {
            return std::string(v);
        }
    }
    return {};
}

bool HasControl(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

bool ReadsBackAsValue(std::string_view text) { return !HasControl(text) && Trimmed(text).size() == text.size(); }

bool Ini::set(std::string_view section, std::string_view key, std::string_view value) {
    // A line break or another control byte would end the line or hide in
    // it, and a blank at an end of the value would be read away: such a
    // line is refused and the lines stay.
    if (HasControl(section) || HasControl(key) || !ReadsBackAsValue(value)) return false;

    std::string text;
    text.reserve(key.size() + 1 + value.size());
    text.append(key).append("=").append(value);

    std::string_view current;
    std::optional<size_t> at;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view name, k, v;
        if (SectionLine(lines[i], name)) {
            current = name;
        } else if (current == section) {
            if (KeyLine(lines[i], k, v) && k == key) {
                lines[i] = std::move(text);
                return true;
            }
            at = i + 1;
        }
    }
    if (!at) {
        // Only bare section lines (or none): go right after the last of them.
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string_view name;
            if (SectionLine(lines[i], name) && name == section) at = i + 1;
        }
    }
    if (at) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*at), std::move(text));
        return true;
    }
    if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
    std::string header(1, '[');
    header.append(section).push_back(']');
    lines.push_back(std::move(header));
    lines.push_back(std::move(text));
    return true;
}

}  // namespace recomp
