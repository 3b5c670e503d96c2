/*
 * Sorts settings lines into section and key lines and reads decimal numbers. The line functions
 * trim first and hand out views into the caller's text, so that text must outlive them; their
 * outputs are written only when they return true. The number functions skip a wider set of white
 * space than trimming does.
 */
#include <climits>

#include "shared/settings.h"

namespace recomp {

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The white space atoi and strtoul skip before a number.
bool Space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::string_view Trimmed(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && Blank(text[begin])) ++begin;
    while (end > begin && Blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool SectionLine(std::string_view line, std::string_view& name) {
    const std::string_view t = Trimmed(line);
    // The size check keeps front() and back() off an empty text and size() - 2 from wrapping; "[]"
    // passes with an empty name.
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
    name = Trimmed(t.substr(1, t.size() - 2));
    return true;
}

bool KeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
    const std::string_view t = Trimmed(line);
    if (t.empty() || t.front() == ';' || t.front() == '#') return false;
    // "=x" passes with an empty key, and "x=" with an empty value.
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    key = Trimmed(t.substr(0, eq));
    value = Trimmed(t.substr(eq + 1));
    return true;
}

int ReadInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && Space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulated as a negative number, whose range reaches INT_MIN.
    long long n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10 - (text[i] - '0');
        // Tested after each digit, so the next step starts from INT_MIN at the lowest and n * 10 -
        // 9 still fits a long long.
        if (n < INT_MIN) {
            n = INT_MIN;  // stays saturated; the rest of the digits change nothing
            if (!negative) return INT_MAX;
        }
    }
    if (negative) return static_cast<int>(n);
    // "2147483648" without a minus ends at INT_MIN, which has no positive int, so it becomes
    // INT_MAX.
    return n < -INT_MAX ? INT_MAX : static_cast<int>(-n);
}

uint32_t ReadUnsigned(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && Space(text[i])) ++i;
    uint64_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10 + static_cast<uint64_t>(text[i] - '0');
        // Ten times 2^32 still fits 64 bits, so further digits land above the limit again.
        if (n > UINT32_MAX) n = UINT32_MAX + uint64_t{1};  // saturated, no wrap
    }
    return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}

}  // namespace recomp
