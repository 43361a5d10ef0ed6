#include "config/config_reader.h"

#include <memory>
#include <optional>
#include <string>

#include "config/config_faults.h"
#include "config/config_file_reader.h"
#include "config/config_locator.h"

namespace taston {

std::uint8_t ausl(ConfigTables& tables, Console& con, FileSystem& fs, const Environment& env) {
  std::unique_ptr<ByteReader> file;
  if (const std::optional<std::string> path = find_config_file(fs, env)) {
    file = fs.open_read(*path);
  }
  if (file == nullptr) {
    show_file_missing(con);
    return 1;
  }
  // The reader holds the value buffer and the key table for this one reading only. The file is
  // closed when `file` goes, on every path, after any fault has been waited out.
  ConfigFileReader reader(tables, con, *file);
  return reader.read_keys();
}

}  // namespace taston
