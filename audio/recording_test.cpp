#include "audio/recording.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "testing/sample_buffer.h"
#include "testing/temp_file.h"
#include "testing/wav_file.h"
#include "time/sample_time.h"

namespace taston {

namespace {
using namespace taston::test;

// Blocks handed over on another thread reach the sink complete and in order by the time close
// returns.
TEST(RecordingTap, DeliversEverySampleInOrder) {
  SampleBuffer sink;
  RecordingTap tap(sink);
  std::thread device([&tap] {
    std::vector<std::int16_t> block(100);
    for (int b = 0; b < 300; ++b) {
      for (int i = 0; i < 100; ++i) block[i] = static_cast<std::int16_t>(b * 100 + i);
      tap.write_samples(block.data(), block.size());
    }
  });
  device.join();
  tap.close();
  ASSERT_EQ(sink.samples().size(), 30000u);
  for (std::size_t i = 0; i < sink.samples().size(); ++i) {
    ASSERT_EQ(sink.samples()[i], static_cast<std::int16_t>(i)) << i;
  }

  const std::int16_t more[] = {1, 2, 3};
  tap.write_samples(more, 3);  // after close, straight through
  EXPECT_EQ(sink.samples().size(), 30003u);
}

// A WAV file's sizes are 32-bit: the recording stops where its header would wrap (here with the
// limit made small), and what it holds up to there is a whole file whose header tells the truth.
TEST(WavRecorder, StopsAtTheSizeAWavHeaderCanHold) {
  static_assert(WavRecorder::kMaxDataBytes + 36 <= 0xFFFFFFFFLL, "RIFF size must not wrap");
  const std::string path = temp_path("at_the_limit");
  std::string error;
  std::unique_ptr<WavRecorder> recorder =
      WavRecorder::open(path, error, kChipRateHz, /*max_data_bytes=*/1001);
  ASSERT_NE(recorder, nullptr) << error;
  std::vector<std::int16_t> samples(400);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i * 91);
  recorder->write_samples(samples.data(), 400);
  EXPECT_FALSE(recorder->write_failed());
  recorder->write_samples(samples.data(), 400);  // crosses the limit: 100 of them fit
  EXPECT_TRUE(recorder->write_failed());
  EXPECT_NE(recorder->write_error().find("at most 4 GiB"), std::string::npos)
      << recorder->write_error();
  recorder->write_samples(samples.data(), 400);  // nothing more
  EXPECT_EQ(recorder->frames_written(), 500);
  recorder->close();

  const WavContents file = read_wav(path);
  ASSERT_TRUE(file.opened);
  EXPECT_EQ(file.info.frames, 500);
  ASSERT_EQ(file.samples.size(), 500u);
  EXPECT_TRUE(std::equal(samples.begin(), samples.end(), file.samples.begin()));
  EXPECT_TRUE(std::equal(samples.begin(), samples.begin() + 100, file.samples.begin() + 400));
  unlink(path.c_str());
}

TEST(WavRecorder, FileIsPlayableWhileItGrows) {
  const std::string path = temp_path("growing");
  std::string error;
  std::unique_ptr<WavRecorder> recorder = WavRecorder::open(path, error);
  ASSERT_NE(recorder, nullptr) << error;

  std::vector<std::int16_t> written(1000);
  for (std::size_t i = 0; i < written.size(); ++i) {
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
  recorder->write_samples(written.data(), 100);  // after close: dropped
  const WavContents finished = read_wav(path);
  EXPECT_EQ(finished.samples, written);
  EXPECT_FALSE(recorder->write_failed());
  std::remove(path.c_str());
}

// A file system that fills up, as a file size limit: what fits stays a valid recording.
TEST(WavRecorder, WriteThatDoesNotFitIsToldAndTheFileStaysValid) {
  const std::string path = temp_path("full");
  std::string error;
  std::unique_ptr<WavRecorder> recorder = WavRecorder::open(path, error);
  ASSERT_NE(recorder, nullptr) << error;
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead
  rlimit limit = saved;
  limit.rlim_cur = 16 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);

  const std::vector<std::int16_t> block(4096, 1234);
  for (int i = 0; i < 4; ++i) recorder->write_samples(block.data(), block.size());
  recorder->close();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);

  EXPECT_TRUE(recorder->write_failed());
  EXPECT_EQ(recorder->write_error(), std::strerror(EFBIG));
  EXPECT_GT(recorder->frames_written(), 0);
  EXPECT_LT(recorder->frames_written(), 4 * 4096);
  const WavContents kept = read_wav(path);
  ASSERT_TRUE(kept.opened);
  EXPECT_EQ(kept.info.frames, recorder->frames_written());
  EXPECT_EQ(kept.samples, std::vector<std::int16_t>(kept.samples.size(), 1234));
  std::remove(path.c_str());
}

TEST(WavRecorder, UnwritablePathIsAnError) {
  std::string error;
  EXPECT_EQ(WavRecorder::open("/nonexistent-directory/x.wav", error), nullptr);
  EXPECT_NE(error.find("/nonexistent-directory/x.wav"), std::string::npos) << error;
}

// A device that takes no data fails at the header: told in the system's words, none of the
// sound library's own.
TEST(WavRecorder, FullDeviceIsToldInTheSystemsWords) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full to write to";
  std::string error;
  EXPECT_EQ(WavRecorder::open("/dev/full", error), nullptr);
  EXPECT_EQ(error, "cannot write /dev/full: " + std::string(std::strerror(ENOSPC)));
}

// A file its holder opened (and locked) is written from its start through a copy of the
// descriptor: what it held before is gone, and the holder's descriptor stays open.
TEST(WavRecorder, HeldFileIsWrittenFromItsStart) {
  const std::string path = temp_path("held");
  const int held = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0) << std::strerror(errno);
  const std::string old(100000, 'x');
  ASSERT_EQ(write(held, old.data(), old.size()), static_cast<ssize_t>(old.size()));
  std::string error;
  std::unique_ptr<WavRecorder> recorder =
      WavRecorder::open(path, error, kChipRateHz, WavRecorder::kMaxDataBytes, held);
  ASSERT_NE(recorder, nullptr) << error;
  const std::vector<std::int16_t> samples(300, 77);
  recorder->write_samples(samples.data(), samples.size());
  recorder->close();
  const WavContents file = read_wav(path);
  ASSERT_TRUE(file.opened);
  EXPECT_EQ(file.samples, samples);
  struct stat st {};
  ASSERT_EQ(fstat(held, &st), 0) << "the holder's descriptor was closed";
  EXPECT_LT(st.st_size, 1000);
  ::close(held);
  unlink(path.c_str());
}

// A named pipe is refused without waiting in open() for a reader (the test would hang there),
// and with a reader too: the header cannot be brought up to date in a pipe.
TEST(WavRecorder, NamedPipeIsRefusedWithOrWithoutAReader) {
  const std::string path = testing::TempDir() + "wav_recorder_fifo";
  std::remove(path.c_str());
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
  for (const bool with_reader : {false, true}) {
    const int reader = with_reader ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    std::string error;
    EXPECT_EQ(WavRecorder::open(path, error), nullptr) << "with_reader " << with_reader;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    if (with_reader) {
      EXPECT_NE(error.find("seekable"), std::string::npos) << error;
      ::close(reader);
    }
  }
  std::remove(path.c_str());
}

}  // namespace

}  // namespace taston
