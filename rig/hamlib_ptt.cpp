#include "rig/hamlib_ptt.h"

#include <hamlib/rig.h>

#include "rig/device_access.h"

namespace taston {

namespace {

// Hamlib's text for an error code, without its line end.
std::string hamlib_error(int code) {
  std::string text = rigerror2(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

bool set_conf(RIG* rig, int model, const std::string& name, const std::string& value,
              std::string& error) {
  if (value.empty()) return true;
  const token_t token = rig_token_lookup(rig, name.c_str());
  if (token == RIG_CONF_END && name == "serial_speed") {
    // Hamlib offers the serial parameters only on a rig whose port is serial.
    error = "Hamlib model " + std::to_string(model) +
            " has no serial port: -s (--serial-speed) does not apply to it";
    return false;
  }
  if (token == RIG_CONF_END) {
    error = "Hamlib model " + std::to_string(model) + " has no parameter \"" + name +
            "\" (rigctl -m " + std::to_string(model) + " -L lists them)";
    return false;
  }
  const int code = rig_set_conf(rig, token, value.c_str());
  if (code == RIG_OK) return true;
  error = "the rig does not take " + name + "=" + value + ": " + hamlib_error(code);
  return false;
}

// rigctl's order: the -C parameters first, then the settings that have options of their own.
bool configure(RIG* rig, const RigSettings& settings, std::string& error) {
  for (const auto& [name, value] : settings.conf) {
    if (!set_conf(rig, settings.model, name, value, error)) return false;
  }
  const std::string speed = settings.serial_speed > 0 ? std::to_string(settings.serial_speed) : "";
  return set_conf(rig, settings.model, "rig_pathname", settings.rig_file, error) &&
         set_conf(rig, settings.model, "ptt_type", settings.ptt_type, error) &&
         set_conf(rig, settings.model, "ptt_pathname", settings.ptt_file, error) &&
         set_conf(rig, settings.model, "serial_speed", speed, error);
}

std::string get_conf(RIG* rig, const char* name) {
  char value[1024] = "";
  const token_t token = rig_token_lookup(rig, name);
  if (token == RIG_CONF_END || rig_get_conf2(rig, token, value, sizeof value) != RIG_OK) return "";
  return value;
}

// A PTT of its own with no device named. On a serial line Hamlib gives it the rig's port only
// when that is a serial one; else it switches nothing, every command answered as done, when the
// rig has no path either, or tells "IO error" alone, as it does for the other devices.
bool ptt_has_device(RIG* rig, std::string& error) {
  const std::string type = get_conf(rig, "ptt_type");
  if (!get_conf(rig, "ptt_pathname").empty()) return true;
  const char* device = nullptr;
  if ((type == "RTS" || type == "DTR") && rig->caps->port_type != RIG_PORT_SERIAL) {
    device = "serial port";
  } else if (type == "CM108" || type == "Parallel") {
    device = "device";
  } else if (type == "GPIO" || type == "GPION") {
    device = "GPIO pin";
  }
  if (device == nullptr) return true;
  error = "the PTT " + type + " has no " + device + ": name it with -p (--ptt-file)";
  return false;
}

// The devices the rig opens, looked at first: a device it may not open Hamlib tells as
// "IO error" alone. A path without a '/' is no device (a host:port, a GPIO number).
bool devices_open(RIG* rig, std::string& error) {
  const std::string type = get_conf(rig, "ptt_type");
  const std::string ptt_path = get_conf(rig, "ptt_pathname");
  const std::string rig_path = get_conf(rig, "rig_pathname");
  struct Device {
    std::string path;
    std::string what;
  } devices[] = {
      {rig->caps->port_type == RIG_PORT_SERIAL ? rig_path : "", "the rig's serial port"},
      {type == "RTS" || type == "DTR" ? ptt_path : "", "the PTT's serial port"},
      {type == "CM108" || type == "Parallel" ? ptt_path : "", "the PTT's device"},
  };
  for (const Device& device : devices) {
    if (device.path.find('/') == std::string::npos) continue;
    error = device_access_fault(device.path, device.what + " " + device.path);
    if (!error.empty()) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<HamlibPtt> HamlibPtt::open(const RigSettings& settings, std::string& error) {
  rig_set_debug(static_cast<rig_debug_level_e>(settings.debug_level));
  RIG* rig = rig_init(settings.model);
  if (rig == nullptr) {
    error = "Hamlib knows no rig model " + std::to_string(settings.model) +
            " (rigctl --list shows the models)";
    return nullptr;
  }
  if (!configure(rig, settings, error) || !ptt_has_device(rig, error) ||
      !devices_open(rig, error)) {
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
  return std::unique_ptr<HamlibPtt>(new HamlibPtt(rig, settings.ptt_data));
}

HamlibPtt::~HamlibPtt() {
  if (open_) rig_close(rig_);
  rig_cleanup(rig_);
}

bool HamlibPtt::set(bool on, std::string& error) {
  const ptt_t ptt = on ? (data_ ? RIG_PTT_ON_DATA : RIG_PTT_ON) : RIG_PTT_OFF;
  int code = open_ ? rig_set_ptt(rig_, RIG_VFO_CURR, ptt) : -RIG_EIO;
  // The connection or the port is gone (a rigctld restarted, a USB serial adapter plugged in
  // again): Hamlib does not open it anew by itself, and every later command would fail.
  if (code == -RIG_EIO) {
    if (open_) rig_close(rig_);
    const int opened = rig_open(rig_);
    open_ = opened == RIG_OK;
    code = open_ ? rig_set_ptt(rig_, RIG_VFO_CURR, ptt) : opened;
  }
  if (code == RIG_OK) return true;
  error = hamlib_error(code);
  return false;
}

}  // namespace taston
