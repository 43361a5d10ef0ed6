#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "config/tables.h"
#include "testing/timing_reference.h"

namespace taston::test {

// Puts row (its symbols, P for a pause) into slot's row of the tables, ended by the '\r' that
// the configuration file's reader leaves there.
inline void put_row(ConfigTables& tables, std::size_t slot, std::string_view row) {
  std::memcpy(tables.t[slot].data(), row.data(), row.size());
  tables.t[slot][row.size()] = '\r';
}

// The tables a playback reads: the timings, and row in slot.
inline ConfigTables tables_with_row(std::size_t slot, std::string_view row,
                                    const timing::Timings& timings = {}) {
  ConfigTables tables;
  tables.tl = static_cast<std::int16_t>(timings.tl_ms);
  tables.tp = static_cast<std::int16_t>(timings.tp_ms);
  tables.zp = static_cast<std::int16_t>(timings.zp_ms);
  put_row(tables, slot, row);
  return tables;
}

}  // namespace taston::test
