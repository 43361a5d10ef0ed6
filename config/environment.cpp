#include "config/environment.h"

#include <cstdlib>

namespace taston {

const char* ProcessEnvironment::get(const char* name) const { return std::getenv(name); }

}  // namespace taston
