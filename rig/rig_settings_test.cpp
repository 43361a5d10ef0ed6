/*
 * Checks how apply_rig_setting turns a setting's text into a field of RigSettings, and what a
 * RigSettings holds before that. The tests that call it walk a table of cases, passing the struct
 * to be changed, the setting, its text and a string for the error message. Accepted text must
 * return true and show up in the fields. Refused text must return false, fill the message and
 * leave the defaults standing. The flag wanted is followed throughout, since it tells whether the
 * settings given amount to asking for a rig.
 */
#include "rig/rig_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace taston {
namespace {

TEST(RigSettings, NothingSetMeansNoRigAndTheDefaultTiming) {
  const RigSettings settings;
  EXPECT_FALSE(settings.wanted);
  EXPECT_EQ(settings.lead_ms, 200);
  EXPECT_EQ(settings.tail_ms, 100);
}

// The right-hand column is the spelling that must be stored, whatever case was typed: "rts"
// becomes "RTS", while "PARALLEL" becomes "Parallel", so upper-casing the input would not be
// enough.
TEST(RigSettings, PttTypesAsRigctlTakesThem) {
  struct Case {
    const char* value;
    const char* hamlib;
  } cases[] = {{"RIG", "RIG"},          {"rts", "RTS"},     {"CM108", "CM108"},
               {"GPIO", "GPIO"},        {"gpion", "GPION"},  // a pin that keys when low
               {"PARALLEL", "Parallel"}};
  for (const Case& c : cases) {
    RigSettings settings;
    std::string error;
    // A failed ASSERT ends the whole test, not just this case, so the value is printed to show
    // which row stopped it.
    ASSERT_TRUE(apply_rig_setting(settings, RigSetting::kPttType, c.value, error)) << c.value;
    EXPECT_EQ(settings.ptt_type, c.hamlib);
  }
}

TEST(RigSettings, ValuesInHamlibsWords) {
  struct Case {
    RigSetting setting;
    const char* value;
  } cases[] = {{RigSetting::kModel, "2"},
               {RigSetting::kRigFile, "127.0.0.1:4532"},
               {RigSetting::kPttType, "parallel"},
               {RigSetting::kPttFile, "/dev/parport0"},
               {RigSetting::kPttLead, "0"},
               {RigSetting::kPttTail, "10000"},
               {RigSetting::kSerialSpeed, "38400"},
               {RigSetting::kSetConf, "timeout=500"},
               {RigSetting::kSetConf, "retry=1,serial_handshake=None"},
               {RigSetting::kDebugLevel, "Verbose"}};
  // One object takes all the cases in turn, so the checks below also prove that a later setting
  // leaves the earlier ones alone.
  RigSettings settings;
  for (const Case& c : cases) {
    std::string error;
    ASSERT_TRUE(apply_rig_setting(settings, c.setting, c.value, error)) << c.value << error;
  }
  EXPECT_TRUE(settings.wanted);
  EXPECT_EQ(settings.model, 2);
  EXPECT_EQ(settings.rig_file, "127.0.0.1:4532");
  EXPECT_EQ(settings.ptt_type, "Parallel");  // as Hamlib's configuration spells it
  EXPECT_EQ(settings.ptt_file, "/dev/parport0");
  // 0 and 10000 are the two ends of the accepted range, so both limits are inclusive; the refusal
  // test tries -1 and 10001 just outside them.
  EXPECT_EQ(settings.lead_ms, 0);
  EXPECT_EQ(settings.tail_ms, 10000);
  EXPECT_EQ(settings.serial_speed, 38400);
  // Two settings add up to one list: "timeout=500" gives the first pair and
  // "retry=1,serial_handshake=None" appends two more. The comparison is of vectors, so the order
  // given must be kept as well.
  const std::vector<std::pair<std::string, std::string>> conf{
      {"timeout", "500"}, {"retry", "1"}, {"serial_handshake", "None"}};
  EXPECT_EQ(settings.conf, conf);
  EXPECT_EQ(settings.debug_level, 4);  // RIG_DEBUG_VERBOSE
}

// -s and -C alone ask for a rig as rigctl takes them: its dummy rig, configured by them; left
// out, a PTT set up by -C alone would never key and nobody would be told.
TEST(RigSettings, AnyRigSettingAsksForARigButTimingAndDebugAloneDoNot) {
  struct Case {
    RigSetting setting;
    const char* value;
    bool wanted;
  } cases[] = {
      {RigSetting::kModel, "1", true},           {RigSetting::kRigFile, "/dev/ttyUSB0", true},
      {RigSetting::kPttType, "RTS", true},       {RigSetting::kPttFile, "/dev/ttyS0", true},
      {RigSetting::kPttLead, "500", false},      {RigSetting::kPttTail, "500", false},
      {RigSetting::kSerialSpeed, "9600", true},  {RigSetting::kSetConf, "timeout=1", true},
      {RigSetting::kDebugLevel, "trace", false},
  };
  for (const Case& c : cases) {
    // Fresh settings for each row: with a shared object, wanted would stay true from the first row
    // and the timing and debug rows could not show false.
    RigSettings settings;
    std::string error;
    ASSERT_TRUE(apply_rig_setting(settings, c.setting, c.value, error)) << c.value << error;
    EXPECT_EQ(settings.wanted, c.wanted) << c.value;
    // Holds for the kModel row too, because that row gives 1, the same number as the default.
    EXPECT_EQ(settings.model, 1) << "Hamlib's dummy rig unless a model is given";
  }
}

TEST(RigSettings, RefusesValuesTheSettingCannotHaveAndKeepsWhatItHad) {
  struct Case {
    RigSetting setting;
    const char* value;
    const char* message;
  } cases[] = {
      {RigSetting::kModel, "0", "a Hamlib rig model number"},
      {RigSetting::kModel, "2x", nullptr},
      {RigSetting::kModel, "", nullptr},
      {RigSetting::kRigFile, "", nullptr},
      {RigSetting::kPttType, "VOX", "RIG, DTR, RTS, CM108, GPIO, GPION or PARALLEL"},
      {RigSetting::kPttFile, "", nullptr},
      {RigSetting::kPttLead, "-1", nullptr},
      {RigSetting::kPttLead, "10001", "a number of milliseconds from 0 to 10000"},
      {RigSetting::kPttTail, "1e3", nullptr},
      {RigSetting::kPttTail, " 100", nullptr},
      {RigSetting::kSerialSpeed, "0", "a speed in baud"},
      {RigSetting::kSerialSpeed, "-9600", nullptr},
      {RigSetting::kSetConf, "timeout", "PARM=VAL[,PARM=VAL]..."},
      {RigSetting::kSetConf, "a=1,,b=2", nullptr},
      {RigSetting::kSetConf, "a=1,", nullptr},
      {RigSetting::kSetConf, "", nullptr},
      {RigSetting::kDebugLevel, "loud", "none, bug, err, warn, verbose, trace, cache or 0 to 6"},
      {RigSetting::kDebugLevel, "-1", nullptr},
  };
  // Each refusal starts from defaults, so a field that differs afterwards was changed by the
  // refused value itself.
  for (const Case& c : cases) {
    RigSettings settings;
    std::string error;
    EXPECT_FALSE(apply_rig_setting(settings, c.setting, c.value, error)) << c.value;
    // A null message in the table leaves the wording open; the check below still demands that some
    // message was written.
    if (c.message) {
      EXPECT_EQ(error, c.message);
    }
    EXPECT_FALSE(error.empty()) << c.value;
    EXPECT_FALSE(settings.wanted);
    // Matters most for "a=1,,b=2" and "a=1,": their first pair is well formed, yet it must not be
    // kept when a later part is refused.
    EXPECT_TRUE(settings.conf.empty()) << c.value;
    EXPECT_EQ(settings.serial_speed, 0);
    EXPECT_EQ(settings.debug_level, 0);
    EXPECT_EQ(settings.model, 1);
    EXPECT_EQ(settings.lead_ms, 200);
    EXPECT_EQ(settings.tail_ms, 100);
  }
}

}  // namespace
}  // namespace taston
