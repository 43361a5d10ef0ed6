/*
 * Writes a known ramp through the recorder and reads the file back by its path, first while the
 * recorder still holds it open and again after closing, then checks that a failed open reports its
 * path.
 */
#include "audio/wav_recorder.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/wav_file.h"
#include "time/sample_time.h"

namespace taston {
namespace {

using namespace taston::test;

std::string temp_path(const char* name) {
  // The process id keeps test processes running at the same time off each other's files.
  return testing::TempDir() + name + "_" + std::to_string(getpid()) + ".wav";
}

TEST(WavRecorder, FileIsPlayableWhileItGrows) {
  const std::string path = temp_path("growing");
  std::string error;
  std::unique_ptr<WavRecorder> recorder = WavRecorder::open(path, error);
  ASSERT_NE(recorder, nullptr) << error;

  std::vector<std::int16_t> written(1000);
  for (std::size_t i = 0; i < written.size(); ++i) {
    // Runs from -16000 to 999 * 37 - 16000 = 20963, within 16 bits and without repeats, so a lost
    // or shifted frame shows.
    written[i] = static_cast<std::int16_t>(i * 37 - 16000);
  }
  recorder->write_samples(written.data(), 600);

  WavContents partial = read_wav(path);
  ASSERT_TRUE(partial.opened);
  EXPECT_EQ(partial.info.samplerate, kChipRateHz);
  EXPECT_EQ(partial.info.channels, 1);
  EXPECT_EQ(partial.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(partial.info.frames, 600);
  EXPECT_EQ(partial.samples, std::vector<std::int16_t>(written.begin(), written.begin() + 600));

  recorder->write_samples(written.data() + 600, 400);
  EXPECT_EQ(read_wav(path).info.frames, 1000);
  EXPECT_EQ(recorder->frames_written(), 1000);

  recorder->close();
  // Dropped because close() cleared the file handle, which is not counted as a failed write.
  recorder->write_samples(written.data(), 100);  // after close: dropped
  const WavContents finished = read_wav(path);
  EXPECT_EQ(finished.samples, written);
  EXPECT_FALSE(recorder->write_failed());
  std::remove(path.c_str());
}

TEST(WavRecorder, UnwritablePathIsAnError) {
  std::string error;
  // O_CREAT makes the file but no missing directory.
  EXPECT_EQ(WavRecorder::open("/nonexistent-directory/x.wav", error), nullptr);
  EXPECT_NE(error.find("/nonexistent-directory/x.wav"), std::string::npos) << error;
}

}  // namespace
}  // namespace taston
