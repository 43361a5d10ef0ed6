#include "main/card_screens.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "chip/registers.h"
#include "chip/set_up.h"
#include "console/pc_keys.h"
#include "ports/emulated_card.h"
#include "testing/console_rig.h"
#include "testing/map_environment.h"
#include "testing/null_sink.h"
#include "testing/recording_bus.h"
#include "testing/screen_texts.h"

namespace taston {
namespace {
using namespace taston::test;

// What the set-up is to write; its sound is checked where it is heard (tests/sound_test.cpp).
const std::vector<RegisterValue> kSetUp(std::begin(kChipSetUp), std::end(kChipSetUp));

class CardTest : public ::testing::Test {
 protected:
  // Runs initon with the given bus underneath and BLASTER (unset when null).
  std::uint8_t run(PortBus& inner, const char* blaster, std::initializer_list<int> keys = {' '}) {
    for (int key : keys) rig.keys.push(key);
    if (blaster) env.set("BLASTER", blaster);
    bus = std::make_unique<RecordingBus>(inner, rig.time);
    chip = std::make_unique<FmChip>(*bus, rig.host);
    return initon(*chip, rig.console, env);
  }

  // The pairs probed, in order: the index port of each first 04h <- 60h write.
  std::vector<std::uint16_t> probed_ports() const {
    std::vector<std::uint16_t> ports;
    const auto& ops = bus->ops;
    for (size_t i = 0; i + 4 < ops.size(); ++i) {
      if (!ops[i].is_read && ops[i].value == Opl2::kTimerControl &&
          ops[i + 1].value == (Opl2::kTimerMask1 | Opl2::kTimerMask2) && ops[i + 4].is_read)
        ports.push_back(ops[i].port);
    }
    return ports;
  }

  // The register writes after the last status read, checked for the port pair.
  std::vector<RegisterValue> writes_after_probe(std::uint16_t ioadr) const {
    const std::span<const PortOp> after = after_last_read(bus->ops);
    for (std::size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].port, i % 2 == 0 ? ioadr : ioadr + 1) << i;
    }
    return registers_and_values(register_writes(after));
  }

  ConsoleRig rig;
  MapEnvironment env;
  NullSink sink;
  std::unique_ptr<RecordingBus> bus;
  std::unique_ptr<FmChip> chip;
};

TEST_F(CardTest, ChipAt388IsProbedOnceAndSetUp) {
  EmulatedCard card(rig.time, sink, std::nullopt);
  EXPECT_EQ(run(card, nullptr), 0);
  EXPECT_EQ(probed_ports(), std::vector<std::uint16_t>{0x388});
  EXPECT_EQ(writes_after_probe(0x388), kSetUp);
  EXPECT_EQ(chip->ioadr, 0x388);
  EXPECT_EQ(chip->datadr, 0x389);
  EXPECT_EQ(row_text(rig.screen, 8),
            "                Eine funktionierende Soundkarte gefunden und initialisiert !!!");
  // The first line and the spaces behind it pass the right edge: the rest moves a row down.
  EXPECT_EQ(row_text(rig.screen, 9), "");
  EXPECT_EQ(row_text(rig.screen, 10), address_row(0x388));
  EXPECT_EQ(row_text(rig.screen, 12), "                Weiter mit einer beliebigen Taste !");
}

TEST_F(CardTest, NoChipProbesFiftyEightPairsThenOffersTheChoice) {
  EmptyBus nothing;
  EXPECT_EQ(run(nothing, nullptr, {'x'}), 0);
  std::vector<std::uint16_t> expected{0x388};
  for (int port = 0x200; port <= 0x270; port += 2) expected.push_back(port);
  EXPECT_EQ(probed_ports(), expected);
  EXPECT_EQ(expected.size(), 58u);
  EXPECT_EQ(bus->ops.size(), 58u * 10u);  // no set-up without a card
  EXPECT_EQ(chip->ioadr, 0x270);
  EXPECT_EQ(chip->datadr, 0x271);
  // Eight 1 ms waits a probe, then the key read puts the line on the chip's sample grid.
  EXPECT_EQ(rig.time.now_us(), TimeLine::aligned_to_chip_samples(58 * 8 * 1000));
  EXPECT_EQ(row_text(rig.screen, 8), kNoCardRow);
  EXPECT_EQ(row_text(rig.screen, 9), "           Es wurde nach einer Blaster-Karte gesucht und");
  EXPECT_EQ(row_text(rig.screen, 10),
            "           von 200hex bis 270hex getestet, sowie die 388hex");
  EXPECT_EQ(row_text(rig.screen, 11), "           getestet.");
  EXPECT_EQ(row_text(rig.screen, 13), "           Abbruch mit ESC !");
  EXPECT_EQ(row_text(rig.screen, 15), "           Sonst weiter mit einer beliebigen Taste !");
}

TEST_F(CardTest, EscAtTheNoCardScreenEnds) {
  EmptyBus nothing;
  EXPECT_EQ(run(nothing, nullptr, {kEscKey}), 27);
}

TEST_F(CardTest, ExtendedKeyAtAWaitIsTakenWhole) {
  EmptyBus nothing;
  EXPECT_EQ(run(nothing, nullptr, {kExtendedKey, scan::kF1 + 6, '5'}), 0);  // F7, then 5
  EXPECT_EQ(rig.console.getch(), '5');
}

TEST_F(CardTest, BlasterAddressIsBelievedWithoutAProbe) {
  EmptyBus nothing;
  EXPECT_EQ(run(nothing, "A220 I5 D1 T3"), 0);
  EXPECT_EQ(chip->ioadr, 0x220);
  EXPECT_EQ(chip->datadr, 0x221);
  for (const PortOp& op : bus->ops) EXPECT_FALSE(op.is_read);
  EXPECT_EQ(writes_after_probe(0x220), kSetUp);
  EXPECT_EQ(row_text(rig.screen, 8), "                Soundkarte gefunden und initialisiert !!!");
  EXPECT_EQ(row_text(rig.screen, 9), address_row(0x220));
}

TEST_F(CardTest, ChipAtABlasterPortIsFoundByTheProbe) {
  EmulatedCard card(rig.time, sink, std::uint16_t{0x240});
  // Only the card's own BLASTER ports answer once 388h is taken away: probe 388h fails first.
  class Without388 final : public PortBus {
   public:
    explicit Without388(PortBus& inner) : inner_(inner) {}
    void out(std::uint16_t port, std::uint8_t value) override {
      if (port != 0x388 && port != 0x389) inner_.out(port, value);
    }
    std::uint8_t in(std::uint16_t port) override { return port == 0x388 ? 0xFF : inner_.in(port); }

   private:
    PortBus& inner_;
  } only_blaster(card);
  EXPECT_EQ(run(only_blaster, nullptr), 0);
  std::vector<std::uint16_t> expected{0x388};
  for (int port = 0x200; port <= 0x240; port += 2) expected.push_back(port);
  EXPECT_EQ(probed_ports(), expected);
  EXPECT_EQ(row_text(rig.screen, 10), address_row(0x240));
}

}  // namespace
}  // namespace taston
