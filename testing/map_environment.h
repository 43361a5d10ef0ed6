#pragma once

#include <map>
#include <string>
#include <utility>

#include "config/environment.h"

namespace taston::test {

// Variables of the test's own instead of the process environment.
class MapEnvironment final : public Environment {
 public:
  MapEnvironment() = default;
  MapEnvironment(std::map<std::string, std::string> vars) : vars_(std::move(vars)) {}
  void set(const std::string& name, const std::string& value) { vars_[name] = value; }

 private:
  const char* lookup(const char* name) const override {
    auto it = vars_.find(name);
    return it == vars_.end() ? nullptr : it->second.c_str();
  }

  std::map<std::string, std::string> vars_;
};

}  // namespace taston::test
