// Every place in the product code (board, game, shared, port, launcher,
// runtime) that opens a file by any other way than the file layer
// (shared/file_reader.h, shared/file_writer.h), against a short list of the
// places that may, each with its reason. A new raw open fails here with its
// file and line: it belongs in the layer, whose rules then hold for it too.
//
// The source is read as text, comments and string literals left out. It
// finds, by the names listed below:
//  - a call of a function that opens, creates, moves or copies a file by
//    its name, or hands a name to a library that does (C, POSIX, Windows,
//    C++ streams and std::filesystem, SDL, zlib, zip libraries, the music,
//    picture and font libraries, Dear ImGui, dlopen, a spawned child's
//    file actions), a member function of a library's object included;
//  - such a function taken as a value rather than called: its address
//    (&std::fopen), a qualified name (::open), a name assigned or passed
//    (f = fopen), any mention in a #define;
//  - a raw system call by its number (SYS_openat, __NR_open);
//  - the stream types (std::ifstream...) wherever they are named, and Dear
//    ImGui's IniFilename and LogFilename set to anything but null.
// It leaves alone a member of another object that only shares a C name
// (menu.open, x.open(3)), a variable or a function of the product's own of
// such a name where it is declared or read (bool open; if (open) ...), and
// freopen of a standard stream onto the console or onto itself (a null
// name). A call of such a function of the product's own, unqualified, is
// found: without types a call of open() is the C one.
// It cannot find: a function it has no name for (a library not listed, a
// name looked up at run time with dlsym), a name the preprocessor pastes
// together (f##open), std::filesystem's copy or rename called without the
// namespace (after "using namespace std::filesystem": plain copy is
// std::copy's name too), open, rename or truncate taken as a value without
// "&" or "::" (it reads as a variable of that name), a member function of
// the product's own class that opens a file (its body is scanned, where the
// raw open is), code outside the product folders that the product calls (a
// library's inline functions), and whether an allowed place opens only what
// its reason says.
#include <gtest/gtest.h>
#include <unistd.h>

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

#include "tests/shared/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Tests, tools, fuzz targets and benches open what they like.
const char* const kProductFolders[] = {"board", "game", "shared", "port", "launcher", "runtime"};

const char* const kSourceEndings[] = {".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".inl", ".mm"};

// Names of C, POSIX and Windows that other objects' members share (a menu's
// open, a buffer's truncate): as a member they are not these.
const std::set<std::string, std::less<>> kPlainOpeners = {
    // C and POSIX
    "fopen", "fopen64", "freopen", "freopen64", "fdopen", "fopencookie", "open", "open64", "openat", "openat2",
    "creat", "creat64", "popen", "tmpfile", "tmpfile64", "mkstemp", "mkostemp", "mkstemps", "mkostemps", "mkfifo",
    "mkfifoat", "mknod", "mknodat", "truncate", "rename", "renameat", "renameat2", "dlopen", "dlmopen",
    "posix_spawn_file_actions_addopen",
    // Windows
    "_wfopen", "_wfopen_s", "fopen_s", "_fsopen", "_wfsopen", "_open", "_wopen", "_sopen_s", "_wsopen_s",
    "CreateFileA", "CreateFileW", "CreateFile2", "LoadLibraryA", "LoadLibraryW", "LoadLibraryExA",
    "LoadLibraryExW",
    // C++
    "copy_file", "copy_symlink", "resize_file",
};
// Names only a library's own functions have, members of its objects too
// (io.Fonts->AddFontFromFileTTF).
const std::set<std::string, std::less<>> kLibraryOpeners = {
    // SDL
    "SDL_IOFromFile", "SDL_LoadFile", "SDL_SaveFile", "SDL_LoadBMP", "SDL_SaveBMP", "SDL_LoadWAV", "SDL_LoadPNG",
    "SDL_SavePNG", "SDL_CopyFile", "SDL_RenameFile", "SDL_LoadObject",
    // zlib, and the zip libraries' own file openers
    "gzopen", "gzopen64", "gzdopen", "gzopen_w", "unzOpen", "unzOpen64", "unzOpen2", "unzOpen2_64", "zipOpen",
    "zipOpen64", "zipOpen2", "zipOpen2_64", "zip_open", "zip_fdopen", "zip_source_file", "zip_source_file_create",
    "mz_zip_reader_init_file", "mz_zip_reader_init_file_v2", "mz_zip_writer_init_file",
    "mz_zip_writer_init_file_v2", "mz_zip_reader_extract_to_file", "mz_zip_reader_extract_file_to_file",
    "mz_zip_add_mem_to_archive_file_in_place", "mz_zip_extract_archive_file_to_heap",
    "archive_read_open_filename", "archive_write_open_filename",
    // Music and picture libraries that take a name
    "stb_vorbis_open_filename", "stb_vorbis_decode_filename", "stbi_load", "stbi_load_16", "stbi_loadf",
    "stbi_info", "stbi_write_png", "stbi_write_bmp", "stbi_write_tga", "stbi_write_jpg", "stbi_write_hdr",
    "mpg123_open", "mpg123_open_fixed", "FLAC__stream_decoder_init_file", "FLAC__stream_decoder_init_ogg_file",
    "FLAC__stream_encoder_init_file", "FLAC__stream_encoder_init_ogg_file", "FLAC__metadata_get_streaminfo",
    "FLAC__metadata_get_tags", "FLAC__metadata_chain_read", "png_image_begin_read_from_file",
    "png_image_write_to_file",
    // Fonts
    "FT_New_Face", "FT_Open_Face", "AddFontFromFileTTF",
    // Dear ImGui's own file calls
    "LoadIniSettingsFromDisk", "SaveIniSettingsToDisk", "LogToFile", "ImFileOpen", "ImFileLoadToMemory",
};
// std::filesystem's calls whose names others share (std::copy): only with
// the namespace, or an alias of it, before them.
const std::set<std::string, std::less<>> kFilesystemOpeners = {"copy", "rename"};
const std::set<std::string, std::less<>> kStreamTypes = {
    "ifstream", "ofstream", "fstream", "wifstream", "wofstream", "wfstream",
    "basic_ifstream", "basic_ofstream", "basic_fstream", "filebuf", "basic_filebuf",
};
// A system call's number for opening is a raw open wherever it is named.
const std::set<std::string, std::less<>> kCallNumbers = {
    "SYS_open", "SYS_openat", "SYS_openat2", "SYS_creat", "SYS_rename", "SYS_renameat", "SYS_renameat2",
    "__NR_open", "__NR_openat", "__NR_openat2", "__NR_creat", "__NR_rename", "__NR_renameat", "__NR_renameat2",
};
// dr_libs name a whole family after the file they open.
const char* const kFilePrefixes[] = {"drwav_", "drmp3_", "drflac_"};
// Dear ImGui writes these files itself unless they are null.
const std::set<std::string, std::less<>> kLibraryFileNames = {"IniFilename", "LogFilename"};
// Of those, the ones that are words as well: a variable may have the name
// (if (open) ...), so as a value they count only with "&" or "::".
const std::set<std::string, std::less<>> kPlainWords = {"open", "rename", "truncate"};
// Words after which a name in front of "(" is called, not declared.
const std::set<std::string, std::less<>> kKeywords = {"return", "co_return", "throw", "case", "else", "do",
                                                      "and", "or", "not", "co_await", "co_yield"};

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
bool Space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool FamilyOpener(std::string_view name) {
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

// Where the last character before `at` that is not white space is; npos
// when there is none.
size_t Before(std::string_view code, size_t at) {
    while (at > 0 && Space(code[at - 1])) --at;
    return at == 0 ? std::string_view::npos : at - 1;
}

// The identifier that ends at `last` (inclusive), or "".
std::string_view IdentifierEndingAt(std::string_view code, size_t last) {
    if (last == std::string_view::npos || !IdentifierChar(code[last])) return {};
    size_t first = last;
    while (first > 0 && IdentifierChar(code[first - 1])) --first;
    return code.substr(first, last + 1 - first);
}

// How a name at [begin, end) of the code stands.
struct Context {
    bool member = false;     // after "." or "->"
    bool qualified = false;  // after "::"
    std::string_view qualifier;  // the name before "::" ("" for the global namespace)
    bool address = false;    // after "&" (itself after no operand)
    bool declared = false;   // after a type's name: a declaration of the product's own
    bool called = false;     // "(" follows
    bool value = false;      // assigned or passed: after "=", "(", ",", "?", ":" or return, before ")", "," or ";"
    bool defined = false;    // on a #define line
};

Context ContextOf(std::string_view code, size_t begin, size_t end,
                  const std::vector<std::pair<size_t, size_t>>& defines) {
    Context c;
    size_t after = end;
    while (after < code.size() && Space(code[after])) ++after;
    const char follows = after < code.size() ? code[after] : '\0';
    c.called = follows == '(';
    size_t last = Before(code, begin);
    if (last != std::string_view::npos && last > 0 && code[last] == ':' && code[last - 1] == ':') {
        c.qualified = true;
        c.qualifier = IdentifierEndingAt(code, Before(code, last - 1));
        // Past the whole qualifier, to what stands before the qualified name.
        size_t start = last - 1;
        while (true) {
            size_t q = Before(code, start);
            if (q == std::string_view::npos || !IdentifierChar(code[q])) {
                last = q;
                break;
            }
            while (q > 0 && IdentifierChar(code[q - 1])) --q;
            const size_t colon = Before(code, q);
            if (colon != std::string_view::npos && colon > 0 && code[colon] == ':' && code[colon - 1] == ':') {
                start = colon - 1;
            } else {
                last = colon;
                break;
            }
        }
    }
    const char precedes = last == std::string_view::npos ? '\0' : code[last];
    c.member = precedes == '.' || (precedes == '>' && last > 0 && code[last - 1] == '-');
    if (precedes == '&') {
        const size_t operand = Before(code, last);
        c.address = operand == std::string_view::npos ||
                    !(IdentifierChar(code[operand]) || code[operand] == ')' || code[operand] == ']');
    }
    const std::string_view word = IdentifierEndingAt(code, last);
    c.declared = !word.empty() && !kKeywords.count(word);
    c.value = (precedes == '=' || precedes == '(' || precedes == ',' || precedes == '?' || precedes == ':' ||
               word == "return") &&
              (follows == ')' || follows == ',' || follows == ';');
    for (const auto& [from, to] : defines) c.defined = c.defined || (begin >= from && begin < to);
    return c;
}

// The bodies of the #define lines (what follows the macro's name), with
// their continuations.
std::vector<std::pair<size_t, size_t>> DefineBodies(std::string_view code) {
    std::vector<std::pair<size_t, size_t>> bodies;
    for (size_t at = code.find("define"); at != std::string_view::npos; at = code.find("define", at + 1)) {
        size_t hash = Before(code, at);
        if (hash == std::string_view::npos || code[hash] != '#') continue;
        size_t name = at + 6;
        while (name < code.size() && Space(code[name]) && code[name] != '\n') ++name;
        size_t body = name;
        while (body < code.size() && IdentifierChar(code[body])) ++body;
        size_t end = body;
        while (end < code.size() && code[end] != '\n') {
            if (code[end] == '\\' && end + 1 < code.size() && code[end + 1] == '\n') ++end;
            ++end;
        }
        bodies.push_back({body, end});
    }
    return bodies;
}

// The names this file gives std::filesystem ("namespace fs = std::filesystem;").
std::set<std::string, std::less<>> FilesystemNames(std::string_view code) {
    std::set<std::string, std::less<>> names = {"filesystem"};
    for (size_t at = code.find("namespace"); at != std::string_view::npos; at = code.find("namespace", at + 1)) {
        size_t name = at + 9;
        while (name < code.size() && Space(code[name])) ++name;
        size_t end = name;
        while (end < code.size() && IdentifierChar(code[end])) ++end;
        size_t equals = end;
        while (equals < code.size() && Space(code[equals])) ++equals;
        if (end == name || equals >= code.size() || code[equals] != '=') continue;
        const size_t semicolon = code.find(';', equals);
        std::string target(code.substr(equals + 1, semicolon - equals - 1));
        target.erase(std::remove_if(target.begin(), target.end(), Space), target.end());
        if (target.size() >= 12 && target.compare(target.size() - 12, 12, "::filesystem") == 0)
            names.insert(std::string(code.substr(name, end - name)));
    }
    return names;
}

std::vector<Open> OpensIn(const std::string& file, std::string_view source) {
    const std::string code = CodeOnly(source);
    const auto defines = DefineBodies(code);
    const auto filesystem = FilesystemNames(code);
    std::vector<Open> found;
    for (size_t i = 0; i < code.size();) {
        if (!IdentifierChar(code[i]) || (i > 0 && IdentifierChar(code[i - 1]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < code.size() && IdentifierChar(code[end])) ++end;
        const std::string_view name = std::string_view(code).substr(i, end - i);
        if (std::isdigit(static_cast<unsigned char>(name[0]))) {
            i = end;
            continue;
        }
        const Context at = ContextOf(code, i, end, defines);
        // Taken as a value, not called here: the call is made elsewhere.
        const bool named = at.address || (at.value && !kPlainWords.count(name)) || at.defined ||
                           (at.qualified && (at.qualifier.empty() || at.qualifier == "std"));
        bool opens = false;
        if (kStreamTypes.count(name) || kCallNumbers.count(name)) {
            opens = !at.member;
        } else if (kLibraryFileNames.count(name)) {
            // Set to anything but null, the library writes that file.
            size_t after = end;
            while (after < code.size() && Space(code[after])) ++after;
            if (after + 1 < code.size() && code[after] == '=' && code[after + 1] != '=') {
                const size_t stop = code.find(';', after);
                std::string value(code.substr(after + 1, stop - after - 1));
                value.erase(std::remove_if(value.begin(), value.end(), Space), value.end());
                opens = value != "nullptr" && value != "NULL" && value != "0";
            }
        } else if (kLibraryOpeners.count(name) || FamilyOpener(name)) {
            opens = at.called || named;
        } else if (kPlainOpeners.count(name)) {
            opens = !at.member && ((at.called && !at.declared) || named);
        } else if (kFilesystemOpeners.count(name)) {
            opens = at.qualified && filesystem.count(at.qualifier) && (at.called || named);
        }
        if (opens) {
            const int line = int(std::count(code.begin(), code.begin() + long(i), '\n')) + 1;
            size_t after = end;
            while (after < code.size() && Space(code[after])) ++after;
            found.push_back({file, line, std::string(name), at.called ? Arguments(code, source, after) : ""});
        }
        i = end;
    }
    return found;
}

std::string WithoutSpace(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(), Space), text.end());
    return text;
}

// What may open a file outside the layer whatever file it is in: the
// process's own entries in /proc (no player's file), and a standard stream
// reopened onto the console or onto itself in another mode.
const char* AllowedEverywhere(const Open& open) {
    const std::string arguments = WithoutSpace(open.arguments);
    if (arguments.rfind("\"/proc/", 0) == 0 || arguments.rfind("\"/proc\"", 0) == 0)
        return "the process's own entries in /proc";
    if (open.call == "freopen" || open.call == "freopen64") {
        const size_t first = arguments.find(','), last = arguments.rfind(',');
        const std::string name = arguments.substr(0, first);
        const std::string stream = last == std::string::npos ? "" : arguments.substr(last + 1);
        const bool standard = stream == "stdout" || stream == "stderr" || stream == "stdin";
        const bool console = name == "\"CONOUT$\"" || name == "\"CONIN$\"" || name == "\"CON\"" ||
                             name == "nullptr" || name == "NULL";
        if (standard && console) return "the process's standard streams";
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
    {"shared/file_writer.cpp", "renameat", 1, "the file layer itself: the temporary file put in the target's place"},
    {"shared/file_writer.cpp", "renameat2", 2,
     "the file layer itself: a file it cannot write over set aside, and put back when that fails"},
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
        if (!fs::is_directory(root / folder)) continue;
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

// The opens that neither rule allows ("FILE:LINE: CALL", in the order of
// the places), and the places kAllowed lists that are not found as often
// as it says.
struct Judged {
    std::vector<std::string> unexpected;
    std::vector<std::string> miscounted;
};

Judged Judge(const std::vector<Open>& opens) {
    std::map<std::pair<std::string, std::string>, std::vector<const Open*>> byPlace;
    for (const Open& o : opens)
        if (!AllowedEverywhere(o)) byPlace[{o.file, o.call}].push_back(&o);
    Judged judged;
    for (const auto& [place, list] : byPlace) {
        const Allowed* allowed = nullptr;
        for (const Allowed& a : kAllowed)
            if (place.first == a.file && place.second == a.call) allowed = &a;
        if (allowed && int(list.size()) == allowed->count) continue;
        for (const Open* o : list)
            judged.unexpected.push_back(o->file + ":" + std::to_string(o->line) + ": " + o->call);
    }
    for (const Allowed& a : kAllowed) {
        const auto it = byPlace.find({a.file, a.call});
        const size_t found = it == byPlace.end() ? 0 : it->second.size();
        if (int(found) != a.count)
            judged.miscounted.push_back(std::string(a.file) + " " + a.call + ": listed " + std::to_string(a.count) +
                                        " time(s) (" + a.why + "), found " + std::to_string(found));
    }
    return judged;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "  " + line + "\n";
    return text;
}

TEST(RawOpens, OnlyTheFileLayerAndTheListedPlacesOpenFiles) {
    const Judged judged = Judge(ProductOpens(BRMARK_SOURCE_DIR));
    EXPECT_TRUE(judged.unexpected.empty()) << "files opened around the file layer (shared/file_reader.h, "
                                              "shared/file_writer.h); read and write through it instead:\n"
                                           << Lines(judged.unexpected);
    // A place that no longer opens anything comes off the list, so that the
    // list says only what is true.
    EXPECT_TRUE(judged.miscounted.empty()) << Lines(judged.miscounted);
}

// The check itself, on a tree of the checkout's layout that the test makes:
// samples of each way of opening a file planted in product folders (nested,
// in headers), and the same where the check does not look (a test, a file
// that is no source). Scanned and judged by the same functions as the real
// tree.
class RawOpensFixture : public ::testing::Test {
protected:
    void Plant(const std::string& name, const std::string& text) {
        const fs::path path = root_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    brmark_test::TempFolder root_;
};

TEST_F(RawOpensFixture, FindsEachWayOfOpeningAFile) {
    Plant("port/sample.cpp", R"src(#include <fstream>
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
#define RAW_OPEN ::open
auto i = &std::fopen;
FILE* (*j)(const char*, const char*) = fopen;
posix_spawn_file_actions_addopen(&actions, 0, path, O_RDONLY, 0);
FT_Open_Face(library, &args, 0, &face);
void* k = dlopen(path, RTLD_NOW);
std::filesystem::copy(from, to);
fs::rename(from, to);
std::copy(from.begin(), from.end(), to);
long l = syscall(SYS_openat, AT_FDCWD, path, O_RDONLY);
unzFile m = unzOpen64(path);
ImGui::LoadIniSettingsFromDisk(path);
ImGui::LogToFile(-1, path);
freopen(path, "w", stderr);
x.open(3);
freopen(nullptr, "rb", stdin);
bool Widget::open(int how) { return how > 0; }
int rc = rename(from, to);
if (open) return open;
)src");
    Plant("launcher/deep/er/sample.h", R"src(namespace fs = std::filesystem;
inline void Copy(const fs::path& from) { fs::copy(from, "to"); }
inline ImFont* Font(ImGuiIO& io) { return io.Fonts->AddFontFromFileTTF("f.ttf", 14.0f); }
struct Menu { bool open = false; void open(int); };
)src");
    Plant("shared/file_reader.cpp", "int fd = openat(place.folder, place.name.c_str(), O_RDONLY);\n");
    Plant("game/sample.inl", "#define OPEN_IT(p) \\\n    fopen(p, \"r\")\n");
    Plant("board/notes.txt", "FILE* f = fopen(path, \"r\");\n");
    Plant("tests/port/sample_test.cpp", "FILE* f = fopen(path, \"r\");\n");
    Plant("bench/sample.cpp", "FILE* f = fopen(path, \"r\");\n");

    const std::vector<Open> found = ProductOpens(root_.path());
    std::vector<std::string> seen;
    for (const Open& o : found)
        seen.push_back(o.file + ":" + std::to_string(o.line) + " " + o.call + (AllowedEverywhere(o) ? " allowed" : ""));
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> expected = {
        "game/sample.inl:2 fopen",
        "launcher/deep/er/sample.h:2 copy",
        "launcher/deep/er/sample.h:3 AddFontFromFileTTF",
        "port/sample.cpp:5 fopen",
        "port/sample.cpp:6 open",
        "port/sample.cpp:7 openat",
        "port/sample.cpp:8 ifstream",
        "port/sample.cpp:9 ofstream",
        "port/sample.cpp:10 SDL_IOFromFile",
        "port/sample.cpp:11 drwav_init_file",
        "port/sample.cpp:12 gzopen",
        "port/sample.cpp:13 popen",
        "port/sample.cpp:14 IniFilename",
        "port/sample.cpp:20 fopen allowed",
        "port/sample.cpp:21 freopen allowed",
        "port/sample.cpp:22 copy_file",
        "port/sample.cpp:23 open",
        "port/sample.cpp:24 fopen",
        "port/sample.cpp:25 fopen",
        "port/sample.cpp:26 posix_spawn_file_actions_addopen",
        "port/sample.cpp:27 FT_Open_Face",
        "port/sample.cpp:28 dlopen",
        "port/sample.cpp:29 copy",
        "port/sample.cpp:30 rename",
        "port/sample.cpp:32 SYS_openat",
        "port/sample.cpp:33 unzOpen64",
        "port/sample.cpp:34 LoadIniSettingsFromDisk",
        "port/sample.cpp:35 LogToFile",
        "port/sample.cpp:36 freopen",
        "port/sample.cpp:38 freopen allowed",
        "port/sample.cpp:40 rename",
        "shared/file_reader.cpp:1 openat",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);

    // Judged as the real tree is: the layer's one open is allowed; every
    // other is a fault, said with its place.
    const Judged judged = Judge(found);
    std::vector<std::string> unexpected;
    for (const std::string& e : expected)
        if (e.find(" allowed") == std::string::npos && e.rfind("shared/", 0) != 0)
            unexpected.push_back(e.substr(0, e.find(' ')) + ": " + e.substr(e.find(' ') + 1));
    std::vector<std::string> judgedSorted = judged.unexpected;
    std::sort(judgedSorted.begin(), judgedSorted.end());
    std::sort(unexpected.begin(), unexpected.end());
    EXPECT_EQ(judgedSorted, unexpected);
}

}  // namespace
