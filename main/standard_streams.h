#pragma once

namespace taston {

// Opens /dev/null on each of standard input, output and error that is closed, so that no file
// the program opens later (the signal wake pipe, a recording) takes their numbers: a closed
// standard input then reads as empty input instead of whatever took descriptor 0. Only
// async-signal-safe calls, so it may run before the C++ run-time is set up.
void open_missing_standard_streams();

}  // namespace taston
