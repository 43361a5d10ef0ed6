#include "console/charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>

#include "console/cp437.h"

namespace taston {

namespace {

// What glibc calls ASCII, the set of the C locale.
constexpr const char* kAscii = "ANSI_X3.4-1968";

// "UTF-8", "utf8" and "UTF8" all name it.
bool names_utf8(std::string_view codeset) {
  std::string squeezed;
  for (char c : codeset) {
    if (c == '-' || c == '_') continue;
    squeezed.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return squeezed == "utf8";
}

// The locale the environment names for characters, as setlocale() would look for it.
const char* named_ctype_locale() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

// The set a locale's name gives after its dot: "ISO-8859-1" of "de_DE.ISO-8859-1@euro".
std::string codeset_in_name(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {};
  return std::string(name.substr(dot + 1, name.find('@', dot) - dot - 1));
}

std::shared_ptr<void> open_converter(const char* to, const char* from) {
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return std::shared_ptr<void>(converter, [](void* open) { iconv_close(open); });
}

// A glyph in the set when the set has it as one printable byte; a cell is one column wide, and
// in the sets of more than one byte a character's width is not known here.
std::string as_one_byte(void* converter, const std::string& utf8) {
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  char out[8];
  char* out_end = out;
  std::size_t out_left = sizeof out;
  if (iconv(converter, &in, &in_left, &out_end, &out_left) == static_cast<std::size_t>(-1) ||
      iconv(converter, nullptr, nullptr, &out_end, &out_left) == static_cast<std::size_t>(-1) ||
      out_end - out != 1) {
    return {};
  }
  const auto byte = static_cast<unsigned char>(out[0]);
  if (byte < 0x20 || byte == 0x7F) return {};
  return std::string(1, out[0]);
}

}  // namespace

std::string locale_codeset() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  std::string codeset;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    codeset = nl_langinfo(CODESET);
  } else {
    // Not installed here: the characters the terminal takes are still the ones it names.
    codeset = codeset_in_name(named_ctype_locale());
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return codeset.empty() ? kAscii : codeset;
}

std::optional<TypedDecoder> TypedDecoder::open(const std::string& codeset) {
  std::shared_ptr<void> converter = open_converter("UTF-32LE", codeset.c_str());
  if (!converter) return std::nullopt;
  return TypedDecoder(std::move(converter));
}

TypedDecoder::Step TypedDecoder::decode(std::string_view bytes, char32_t& code_point) const {
  void* converter = converter_.get();
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  unsigned char out[8];
  char* out_end = reinterpret_cast<char*>(out);
  std::size_t out_left = sizeof out;
  if (iconv(converter, &in, &in_left, &out_end, &out_left) == static_cast<std::size_t>(-1)) {
    return errno == EINVAL ? Step::kMore : Step::kInvalid;
  }
  // The bytes so far were no whole character, so these make one or none.
  if (in_left != 0 || out_end != reinterpret_cast<char*>(out) + 4) return Step::kInvalid;
  code_point = static_cast<char32_t>(out[0]) | static_cast<char32_t>(out[1]) << 8 |
               static_cast<char32_t>(out[2]) << 16 | static_cast<char32_t>(out[3]) << 24;
  return Step::kCharacter;
}

Charset::Charset() : name_("UTF-8") {
  for (int byte = 0; byte < 256; ++byte) {
    append_utf8(glyphs_[byte], cp437_glyph(static_cast<std::uint8_t>(byte)));
    cells_[byte] = glyphs_[byte];
  }
}

Charset::Charset(const std::string& codeset) : Charset() {
  if (names_utf8(codeset)) return;
  utf8_ = false;
  name_ = codeset;
  std::shared_ptr<void> to_set = open_converter(name_.c_str(), "UTF-8");
  if (!to_set) {
    name_ = kAscii;
    to_set = open_converter(name_.c_str(), "UTF-8");
  }
  for (int byte = 0; byte < 256; ++byte) {
    std::string& glyph = glyphs_[byte];
    glyph = to_set ? as_one_byte(to_set.get(), glyph) : std::string();
    cells_[byte] = glyph.empty()
                       ? std::string(1, cp437_nearest_ascii(static_cast<std::uint8_t>(byte)))
                       : glyph;
  }
  typed_ = TypedDecoder::open(name_);
}

std::string Charset::text(std::string_view cp437) const {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out.push_back(c);
    } else {
      out += cells_[byte];
    }
  }
  return out;
}

}  // namespace taston
