#pragma once

namespace taston {

// The process environment, as a seam: tests hand the program variables of their own.
class Environment {
 public:
  virtual ~Environment() = default;
  // The variable's value, or nullptr when it is not set.
  virtual const char* get(const char* name) const = 0;
};

class ProcessEnvironment final : public Environment {
 public:
  const char* get(const char* name) const override;
};

}  // namespace taston
