#include "rig/rig_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace taston {
namespace {

TEST(RigSettings, NothingSetMeansNoRigAndTheDefaultTiming) {
  const RigSettings settings;
  EXPECT_FALSE(settings.wanted);
  EXPECT_EQ(settings.lead_ms, 200);
  EXPECT_EQ(settings.tail_ms, 100);
}

TEST(RigSettings, ValuesInHamlibsWords) {
  struct Case {
    RigSetting setting;
    const char* value;
  } cases[] = {{RigSetting::kModel, "2"},          {RigSetting::kRigFile, "127.0.0.1:4532"},
               {RigSetting::kPttType, "parallel"}, {RigSetting::kPttFile, "/dev/parport0"},
               {RigSetting::kPttLead, "0"},        {RigSetting::kPttTail, "10000"}};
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
  EXPECT_EQ(settings.lead_ms, 0);
  EXPECT_EQ(settings.tail_ms, 10000);
}

TEST(RigSettings, AnyRigSettingAsksForARigButTimingAloneDoesNot) {
  struct Case {
    RigSetting setting;
    const char* value;
    bool wanted;
  } cases[] = {
      {RigSetting::kModel, "1", true},      {RigSetting::kRigFile, "/dev/ttyUSB0", true},
      {RigSetting::kPttType, "RTS", true},  {RigSetting::kPttFile, "/dev/ttyS0", true},
      {RigSetting::kPttLead, "500", false}, {RigSetting::kPttTail, "500", false},
  };
  for (const Case& c : cases) {
    RigSettings settings;
    std::string error;
    ASSERT_TRUE(apply_rig_setting(settings, c.setting, c.value, error)) << c.value << error;
    EXPECT_EQ(settings.wanted, c.wanted) << c.value;
    EXPECT_EQ(settings.model, 1) << "Hamlib's dummy rig unless a model is given";
  }
}

TEST(RigSettings, RefusesValuesTheSettingCannotHaveAndKeepsWhatItHad) {
  struct Case {
    RigSetting setting;
    const char* value;
    const char* message;
  } cases[] = {
      {RigSetting::kModel, "0",
       "--rig-model (TASTON_RIG_MODEL) must be a Hamlib rig model number, not \"0\""},
      {RigSetting::kModel, "2x", nullptr},
      {RigSetting::kModel, "", nullptr},
      {RigSetting::kRigFile, "", nullptr},
      {RigSetting::kPttType, "VOX",
       "--ptt-type (TASTON_PTT_TYPE) must be RIG, DTR, RTS, CM108, GPIO or PARALLEL, not \"VOX\""},
      {RigSetting::kPttFile, "", nullptr},
      {RigSetting::kPttLead, "-1", nullptr},
      {RigSetting::kPttLead, "10001",
       "--ptt-lead (TASTON_PTT_LEAD) must be a number of milliseconds from 0 to 10000, not "
       "\"10001\""},
      {RigSetting::kPttTail, "1e3", nullptr},
      {RigSetting::kPttTail, " 100", nullptr},
  };
  for (const Case& c : cases) {
    RigSettings settings;
    std::string error;
    EXPECT_FALSE(apply_rig_setting(settings, c.setting, c.value, error)) << c.value;
    if (c.message) {
      EXPECT_EQ(error, c.message);
    }
    EXPECT_NE(error.find("TASTON_"), std::string::npos) << error;
    EXPECT_FALSE(settings.wanted);
    EXPECT_EQ(settings.model, 1);
    EXPECT_EQ(settings.lead_ms, 200);
    EXPECT_EQ(settings.tail_ms, 100);
  }
}

}  // namespace
}  // namespace taston
