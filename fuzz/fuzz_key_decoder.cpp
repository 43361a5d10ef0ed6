// Terminal bytes fed to the key decoder in chunks of any size, with the "nothing more came in
// time" timeout after any chunk. Among the raw chunks come whole known key sequences, typed
// characters and a terminal's reply strings, whose keys (none, for a reply) are known in advance.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/key_decoder.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/xterm_caps.h"

namespace taston {
namespace {

// The keys that arrive as 0 and a scan code.
bool known_scan_code(int code) {
  switch (code) {
    case scan::kCtrlAt:
    case scan::kF11:
    case scan::kF12:
    case scan::kHome:
    case scan::kUp:
    case scan::kPageUp:
    case scan::kLeft:
    case scan::kRight:
    case scan::kEnd:
    case scan::kDown:
    case scan::kPageDown:
    case scan::kInsert:
    case scan::kDelete:
      return true;
    default:
      return code >= scan::kF1 && code <= scan::kF10;
  }
}

// The sequences the decoder knows and the key each stands for: where the terminal's own
// and the common ones name the same bytes, the terminal's win.
std::vector<KeySequence> known_sequences(const std::vector<KeySequence>& terminal) {
  std::vector<KeySequence> known;
  for (const auto& list : {terminal, common_key_sequences()}) {
    for (const KeySequence& sequence : list) {
      bool taken = false;
      for (const KeySequence& earlier : known) taken = taken || earlier.bytes == sequence.bytes;
      if (!taken) known.push_back(sequence);
    }
  }
  return known;
}

// Takes every key the decoder holds and checks the codes: 0-255, and a 0 always comes with the
// scan code of its key right behind it.
std::vector<int> take_keys(KeyDecoder& decoder) {
  std::vector<int> keys;
  while (decoder.has_key()) keys.push_back(decoder.take_key());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    require(keys[i] >= 0 && keys[i] <= 255, "a key code is 0-255");
    if (keys[i] != 0) continue;
    require(i + 1 < keys.size(), "a 0 comes together with its scan code");
    require(known_scan_code(keys[i + 1]), "the code after a 0 is a known scan code");
    ++i;
  }
  return keys;
}

void feed(KeyDecoder& decoder, const std::string& bytes) {
  for (char byte : bytes) decoder.feed(static_cast<std::uint8_t>(byte));
}

}  // namespace
}  // namespace taston

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace taston;
  FuzzedDataProvider input(data, size);
  const std::vector<KeySequence> terminal =
      input.ConsumeBool() ? xterm_caps().keys : std::vector<KeySequence>{};
  const std::vector<KeySequence> known = known_sequences(terminal);
  KeyDecoder decoder(terminal);

  enum class Step { kRawBytes, kKnownKey, kTypedCharacter, kReplyString, kMaxValue = kReplyString };
  while (input.remaining_bytes() > 0) {
    switch (input.ConsumeEnum<Step>()) {
      case Step::kRawBytes: {
        const auto count = input.ConsumeIntegralInRange<std::size_t>(1, 16);
        feed(decoder, input.ConsumeBytesAsString(count));
        break;
      }
      case Step::kKnownKey: {
        const KeySequence& key =
            known[input.ConsumeIntegralInRange<std::size_t>(0, known.size() - 1)];
        if (decoder.waiting()) break;  // it would only continue the sequence already begun
        feed(decoder, key.bytes);
        const std::vector<int> expected = key.character != 0 ? std::vector<int>{key.character}
                                                             : std::vector<int>{0, key.scan_code};
        require(take_keys(decoder) == expected,
                "a known sequence gives its character, or 0 and its scan code");
        break;
      }
      case Step::kTypedCharacter: {
        const int byte = input.ConsumeIntegralInRange<int>(1, 255);
        if (decoder.waiting()) break;
        std::string utf8;
        append_utf8(utf8, cp437_glyph(static_cast<std::uint8_t>(byte)));
        feed(decoder, utf8);
        require(take_keys(decoder) == std::vector<int>{byte},
                "a typed glyph gives its code page 437 byte");
        break;
      }
      case Step::kReplyString: {
        // DCS, SOS, OSC, PM or APC, as ESC and its letter or as the UTF-8 C1 control; text of
        // printable ASCII; ST or BEL, ST likewise in either form.
        static const char kIntroducers[] = {'P', 'X', ']', '^', '_'};
        const char letter = kIntroducers[input.ConsumeIntegralInRange<std::size_t>(0, 4)];
        std::string reply = input.ConsumeBool()
                                ? std::string{'\x1b', letter}
                                : std::string{'\xc2', static_cast<char>(letter + 0x40)};
        const auto length = input.ConsumeIntegralInRange<std::size_t>(0, 64);
        for (std::size_t i = 0; i < length; ++i) {
          reply += static_cast<char>(input.ConsumeIntegralInRange<int>(0x20, 0x7E));
        }
        const char* kTerminators[] = {"\x07", "\x1b\\", "\xc2\x9c"};
        reply += kTerminators[input.ConsumeIntegralInRange<std::size_t>(0, 2)];
        if (decoder.waiting()) break;
        feed(decoder, reply);
        require(take_keys(decoder).empty(), "a reply string gives no key");
        require(!decoder.waiting(), "a reply string ends at its terminator");
        break;
      }
    }
    if (input.ConsumeBool()) {
      decoder.timeout();
      require(!decoder.waiting(), "after a timeout no sequence is pending");
    }
    take_keys(decoder);
  }
  decoder.timeout();
  take_keys(decoder);
  require(!decoder.waiting(), "after a timeout no sequence is pending");
  return 0;
}
