#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace taston::test {

// Just enough of an ECMA-48 terminal (xterm and its relatives) to check what the display sends:
// cursor addressing, colours and attributes, erasing the display, cursor visibility, keypad
// mode, the bell, text in UTF-8, Latin-1 or ASCII, and the VT100's line-drawing set (ESC ( 0, or
// ESC ) 0 and SO). Anything else, and any text written where the terminal would wrap
// or scroll, is recorded as an error, so a byte that slipped through as a control shows up.
class TerminalEmulator {
 public:
  struct Cell {
    char32_t glyph = U'?';  // the picture before the program draws is unknown
    int fg = -1;            // -1: the terminal's default colour
    int bg = -1;
    bool bold = false;
    bool reverse = false;
  };

  // wraps_at_once: a terminal without the late wrap (xenl) moves on as soon as its last column is
  // written, and scrolls when that happens on its last row.
  TerminalEmulator(int columns, int rows, bool wraps_at_once = false)
      : columns_(columns), rows_(rows), wraps_at_once_(wraps_at_once), cells_(columns * rows) {}

  // The character set the terminal reads text in.
  enum class Text { kUtf8, kLatin1, kAscii };
  Text text = Text::kUtf8;
  // Text goes through the line-drawing set now.
  bool line_drawing() const { return shifted_ ? g1_lines_ : g0_lines_; }

  void feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) i = step(bytes, i);
  }

  const Cell& at(int col, int row) const { return cells_[(row - 1) * columns_ + (col - 1)]; }
  int columns() const { return columns_; }
  int cursor_col = 0;  // 0: not known yet (wherever the shell left it)
  int cursor_row = 0;
  bool cursor_visible = true;
  bool keypad_transmit = false;
  int bells = 0;
  int glyphs_drawn = 0;
  std::vector<std::string> errors;

 private:
  std::size_t step(const std::string& bytes, std::size_t i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0x1B) return escape(bytes, i);
    if (byte == 0x07) {
      ++bells;
      return i + 1;
    }
    if (byte == 0x0F) {  // SI: back to the normal character set, part of some sgr0
      shifted_ = false;
      return i + 1;
    }
    if (byte == 0x0E && g1_designated_) {  // SO: to the set ESC ) gave
      shifted_ = true;
      return i + 1;
    }
    if (byte < 0x20 || byte == 0x7F) {
      errors.push_back("raw control byte " + std::to_string(byte));
      return i + 1;
    }
    char32_t code_point = byte;
    std::size_t next = i + 1;
    if (text == Text::kUtf8) {
      next = decode_utf8(bytes, i, code_point);
    } else if (byte >= 0x80 && text == Text::kAscii) {
      errors.push_back("byte above 7Fh");
    }
    if (code_point >= 0x80 && code_point < 0xA0) errors.push_back("C1 control character");
    if (line_drawing()) code_point = line_glyph(code_point);
    draw(code_point);
    return next;
  }

  // The VT100's line-drawing set with the arrows and block that terminfo adds to it.
  static char32_t line_glyph(char32_t code_point) {
    static constexpr char32_t kFrom2B[] = U"→←↑↓";
    static constexpr char32_t kFrom5F[] = U" ◆▒␉␌␍␊°±␤␋┘┐┌└┼⎺⎻─⎼⎽├┤┴┬│≤≥π≠£·";
    if (code_point >= 0x2B && code_point <= 0x2E) return kFrom2B[code_point - 0x2B];
    if (code_point == 0x30) return U'█';
    if (code_point >= 0x5F && code_point <= 0x7E) return kFrom5F[code_point - 0x5F];
    return code_point;
  }

  std::size_t decode_utf8(const std::string& bytes, std::size_t i, char32_t& code_point) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || i + length > bytes.size()) {
      errors.push_back("bad UTF-8");
      code_point = U'?';
      return i + 1;
    }
    code_point = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const auto more = static_cast<unsigned char>(bytes[i + k]);
      if ((more & 0xC0) != 0x80) errors.push_back("bad UTF-8");
      code_point = (code_point << 6) | (more & 0x3F);
    }
    return i + length;
  }

  void draw(char32_t glyph) {
    if (cursor_col == 0 || cursor_col > columns_) {
      errors.push_back("text written with the cursor at an unknown place");
      return;
    }
    Cell& cell = cells_[(cursor_row - 1) * columns_ + (cursor_col - 1)];
    cell = current_;
    cell.glyph = glyph;
    ++glyphs_drawn;
    ++cursor_col;
    if (cursor_col > columns_ && wraps_at_once_) {
      if (cursor_row == rows_) errors.push_back("the terminal scrolled");
      cursor_col = 0;  // on the next row; the display is not meant to rely on that
    }
  }

  std::size_t escape(const std::string& bytes, std::size_t i) {
    if (i + 1 >= bytes.size()) {
      errors.push_back("ESC at the end");
      return i + 1;
    }
    const char kind = bytes[i + 1];
    if (kind == '=' || kind == '>') {
      keypad_transmit = kind == '=';
      return i + 2;
    }
    if ((kind == '(' || kind == ')') && i + 2 < bytes.size() &&
        (bytes[i + 2] == 'B' || bytes[i + 2] == '0')) {
      (kind == '(' ? g0_lines_ : g1_lines_) = bytes[i + 2] == '0';
      if (kind == ')') g1_designated_ = true;
      return i + 3;
    }
    if (kind != '[') {
      errors.push_back(std::string("unknown escape ESC ") + kind);
      return i + 2;
    }
    std::size_t end = i + 2;
    while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x3F) ++end;
    if (end >= bytes.size()) {
      errors.push_back("unfinished CSI");
      return end;
    }
    csi(bytes.substr(i + 2, end - i - 2), bytes[end]);
    return end + 1;
  }

  static std::vector<int> numbers(const std::string& params) {
    std::vector<int> out;
    std::string part;
    for (char c : params + ";") {
      if (c == ';') {
        out.push_back(part.empty() ? 0 : std::stoi(part));
        part.clear();
      } else {
        part.push_back(c);
      }
    }
    return out;
  }

  void csi(const std::string& params, char final_byte) {
    if (final_byte == 'H') {
      std::vector<int> n = numbers(params);
      int row = n.size() > 0 && n[0] > 0 ? n[0] : 1;
      int col = n.size() > 1 && n[1] > 0 ? n[1] : 1;
      if (row > rows_ || col > columns_) errors.push_back("cursor moved off the terminal");
      cursor_row = row;
      cursor_col = col;
    } else if (final_byte == 'm') {
      sgr(numbers(params));
    } else if (final_byte == 'J' && params == "2") {
      // Erase the whole display in the current background (xterm's bce); the cursor stays.
      Cell blank = current_;
      blank.glyph = U' ';
      std::fill(cells_.begin(), cells_.end(), blank);
    } else if ((final_byte == 'h' || final_byte == 'l') && params == "?25") {
      cursor_visible = final_byte == 'h';
    } else if ((final_byte == 'h' || final_byte == 'l') && (params == "?1" || params == "?12")) {
      if (params == "?1") keypad_transmit = final_byte == 'h';
    } else if (final_byte == 'c' && params.starts_with("?")) {
      // the Linux console's cursor shape
    } else {
      errors.push_back("unknown CSI " + params + final_byte);
    }
  }

  void sgr(const std::vector<int>& n) {
    for (std::size_t k = 0; k < n.size(); ++k) {
      int p = n[k];
      if (p == 0) {
        current_ = Cell{};
      } else if (p == 1) {
        current_.bold = true;
      } else if (p == 7) {
        current_.reverse = true;
      } else if (p == 10) {  // primary font
      } else if (p >= 30 && p <= 37) {
        current_.fg = p - 30;
      } else if (p >= 40 && p <= 47) {
        current_.bg = p - 40;
      } else if (p >= 90 && p <= 97) {
        current_.fg = p - 90 + 8;
      } else if (p >= 100 && p <= 107) {
        current_.bg = p - 100 + 8;
      } else if ((p == 38 || p == 48) && k + 2 < n.size() && n[k + 1] == 5) {
        (p == 38 ? current_.fg : current_.bg) = n[k + 2];
        k += 2;
      } else {
        errors.push_back("unknown SGR " + std::to_string(p));
      }
    }
  }

  int columns_;
  int rows_;
  bool wraps_at_once_;
  std::vector<Cell> cells_;
  // Whatever the shell left: the display has to reset it.
  Cell current_{U'?', 3, 5, true, true};
  bool g0_lines_ = false;
  bool g1_lines_ = false;
  bool g1_designated_ = false;
  bool shifted_ = false;
};

}  // namespace taston::test
