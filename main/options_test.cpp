/*
 * Checks the path from a command line to finished settings. Argument words go through CommandLine
 * into parse_options, which gives Options or one error line; resolve_settings then joins those
 * options with the variables of an Environment, and either fills Settings or reports a
 * SettingFault. Tables of cases drive much of it, and the rows of setting_rows() let the parser
 * and usage checks cover a new option without a new test. Faults are matched by their full text,
 * so a change of wording in a parser has to be made here too. Variables come from a
 * MapEnvironment, so the process's own environment plays no part in these cases.
 */
#include "main/options.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "config/environment.h"
#include "main/setting_table.h"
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
  // The words must be complete before their addresses are taken: a growing vector moves its
  // strings, and a short string holds its characters inside itself, so earlier pointers would
  // dangle. For the same reason nothing may be added to words_ afterwards. The closing null
  // pointer stands where a real argv has one.
  CommandLine(const std::vector<std::string>& args) {
    words_.emplace_back("taston");
    words_.insert(words_.end(), args.begin(), args.end());
    for (std::string& word : words_) argv_.push_back(word.data());
    argv_.push_back(nullptr);
  }
  // The count takes in the program name but not the closing null pointer: for {"-o", "x.wav"} it
  // is 3, while argv_ has four entries.
  ParsedOptions parse() { return parse_options(static_cast<int>(words_.size()), argv_.data()); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> argv_;
};

// The settings of a command line and variables; a failure naming the fault when either is at one.
::testing::AssertionResult resolve(const std::vector<std::string>& args, const Environment& env,
                                   Settings& settings) {
  // A parser error returns before resolve_settings is called, so settings is then left as the
  // caller made it. Both stages hand back their message in the assertion result, and a failed
  // ASSERT_TRUE at the caller prints the real fault instead of a bare "false".
  CommandLine line(args);
  const ParsedOptions parsed = line.parse();
  if (!parsed.error.empty()) return ::testing::AssertionFailure() << parsed.error;
  SettingFault fault;
  if (!resolve_settings(parsed.options, env, settings, fault)) {
    return ::testing::AssertionFailure() << fault.message;
  }
  return ::testing::AssertionSuccess();
}

// Each option in its short, long and long= forms: what it sets.
struct GoodCase {
  // Becomes the last part of the test's name, so it must be unique within its table and hold only
  // letters, digits and underscores; GoogleTest refuses other names.
  const char* name;
  std::vector<std::string> args;
  // An option missing from this map is expected to have no values at all, so a case lists just
  // what it gives.
  std::map<std::string, std::vector<std::string>> given;  // by long name, in order
  // The three flags come last and default to false, so a case writes them only as far as it needs:
  // {}, false, true after the arguments means no values, no help, version set.
  bool help = false;
  bool version = false;
  bool list_devices = false;
};

// GoogleTest finds this by the argument's type and prints the case's name in its messages; without
// it a failure would show the struct as raw bytes.
void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.name; }

class GoodCommandLine : public ::testing::TestWithParam<GoodCase> {};

// Goes through the whole settings table and not just the options a case names, so a value filed
// under the wrong row fails twice: once where it is missing and once where it turned up.
TEST_P(GoodCommandLine, SetsWhatTheOptionSays) {
  const GoodCase& c = GetParam();
  CommandLine line(c.args);
  const ParsedOptions parsed = line.parse();
  ASSERT_EQ(parsed.error, "");
  const Options& o = parsed.options;
  EXPECT_EQ(o.help, c.help);
  EXPECT_EQ(o.version, c.version);
  EXPECT_EQ(o.list_devices, c.list_devices);
  for (const SettingRow& row : setting_rows()) {
    // A row that the case does not mention compares with an empty list. For EveryValueInOrder the
    // row "wav" must give a.wav and then b.wav, although one came by -o and the other by --wav=,
    // and every other row must give nothing.
    const auto expected = c.given.find(row.long_name);
    EXPECT_EQ(o.given(row.long_name),
              expected == c.given.end() ? std::vector<std::string>{} : expected->second)
        << row.long_name;
  }
}

// Values are expected as typed, since their meaning is settled later in resolve_settings:
// --device=none is still the word "none" here. Some cases rest on getopt_long's own rules: --vers
// is accepted because no other long option begins that way, -hV is two flags in one word, and -c
// takes the next word as its argument even when that word is --help.
const GoodCase kGoodCases[] = {
    {"Nothing", {}, {}},
    {"HelpShort", {"-h"}, {}, true},
    {"HelpLong", {"--help"}, {}, true},
    {"VersionShort", {"-V"}, {}, false, true},
    {"VersionAbbreviated", {"--vers"}, {}, false, true},
    {"ConfigShort", {"-c", "my.cfg"}, {{"config", {"my.cfg"}}}},
    {"ConfigJoined", {"-cmy.cfg"}, {{"config", {"my.cfg"}}}},
    {"ConfigLongEquals", {"--config=/a b/x"}, {{"config", {"/a b/x"}}}},
    {"WavShort", {"-o", "out.wav"}, {{"wav", {"out.wav"}}}},
    {"WavLong", {"--wav", "out.wav"}, {{"wav", {"out.wav"}}}},
    {"Screen", {"--screen", "s.txt"}, {{"screen", {"s.txt"}}}},
    {"OplNone", {"--opl=none"}, {{"opl", {"none"}}}},
    {"OplHardware", {"--opl", "hardware"}, {{"opl", {"hardware"}}}},
    {"DeviceShort", {"-d", "Speakers"}, {{"device", {"Speakers"}}}},
    {"DeviceLong", {"--device=none"}, {{"device", {"none"}}}},
    {"ListDevices", {"--list-devices"}, {}, false, false, true},
    {"EveryValueInOrder", {"-o", "a.wav", "--wav=b.wav"}, {{"wav", {"a.wav", "b.wav"}}}},
    {"ArgumentLooksLikeAnOption", {"-c", "--help"}, {{"config", {"--help"}}}},
    {"GroupedShorts", {"-hV"}, {}, true, true},
    // rigctl's spellings.
    {"SerialSpeedShort", {"-s", "19200"}, {{"serial-speed", {"19200"}}}},
    {"SerialSpeedLong", {"--serial-speed=4800"}, {{"serial-speed", {"4800"}}}},
    {"SetConfRepeated",
     {"-C", "timeout=500,retry=1", "--set-conf=write_delay=2"},
     {{"set-conf", {"timeout=500,retry=1", "write_delay=2"}}}},
    {"RigDebug", {"--rig-debug", "trace"}, {{"rig-debug", {"trace"}}}},
};

// The lambda names the tests after the cases, as in
// Options/GoodCommandLine.SetsWhatTheOptionSays/HelpShort, in place of a running number that would
// shift when a case is inserted.
INSTANTIATE_TEST_SUITE_P(Options, GoodCommandLine, ::testing::ValuesIn(kGoodCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Bad forms: each gives one line saying what is wrong (main adds the hint and status 2).
struct BadCase {
  const char* name;
  std::vector<std::string> args;
  std::string error;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadCommandLine : public ::testing::TestWithParam<BadCase> {};

// The error must match to the last character. The search for a line break holds the table to the
// one-line rule as well: an expected text with a break in it would pass the comparison but fail
// here.
TEST_P(BadCommandLine, NamesTheFault) {
  const BadCase& c = GetParam();
  CommandLine line(c.args);
  const ParsedOptions parsed = line.parse();
  EXPECT_EQ(parsed.error, c.error);
  EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
}

// A value is judged as it is parsed, so in -m two -m 2 the good second one does not make up for
// the first. An empty argument (--wav=) and a missing one (--wav) are different faults. Positions
// in a sequence count from 1: in "12x4" the x is byte 3. The blank in "030 123" is told as 0x20,
// where a visible character is quoted. Thirty-six symbols are one more than a slot plays. After a
// bare --, the word -h is an ordinary argument and so a stray one.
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
    {"OplUnknown", {"--opl", "adlib"}, "--opl must be emulated, none or hardware, not \"adlib\""},
    {"EmptyWav", {"--wav="}, "--wav must not be empty"},
    {"EmptyConfig", {"-c", ""}, "--config must not be empty"},
    {"EmptyDevice", {"--device="}, "--device must not be empty"},
    {"EmptyOpl", {"--opl="}, "--opl must not be empty"},
    {"MissingDevice", {"-d"}, "option requires an argument -- 'd'"},
    {"BadValueBeforeAGoodOne",
     {"-m", "two", "-m", "2"},
     "--rig-model must be a Hamlib rig model number, not \"two\""},
    {"SetConfWithoutValue",
     {"-C", "timeout=1,retry"},
     "--set-conf must be PARM=VAL[,PARM=VAL]..., not \"timeout=1,retry\""},
    {"MissingSetConf", {"-C"}, "option requires an argument -- 'C'"},
    // A sequence is refused before anything is sent, naming the byte and where it stands.
    {"SendNotASymbol",
     {"--send", "12x4"},
     "--send must be DTMF symbols (0-9, *, #, A-D, P for a pause), and byte 3, 'x', is none, not "
     "\"12x4\""},
    {"SendSeparator",
     {"--send=030 123"},
     "--send must be DTMF symbols (0-9, *, #, A-D, P for a pause), and byte 4, 0x20, is none, not "
     "\"030 123\""},
    {"SendLetterPastD",
     {"--send=1E"},
     "--send must be DTMF symbols (0-9, *, #, A-D, P for a pause), and byte 2, 'E', is none, not "
     "\"1E\""},
    {"SendTooLong",
     {"--send", std::string(36, '1')},
     "--send must be at most 35 symbols, as a slot plays, not \"" + std::string(36, '1') + "\""},
    {"SendEmpty", {"--send="}, "--send must not be empty"},
    {"SlotUnknownKey",
     {"--slot", "M"},
     "--slot must be a key of the menu: 1-9, 0, #, + or A-L, not \"M\""},
    {"SlotTwoKeys",
     {"--slot=12"},
     "--slot must be a key of the menu: 1-9, 0, #, + or A-L, not \"12\""},
    {"SlotStar", {"--slot=*"}, "--slot must be a key of the menu: 1-9, 0, #, + or A-L, not \"*\""},
    {"LogFormatUnknown", {"--log-format=csv"}, "--log-format must be text or json, not \"csv\""},
    {"LogEmpty", {"--log="}, "--log must not be empty"},
};

INSTANTIATE_TEST_SUITE_P(Options, BadCommandLine, ::testing::ValuesIn(kBadCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// getopt_long keeps its place in a global variable between calls, so parse_options has to set it
// back. If the second parse carried on after the one word the first had read, it would step over
// -o and take x.wav for a stray argument. The other tests of this program, which parse many lines
// in one process, depend on this too.
TEST(OptionParser, RunsAgainFromTheStart) {
  CommandLine bad({"--bogus"});
  EXPECT_NE(bad.parse().error, "");
  CommandLine good({"-o", "x.wav"});
  EXPECT_EQ(good.parse().options.given("wav"), std::vector<std::string>{"x.wav"});
}

// Every row in --help, by its names and argument, with its variable, within 80 columns; rigctl's
// options as rigctl spells them.
TEST(OptionParser, UsageShowsEveryRowWithin80Columns) {
  const std::string usage = usage_text();
  for (const SettingRow& row : setting_rows()) {
    // Builds the row's entry from the middle outwards: "--rig-model", then "=ID", then "-m, " in
    // front, giving "-m, --rig-model=ID". A null argument marks an option that takes none, and a
    // short name of 0 one that has only its long form.
    std::string names = std::string("--") + row.long_name;
    if (row.argument != nullptr) names += std::string("=") + row.argument;
    if (row.short_name != 0) names = std::string("-") + row.short_name + ", " + names;
    // The two blanks in front tie the match to the start of an entry's names, so a row with no
    // short form is not found inside another row's "-x, --name".
    const std::size_t at = usage.find("  " + names);
    ASSERT_NE(at, std::string::npos) << names;
    // The names must end where the row says they do; without this check "=ID" would also match a
    // longer argument word that begins with ID. The index stays in range even if the match ends
    // the text, as a string gives a null character at its own length, and that fails the check
    // below.
    const char after = usage[at + 2 + names.size()];
    EXPECT_TRUE(after == ' ' || after == '\n') << names;
    if (row.variable != nullptr) {
      EXPECT_NE(usage.find(std::string("(") + row.variable + ")"), std::string::npos)
          << row.variable;
    }
  }
  // The loop above takes its expected text from the table and so would follow a change made there.
  // These spellings are written out so that renaming one of rigctl's options in the table fails.
  for (const char* rigctl : {"-s, --serial-speed=BAUD", "-C, --set-conf=PARM=VAL[,...]",
                             "-m, --rig-model=ID", "-r, --rig-file=DEVICE", "-P, --ptt-type=TYPE",
                             "-p, --ptt-file=DEVICE", "--rig-debug=LEVEL"}) {
    EXPECT_NE(usage.find(rigctl), std::string::npos) << rigctl;
  }
  std::istringstream lines(usage);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 80u) << line;
  }
}

// The recording rate's line names the rates the parser takes.
TEST(OptionParser, UsageNamesTheRecordingRates) {
  // The phrase is sought in one piece, so it must stay on a single line of the usage. Its limits
  // are the ones the wav-rate fault names in the cases further down, and the two texts must change
  // together.
  EXPECT_NE(usage_text().find("record at this rate: 49716 (the chip's) or 8000-192000"),
            std::string::npos);
}

TEST(OptionParser, VersionWithCopyrightAndLicence) {
  const std::string version = version_text();
  EXPECT_EQ(version.substr(0, version.find('\n')), "taston 1.0.0");
  // The line breaks at both ends make this match a complete line of its own. The licence is
  // matched only from the start of its line, so more may follow it there.
  EXPECT_NE(version.find("\nCopyright (c) 2026 the TASTON authors\n"), std::string::npos);
  EXPECT_NE(version.find("\nLicense GPL-2.0-or-later"), std::string::npos);
  std::istringstream lines(version);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 80u) << line;
  }
}

// A bad value is told in one form, named as it was given: by the option as a fault of the
// command line, by the variable as one of the start.
TEST(Settings, OneFormForABadValueFromOptionOrVariable) {
  // One row serves both ways of giving a value: "opl" with "adlib" must yield "--opl must be ..."
  // from the parser and "TASTON_OPL must be ..." from resolve_settings, with the same rest.
  struct Case {
    const char* option;
    const char* variable;
    const char* value;
    const char* rest;  // what follows the name
  } cases[] = {
      {"opl", "TASTON_OPL", "adlib", "must be emulated, none or hardware, not \"adlib\""},
      {"chip", "TASTON_CHIP", "fast", "must be core or full, not \"fast\""},
      {"wav-rate", "TASTON_WAV_RATE", "4000",
       "must be 49716 (the chip's own) or a rate from 8000 to 192000 Hz, not \"4000\""},
      {"rig-model", "TASTON_RIG_MODEL", "two", "must be a Hamlib rig model number, not \"two\""},
      {"ptt-type", "TASTON_PTT_TYPE", "VOX",
       "must be RIG, DTR, RTS, CM108, GPIO, GPION or PARALLEL, not \"VOX\""},
      {"ptt-lead", "TASTON_PTT_LEAD", "-5",
       "must be a number of milliseconds from 0 to 10000, not \"-5\""},
      {"serial-speed", "TASTON_SERIAL_SPEED", "9600bps",
       "must be a speed in baud, not \"9600bps\""},
      {"set-conf", "TASTON_SET_CONF", "=1", "must be PARM=VAL[,PARM=VAL]..., not \"=1\""},
      {"log-format", "TASTON_LOG_FORMAT", "csv", "must be text or json, not \"csv\""},
      {"rig-debug", "TASTON_RIG_DEBUG", "7",
       "must be none, bug, err, warn, verbose, trace, cache or 0 to 6, not \"7\""},
      {"tone-ms", "TASTON_TONE_MS", "19",
       "must be a number of milliseconds from 20 to 10000, not \"19\""},
      {"gap-ms", "TASTON_GAP_MS", "10001",
       "must be a number of milliseconds from 20 to 10000, not \"10001\""},
      {"pause-ms", "TASTON_PAUSE_MS", "99",
       "must be a number of milliseconds from 100 to 60000, not \"99\""},
      {"first-tone-ms", "TASTON_FIRST_TONE_MS", "50ms",
       "must be a number of milliseconds from 20 to 10000, not \"50ms\""},
      {"level", "TASTON_LEVEL", "-17.6",
       "must be a level in dBFS from -65.25 to -18, not \"-17.6\""},
      {"level", "TASTON_LEVEL", "-65.7",
       "must be a level in dBFS from -65.25 to -18, not \"-65.7\""},
      {"level", "TASTON_LEVEL", "loud", "must be a level in dBFS from -65.25 to -18, not \"loud\""},
      {"twist", "TASTON_TWIST", "48", "must be a number of dB from -47.25 to 47.25, not \"48\""},
      {"tot", "TASTON_TOT", "0", "must be a number of seconds from 1 to 3600, not \"0\""},
      {"tot", "TASTON_TOT", "1.5", "must be a number of seconds from 1 to 3600, not \"1.5\""},
  };
  // The value is joined to the option with "=", and the name ends at the first one: --set-conf==1
  // gives the value "=1". The levels -17.6 and -65.7 lie less than half a dB outside the range and
  // are still refused, not drawn to its nearest end.
  for (const Case& c : cases) {
    CommandLine line({std::string("--") + c.option + "=" + c.value});
    EXPECT_EQ(line.parse().error, std::string("--") + c.option + " " + c.rest);
    Settings settings;
    SettingFault fault;
    const MapEnvironment env(std::map<std::string, std::string>{{c.variable, c.value}});
    // The empty Options leave the variable as the sole source, so the message must carry the
    // variable's name and from_option must be false.
    EXPECT_FALSE(resolve_settings(Options{}, env, settings, fault)) << c.variable;
    EXPECT_EQ(fault.message, std::string(c.variable) + " " + c.rest);
    EXPECT_FALSE(fault.from_option) << c.variable;
  }
}

// The settings of sending: timings, levels (each group at its nearest step), the time-out and
// the PTT on the data port, from their options or variables.
TEST(Settings, LevelTimingAndTimeOut) {
  CommandLine line({"--tone-ms=50", "--gap-ms", "70", "--first-tone-ms=300", "--level=-30",
                    "--twist", "2", "--tot=30", "--ptt-data"});
  const ParsedOptions parsed = line.parse();
  ASSERT_EQ(parsed.error, "");
  Settings settings;
  SettingFault fault;
  // The pause comes from its variable while the other timings come from options, which shows that
  // sources are chosen setting by setting. 60000 is also the longest pause allowed.
  const MapEnvironment env(std::map<std::string, std::string>{{"TASTON_PAUSE_MS", "60000"}});
  ASSERT_TRUE(resolve_settings(parsed.options, env, settings, fault)) << fault.message;
  // The order is tone, gap, pause, first tone. The time-out below is given in seconds and kept in
  // milliseconds, so 30 becomes 30000.
  EXPECT_EQ(settings.play.timing, (TimingOverrides{50, 70, 60000, 300}));
  EXPECT_EQ(settings.play.time_out_ms, 30000);
  // Levels are kept as steps of 0.75 dB down from -18 dBFS. The low group at -30 is 12 dB down,
  // which is 16 steps. The twist is added for the high group: -30 + 2 = -28 is 10 dB down, 13.33
  // steps, and the nearest is 13.
  EXPECT_EQ(settings.levels, (ToneLevels{16, 13}));
  EXPECT_TRUE(settings.rig.ptt_data);
  EXPECT_FALSE(settings.rig.wanted);  // nor does the kind of PTT ask for a rig

  // None given: nothing changes.
  Settings plain;
  ASSERT_TRUE(resolve_settings(Options{}, MapEnvironment{}, plain, fault));
  EXPECT_EQ(plain.play.timing, TimingOverrides{});
  EXPECT_FALSE(plain.play.time_out_ms);
  EXPECT_EQ(plain.levels, ToneLevels{});
  EXPECT_FALSE(plain.rig.ptt_data);

  // The variable of the flag: 1 or 0.
  for (const auto& [value, on] : {std::pair{"1", true}, std::pair{"0", false}}) {
    // A variable has to say on or off in words of its own, as 1 or 0, while the option is on by
    // being there and takes no argument. That is why --ptt-data=1 is refused at the end of this
    // test although TASTON_PTT_DATA=1 is good.
    Settings from_env;
    const MapEnvironment flag(std::map<std::string, std::string>{{"TASTON_PTT_DATA", value}});
    ASSERT_TRUE(resolve_settings(Options{}, flag, from_env, fault));
    EXPECT_EQ(from_env.rig.ptt_data, on);
  }
  Settings bad;
  const MapEnvironment yes(std::map<std::string, std::string>{{"TASTON_PTT_DATA", "yes"}});
  EXPECT_FALSE(resolve_settings(Options{}, yes, bad, fault));
  EXPECT_EQ(fault.message, "TASTON_PTT_DATA must be 1 (on) or 0 (off), not \"yes\"");
  EXPECT_EQ(CommandLine({"--ptt-data=1"}).parse().error,
            "option '--ptt-data' doesn't allow an argument");
}

// A twist that puts the high group beyond the chip's levels, named as the two were given.
TEST(Settings, ATwistBeyondTheChipIsRefused) {
  Settings settings;
  SettingFault fault;
  // The parser accepts this line, because a twist of 1 is within its own range. The fault lies in
  // the sum with the level, here the default: -18 + 1 = -17. It can be seen only once defaults,
  // variables and options have been joined, so resolve_settings reports it.
  const ParsedOptions parsed = CommandLine({"--twist=1"}).parse();
  ASSERT_EQ(parsed.error, "");
  EXPECT_FALSE(resolve_settings(parsed.options, MapEnvironment{}, settings, fault));
  // One of the two values being an option is enough to make it the command line's fault, even
  // though the level was not given.
  EXPECT_TRUE(fault.from_option);
  EXPECT_EQ(fault.message,
            "--level -18 (the default) with --twist 1: a high group at -17 dBFS is beyond the "
            "chip, which gives -65.25 to -18 dBFS");
  // Both values are good by themselves, but -60 - 6 = -66 falls below the lowest level of -65.25.
  // With both from variables, the fault is not the command line's.
  const MapEnvironment env(
      std::map<std::string, std::string>{{"TASTON_LEVEL", "-60"}, {"TASTON_TWIST", "-6"}});
  EXPECT_FALSE(resolve_settings(Options{}, env, settings, fault));
  EXPECT_FALSE(fault.from_option);
  EXPECT_EQ(fault.message,
            "TASTON_LEVEL -60 with TASTON_TWIST -6: a high group at -66 dBFS is beyond the chip, "
            "which gives -65.25 to -18 dBFS");
}

TEST(Settings, ASequenceFromTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> send;
    std::optional<std::uint8_t> slot;
  };
  // Slots number the menu's keys in order: 1 to 9 are themselves, 0 is 10, # is 11, + is 12, and
  // the letters run from A at 13 to L at 24, in either case. Thirty-five symbols are the longest
  // sequence taken; kBadCases holds the first length that is refused.
  const Case cases[] = {
      {{}, std::nullopt, std::nullopt},
      {{"--send", "0301234567"}, "0301234567", std::nullopt},
      // Letters in either case, sent as the stored sequences hold them.
      {{"--send=*#abcdP12p"}, "*#ABCDP12P", std::nullopt},
      {{"--send", std::string(35, '9')}, std::string(35, '9'), std::nullopt},
      {{"--slot", "1"}, std::nullopt, 1},
      {{"--slot=0"}, std::nullopt, 10},
      {{"--slot=#"}, std::nullopt, 11},
      {{"--slot=+"}, std::nullopt, 12},
      {{"--slot=a"}, std::nullopt, 13},
      {{"--slot=L"}, std::nullopt, 24},
      {{"--slot=1", "--slot=2"}, std::nullopt, 2},  // the last one wins
  };
  for (const Case& c : cases) {
    Settings settings;
    ASSERT_TRUE(resolve(c.args, MapEnvironment{}, settings));
    // Both are compared in each case, so giving one must leave the other unset.
    EXPECT_EQ(settings.send, c.send);
    EXPECT_EQ(settings.slot, c.slot);
  }
  Settings settings;
  // Each option is good alone, so the parser lets the pair through and the clash is found in
  // resolve_settings. Callers must therefore check both stages before using the settings.
  CommandLine line({"--slot=1", "--send=1"});
  const ParsedOptions parsed = line.parse();
  ASSERT_EQ(parsed.error, "");
  SettingFault fault;
  EXPECT_FALSE(resolve_settings(parsed.options, MapEnvironment{}, settings, fault));
  EXPECT_TRUE(fault.from_option);
  EXPECT_EQ(fault.message, "--send and --slot cannot be given together");
}

TEST(Settings, TheLogFromOptionOverVariable) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> vars;
    std::optional<std::string> path;
    LogFormat format;
  };
  // Path and format are settled apart from each other, and neither needs the other to be given.
  // The last case replaces both variables.
  const Case cases[] = {
      {{}, {}, std::nullopt, LogFormat::kText},
      {{"--log", "sent.log"}, {}, "sent.log", LogFormat::kText},
      {{"--log=-", "--log-format=json"}, {}, "-", LogFormat::kJson},
      {{}, {{"TASTON_LOG", "a.log"}, {"TASTON_LOG_FORMAT", "json"}}, "a.log", LogFormat::kJson},
      {{"--log=b.log", "--log-format", "text"},
       {{"TASTON_LOG", "a.log"}, {"TASTON_LOG_FORMAT", "json"}},
       "b.log",
       LogFormat::kText},
  };
  for (const Case& c : cases) {
    Settings settings;
    ASSERT_TRUE(resolve(c.args, MapEnvironment(c.vars), settings));
    EXPECT_EQ(settings.log_path, c.path);
    EXPECT_EQ(settings.log_format, c.format);
  }
}

// Options made by hand, past the parser's check: the fault is still the option's.
TEST(Settings, ABadOptionValueIsTheCommandLines) {
  Options options;
  // GivenValue names its row by index, so the place of "opl" is looked up; a fixed number would
  // break when a row is inserted before it. Comparing with a string_view compares the text and not
  // the addresses.
  for (std::size_t i = 0; i < setting_rows().size(); ++i) {
    if (setting_rows()[i].long_name == std::string_view("opl")) options.values.push_back({i, "x"});
  }
  Settings settings;
  SettingFault fault;
  const MapEnvironment env(std::map<std::string, std::string>{{"TASTON_OPL", "none"}});
  // The good variable does not rescue the bad option: the option is chosen first and then judged,
  // with no falling back.
  EXPECT_FALSE(resolve_settings(options, env, settings, fault));
  EXPECT_TRUE(fault.from_option);
  EXPECT_EQ(fault.message, "--opl must be emulated, none or hardware, not \"x\"");
}

// An empty variable is an unset one: every setting keeps its default.
TEST(Settings, EmptyVariablesAreUnset) {
  MapEnvironment env;
  // Taking the names from the table brings a new variable into this test by itself. ESCDELAY and
  // BLASTER are added by hand below.
  for (const SettingRow& row : setting_rows()) {
    if (row.variable != nullptr) env.set(row.variable, "");
  }
  env.set("ESCDELAY", "");
  env.set("BLASTER", "");
  Settings settings;
  SettingFault fault;
  ASSERT_TRUE(resolve_settings(Options{}, env, settings, fault)) << fault.message;
  const Settings defaults;
  EXPECT_EQ(settings.sound.wav_path, "");
  EXPECT_EQ(settings.screen_path, std::nullopt);
  EXPECT_EQ(settings.sound.wav_rate_hz, kChipRateHz);
  EXPECT_EQ(settings.opl, OplChoice::kEmulated);
  EXPECT_EQ(settings.sound.chip_path, ChipPath::core);
  EXPECT_FALSE(settings.rig.wanted);
  EXPECT_TRUE(settings.rig.conf.empty());
  EXPECT_EQ(settings.rig.serial_speed, 0);
  EXPECT_EQ(settings.escape_delay_ms, defaults.escape_delay_ms);
  EXPECT_EQ(settings.blaster_port, std::nullopt);
}

// Each option against the variable it stands for: the option wins, the variable serves alone.
struct OverrideCase {
  const char* name;
  std::vector<std::string> args;
  std::map<std::string, std::string> variables;
  // Unset is an empty string for the recording but nullopt for the screen. All three results are
  // compared in each case, so an option that also changed a neighbour's setting would be caught.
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

// Each of the three settings appears with its variable alone and then with an option against that
// variable, which shows that the variable would have counted had the option not been there.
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

// The word is matched exactly: "none" turns the device off and leaves the name empty, while "None"
// is taken as the name of a device. Other settings here, such as the PTT type, accept either case.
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
  // Every case below runs against this full set, so what a case does not give as an option must
  // come out with the variable's value.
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
    // The PTT type is kept in one fixed spelling whatever the case typed: "rig" becomes "RIG" and
    // "parallel" becomes "Parallel".
    std::string rig_file, ptt_type, ptt_file;
    // A lead of 0 is a value like others and must replace the variable's 300; it must not be read
    // as unset.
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
  SettingFault fault;
  // A PTT lead says how a rig is to be keyed but does not ask for one, so wanted stays false.
  const MapEnvironment env(std::map<std::string, std::string>{{"TASTON_PTT_LEAD", "500"}});
  ASSERT_TRUE(resolve_settings(Options{}, env, settings, fault));
  EXPECT_FALSE(settings.rig.wanted);
  EXPECT_EQ(settings.sound.wav_rate_hz, kChipRateHz);
}

TEST(Settings, SetConfAddsUpAndTheRigctlOptionsAskForTheRigButDebugAloneDoesNot) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> variables;
    // Items are split at commas and then at the first "=", keeping their order: "c=x=y" is c with
    // "x=y", and "b=" is b with an empty value. Repeated options add to one list, but an option
    // replaces the variable's list as a whole, so retry=0 leaves no trace of timeout=9.
    std::vector<std::pair<std::string, std::string>> conf;
    int serial_speed;
    // A name stands for its place in the list none, bug, err, warn, verbose, trace, cache counted
    // from 0, so TRACE in either case is 5.
    int debug_level;
    bool wanted;
  } cases[] = {
      {{}, {}, {}, 0, 0, false},
      {{"-C", "a=1,b=", "--set-conf", "c=x=y"},
       {},
       {{"a", "1"}, {"b", ""}, {"c", "x=y"}},
       0,
       0,
       true},
      {{}, {{"TASTON_SET_CONF", "timeout=9"}}, {{"timeout", "9"}}, 0, 0, true},
      {{"-C", "retry=0"}, {{"TASTON_SET_CONF", "timeout=9"}}, {{"retry", "0"}}, 0, 0, true},
      {{"-s", "4800", "--rig-debug", "TRACE"},
       {{"TASTON_SERIAL_SPEED", "9600"}},
       {},
       4800,
       5,
       true},
      {{"--rig-debug=2"}, {}, {}, 0, 2, false},
  };
  for (const Case& c : cases) {
    Settings settings;
    ASSERT_TRUE(resolve(c.args, MapEnvironment(c.variables), settings));
    EXPECT_EQ(settings.rig.conf, c.conf);
    EXPECT_EQ(settings.rig.serial_speed, c.serial_speed);
    EXPECT_EQ(settings.rig.debug_level, c.debug_level);
    EXPECT_EQ(settings.rig.wanted, c.wanted);
  }
}

TEST(Settings, ChipPathFromOptionOverVariable) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> variables;
    ChipPath path;
  };
  // "skip" is accepted and gives the core path, from option and variable alike. In the last case
  // the bad variable goes unnoticed, since the option has already settled the matter.
  for (const Case& c :
       {Case{{}, {}, ChipPath::core}, Case{{}, {{"TASTON_CHIP", "full"}}, ChipPath::full},
        Case{{"--chip=full"}, {}, ChipPath::full},
        Case{{"--chip=skip"}, {{"TASTON_CHIP", "full"}}, ChipPath::core},
        Case{{"--chip=core"}, {{"TASTON_CHIP", "full"}}, ChipPath::core},
        Case{{}, {{"TASTON_CHIP", "skip"}}, ChipPath::core},
        Case{{"--chip=full"}, {{"TASTON_CHIP", "bogus"}}, ChipPath::full}}) {
    Settings settings;
    ASSERT_TRUE(resolve(c.args, MapEnvironment(c.variables), settings));
    EXPECT_EQ(settings.sound.chip_path, c.path);
  }
}

TEST(Settings, EscDelayInMillisecondsAsNcursesReadsIt) {
  struct Case {
    const char* value;  // nullptr: unset
    int expected_ms;
  };
  // A bad ESCDELAY is no fault, unlike a bad TASTON variable: resolve_settings succeeds and the
  // delay stays at 100. The text must be a number to its end, so "25ms" is not read as 25, and a
  // number too large for an int is dropped too. Zero is a real value and is kept.
  for (const Case& c :
       {Case{nullptr, 100}, Case{"25", 25}, Case{"0", 0}, Case{"1000", 1000}, Case{"", 100},
        Case{"-5", 100}, Case{"25ms", 100}, Case{"x", 100}, Case{"99999999999", 100}}) {
    MapEnvironment env;
    // Null leaves the variable out altogether, which is a different case from the empty string,
    // though both must give the default.
    if (c.value != nullptr) env.set("ESCDELAY", c.value);
    Settings settings;
    SettingFault fault;
    ASSERT_TRUE(resolve_settings(Options{}, env, settings, fault));
    EXPECT_EQ(settings.escape_delay_ms, c.expected_ms) << (c.value ? c.value : "unset");
  }
}

}  // namespace
}  // namespace taston
