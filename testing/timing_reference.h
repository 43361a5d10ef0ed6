#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chip/set_up.h"
#include "fm/dtmf_table.h"
#include "ports/register_sink.h"

namespace taston::test::timing {

// What a recording of the chip must be, sample for sample, if every register write landed where
// the sequence timing puts it: the writes are laid out here from the timing rules alone (each
// register write is index, 1 ms, data, 1 ms; a symbol's channel 1 writes skip the trailing 1 ms;
// a tone lasts tl, the silence after it tp, a pause zp, a sequence ends with 10 ms), and a bare
// chip renders them, each data write taking effect at the sample nearest its time. For tests and
// measurements.

// The writes are TimedWrites: each data write, the one that reaches the chip, at its time on the
// machine's time line.

struct Timings {
  int tl_ms = 100;
  int tp_ms = 100;
  int zp_ms = 1000;
  // Timings given in milliseconds: each channel of a tone sounds exactly tl and rests exactly
  // tp (a tone symbol lasts tl + tp, its writes inside); the first tone lasts first_tl_ms (0:
  // tl).
  bool exact = false;
  int first_tl_ms = 0;
};

// Register writes one after the other from start_us; returns when the last one's wait ends.
std::int64_t append_register_writes(std::vector<TimedWrite>& writes, std::int64_t start_us,
                                    std::span<const RegisterValue> registers);

// The first 35 symbols of row as a slot plays them from start_us, up to the first character that
// is not a symbol (P is a pause); returns when the sequence ends, after its closing 10 ms.
// key_on_us, if given, receives the time of each tone's channel 0 key-on.
std::int64_t append_sequence(std::vector<TimedWrite>& writes, std::int64_t start_us,
                             std::string_view row, const Timings& timings, const DtmfTable& table,
                             std::vector<std::int64_t>* key_on_us = nullptr);

// A chip from power-on at sample 0 with each write applied before the sample of its time
// (writes in time order), count samples long.
std::vector<std::int16_t> render(std::span<const TimedWrite> writes, std::size_t count);

// The first sample at which two recordings differ within their common length, or that length.
std::size_t first_difference(std::span<const std::int16_t> a, std::span<const std::int16_t> b);

// A session as a person has it: a key on the card screen (the chip is set up from then on), later
// the keys of some slots, pressed at once or typed ahead, so that each sequence starts where the
// one before ended.
struct Session {
  std::span<const RegisterValue> setup = kChipSetUp;  // written after the card screen's key
  std::vector<std::string> rows;                      // the slots' sequences, in the order played
  Timings timings;
  DtmfTable table;
};

struct SessionFit {
  bool found = false;
  // The times that reproduce the recording; each lies in a range of equally good ones, of which
  // the earliest is given with its width.
  std::int64_t setup_us = 0;
  std::int64_t setup_range_us = 0;
  std::int64_t first_sequence_us = 0;
  std::int64_t first_sequence_range_us = 0;
  std::int64_t end_us = 0;                   // where the last sequence ends
  std::size_t compared = 0;                  // samples compared, from sample 0
  std::vector<std::int64_t> key_on_samples;  // channel 0, every tone
  std::string failure;                       // why nothing fits, when not found
};

// Finds the moments of the card screen's key and of the first sequence's start for which the
// reference equals the recording exactly, from sample 0 up to the end of the last sequence (plus
// 1 ms: the earliest a later write could land). Searched to the microsecond around where the
// recording's sound starts.
SessionFit fit_session(std::span<const std::int16_t> recording, const Session& session);

}  // namespace taston::test::timing
