#pragma once

#include <map>
#include <string>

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

class MapEnvironment final : public Environment {
 public:
  MapEnvironment() = default;
  MapEnvironment(std::map<std::string, std::string> vars) : vars_(std::move(vars)) {}
  void set(const std::string& name, const std::string& value) { vars_[name] = value; }
  const char* get(const char* name) const override {
    auto it = vars_.find(name);
    return it == vars_.end() ? nullptr : it->second.c_str();
  }

 private:
  std::map<std::string, std::string> vars_;
};

}  // namespace taston
