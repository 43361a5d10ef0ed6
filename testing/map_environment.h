#pragma once

#include <map>
#include <optional>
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
  // The password database's home folder of the user (none unless set).
  void set_account_home(std::string home) { account_home_ = std::move(home); }
  std::optional<std::string> account_home() const override { return account_home_; }

 private:
  const char* lookup(const char* name) const override {
    auto it = vars_.find(name);
    return it == vars_.end() ? nullptr : it->second.c_str();
  }

  std::map<std::string, std::string> vars_;
  std::optional<std::string> account_home_;
};

}  // namespace taston::test
