// Which pages may open a panel's WebSocket, by Origin and Host.
#include "tools/harkpanel/origin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace hark::panel_gateway {
namespace {

using testing::HasSubstr;

struct Row {
  const char* origin;
  const char* host;
};

std::string refused(const Row& row, bool token_wanted) {
  return std::string(upgrade_refusal(row.origin, row.host, token_wanted));
}

TEST(Origin, PageOfThisGatewayIsLetIn) {
  const Row rows[] = {
      {"http://127.0.0.1:8013", "127.0.0.1:8013"}, {"http://localhost:8013", "localhost:8013"},
      {"http://LocalHost:8013", "LOCALHOST:8013"}, {"HTTP://localhost:8013", "localhost:8013"},
      {"http://127.8.9.1:1", "127.8.9.1:1"},       {"http://[::1]:8013", "[::1]:8013"},
      {"http://localhost", "localhost"},           {"http://localhost", "localhost:80"},
      {"http://localhost:80", "localhost"},        {"https://localhost", "localhost:443"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.origin) + " at " + row.host);
    EXPECT_EQ(refused(row, false), "");
    EXPECT_EQ(refused(row, true), "");
  }
}

TEST(Origin, OneThatIsNoBrowserIsLetIn) {
  EXPECT_EQ(refused({"", "127.0.0.1:8013"}, false), "");
  EXPECT_EQ(refused({"", "localhost"}, false), "");
  EXPECT_EQ(refused({"", "panel.example:8013"}, true), "");
}

TEST(Origin, PageFromElsewhereIsRefusedWithAndWithoutToken) {
  const Row rows[] = {
      {"http://evil.example", "127.0.0.1:8013"},
      {"http://evil.example:8013", "127.0.0.1:8013"},
      {"http://127.0.0.1", "127.0.0.1:8013"},
      {"http://127.0.0.1:8014", "127.0.0.1:8013"},
      {"https://127.0.0.1", "127.0.0.1:80"},
      {"http://localhost:8013", "127.0.0.1:8013"},
      {"http://127.0.0.1:8013.evil.example", "127.0.0.1:8013"},
      {"http://127.0.0.1:8013@evil.example", "127.0.0.1:8013"},
      {"http://evil.example/http://127.0.0.1:8013", "127.0.0.1:8013"},
      {"http://127.0.0.1:8013/", "127.0.0.1:8013"},
      {"http://127.0.0.1:8013, http://evil.example", "127.0.0.1:8013"},
      {"null", "127.0.0.1:8013"},
      {"file://", "127.0.0.1:8013"},
      {"ftp://127.0.0.1:8013", "127.0.0.1:8013"},
      {"chrome-extension://abc", "abc"},
      {"127.0.0.1:8013", "127.0.0.1:8013"},
      {"http://", "127.0.0.1:8013"},
      {"http://127.0.0.1:8013", ""},
      {"http://", ""},
      {"http://:", ":"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.origin) + " at " + row.host);
    EXPECT_THAT(refused(row, false), HasSubstr("not loaded from this gateway"));
    EXPECT_THAT(refused(row, true), HasSubstr("not loaded from this gateway"));
  }
}

// A name that its owner points at 127.0.0.1 makes Origin and Host of a foreign page agree.
TEST(Origin, HostThatIsNotLoopbackIsRefusedWithoutAToken) {
  const Row rows[] = {
      {"http://evil.example:8013", "evil.example:8013"},
      {"", "evil.example:8013"},
      {"", "127.0.0.1.evil.example"},
      {"", "localhost.evil.example"},
      {"", "192.0.2.1:8013"},
      {"", "0.0.0.0:8013"},
      {"", "[::]:8013"},
      {"", "[2001:db8::1]"},
      {"", ""},
      {"", "127.0.0.1:8013x"},
      {"", "127.0.0.1:0"},
      {"", "evil.example@127.0.0.1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.origin) + " at " + row.host);
    EXPECT_THAT(refused(row, false), HasSubstr("without a token"));
  }
}

TEST(Origin, TokenOpensOtherNames) {
  EXPECT_EQ(refused({"http://panel.example:8013", "panel.example:8013"}, true), "");
  EXPECT_EQ(refused({"https://panel.example", "panel.example"}, true), "");
}

}  // namespace
}  // namespace hark::panel_gateway
