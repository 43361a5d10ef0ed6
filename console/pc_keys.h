#pragma once

#include <cstdint>

namespace taston {

// The key codes getch() gives, as on the PC: a character as its code page 437 byte, a key without
// one as kExtendedKey and then its scan code.
inline constexpr int kExtendedKey = 0;
inline constexpr int kBackspaceKey = 8;
inline constexpr int kEnterKey = 13;
inline constexpr int kEscKey = 27;

// PC scan codes of the keys that arrive as 0 followed by the scan code.
namespace scan {
constexpr std::uint8_t kF1 = 0x3B;  // F1-F10 are 3Bh-44h
constexpr std::uint8_t kF10 = 0x44;
constexpr std::uint8_t kF11 = 0x85;
constexpr std::uint8_t kF12 = 0x86;
constexpr std::uint8_t kHome = 0x47;
constexpr std::uint8_t kUp = 0x48;
constexpr std::uint8_t kPageUp = 0x49;
constexpr std::uint8_t kLeft = 0x4B;
constexpr std::uint8_t kRight = 0x4D;
constexpr std::uint8_t kEnd = 0x4F;
constexpr std::uint8_t kDown = 0x50;
constexpr std::uint8_t kPageDown = 0x51;
constexpr std::uint8_t kInsert = 0x52;
constexpr std::uint8_t kDelete = 0x53;
constexpr std::uint8_t kCtrlAt = 0x03;  // Ctrl+@ (the terminal sends NUL)
}  // namespace scan

}  // namespace taston
