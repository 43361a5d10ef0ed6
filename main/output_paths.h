#pragma once

#include <string>
#include <vector>

#include "config/config_locator.h"
#include "config/environment.h"
#include "config/file_system.h"
#include "main/settings.h"

namespace taston {

// A file the program knows by what it is to it ("the recording", "the configuration file").
struct NamedFile {
  std::string role;
  std::string path;
  // False for a stream the program holds already (standard output): compared with the other
  // outputs only, not with the files to keep (standard error may well share its file).
  bool opened = true;
};

// Checks, before anything is written, that no output is one of the files to keep (the
// configuration, the program) or another output. Returns the one line that says which output
// would destroy what; empty when every output may be written.
std::string refuse_output_paths(const std::vector<NamedFile>& outputs,
                                const std::vector<NamedFile>& kept);

// The same for a run: a recording that cannot be seekable, then its recording, screen file and
// log (a file: standard error is no output here) against each other and against standard output
// where that is a file (it takes the program's text), the files standard input reads from and
// standard error writes to, the configuration it will read (as found or named) and the program file
// (the one running, and the one the search for the configuration starts from); last, a screen file,
// a log or a recording that could not be opened for writing.
std::string refuse_outputs(const Settings& settings, const ConfigLocation& config, FileSystem& fs,
                           const Environment& env);

}  // namespace taston
