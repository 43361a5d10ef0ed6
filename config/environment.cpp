#include "config/environment.h"

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace taston {

void ProcessEnvironment::unset_empty_variables() {
  std::vector<std::string> empty;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos && equals > 0 && equals + 1 == text.size()) {
      empty.push_back(text.substr(0, equals));
    }
  }
  for (const std::string& name : empty) unsetenv(name.c_str());
}

const char* ProcessEnvironment::lookup(const char* name) const { return std::getenv(name); }

}  // namespace taston
