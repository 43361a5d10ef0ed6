#include "main/exit_notes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace taston {
namespace {

// Starts from fresh notes on each call, so the result holds only what this one fault added.
std::vector<std::string> config_notes(const ConfigLocation& location, ConfigFault fault,
                                      bool keys_from_terminal, const std::string& why = "") {
  ExitNotes notes;
  note_config_fault(notes, location, fault, keys_from_terminal, why);
  return notes.lines();
}

TEST(ConfigFaultNotes, NoneFoundNamesEveryPlaceSearchedInOrder) {
  const ConfigLocation nowhere{std::nullopt,
                               {"/usr/bin", "/home/op/.config/taston", "/etc/taston"}};
  // Both values must give the same line, since a missing file is told regardless of the key
  // source.
  for (const bool at_terminal : {true, false}) {
    EXPECT_EQ(
        config_notes(nowhere, ConfigFault::kFileMissing, at_terminal),
        std::vector<std::string>{"no TASTON.cfg (in any letter case) found; searched: /usr/bin, "
                                 "/home/op/.config/taston, /etc/taston"});
  }
}

TEST(ConfigFaultNotes, FileThatDidNotOpenIsNamedWithWhy) {
  EXPECT_EQ(
      config_notes(named_config("/x/my.cfg"), ConfigFault::kFileMissing, true,
                   "not a regular file"),
      std::vector<std::string>{"cannot open the configuration file /x/my.cfg: not a regular file"});
}

// A fault inside the file is told on stderr only when nobody read the screen.
TEST(ConfigFaultNotes, FaultInsideTheFileForKeysFromAPipe) {
  // The searched places are filled in too, though the expected line names only the path.
  const ConfigLocation found{"/etc/taston/TASTON.cfg", {"/usr/bin", "/etc/taston"}};
  EXPECT_EQ(config_notes(found, ConfigFault::kToneLength, false),
            std::vector<std::string>{"fault in the configuration file /etc/taston/TASTON.cfg: "
                                     "no digit after TL: (the tone length)"});
  // The same fault with keys from the terminal adds nothing, nor does the absence of a fault with
  // keys from a pipe.
  EXPECT_TRUE(config_notes(found, ConfigFault::kToneLength, true).empty());
  EXPECT_TRUE(config_notes(found, ConfigFault::kNone, false).empty());
}

// What a time-out cut: the symbols sent and those not, or only the tail or the last tone.
TEST(TimeOutNotes, WhatWasSentAndWhatNot) {
  ExitNotes notes;
  note_time_out_cut(notes, 30000, {true, "03012", "0301234567"});
  note_time_out_cut(notes, 1000, {true, "", "12"});
  note_time_out_cut(notes, 5000, {true, "1P2", "1P2"});
  // Its last tone cut short after a receiver had taken it.
  note_time_out_cut(notes, 1000, {true, "1", "1", true});
  EXPECT_EQ(notes.lines(),
            (std::vector<std::string>{
                "the transmit time-out of 30 s cut the sequence 0301234567 after 03012: 34567 "
                "not sent",
                "the transmit time-out of 1 s cut the sequence 12 after nothing: 12 not sent",
                "the transmit time-out of 5 s cut the sequence 1P2 in its PTT tail, every symbol "
                "sent",
                "the transmit time-out of 1 s cut the sequence 1 in its last tone, every symbol "
                "sent"}));
}

// The symbol and the moment, to the millisecond, so that the operator can tell the far end.
TEST(RepeatRiskNotes, NameTheSymbolWhereAndHowMuchSounded) {
  ExitNotes notes;
  note_repeat_risk(notes, {.symbol = '7', .cut_at_us = 61'234'567, .sounded_us = 28'900});
  EXPECT_EQ(notes.lines(), std::vector<std::string>{
                               "the symbol 7 at 1:01.234 was cut by a stall after 28 ms and sent "
                               "again: a receiver may have taken it twice"});
}

}  // namespace
}  // namespace taston
