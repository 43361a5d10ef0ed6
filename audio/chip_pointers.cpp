/*
 * Treats the pointers an opl3_chip holds into itself as offsets from its start, either to rebase
 * them in a byte copy or to write them into an image. Both uses walk the one field list in
 * for_each_pointer, so a pointer field missing there would stay aimed at the old chip.
 */
#include "audio/chip_pointers.h"

#include <cstdint>
#include <cstring>

namespace taston::nuked {
namespace {

std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

bool inside(const opl3_chip& chip, const void* p) {
  return p != nullptr && address(p) >= address(&chip) &&
         address(p) < address(&chip) + sizeof(opl3_chip);
}

template <typename T>
void point_into(T*& pointer, const opl3_chip& from, opl3_chip& to) {
  // Null and outside pointers stay as they are, so repeating the call on a separate copy changes
  // nothing.
  if (!inside(from, pointer)) return;
  pointer = reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(&to) +
                                 (address(pointer) - address(&from)));
}

// Every pointer field of the chip, wherever it is: f(pointer field).
template <typename Chip, typename F>
void for_each_pointer(Chip& chip, F&& f) {
  for (auto& slot : chip.slot) {
    f(slot.channel);
    f(slot.chip);
    f(slot.mod);
    f(slot.trem);
  }
  for (auto& channel : chip.channel) {
    for (auto& slot : channel.slots) f(slot);
    f(channel.pair);
    f(channel.chip);
    for (auto& out : channel.out) f(out);
  }
}

}  // namespace

void repoint_copy(const opl3_chip& from, opl3_chip& to) {
  for_each_pointer(to, [&](auto*& pointer) { point_into(pointer, from, to); });
}

std::vector<std::byte> state_image(const opl3_chip& chip) {
  std::vector<std::byte> image(sizeof(opl3_chip));
  std::memcpy(image.data(), &chip, sizeof(opl3_chip));
  for_each_pointer(chip, [&](auto* const& pointer) {
    // A pointer into the chip becomes its offset; one elsewhere (none in a sound state) stays.
    const std::uintptr_t value =
        inside(chip, pointer) ? address(pointer) - address(&chip) : address(pointer);
    // The lambda takes the field by reference because the field's own address gives its place in
    // the image.
    const std::size_t field = address(&pointer) - address(&chip);
    std::memcpy(image.data() + field, &value, sizeof(value));
  });
  return image;
}

int slot_of_out(const opl3_chip& chip, const void* p) {
  const std::uintptr_t first = address(&chip.slot[0]);
  // Below the first slot, null included, the unsigned difference would wrap.
  if (address(p) < first) return -1;
  const std::uintptr_t from_first = address(p) - first;
  const std::uintptr_t index = from_first / sizeof(opl3_slot);
  // With 80-byte slots and out at 16, 176 bytes gives slot 2; 170 leaves remainder 10, so -1.
  if (index >= static_cast<std::uintptr_t>(kSlots) ||
      from_first % sizeof(opl3_slot) != offsetof(opl3_slot, out)) {
    return -1;
  }
  return static_cast<int>(index);
}

}  // namespace taston::nuked
