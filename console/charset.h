#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace taston {

// The character set of the user's locale as nl_langinfo(CODESET) names it ("UTF-8",
// "ISO-8859-1", "ANSI_X3.4-1968" for C). Read from LC_ALL, LC_CTYPE and LANG through setlocale();
// a locale that is named but not installed still names its set ("de_DE.ISO-8859-1"). The
// program's own locale is put back afterwards, so no other code changes its behaviour.
std::string locale_codeset();

// Bytes typed in a character set other than UTF-8, one character at a time.
class TypedDecoder {
 public:
  enum class Step { kMore, kCharacter, kInvalid };
  // Null when iconv does not know the set.
  static std::optional<TypedDecoder> open(const std::string& codeset);
  // The bytes of one character so far: complete (its code point), a beginning, or no character.
  Step decode(std::string_view bytes, char32_t& code_point) const;

 private:
  explicit TypedDecoder(std::shared_ptr<void> converter) : converter_(std::move(converter)) {}
  std::shared_ptr<void> converter_;  // iconv_t from the set to UTF-32LE
};

// How the program's code page 437 text is written in one character set. In UTF-8 every glyph
// goes out as it is; in any other set a glyph the set lacks as one byte has no bytes here, and
// the callers choose what stands in for it.
class Charset {
 public:
  // UTF-8.
  Charset();
  // The set iconv knows by this name; one it does not know is taken as ASCII.
  explicit Charset(const std::string& codeset);

  bool utf8() const { return utf8_; }
  const std::string& name() const { return name_; }
  // The glyph of a code page 437 byte in this set; empty when the set has none.
  const std::string& glyph(std::uint8_t byte) const { return glyphs_[byte]; }
  // The glyph, else the nearest ASCII character: what a text file shows of a screen cell.
  const std::string& cell(std::uint8_t byte) const { return cells_[byte]; }
  // Code page 437 text with its control characters (CR, LF, ...) as they are.
  std::string text(std::string_view cp437) const;
  // For typed keys; empty in UTF-8, which the key decoder reads itself.
  const std::optional<TypedDecoder>& typed() const { return typed_; }

 private:
  std::string name_;
  bool utf8_ = true;
  std::array<std::string, 256> glyphs_;
  std::array<std::string, 256> cells_;
  std::optional<TypedDecoder> typed_;
};

}  // namespace taston
