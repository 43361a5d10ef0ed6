#include "main/output_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "testing/map_environment.h"
#include "testing/memory_file_system.h"
#include "testing/temp_file.h"

namespace taston {
namespace {

using namespace taston::test;

// The log is an output like the recording: checked at the start against what the program reads
// and its other outputs; standard error is no file to check.
TEST(OutputPaths, TheLogIsCheckedAsAnOutput) {
  const std::string config = temp_path("paths_config", ".cfg");
  std::ofstream(config) << "TL:1\r\n";
  const std::string recording = temp_path("paths_recording", ".wav");
  const std::string log = temp_path("paths_log", ".log");
  struct Case {
    std::string log;
    std::string wav;
    std::string refusal;
  };
  const Case cases[] = {
      {log, "", ""},
      {"-", "", ""},
      {log, recording, ""},
      {config, "", "will not write the log to " + config + ": it is the configuration file"},
      {recording, recording,
       "will not write the recording and the log to the same file " + recording},
      {"/nonexistent-folder/sent.log", "",
       "cannot open the log /nonexistent-folder/sent.log: No such file or directory"},
  };
  MemoryFileSystem fs;
  const MapEnvironment env;
  for (const Case& c : cases) {
    Settings settings;
    settings.log_path = c.log;
    settings.sound.wav_path = c.wav;
    EXPECT_EQ(refuse_outputs(settings, named_config(config), fs, env), c.refusal) << c.log;
  }
  // Nothing was created by the check.
  EXPECT_FALSE(std::ifstream(log).good());
  std::remove(config.c_str());
}

}  // namespace
}  // namespace taston
