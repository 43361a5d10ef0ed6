#pragma once

namespace taston {

// Keeps what a library prints on stderr during one of its calls off the terminal (SDL's ALSA back
// end reports missing cards there, right across the text screen). While one lives, on any
// thread, file descriptor 2 goes to /dev/null; the stderr it replaced stays open for the
// program's own messages and comes back when the last one ends. Held only around the library's
// own calls, so that every other line (Hamlib's, say) reaches stderr as it comes.
class StderrSilencer {
 public:
  StderrSilencer();
  ~StderrSilencer();
  StderrSilencer(const StderrSilencer&) = delete;
  StderrSilencer& operator=(const StderrSilencer&) = delete;

  // The stderr that was in place before, or -1 if it could not be kept (then nothing was
  // redirected either).
  int original_fd() const { return saved_fd_; }

  // Gives stderr back now, whatever silencers still live (a library call left running holds
  // one, maybe for ever). Those that live give nothing back later.
  static void end_all();

 private:
  int saved_fd_ = -1;
  bool counted_ = false;
  unsigned generation_ = 0;
};

}  // namespace taston
