#pragma once

#include <optional>
#include <string>

namespace taston {

// The process environment, as a seam: tests hand the program variables of their own.
class Environment {
 public:
  virtual ~Environment() = default;
  // The variable's value, or nullptr when it is not set. A variable set empty is an unset one,
  // as SDL, ncurses and the shell's ${VAR:-default} take it; this is the one place that says so.
  const char* get(const char* name) const {
    const char* value = lookup(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
  }

  // The home folder the password database gives the user the program runs as (for where HOME
  // does not say); nullopt when the user has no entry.
  virtual std::optional<std::string> account_home() const = 0;

 private:
  // The value as stored, empty or not; nullptr when there is none.
  virtual const char* lookup(const char* name) const = 0;
};

class ProcessEnvironment final : public Environment {
 public:
  // The process's own variables set empty, which the libraries read themselves (SDL_AUDIODRIVER,
  // PULSE_SERVER, TERM, ...), are unset, so that they too take them as unset. Call it before
  // any library reads its variables.
  static void unset_empty_variables();

  std::optional<std::string> account_home() const override;

 private:
  const char* lookup(const char* name) const override;
};

}  // namespace taston
