/*
 * Checks which ports open() asks for, which it refuses and what it reports. Fake permission
 * functions take the place of the kernel call, so open() can be run without root. Two of them log
 * into one shared vector, which a test clears before it inspects the entries.
 */
#include "ports/hardware_bus.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace taston {
namespace {

struct Request {
  unsigned long first, count;
};
std::vector<Request> requests;

int granted(unsigned long first, unsigned long count, int) {
  requests.push_back({first, count});
  return 0;
}
int refused(unsigned long first, unsigned long count, int) {
  requests.push_back({first, count});
  return EPERM;
}
// Gives an errno other than EPERM, to reach the other wording of the error; it records nothing.
int not_supported(unsigned long, unsigned long, int) { return ENOSYS; }

TEST(HardwareBus, AsksOnlyForTheChipsPorts) {
  requests.clear();
  std::string error;
  EXPECT_NE(HardwareBus::open(std::nullopt, error, granted), nullptr) << error;
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].first, 0x388u);
  EXPECT_EQ(requests[0].count, 2u);
  EXPECT_EQ(requests[1].first, 0x200u);
  EXPECT_EQ(requests[1].count, 0x90u);
}

TEST(HardwareBus, WithoutTheRightToThePortsItSaysSo) {
  requests.clear();
  std::string error;
  EXPECT_EQ(HardwareBus::open(std::nullopt, error, refused), nullptr);
  // The first refusal ends open(), so the message names the AdLib range, which is asked for first.
  EXPECT_NE(error.find("no access to I/O ports 388h-389h"), std::string::npos) << error;
  EXPECT_NE(error.find("root"), std::string::npos) << error;

  EXPECT_EQ(HardwareBus::open(std::nullopt, error, not_supported), nullptr);
  EXPECT_NE(error.find("does not allow direct port access"), std::string::npos) << error;
}

TEST(HardwareBus, BlasterPortOutsideTheChipsPortsIsRefusedBeforeAnyAccess) {
  // 28Fh and 389h are addressable themselves, but the port after each is not; 1FFh and 387h fail
  // the other way round, with only the next port inside.
  for (std::uint16_t port : {0x2E0, 0x300, 0x28F, 0x1FF, 0x387, 0x389}) {
    requests.clear();
    std::string error;
    EXPECT_EQ(HardwareBus::open(port, error, granted), nullptr) << std::hex << port;
    EXPECT_TRUE(requests.empty());
    EXPECT_NE(error.find("outside"), std::string::npos) << error;
  }
  for (std::uint16_t port : {0x220, 0x200, 0x28E, 0x388}) {
    std::string error;
    EXPECT_NE(HardwareBus::open(port, error, granted), nullptr) << std::hex << port << error;
  }
}

TEST(HardwareBus, PortsBeyondTheRangesAreLeftAlone) {
  EXPECT_FALSE(HardwareBus::addressable(0x80));  // the POST diagnostic port
  EXPECT_FALSE(HardwareBus::addressable(0x290));
  EXPECT_TRUE(HardwareBus::addressable(0x271));
  std::string error;
  // The fake obtains no real permission, so the bus's own filter is what keeps the accesses below
  // from the hardware.
  auto bus = HardwareBus::open(std::nullopt, error, granted);
  ASSERT_NE(bus, nullptr);
  EXPECT_EQ(bus->in(0x80), 0xFF);  // not read: this would fault without permission
  bus->out(0x80, 0x12);
}

}  // namespace
}  // namespace taston
