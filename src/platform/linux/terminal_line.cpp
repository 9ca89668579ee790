// Measuring and fitting the progress line on a terminal.
#include "platform/linux/terminal_line.h"

#include <locale.h>
#include <wchar.h>

#include <cstdint>
#include <iterator>
#include <vector>

namespace vormlift {

namespace {

constexpr std::size_t kShortestName = 8;  // shorter than this, a name says nothing
constexpr std::size_t kShortestCaption = 8;  // and a caption, "..." included
const char kGap[] = "...";

// One character as written: its bytes and its columns.
struct Cell {
    std::string bytes;
    std::size_t width;
};

// Ranges of characters two columns wide, for a system without a UTF-8 locale.
struct Range {
    char32_t first, last;
};
constexpr Range kWide[] = {{0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
                           {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
                           {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
                           {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// wcwidth needs a UTF-8 locale, and the process keeps the "C" one: C.UTF-8 is asked for here
// only, on this thread, for the one call.
int LibraryWidth(char32_t c) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (utf8 == locale_t(0)) return -1;
    const locale_t before = uselocale(utf8);
    const int width = wcwidth(static_cast<wchar_t>(c));
    uselocale(before);
    return width;
}

std::size_t Columns(char32_t c) {
    const int width = LibraryWidth(c);
    if (width >= 0) return static_cast<std::size_t>(width);
    if (c >= 0x300 && c <= 0x36F) return 0;  // combining marks
    for (const Range& range : kWide) {
        if (c >= range.first && c <= range.last) return 2;
    }
    return 1;
}

// Decodes one character at `at`; nullopt-like false for an invalid sequence.
bool Decode(std::string_view text, std::size_t at, char32_t& c, std::size_t& length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        c = lead;
        length = 1;
        return true;
    }
    std::uint32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
    } else {
        return false;
    }
    if (at + length > text.size()) return false;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return false;
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms and surrogates are no characters.
    return c >= minimum && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

std::vector<Cell> Cells(std::string_view text) {
    std::vector<Cell> cells;
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = 0;
        std::size_t length = 1;
        if (!Decode(text, at, c, length) || IsControl(c)) {
            cells.push_back({"?", 1});
            at += Decode(text, at, c, length) ? length : 1;
            continue;
        }
        cells.push_back({std::string(text.substr(at, length)), Columns(c)});
        at += length;
    }
    return cells;
}

std::string Join(std::vector<Cell>::const_iterator first, std::vector<Cell>::const_iterator last) {
    std::string text;
    for (; first != last; ++first) text += first->bytes;
    return text;
}

std::size_t WidthOf(const std::vector<Cell>& cells) {
    std::size_t width = 0;
    for (const Cell& cell : cells) width += cell.width;
    return width;
}

// The first characters of `cells` that fit into `width` columns.
std::vector<Cell>::const_iterator FitFront(const std::vector<Cell>& cells, std::size_t width) {
    auto end = cells.begin();
    for (std::size_t used = 0; end != cells.end() && used + end->width <= width; ++end) used += end->width;
    return end;
}

// `cells` in `width` columns: its middle gives way to "...".
std::string CutMiddle(const std::vector<Cell>& cells, std::size_t width) {
    if (WidthOf(cells) <= width) return Join(cells.begin(), cells.end());
    const std::size_t keep = width > 3 ? width - 3 : 0;
    const auto frontEnd = FitFront(cells, keep / 2);
    std::size_t used = 0;
    for (auto i = cells.begin(); i != frontEnd; ++i) used += i->width;
    // The end takes the rest of the room, a wide character that would overflow left out.
    auto backBegin = cells.end();
    for (std::size_t back = 0; backBegin != frontEnd && used + back + std::prev(backBegin)->width <= keep;) {
        --backBegin;
        back += backBegin->width;
    }
    return Join(cells.begin(), frontEnd) + kGap + Join(backBegin, cells.end());
}

}  // namespace

std::size_t TerminalWidth(std::string_view text) { return WidthOf(Cells(text)); }

std::string TerminalSafe(std::string_view text) {
    const std::vector<Cell> cells = Cells(text);
    return Join(cells.begin(), cells.end());
}

std::string FitProgressLine(const ProgressLineParts& parts, std::size_t columns) {
    const std::size_t room = columns > 1 ? columns - 1 : 1;
    const std::vector<Cell> caption = Cells(parts.caption);
    const std::string percent = TerminalSafe(parts.percent);
    const std::string counter = TerminalSafe(parts.counter);
    const std::vector<Cell> name = Cells(parts.name);

    std::string head = Join(caption.begin(), caption.end()) + ": " + percent;
    if (!counter.empty()) head += ", " + counter;
    const std::string beforeName = counter.empty() ? " " : ": ";
    const std::size_t headWidth = TerminalWidth(head);
    if (name.empty() && headWidth <= room) return head;
    if (!name.empty() && headWidth + beforeName.size() + std::min(WidthOf(name), kShortestName) <= room)
        return head + beforeName + CutMiddle(name, room - headWidth - beforeName.size());
    // No room for the name: the caption's end gives way, then the counter.
    const std::string captionText = Join(caption.begin(), caption.end());
    for (const bool withCounter : {true, false}) {
        if (withCounter && counter.empty()) continue;
        const std::string tail = ": " + percent + (withCounter ? ", " + counter : std::string());
        const std::size_t tailWidth = TerminalWidth(tail);
        if (WidthOf(caption) + tailWidth <= room) return captionText + tail;
        if (tailWidth + kShortestCaption <= room) {
            const auto end = FitFront(caption, room - tailWidth - (std::size(kGap) - 1));
            return Join(caption.begin(), end) + kGap + tail;
        }
    }
    return percent;
}

}  // namespace vormlift
