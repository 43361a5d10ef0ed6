#include "rig/hamlib_ptt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace taston {
namespace {

// What the code under test writes to file descriptor 2 while it runs.
class StderrCapture {
 public:
  StderrCapture() : file_(std::tmpfile()), saved_(dup(STDERR_FILENO)) {
    std::fflush(stderr);
    dup2(fileno(file_), STDERR_FILENO);
  }
  std::string stop() {
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    std::string text;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(file_);
    return text;
  }

 private:
  std::FILE* file_;
  int saved_;
};

// Hamlib's own dummy rig (model 1), PTT by CAT command: the library as the program uses it.
// Keyed as "on" or as "on, data port".
TEST(HamlibPtt, KeysAndUnkeysHamlibsDummyRigAndWritesNothingOnStderr) {
  for (const bool data : {false, true}) {
    RigSettings settings;
    settings.wanted = true;
    settings.model = 1;
    settings.ptt_type = "RIG";
    settings.ptt_data = data;
    StderrCapture capture;
    std::string error;
    {
      std::unique_ptr<HamlibPtt> ptt = HamlibPtt::open(settings, error);
      ASSERT_NE(ptt, nullptr) << error;
      EXPECT_TRUE(ptt->set(true, error)) << error;
      EXPECT_TRUE(ptt->set(false, error)) << error;
    }
    EXPECT_EQ(capture.stop(), "");
  }
}

TEST(HamlibPtt, WhatCannotBeOpenedSaysWhy) {
  struct Case {
    int model;
    const char* rig_file;
    const char* ptt_type;
    const char* ptt_file;
    int serial_speed;
    const char* message;
  } cases[] = {
      {999999, "", "", "", 0, "Hamlib knows no rig model 999999 (rigctl --list shows the models)"},
      // Looked at before Hamlib opens it, which would say "IO error" alone.
      {1, "", "RTS", "/nonexistent/ttyUSB9", 0,
       "cannot open the PTT's serial port /nonexistent/ttyUSB9: no such device (is it plugged "
       "in?)"},
      {1, "", "CM108", "/nonexistent/hidraw9", 0,
       "cannot open the PTT's device /nonexistent/hidraw9: no such device (is it plugged in?)"},
      // Hamlib takes the path; the kernel has no such device.
      {1, "", "CM108", "/dev/null", 0,
       "cannot open the rig (Hamlib model 1, PTT CM108 on /dev/null): "},
      {3073, "/nonexistent/ttyUSB9", "", "", 0,
       "cannot open the rig's serial port /nonexistent/ttyUSB9: no such device (is it plugged "
       "in?)"},
      // Hamlib takes the word; the pin is none the kernel knows.
      {1, "", "GPION", "nonexistent", 0,
       "cannot open the rig (Hamlib model 1, PTT GPION on nonexistent): "},
      // Hamlib opens these and then switches nothing, every command answered as done; or, with
      // a path for a rig whose port is not serial, fails with "IO error" alone.
      {1, "", "RTS", "", 0, "the PTT RTS has no serial port: name it with -p (--ptt-file)"},
      {1, "", "DTR", "", 0, "the PTT DTR has no serial port: name it with -p (--ptt-file)"},
      {1, "/dev/null", "DTR", "", 0,
       "the PTT DTR has no serial port: name it with -p (--ptt-file)"},
      // Hamlib opens no default for these: "IO error" alone.
      {1, "", "CM108", "", 0, "the PTT CM108 has no device: name it with -p (--ptt-file)"},
      {1, "", "Parallel", "", 0, "the PTT Parallel has no device: name it with -p (--ptt-file)"},
      {1, "", "GPIO", "", 0, "the PTT GPIO has no GPIO pin: name it with -p (--ptt-file)"},
      {1, "", "RTS", "/dev/null", 9600,
       "Hamlib model 1 has no serial port: -s (--serial-speed) does not apply to it"},
  };
  for (const Case& c : cases) {
    RigSettings settings;
    settings.wanted = true;
    settings.model = c.model;
    settings.rig_file = c.rig_file;
    settings.ptt_type = c.ptt_type;
    settings.ptt_file = c.ptt_file;
    settings.serial_speed = c.serial_speed;
    StderrCapture capture;
    std::string error;
    EXPECT_EQ(HamlibPtt::open(settings, error), nullptr);
    EXPECT_EQ(error.substr(0, std::string(c.message).size()), c.message) << error;
    EXPECT_EQ(capture.stop(), "");
  }
}

}  // namespace
}  // namespace taston
