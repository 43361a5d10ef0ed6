#pragma once

#include <cstdint>

namespace taston {

// Where an OPL2 sits on the PC's I/O ports. A chip answers at a pair: the index port (written:
// the register number; read: the status byte) and the data port right after it.
struct ChipPorts {
  // The AdLib card's pair, 388h/389h.
  static constexpr std::uint16_t kAdlibIndex = 0x388;
  static constexpr std::uint16_t kDataOffset = 1;

  // Without BLASTER, a chip is searched for at 388h and then at every second port of
  // 200h-270h.
  static constexpr std::uint16_t kFirstSearched = 0x200;
  static constexpr std::uint16_t kLastSearched = 0x270;
  static constexpr std::uint16_t kSearchStep = 2;

  // The ports a sound card's chip can use besides 388h/389h: a base of 200h-280h (the BLASTER
  // variable's A field) and its 16 ports.
  static constexpr std::uint16_t kFirstCard = 0x200;
  static constexpr std::uint16_t kLastCard = 0x28F;

  // What a read sees where nothing answers.
  static constexpr std::uint8_t kOpenBus = 0xFF;

  static constexpr std::uint16_t data_port(std::uint16_t index_port) {
    return static_cast<std::uint16_t>(index_port + kDataOffset);
  }
};

}  // namespace taston
