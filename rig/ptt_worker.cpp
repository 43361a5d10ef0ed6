#include "rig/ptt_worker.h"

#include <chrono>
#include <cstdio>
#include <limits>

namespace taston {

namespace {

constexpr std::int64_t kAtOnce = std::numeric_limits<std::int64_t>::min();

std::string describe_failure(bool on, std::int64_t due_us, const std::string& error) {
  char when[48] = "at once";
  if (due_us != kAtOnce) {
    std::snprintf(when, sizeof when, "due at %.3f s", static_cast<double>(due_us) / 1e6);
  }
  return std::string("the rig did not take PTT ") + (on ? "on" : "off") + " (" + when +
         "): " + error;
}

}  // namespace

PttWorker::PttWorker(Ptt& ptt, std::function<std::int64_t()> real_now_us)
    : ptt_(ptt), real_now_us_(std::move(real_now_us)) {
  thread_ = std::thread([this] { run(); });
}

PttWorker::~PttWorker() { stop(); }

void PttWorker::switch_at(bool on, std::int64_t line_us) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back({on, line_us});
  }
  wake_.notify_one();
}

void PttWorker::replace_queue_with_off() {
  queue_.clear();
  queue_.push_back({false, kAtOnce});
}

void PttWorker::switch_off_now() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    replace_queue_with_off();
  }
  wake_.notify_one();
}

void PttWorker::stop() {
  if (stopped_) return;
  stopped_ = true;
  {
    std::lock_guard lock(mutex_);
    replace_queue_with_off();
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

std::vector<std::string> PttWorker::failures() const {
  std::lock_guard lock(mutex_);
  return failures_;
}

void PttWorker::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and everything has been sent
    const Command next = queue_.front();
    if (next.due_us != kAtOnce) {
      const std::int64_t left_us = next.due_us - real_now_us_();
      if (left_us > 0) {
        // Woken early by a new command (an unkey at once, perhaps): look at the queue again.
        wake_.wait_for(lock, std::chrono::microseconds(left_us));
        continue;
      }
    }
    queue_.pop_front();
    lock.unlock();
    std::string error;
    const bool taken = ptt_.set(next.on, error);
    lock.lock();
    if (!taken) failures_.push_back(describe_failure(next.on, next.due_us, error));
  }
}

}  // namespace taston
