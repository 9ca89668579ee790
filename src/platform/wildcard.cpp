/*
 * Matches names against '*' and '?' patterns, stepping over whole UTF-8 characters wherever a
 * wildcard consumes input.
 */
#include "platform/wildcard.h"

#include "base/path.h"

namespace vormlift {

namespace {

// Continuation bytes have the bit pattern 10xxxxxx.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Length of the UTF-8 character that starts at `pos`.
std::size_t CharacterLength(const std::string& text, std::size_t pos) {
    // "é" is the bytes C3 A9: end starts at pos+1, and A9 is a continuation byte, so the length is
    // 2.
    std::size_t end = pos + 1;
    while (end < text.size() && IsContinuationByte(text[end])) ++end;
    return end - pos;
}

}  // namespace

bool HasWildcards(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

bool IsPatternPath(const std::string& path, char separator) { return HasWildcards(LastPart(path, separator)); }

bool MatchesWildcard(const std::string& pattern, const std::string& name) {
    if (pattern == "*.*") return true;
    // Greedy matching with one backtrack point: linear in practice, never exponential.
    std::size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        // The star's position and the point in the name where it began are saved for backtracking.
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += CharacterLength(name, n);
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (starP != std::string::npos) {
            // On a mismatch after a star, the star absorbs one more character and matching
            // restarts just after it.
            p = starP + 1;
            starN += CharacterLength(name, starN);
            n = starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace vormlift
