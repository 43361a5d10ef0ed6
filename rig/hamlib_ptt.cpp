#include "rig/hamlib_ptt.h"

#include <hamlib/rig.h>

namespace taston {

namespace {

// Hamlib's text for an error code, without its line end.
std::string hamlib_error(int code) {
  std::string text = rigerror2(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

bool set_conf(RIG* rig, const char* name, const std::string& value, std::string& error) {
  if (value.empty()) return true;
  const int code = rig_set_conf(rig, rig_token_lookup(rig, name), value.c_str());
  if (code == RIG_OK) return true;
  error = std::string("the rig does not take ") + name + " " + value + ": " + hamlib_error(code);
  return false;
}

}  // namespace

std::unique_ptr<HamlibPtt> HamlibPtt::open(const RigSettings& settings, std::string& error) {
  rig_set_debug(RIG_DEBUG_NONE);
  RIG* rig = rig_init(settings.model);
  if (rig == nullptr) {
    error = "Hamlib knows no rig model " + std::to_string(settings.model) +
            " (rigctl --list shows the models)";
    return nullptr;
  }
  if (!set_conf(rig, "rig_pathname", settings.rig_file, error) ||
      !set_conf(rig, "ptt_type", settings.ptt_type, error) ||
      !set_conf(rig, "ptt_pathname", settings.ptt_file, error)) {
    rig_cleanup(rig);
    return nullptr;
  }
  if (const int code = rig_open(rig); code != RIG_OK) {
    rig_cleanup(rig);
    std::string what = "Hamlib model " + std::to_string(settings.model);
    if (!settings.rig_file.empty()) what += " at " + settings.rig_file;
    if (!settings.ptt_type.empty()) what += ", PTT " + settings.ptt_type;
    if (!settings.ptt_file.empty()) what += " on " + settings.ptt_file;
    error = "cannot open the rig (" + what + "): " + hamlib_error(code);
    return nullptr;
  }
  return std::unique_ptr<HamlibPtt>(new HamlibPtt(rig));
}

HamlibPtt::~HamlibPtt() {
  rig_close(rig_);
  rig_cleanup(rig_);
}

bool HamlibPtt::set(bool on, std::string& error) {
  const int code = rig_set_ptt(rig_, RIG_VFO_CURR, on ? RIG_PTT_ON : RIG_PTT_OFF);
  if (code == RIG_OK) return true;
  error = hamlib_error(code);
  return false;
}

}  // namespace taston
