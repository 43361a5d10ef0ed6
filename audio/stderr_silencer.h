#pragma once

namespace taston {

// Keeps what libraries print on stderr off the terminal (SDL's ALSA back end reports missing
// cards there, right across the text screen). While it lives, file descriptor 2 goes to
// /dev/null; the stderr it replaced stays open for the program's own messages and comes back
// when it ends. Instances nest.
class StderrSilencer {
 public:
  StderrSilencer();
  ~StderrSilencer();
  StderrSilencer(const StderrSilencer&) = delete;
  StderrSilencer& operator=(const StderrSilencer&) = delete;

  // The stderr that was in place before, or -1 if it could not be kept (then nothing was
  // redirected either).
  int original_fd() const { return saved_fd_; }

 private:
  int saved_fd_ = -1;
};

}  // namespace taston
