#include "console/terminal_caps.h"

#include <cstdlib>
#include <string>

// term.h defines a macro for every capability name, so it comes last and stays in this file.
#include <term.h>

namespace taston {

namespace {

// Removes the delays "$<5>", "$<2*>" or "$<1/>" that old terminals needed; they are meant for
// tputs() to turn into pauses and would otherwise reach the terminal as text.
std::string without_padding(const std::string& cap) {
  std::string out;
  for (std::size_t i = 0; i < cap.size(); ++i) {
    if (cap[i] == '$' && i + 1 < cap.size() && cap[i + 1] == '<') {
      std::size_t end = cap.find('>', i + 2);
      if (end != std::string::npos && cap.find_first_not_of("0123456789.*/", i + 2) == end) {
        i = end;
        continue;
      }
    }
    out.push_back(cap[i]);
  }
  return out;
}

// The raw string, parameters not yet filled in.
std::string string_cap(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

std::string plain_cap(const char* name) { return without_padding(string_cap(name)); }

std::string expand(const std::string& cap, long p1, long p2 = 0) {
  if (cap.empty()) return {};
  const char* value = tiparm(cap.c_str(), p1, p2);
  return value == nullptr ? std::string() : without_padding(value);
}

struct KeyCap {
  const char* name;
  std::uint8_t scan_code;
  std::uint8_t character = 0;
};

// The keypad's keys in application mode come last; kpADD and the like are names of ncurses' own
// (xterm's description has them). The corner keys (ka1, kb2, ...) are left to the common table:
// some descriptions give there what the keys send with NumLock off.
constexpr KeyCap kKeyCaps[] = {
    {"kf1", scan::kF1},       {"kf2", scan::kF1 + 1},   {"kf3", scan::kF1 + 2},
    {"kf4", scan::kF1 + 3},   {"kf5", scan::kF1 + 4},   {"kf6", scan::kF1 + 5},
    {"kf7", scan::kF1 + 6},   {"kf8", scan::kF1 + 7},   {"kf9", scan::kF1 + 8},
    {"kf10", scan::kF10},     {"kf11", scan::kF11},     {"kf12", scan::kF12},
    {"khome", scan::kHome},   {"kcuu1", scan::kUp},     {"kpp", scan::kPageUp},
    {"kcub1", scan::kLeft},   {"kcuf1", scan::kRight},  {"kend", scan::kEnd},
    {"kcud1", scan::kDown},   {"knp", scan::kPageDown}, {"kich1", scan::kInsert},
    {"kdch1", scan::kDelete}, {"kent", 0, 13},          {"kpADD", 0, '+'},
    {"kpSUB", 0, '-'},        {"kpMUL", 0, '*'},        {"kpDIV", 0, '/'},
    {"kpDOT", 0, '.'},        {"kpCMA", 0, ','},        {"kpZRO", 0, '0'},
};

}  // namespace

bool load_terminal_caps(const char* term, int fd, TerminalCaps& caps, std::string& error) {
  if (term == nullptr) term = std::getenv("TERM");
  // terminfo would look for a type of that name and blame its database.
  if (term == nullptr || *term == '\0') {
    error = "TERM is not set: the terminal's type is needed to draw on it";
    return false;
  }
  const std::string type = std::string("the terminal type \"") + term + "\" (TERM)";
  int status = 0;
  if (setupterm(term, fd, &status) != 0) {
    error =
        status == 0 ? type + " is not known to terminfo" : "the terminfo database cannot be found";
    return false;
  }
  TerminalCaps loaded;
  std::string cup = string_cap("cup");
  if (cup.empty()) {
    error = type + " cannot move its cursor (no cup)";
    del_curterm(cur_term);
    return false;
  }
  loaded.move_to.reserve(Screen::kRows * Screen::kMaxColumns);
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int col = 1; col <= Screen::kMaxColumns; ++col) {
      loaded.move_to.push_back(expand(cup, row - 1, col - 1));  // cup counts from 0
    }
  }

  std::string setaf = string_cap("setaf");
  std::string setab = string_cap("setab");
  int colours = tigetnum("colors");
  loaded.colours = setaf.empty() || setab.empty() || colours < 8 ? 0 : colours;
  for (int n = 0; n < 16 && n < loaded.colours; ++n) loaded.foreground[n] = expand(setaf, n);
  for (int n = 0; n < 8 && n < loaded.colours; ++n) loaded.background[n] = expand(setab, n);

  loaded.reset_attributes = plain_cap("sgr0");
  loaded.clear_whole = plain_cap("clear");
  loaded.bold = plain_cap("bold");
  loaded.reverse = plain_cap("rev");
  loaded.hide_cursor = plain_cap("civis");
  loaded.show_cursor = plain_cap("cnorm");
  loaded.ring_bell = plain_cap("bel");
  loaded.keypad_on = plain_cap("smkx");
  loaded.keypad_off = plain_cap("rmkx");
  loaded.leave_alternate = plain_cap("rmacs");
  if (std::string smacs = plain_cap("smacs"); !smacs.empty() && !loaded.leave_alternate.empty()) {
    loaded.alternate_chars = plain_cap("acsc");
    loaded.enter_alternate = plain_cap("enacs") + smacs;
  } else {
    loaded.leave_alternate.clear();
  }
  loaded.auto_margins = tigetflag("am") > 0;
  loaded.late_wrap = tigetflag("xenl") > 0;
  for (const KeyCap& key : kKeyCaps) {
    std::string bytes = string_cap(key.name);
    if (!bytes.empty()) loaded.keys.push_back({bytes, key.scan_code, key.character});
  }

  // Everything needed is copied out; the description itself is not kept.
  del_curterm(cur_term);
  caps = std::move(loaded);
  return true;
}

}  // namespace taston
