#include "config/environment.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "testing/map_environment.h"

namespace taston {
namespace {

TEST(Environment, AnEmptyVariableIsAnUnsetOne) {
  const test::MapEnvironment env({{"SET", "x"}, {"EMPTY", ""}});
  EXPECT_STREQ(env.get("SET"), "x");
  EXPECT_EQ(env.get("EMPTY"), nullptr);
  EXPECT_EQ(env.get("ABSENT"), nullptr);
}

// For the libraries that read the process's variables themselves (SDL_AUDIODRIVER=).
TEST(Environment, TheProcesssEmptyVariablesAreUnset) {
  setenv("TASTON_TEST_EMPTY", "", 1);
  setenv("TASTON_TEST_SET", "x", 1);
  ProcessEnvironment::unset_empty_variables();
  EXPECT_EQ(std::getenv("TASTON_TEST_EMPTY"), nullptr);
  EXPECT_STREQ(std::getenv("TASTON_TEST_SET"), "x");
  EXPECT_STREQ(ProcessEnvironment().get("TASTON_TEST_SET"), "x");
  unsetenv("TASTON_TEST_SET");
}

// Whatever HOME says: the password database's entry of the user the program runs as.
TEST(Environment, TheAccountsHomeIsThePasswordDatabases) {
  const std::optional<std::string> home = ProcessEnvironment().account_home();
  const passwd* entry = getpwuid(getuid());
  EXPECT_EQ(home, entry != nullptr ? std::optional<std::string>(entry->pw_dir) : std::nullopt);
}

}  // namespace
}  // namespace taston
