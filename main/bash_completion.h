#pragma once

#include <string>

namespace taston {

// The bash completion of taston, from the settings table: the options, the fixed values of those
// that have them, files for file arguments and the sound devices (taston --list-devices) for
// --device. bash-completion loads it from its completions folder as "taston".
std::string bash_completion_script();

}  // namespace taston
