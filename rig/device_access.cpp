/*
 * Turns a refused device into advice without opening it: stat() finds a missing path, faccessat()
 * a forbidden one, and the node's group bits then decide between joining the group and a udev
 * rule.
 */
#include "rig/device_access.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace taston {

namespace {

std::string group_name(gid_t gid) {
  // No entry, as for a gid without a name, falls back to the number.
  const group* entry = getgrgid(gid);
  return entry != nullptr ? entry->gr_name : std::to_string(gid);
}

std::string user_name() {
  const passwd* entry = getpwuid(geteuid());
  return entry != nullptr ? entry->pw_name : std::to_string(geteuid());
}

}  // namespace

std::string device_access_fault(const std::string& path, const std::string& what) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    // Other stat failures, such as an unsearchable parent directory, are left to the open.
    return errno == ENOENT || errno == ENOTDIR
               ? "cannot open " + what + ": no such device (is it plugged in?)"
               : "";
  }
  // AT_EACCESS checks the effective ids, the same user that user_name() reports.
  if (faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0 || errno != EACCES) {
    return "";
  }
  const std::string group = group_name(st.st_gid);
  const std::string refused = "cannot open " + what + ": not permitted to user " + user_name();
  constexpr const char* kReadme = "README: \"Access to the PTT's device\"";
  // Membership helps only where the group may read and write it.
  if ((st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP)) {
    return refused + " (the group " + group + " may open it): add the user to that group (sudo " +
           "usermod -aG " + group + " " + user_name() +
           ", then log in again) or give the device a udev rule (" + kReadme + ")";
  }
  char mode[8];
  // The mask drops the file type: a character device's 020600 prints as "0600".
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  // May overwrite the entry user_name() read; refused already holds its own copy.
  const passwd* owner = getpwuid(st.st_uid);
  return refused + " (owner " + (owner != nullptr ? owner->pw_name : std::to_string(st.st_uid)) +
         ", group " + group + ", mode " + mode + "): give the device a udev rule (" + kReadme + ")";
}

}  // namespace taston
