#include "config/config_reader.h"

#include <memory>

#include "config/config_faults.h"
#include "config/config_file_reader.h"

namespace taston {

ConfigFault ausl(ConfigTables& tables, FileSystem& fs, const Environment& env) {
  return ausl(tables, fs, config_beside_program(fs, env));
}

ConfigFault ausl(ConfigTables& tables, FileSystem& fs, const ConfigLocation& location) {
  std::unique_ptr<ByteReader> file;
  if (location.path) file = fs.open_read(*location.path);
  if (file == nullptr) return ConfigFault::kFileMissing;
  // The reader holds the value buffer and the key table for this one reading only. The file is
  // closed when `file` goes, on every path.
  ConfigFileReader reader(tables, *file);
  reader.read_keys();
  return reader.fault();
}

}  // namespace taston
