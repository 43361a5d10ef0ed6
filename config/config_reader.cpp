#include "config/config_reader.h"

#include <memory>

#include "config/config_faults.h"
#include "config/config_file_reader.h"

namespace taston {

std::uint8_t ausl(ConfigTables& tables, Console& con, FileSystem& fs, const Environment& env) {
  return ausl(tables, con, fs, config_beside_program(fs, env));
}

std::uint8_t ausl(ConfigTables& tables, Console& con, FileSystem& fs,
                  const ConfigLocation& location, ConfigFault* fault) {
  std::unique_ptr<ByteReader> file;
  if (location.path) file = fs.open_read(*location.path);
  if (file == nullptr) {
    if (fault != nullptr) *fault = ConfigFault::kFileMissing;
    show_file_missing(con);
    return 1;
  }
  // The reader holds the value buffer and the key table for this one reading only. The file is
  // closed when `file` goes, on every path, after any fault has been waited out.
  ConfigFileReader reader(tables, con, *file);
  const std::uint8_t result = reader.read_keys();
  if (fault != nullptr) *fault = reader.fault();
  return result;
}

}  // namespace taston
