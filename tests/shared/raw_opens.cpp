// Every place in the product code (board, game, shared, port, launcher,
// runtime) that opens a file by any other way than the file layer
// (shared/file_reader.h, shared/file_writer.h), against a short list of the
// places that may, each with its reason. A new raw open fails here with its
// file and line: it belongs in the layer, whose rules then hold for it too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Tests, tools, fuzz targets and benches open what they like.
const char* const kProductFolders[] = {"board", "game", "shared", "port", "launcher", "runtime"};

const char* const kSourceEndings[] = {".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".inl", ".mm"};

// Calls that open a file by its name, create one, or hand a name to a library
// that does. Called with "(" after them; the stream types wherever they are
// named.
const std::set<std::string, std::less<>> kOpeners = {
    // C and POSIX
    "fopen", "fopen64", "freopen", "freopen64", "fdopen", "fopencookie", "open", "open64", "openat", "openat2",
    "creat", "creat64", "popen", "tmpfile", "tmpfile64", "mkstemp", "mkostemp", "mkstemps", "mkostemps", "mkfifo", "mkfifoat", "mknod",
    "mknodat", "truncate",
    // Windows
    "_wfopen", "_wfopen_s", "fopen_s", "_fsopen", "_wfsopen", "_open", "_wopen", "_sopen_s", "_wsopen_s",
    "CreateFileA", "CreateFileW", "CreateFile2",
    // C++
    "copy_file", "resize_file",
    // SDL
    "SDL_IOFromFile", "SDL_LoadFile", "SDL_SaveFile", "SDL_LoadBMP", "SDL_SaveBMP", "SDL_LoadWAV", "SDL_LoadPNG",
    "SDL_SavePNG", "SDL_CopyFile",
    // zlib
    "gzopen", "gzopen64", "gzdopen", "gzopen_w",
    // Music and picture libraries that take a name
    "stb_vorbis_open_filename", "stb_vorbis_decode_filename", "stbi_load", "stbi_load_16", "stbi_loadf",
    "stbi_info", "stbi_write_png", "stbi_write_bmp", "stbi_write_tga", "stbi_write_jpg", "stbi_write_hdr",
    "mpg123_open", "mpg123_open_fixed", "FLAC__stream_decoder_init_file", "FLAC__stream_decoder_init_ogg_file",
    "FLAC__stream_encoder_init_file", "FLAC__stream_encoder_init_ogg_file", "FLAC__metadata_get_streaminfo",
    "FLAC__metadata_get_tags", "FLAC__metadata_chain_read", "png_image_begin_read_from_file",
    "png_image_write_to_file",
    // Fonts
    "FT_New_Face", "AddFontFromFileTTF",
};
const std::set<std::string, std::less<>> kStreamTypes = {
    "ifstream", "ofstream", "fstream", "wifstream", "wofstream", "wfstream",
    "basic_ifstream", "basic_ofstream", "basic_fstream", "filebuf", "basic_filebuf",
};
// dr_libs name a whole family after the file they open.
const char* const kFilePrefixes[] = {"drwav_", "drmp3_", "drflac_"};
// Dear ImGui writes these files itself unless they are null.
const std::set<std::string, std::less<>> kLibraryFileNames = {"IniFilename", "LogFilename"};

struct Open {
    std::string file;  // relative to the checkout
    int line = 0;
    std::string call;
    std::string arguments;  // as written, for the rules below
};

// The source with comments and the insides of string and character literals
// blanked (their quotes kept), every character at its place, so that only
// code is looked at and lines still count. #include lines go too.
std::string CodeOnly(std::string_view source) {
    std::string code(source);
    enum { Code, Line, Block, String, Char, Raw } state = Code;
    std::string rawEnd;
    bool lineStart = true;
    for (size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        const char next = i + 1 < source.size() ? source[i + 1] : '\0';
        switch (state) {
        case Code:
            if (lineStart && c == '#') {
                const size_t end = source.find('\n', i);
                const std::string_view directive = source.substr(i, end - i);
                if (directive.find("include") != std::string_view::npos) {
                    for (size_t k = i; k < source.size() && source[k] != '\n'; ++k) code[k] = ' ';
                    i = end == std::string_view::npos ? source.size() : end - 1;
                    continue;
                }
            }
            if (c == '/' && next == '/') {
                state = Line;
                code[i] = code[i + 1] = ' ';
                ++i;
            } else if (c == '/' && next == '*') {
                state = Block;
                code[i] = code[i + 1] = ' ';
                ++i;
            } else if (c == 'R' && next == '"' && (i == 0 || !(std::isalnum(static_cast<unsigned char>(source[i - 1])) ||
                                                                 source[i - 1] == '_'))) {
                const size_t open = source.find('(', i + 2);
                rawEnd = ")" + std::string(source.substr(i + 2, open - i - 2)) + "\"";
                for (size_t k = i + 2; k <= open && k < source.size(); ++k) code[k] = ' ';
                i = open;
                state = Raw;
            } else if (c == '"') {
                state = String;
            } else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(source[i - 1])))) {
                // A digit separator (1'000) opens no literal.
                state = Char;
            }
            break;
        case Line:
            if (c == '\n') state = Code;
            else code[i] = ' ';
            break;
        case Block:
            if (c == '*' && next == '/') {
                code[i] = code[i + 1] = ' ';
                ++i;
                state = Code;
            } else if (c != '\n') {
                code[i] = ' ';
            }
            break;
        case String:
        case Char:
            if (c == '\\') {
                code[i] = ' ';
                if (next != '\n') code[i + 1] = ' ';
                ++i;
            } else if (c == (state == String ? '"' : '\'') || c == '\n') {
                state = Code;
            } else {
                code[i] = ' ';
            }
            break;
        case Raw:
            if (source.compare(i, rawEnd.size(), rawEnd) == 0) {
                for (size_t k = i; k + 1 < i + rawEnd.size(); ++k) code[k] = ' ';
                i += rawEnd.size() - 1;
                state = Code;
            } else if (c != '\n') {
                code[i] = ' ';
            }
            break;
        }
        lineStart = c == '\n' || (lineStart && (c == ' ' || c == '\t'));
    }
    return code;
}

bool IdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool Opener(std::string_view name) {
    if (kOpeners.count(name) || kStreamTypes.count(name)) return true;
    for (const char* prefix : kFilePrefixes)
        if (name.rfind(prefix, 0) == 0 && name.find("file") != std::string_view::npos) return true;
    return false;
}

// The text between the "(" at `open` and its ")", from the original source.
std::string Arguments(std::string_view code, std::string_view source, size_t open) {
    int depth = 0;
    for (size_t i = open; i < code.size(); ++i) {
        if (code[i] == '(') ++depth;
        if (code[i] == ')' && --depth == 0) return std::string(source.substr(open + 1, i - open - 1));
    }
    return std::string(source.substr(open + 1));
}

std::vector<Open> OpensIn(const std::string& file, std::string_view source) {
    const std::string code = CodeOnly(source);
    std::vector<Open> found;
    for (size_t i = 0; i < code.size();) {
        if (!IdentifierChar(code[i]) || (i > 0 && IdentifierChar(code[i - 1]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < code.size() && IdentifierChar(code[end])) ++end;
        const std::string_view name = std::string_view(code).substr(i, end - i);
        size_t after = end;
        while (after < code.size() && (code[after] == ' ' || code[after] == '\t' || code[after] == '\n')) ++after;
        const char follows = after < code.size() ? code[after] : '\0';
        bool opens = false;
        std::string arguments;
        if (kStreamTypes.count(name)) {
            opens = true;
        } else if (kLibraryFileNames.count(name)) {
            // Set to anything but null, the library writes that file.
            if (follows == '=' && after + 1 < code.size() && code[after + 1] != '=') {
                const size_t stop = code.find(';', after);
                std::string value(code.substr(after + 1, stop - after - 1));
                value.erase(std::remove_if(value.begin(), value.end(), [](char c) { return std::isspace(c); }),
                            value.end());
                opens = value != "nullptr" && value != "NULL" && value != "0";
            }
        } else if (Opener(name) && follows == '(') {
            opens = true;
            arguments = Arguments(code, source, after);
        }
        if (opens) {
            const int line = int(std::count(code.begin(), code.begin() + long(i), '\n')) + 1;
            found.push_back({file, line, std::string(name), arguments});
        }
        i = end;
    }
    return found;
}

// What may open a file outside the layer whatever file it is in: the
// process's own entries in /proc (no player's file), and the standard
// streams reopened on a console.
const char* AllowedEverywhere(const Open& open) {
    std::string_view first = open.arguments;
    while (!first.empty() && std::isspace(static_cast<unsigned char>(first.front()))) first.remove_prefix(1);
    if (first.rfind("\"/proc/", 0) == 0 || first.rfind("\"/proc\"", 0) == 0)
        return "the process's own entries in /proc";
    if (open.call == "freopen" || open.call == "freopen64") {
        const size_t comma = open.arguments.rfind(',');
        std::string stream = comma == std::string::npos ? "" : open.arguments.substr(comma + 1);
        stream.erase(std::remove_if(stream.begin(), stream.end(), [](char c) { return std::isspace(c); }),
                     stream.end());
        if (stream == "stdout" || stream == "stderr" || stream == "stdin") return "the process's standard streams";
    }
    return nullptr;
}

struct Allowed {
    const char* file;
    const char* call;
    int count;  // so that a second open beside an allowed one is seen
    const char* why;
};

// The only files outside the rules above that open files themselves.
const Allowed kAllowed[] = {
    {"shared/file_layer.cpp", "openat", 1, "the file layer itself: the folders of its walk, held, never read"},
    {"shared/file_reader.cpp", "openat", 1, "the file layer itself: the reader"},
    {"shared/file_reader.cpp", "fopencookie", 1,
     "the file layer itself: the reader's stream on what it opened, held to the bound"},
    {"shared/file_writer.cpp", "openat", 2, "the file layer itself: the temporary file and the log opener"},
    {"shared/file_writer.cpp", "fdopen", 2, "the file layer itself: streams on what the writer opened"},
    {"port/platform/system_font.cpp", "FT_New_Face", 1,
     "a font of the system's that fontconfig names, for text that is not plain ASCII"},
    {"launcher/fonts.cpp", "AddFontFromFileTTF", 1,
     "a Japanese font of the system's at a fixed system path, merged into the interface font"},
    {"launcher/platform/children.cpp", "open", 1,
     "/proc/PID/stat of the launcher's children, read to end its helpers with it"},
};

std::vector<Open> ProductOpens(const fs::path& root) {
    std::vector<Open> all;
    for (const char* folder : kProductFolders) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file()) continue;
            const std::string ending = entry.path().extension().string();
            if (std::find(std::begin(kSourceEndings), std::end(kSourceEndings), ending) == std::end(kSourceEndings))
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string source((std::istreambuf_iterator<char>(in)), {});
            const std::string name = fs::relative(entry.path(), root).generic_string();
            for (Open& o : OpensIn(name, source)) all.push_back(std::move(o));
        }
    }
    return all;
}

TEST(RawOpens, OnlyTheFileLayerAndTheListedPlacesOpenFiles) {
    const std::vector<Open> opens = ProductOpens(BRMARK_SOURCE_DIR);
    std::map<std::pair<std::string, std::string>, std::vector<const Open*>> byPlace;
    for (const Open& o : opens)
        if (!AllowedEverywhere(o)) byPlace[{o.file, o.call}].push_back(&o);

    std::ostringstream unexpected;
    for (const auto& [place, list] : byPlace) {
        const Allowed* allowed = nullptr;
        for (const Allowed& a : kAllowed)
            if (place.first == a.file && place.second == a.call) allowed = &a;
        if (allowed && int(list.size()) == allowed->count) continue;
        for (const Open* o : list) unexpected << "  " << o->file << ":" << o->line << ": " << o->call << "\n";
    }
    EXPECT_TRUE(unexpected.str().empty()) << "files opened around the file layer (shared/file_reader.h, "
                                             "shared/file_writer.h); read and write through it instead:\n"
                                          << unexpected.str();

    // A place that no longer opens anything comes off the list, so that the
    // list says only what is true.
    for (const Allowed& a : kAllowed) {
        const auto it = byPlace.find({a.file, a.call});
        EXPECT_TRUE(it != byPlace.end() && int(it->second.size()) == a.count)
            << a.file << " " << a.call << ": listed " << a.count << " time(s) (" << a.why << "), found "
            << (it == byPlace.end() ? 0 : it->second.size());
    }
}

// The scan itself: each way of opening a file is found, and what only looks
// like one (in a comment, in a string, another name) is not.
TEST(RawOpens, TheScanFindsEachWayOfOpeningAFile) {
    const std::string source = R"src(#include <fstream>
// std::fopen("in a comment", "r");
/* open("in a block comment", O_RDONLY); */
const char* text = "fopen(\"in a string\")";
FILE* a = std::fopen(path, "rb");
int b = ::open(path.c_str(), O_RDONLY);
int c = openat(AT_FDCWD, "x", O_RDONLY);
std::ifstream d(path);
std::ofstream(path) << "x";
SDL_IOStream* e = SDL_IOFromFile(path, "rb");
drwav_init_file(&wav, path, nullptr);
gzFile f = gzopen(path, "rb");
FILE* g = popen("ls", "r");
io.IniFilename = "imgui.ini";
io.LogFilename = nullptr;
bool open = menu.open;
zip.Open(path);
SDL_OpenAudioDeviceStream(id, &spec, nullptr, nullptr);
const char* raw = R"x(fopen("in a raw string"))x";
FILE* h = std::fopen("/proc/self/exe", "rb");
freopen("CONOUT$", "w", stderr);
std::filesystem::copy_file(from, to);
)src";
    const std::vector<Open> found = OpensIn("sample.cpp", source);
    std::vector<std::string> seen;
    for (const Open& o : found) seen.push_back(std::to_string(o.line) + " " + o.call + (AllowedEverywhere(o) ? " allowed" : ""));
    const std::vector<std::string> expected = {
        "5 fopen",          "6 open",          "7 openat",    "8 ifstream",  "9 ofstream",
        "10 SDL_IOFromFile", "11 drwav_init_file", "12 gzopen", "13 popen",    "14 IniFilename",
        "20 fopen allowed", "21 freopen allowed",  "22 copy_file",
    };
    EXPECT_EQ(seen, expected);
}

}  // namespace
