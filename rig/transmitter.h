#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace taston {

// What the rig answered to the last PTT on asked for.
struct KeyAnswer {
  enum class Kind : std::uint8_t { kPending, kConfirmed, kRefused };
  Kind kind = Kind::kPending;
  std::int64_t at_us = 0;  // kConfirmed: when the answer came, on the time line's real scale
};

// What became of the PTT changes asked for over a stretch (a sequence).
struct PttAnswers {
  int asked = 0;                     // changes asked for
  int unanswered = 0;                // of them, not yet answered by the rig when asked about
  std::vector<std::string> refused;  // one line for each the rig refused
};

// A transmitter's push-to-talk, as the playback of a key sees it. Switching never waits for the
// rig: each change is due at a moment on the time line and happens when the real clock gets
// there, so however slowly the rig answers, no tone moves.
class Transmitter {
 public:
  virtual ~Transmitter() = default;
  // Keys (on) or unkeys the transmitter at line_us on the time line.
  virtual void switch_at(bool on, std::int64_t line_us) = 0;
  // Unkeys at once; anything still due is dropped.
  virtual void switch_off_now() = 0;
  // How the rig has answered the last PTT on so far.
  virtual KeyAnswer key_answer() = 0;
  // The last PTT on (due at line_us) was refused or not confirmed within kKeyConfirmLimitMs: its
  // sequence is not sent. Unkeys at once; the rig's failure is told at the end.
  virtual void key_dropped(std::int64_t line_us) = 0;
  // The end: unkeys at once and waits, bounded, for the rig's answer; nothing is switched after.
  // False when there is a failure to tell: the rig refused a command, confirmed an unkey late or
  // not at all (the transmitter may still be keyed).
  virtual bool finish() = 0;
  // The changes asked for since the last call, once the rig has answered them (waiting at most
  // limit for it): a log tells from this how the transmitter went.
  virtual PttAnswers answers(std::chrono::milliseconds limit) = 0;
};

// How long a sequence waits for the rig to confirm its PTT on before it is dropped.
inline constexpr int kKeyConfirmLimitMs = 2000;

// How the playback keys the transmitter around a sequence: on lead_ms after the rig confirmed it
// and before the first tone, off tail_ms after its last tone is released.
struct PttKeying {
  Transmitter& transmitter;
  int lead_ms;
  int tail_ms;
};

}  // namespace taston
