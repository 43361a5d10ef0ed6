#include "main/options.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "config/environment.h"
#include "main/settings.h"
#include "rig/rig_settings.h"
#include "testing/map_environment.h"
#include "time/sample_time.h"

namespace taston {
namespace {

using namespace taston::test;

// argv as getopt_long takes it: writable strings, the program name first.
class CommandLine {
 public:
  CommandLine(const std::vector<std::string>& args) {
    words_.emplace_back("taston");
    words_.insert(words_.end(), args.begin(), args.end());
    for (std::string& word : words_) argv_.push_back(word.data());
    argv_.push_back(nullptr);
  }
  ParsedOptions parse() { return parse_options(static_cast<int>(words_.size()), argv_.data()); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> argv_;
};

// The settings of a command line and variables; a failure naming the fault when either is at one.
::testing::AssertionResult resolve(const std::vector<std::string>& args, const Environment& env,
                                   Settings& settings) {
  CommandLine line(args);
  const ParsedOptions parsed = line.parse();
  if (!parsed.error.empty()) return ::testing::AssertionFailure() << parsed.error;
  std::string error;
  if (!resolve_settings(parsed.options, env, settings, error)) {
    return ::testing::AssertionFailure() << error;
  }
  return ::testing::AssertionSuccess();
}

// Each option in its short, long and long= forms: what it sets.
struct GoodCase {
  const char* name;
  std::vector<std::string> args;
  Options expected;
};

void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.name; }

Options with(void (*set)(Options&)) {
  Options options;
  set(options);
  return options;
}

class GoodCommandLine : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodCommandLine, SetsWhatTheOptionSays) {
  const GoodCase& c = GetParam();
  CommandLine line(c.args);
  const ParsedOptions parsed = line.parse();
  ASSERT_EQ(parsed.error, "");
  const Options& o = parsed.options;
  EXPECT_EQ(o.help, c.expected.help);
  EXPECT_EQ(o.version, c.expected.version);
  EXPECT_EQ(o.config_file, c.expected.config_file);
  EXPECT_EQ(o.wav_path, c.expected.wav_path);
  EXPECT_EQ(o.screen_path, c.expected.screen_path);
  EXPECT_EQ(o.opl, c.expected.opl);
  EXPECT_EQ(o.device, c.expected.device);
  EXPECT_EQ(o.list_devices, c.expected.list_devices);
}

const GoodCase kGoodCases[] = {
    {"Nothing", {}, {}},
    {"HelpShort", {"-h"}, with([](Options& o) { o.help = true; })},
    {"HelpLong", {"--help"}, with([](Options& o) { o.help = true; })},
    {"VersionShort", {"-V"}, with([](Options& o) { o.version = true; })},
    {"VersionAbbreviated", {"--vers"}, with([](Options& o) { o.version = true; })},
    {"ConfigShort", {"-c", "my.cfg"}, with([](Options& o) { o.config_file = "my.cfg"; })},
    {"ConfigJoined", {"-cmy.cfg"}, with([](Options& o) { o.config_file = "my.cfg"; })},
    {"ConfigLongEquals", {"--config=/a b/x"}, with([](Options& o) { o.config_file = "/a b/x"; })},
    {"WavShort", {"-o", "out.wav"}, with([](Options& o) { o.wav_path = "out.wav"; })},
    {"WavLong", {"--wav", "out.wav"}, with([](Options& o) { o.wav_path = "out.wav"; })},
    {"Screen", {"--screen", "s.txt"}, with([](Options& o) { o.screen_path = "s.txt"; })},
    {"OplNone", {"--opl=none"}, with([](Options& o) { o.opl = "none"; })},
    {"OplHardware", {"--opl", "hardware"}, with([](Options& o) { o.opl = "hardware"; })},
    {"DeviceShort", {"-d", "Speakers"}, with([](Options& o) { o.device = "Speakers"; })},
    {"DeviceLong", {"--device=none"}, with([](Options& o) { o.device = "none"; })},
    {"ListDevices", {"--list-devices"}, with([](Options& o) { o.list_devices = true; })},
    {"LastOfTwoWins", {"-o", "a.wav", "--wav=b.wav"}, with([](Options& o) {
       o.wav_path = "b.wav";
     })},
    {"ArgumentLooksLikeAnOption", {"-c", "--help"}, with([](Options& o) {
       o.config_file = "--help";
     })},
    {"GroupedShorts", {"-hV"}, with([](Options& o) { o.help = o.version = true; })},
};

INSTANTIATE_TEST_SUITE_P(Options, GoodCommandLine, ::testing::ValuesIn(kGoodCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Bad forms: each gives one line saying what is wrong (main adds the hint and status 2).
struct BadCase {
  const char* name;
  std::vector<std::string> args;
  const char* error;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadCommandLine : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadCommandLine, NamesTheFault) {
  const BadCase& c = GetParam();
  CommandLine line(c.args);
  const ParsedOptions parsed = line.parse();
  EXPECT_EQ(parsed.error, c.error);
  EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
}

const BadCase kBadCases[] = {
    {"UnknownLong", {"--bogus"}, "unrecognized option '--bogus'"},
    {"UnknownLongWithValue", {"--bogus=1"}, "unrecognized option '--bogus'"},
    {"UnknownShort", {"-x"}, "invalid option -- 'x'"},
    {"UnknownInGroup", {"-hx"}, "invalid option -- 'x'"},
    {"MissingShortArgument", {"-c"}, "option requires an argument -- 'c'"},
    {"MissingLongArgument", {"--wav"}, "option '--wav' requires an argument"},
    {"MissingLongOnlyArgument", {"--screen"}, "option '--screen' requires an argument"},
    {"ArgumentNotTaken", {"--help=yes"}, "option '--help' doesn't allow an argument"},
    {"Stray", {"TASTON.cfg"}, "unexpected argument 'TASTON.cfg'"},
    {"StrayAfterOptions", {"-o", "x.wav", "extra"}, "unexpected argument 'extra'"},
    {"StrayAfterDoubleDash", {"--", "-h"}, "unexpected argument '-h'"},
    {"OplUnknown", {"--opl", "adlib"}, "--opl must be emulated, none or hardware, not 'adlib'"},
    {"EmptyWav", {"--wav="}, "--wav must not be empty"},
    {"EmptyConfig", {"-c", ""}, "--config must not be empty"},
    {"EmptyDevice", {"--device="}, "--device must not be empty"},
    {"MissingDevice", {"-d"}, "option requires an argument -- 'd'"},
};

INSTANTIATE_TEST_SUITE_P(Options, BadCommandLine, ::testing::ValuesIn(kBadCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(OptionParser, RunsAgainFromTheStart) {
  CommandLine bad({"--bogus"});
  EXPECT_NE(bad.parse().error, "");
  CommandLine good({"-o", "x.wav"});
  EXPECT_EQ(good.parse().options.wav_path, "x.wav");
}

TEST(OptionParser, UsageNamesEveryOptionAndVersionIsTheProjects) {
  const std::string usage = usage_text();
  for (const char* name :
       {"-h, --help", "-V, --version", "-c, --config=FILE", "-o, --wav=FILE", "--screen=FILE",
        "--opl=KIND", "-d, --device=NAME", "--list-devices", "--wav-rate=HZ", "-m, --rig-model=N",
        "-r, --rig-file=PATH|HOST:PORT", "-P, --ptt-type=TYPE", "-p, --ptt-file=PATH",
        "--ptt-lead=MS", "--ptt-tail=MS", "--chip=HOW"}) {
    EXPECT_NE(usage.find(name), std::string::npos) << name;
  }
  EXPECT_NE(usage.find("TASTON_WAV_RATE"), std::string::npos);
  for (const RigSettingName& name : rig_setting_names()) {
    EXPECT_NE(usage.find(name.variable), std::string::npos) << name.variable;
  }
  EXPECT_EQ(version_text(), "taston 1.0.0\n");
}

// Each option against the variable it stands for: the option wins, the variable serves alone.
struct OverrideCase {
  const char* name;
  std::vector<std::string> args;
  std::map<std::string, std::string> variables;
  std::string wav_path;
  std::optional<std::string> screen_path;
  OplChoice opl;
};

void PrintTo(const OverrideCase& c, std::ostream* os) { *os << c.name; }

class OptionOverVariable : public ::testing::TestWithParam<OverrideCase> {};

TEST_P(OptionOverVariable, OptionWins) {
  const OverrideCase& c = GetParam();
  Settings settings;
  ASSERT_TRUE(resolve(c.args, MapEnvironment(c.variables), settings));
  EXPECT_EQ(settings.sound.wav_path, c.wav_path);
  EXPECT_EQ(settings.screen_path, c.screen_path);
  EXPECT_EQ(settings.opl, c.opl);
}

const OverrideCase kOverrideCases[] = {
    {"NeitherGiven", {}, {}, "", std::nullopt, OplChoice::kEmulated},
    {"WavVariable", {}, {{"TASTON_WAV", "v.wav"}}, "v.wav", std::nullopt, OplChoice::kEmulated},
    {"WavOption",
     {"-o", "o.wav"},
     {{"TASTON_WAV", "v.wav"}},
     "o.wav",
     std::nullopt,
     OplChoice::kEmulated},
    {"ScreenVariable", {}, {{"TASTON_SCREEN", "v.txt"}}, "", "v.txt", OplChoice::kEmulated},
    {"ScreenOption",
     {"--screen=o.txt"},
     {{"TASTON_SCREEN", "v.txt"}},
     "",
     "o.txt",
     OplChoice::kEmulated},
    {"OplVariable", {}, {{"TASTON_OPL", "none"}}, "", std::nullopt, OplChoice::kNone},
    {"OplOption",
     {"--opl=hardware"},
     {{"TASTON_OPL", "none"}},
     "",
     std::nullopt,
     OplChoice::kHardware},
    // A variable the option replaces is not even looked at.
    {"OplOptionOverBadVariable",
     {"--opl=emulated"},
     {{"TASTON_OPL", "adlib"}},
     "",
     std::nullopt,
     OplChoice::kEmulated},
};

INSTANTIATE_TEST_SUITE_P(Settings, OptionOverVariable, ::testing::ValuesIn(kOverrideCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Settings, DeviceNoneMeansNoDeviceAtAll) {
  struct Case {
    std::vector<std::string> args;
    bool use_device;
    std::string device_name;
  };
  for (const Case& c :
       {Case{{}, true, ""}, Case{{"-d", "none"}, false, ""},
        Case{{"--device", "Speakers"}, true, "Speakers"}, Case{{"-d", "None"}, true, "None"}}) {
    Settings settings;
    ASSERT_TRUE(resolve(c.args, MapEnvironment{}, settings));
    EXPECT_EQ(settings.sound.use_device, c.use_device) << c.device_name;
    EXPECT_EQ(settings.sound.device_name, c.device_name);
  }
}

TEST(Settings, RigAndRecordingRateOptionsOverTheirVariables) {
  const MapEnvironment env(std::map<std::string, std::string>{{"TASTON_RIG_MODEL", "1"},
                                                              {"TASTON_RIG_FILE", "/dev/ttyUSB0"},
                                                              {"TASTON_PTT_TYPE", "DTR"},
                                                              {"TASTON_PTT_FILE", "/dev/ttyUSB1"},
                                                              {"TASTON_PTT_LEAD", "300"},
                                                              {"TASTON_PTT_TAIL", "400"},
                                                              {"TASTON_WAV_RATE", "48000"}});
  struct Case {
    std::vector<std::string> args;
    int model;
    std::string rig_file, ptt_type, ptt_file;
    int lead_ms, tail_ms, wav_rate_hz;
  } cases[] = {
      {{}, 1, "/dev/ttyUSB0", "DTR", "/dev/ttyUSB1", 300, 400, 48000},
      {{"-m", "2", "-r", "127.0.0.1:4532", "-P", "rig", "-p", "/dev/null", "--ptt-lead", "0",
        "--ptt-tail=50", "--wav-rate", "8000"},
       2,
       "127.0.0.1:4532",
       "RIG",
       "/dev/null",
       0,
       50,
       8000},
      {{"--rig-model=3", "--ptt-type=parallel"},
       3,
       "/dev/ttyUSB0",
       "Parallel",
       "/dev/ttyUSB1",
       300,
       400,
       48000},
  };
  for (const Case& c : cases) {
    Settings settings;
    ASSERT_TRUE(resolve(c.args, env, settings));
    EXPECT_TRUE(settings.rig.wanted);
    EXPECT_EQ(settings.rig.model, c.model);
    EXPECT_EQ(settings.rig.rig_file, c.rig_file);
    EXPECT_EQ(settings.rig.ptt_type, c.ptt_type);
    EXPECT_EQ(settings.rig.ptt_file, c.ptt_file);
    EXPECT_EQ(settings.rig.lead_ms, c.lead_ms);
    EXPECT_EQ(settings.rig.tail_ms, c.tail_ms);
    EXPECT_EQ(settings.sound.wav_rate_hz, c.wav_rate_hz);
  }
}

TEST(Settings, NoRigAndTheChipsRateUnlessAsked) {
  Settings settings;
  std::string error;
  const MapEnvironment env(std::map<std::string, std::string>{{"TASTON_PTT_LEAD", "500"}});
  ASSERT_TRUE(resolve_settings(Options{}, env, settings, error));
  EXPECT_FALSE(settings.rig.wanted);
  EXPECT_EQ(settings.sound.wav_rate_hz, kChipRateHz);
}

TEST(Settings, RigOrRateValuesThatCannotBeUsedAreStartErrors) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-m", "two"},
                                               {"--ptt-type", "VOX"},
                                               {"--ptt-lead", "-5"},
                                               {"--ptt-tail", "10001"},
                                               {"--wav-rate", "96k"},
                                               {"--wav-rate", "4000"}}) {
    CommandLine line(args);
    const ParsedOptions parsed = line.parse();
    ASSERT_EQ(parsed.error, "");
    Settings settings;
    std::string error;
    EXPECT_FALSE(resolve_settings(parsed.options, MapEnvironment{}, settings, error)) << args[1];
    EXPECT_NE(error.find(args[0]), std::string::npos) << error;
  }
}

TEST(Settings, ChipPathFromOptionOverVariable) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> variables;
    ChipPath path;
  };
  for (const Case& c :
       {Case{{}, {}, ChipPath::skip_silence}, Case{{}, {{"TASTON_CHIP", "full"}}, ChipPath::full},
        Case{{"--chip=full"}, {}, ChipPath::full},
        Case{{"--chip=skip"}, {{"TASTON_CHIP", "full"}}, ChipPath::skip_silence},
        Case{{"--chip=full"}, {{"TASTON_CHIP", "bogus"}}, ChipPath::full}}) {
    Settings settings;
    ASSERT_TRUE(resolve(c.args, MapEnvironment(c.variables), settings));
    EXPECT_EQ(settings.chip_path, c.path);
  }
  CommandLine bad({"--chip=fast"});
  EXPECT_EQ(bad.parse().error, "--chip must be skip or full, not 'fast'");
  const MapEnvironment env(std::map<std::string, std::string>{{"TASTON_CHIP", "fast"}});
  Settings settings;
  std::string error;
  EXPECT_FALSE(resolve_settings(Options{}, env, settings, error));
  EXPECT_EQ(error, "TASTON_CHIP must be \"skip\" or \"full\", not \"fast\"");
}

TEST(Settings, UnknownOplVariableIsAStartError) {
  const MapEnvironment env(std::map<std::string, std::string>{{"TASTON_OPL", "adlib"}});
  Settings settings;
  std::string error;
  EXPECT_FALSE(resolve_settings(Options{}, env, settings, error));
  EXPECT_EQ(error, "TASTON_OPL must be \"emulated\", \"hardware\" or \"none\", not \"adlib\"");
}

TEST(Settings, EscDelayInMillisecondsAsNcursesReadsIt) {
  struct Case {
    const char* value;  // nullptr: unset
    int expected_ms;
  };
  for (const Case& c :
       {Case{nullptr, 100}, Case{"25", 25}, Case{"0", 0}, Case{"1000", 1000}, Case{"", 100},
        Case{"-5", 100}, Case{"25ms", 100}, Case{"x", 100}, Case{"99999999999", 100}}) {
    MapEnvironment env;
    if (c.value != nullptr) env.set("ESCDELAY", c.value);
    Settings settings;
    std::string error;
    ASSERT_TRUE(resolve_settings(Options{}, env, settings, error));
    EXPECT_EQ(settings.escape_delay_ms, c.expected_ms) << (c.value ? c.value : "unset");
  }
}

}  // namespace
}  // namespace taston
