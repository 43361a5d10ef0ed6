/*
 * Answers for the process itself, from its environ array and the password database. Variables set
 * empty are removed from that array for good, while the home folder comes from the real user id
 * and never from HOME.
 */
#include "config/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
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
    // "TERM=" has its '=' at 4 and size 5, so it counts as empty; "TERM=x" has size 6 and stays.
    if (equals != std::string::npos && equals > 0 && equals + 1 == text.size()) {
      empty.push_back(text.substr(0, equals));
    }
  }
  // Removed only after the walk, since unsetenv shifts the entries of environ and the loop could
  // step over one.
  for (const std::string& name : empty) unsetenv(name.c_str());
}

std::optional<std::string> ProcessEnvironment::account_home() const {
  // The reentrant call, as a library's thread may look users up meanwhile; its buffer grows
  // until the entry fits.
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    // From 1024 the size doubles up to 1 MiB; ERANGE at that size ends in nullopt.
    if (error == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr || found->pw_dir == nullptr) return std::nullopt;
    return std::string(found->pw_dir);
  }
}

const char* ProcessEnvironment::lookup(const char* name) const { return std::getenv(name); }

}  // namespace taston
