#pragma once

#include <array>
#include <cstdint>

namespace taston {

// What the configuration file fills, kept for the whole run.
struct ConfigTables {
  static constexpr int kMenuBytes = 2200;
  static constexpr int kRows = 40;
  static constexpr int kRowBytes = 45;

  // The menu text as read, ended by its '*' and a NUL.
  std::array<std::uint8_t, kMenuBytes> men{};
  // Row n (1-24) holds the sequence of slot n.
  std::array<std::array<std::uint8_t, kRowBytes>, kRows> t{};
  std::int16_t tl = 0;  // tone length, ms
  std::int16_t tp = 0;  // silence after each tone, ms
  std::int16_t zp = 0;  // pause symbol, ms
};

}  // namespace taston
