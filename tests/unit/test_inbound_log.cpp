// The inbound log's tail, read from real files: the newest entries oldest first, a long log read
// from its last 64 KiB with its cut first line dropped, and the states of the file.
#include "conversation/sessions/inbound_log.h"
#include "common/files.h"
#include "platform/wsl_host.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fmt/format.h>

namespace velkin {
namespace {

std::string line(const std::string& at, const std::string& source = "desktop") {
  return fmt::format(R"({{"occurred_at":"{}","source":"{}","event_type":"partner_message","outcome":"accepted"}})",
                     at, source) +
         "\n";
}

std::vector<std::string> atsOf(const std::vector<Inbound>& entries) {
  std::vector<std::string> ats;
  for (const Inbound& e : entries) ats.push_back(e.at);
  return ats;
}

class InboundLogTest : public ::testing::Test {
 protected:
  std::optional<std::vector<Inbound>> read(const std::string& content, std::size_t limit = 30) {
    EXPECT_TRUE(writeFileAtomic(path, content).ok());
    return readInbound(host, path, limit);
  }

  TempDir dir;
  std::string path = joinPath(dir.path(), "native_inbound_observations.jsonl");
  LocalWslHost host;
};

TEST_F(InboundLogTest, TheNewestEntriesComeOldestFirst) {
  std::string content;
  for (int i = 0; i < 100; ++i) content += line(fmt::format("2026-03-01T08:{:02}:{:02}Z", (i * 37) % 100 / 60, (i * 37) % 100 % 60));
  const auto got = read(content);
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 30u);
  for (int i = 0; i < 30; ++i) {
    const int n = 70 + i;  // 70..99 are the newest of the 100 distinct moments
    EXPECT_EQ((*got)[i].at, fmt::format("2026-03-01T08:{:02}:{:02}Z", n / 60, n % 60));
  }
  EXPECT_EQ((*got)[0].source, "desktop");
  EXPECT_EQ((*got)[0].event, "partner_message");
  EXPECT_EQ((*got)[0].outcome, "accepted");
}

TEST_F(InboundLogTest, ALongLogIsReadFromItsTailWithoutTheCutLine) {
  // The line the tail read starts in the middle of ends in text that is itself a valid entry
  // (at "9999"): it must not be taken. Before it, 200 KiB of older entries that are never read.
  const std::string cutFragment = line("9999", "cut");
  std::string tail;
  int n = 0;
  while (tail.size() + cutFragment.size() < kInboundTail - 200) tail += line(fmt::format("2026-03-02T{:06}", n++));
  tail += std::string(kInboundTail - cutFragment.size() - tail.size() - 1, 'x') + "\n";  // an invalid filler line
  ASSERT_EQ(cutFragment.size() + tail.size(), kInboundTail);
  std::string head;
  while (head.size() < 200 * 1024) head += line("2026-03-01T000000-old");
  const auto got = read(head + "garbage before the cut " + cutFragment + tail, 100000);
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), static_cast<std::size_t>(n)) << "every whole line of the tail, nothing older";
  EXPECT_EQ(got->front().at, "2026-03-02T000000");
  EXPECT_EQ(got->back().at, fmt::format("2026-03-02T{:06}", n - 1));
}

TEST_F(InboundLogTest, AShortLogIsReadWhole) {
  const auto got = read("\n  " + line("b") + "not json\n[1,2]\n{\"occurred_at\":5}\n" + line("a"));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(atsOf(*got), (std::vector<std::string>{"a", "b"})) << "blank, broken and mistyped lines skipped";
}

TEST_F(InboundLogTest, EachStateOfTheFile) {
  EXPECT_FALSE(readInbound(host, path, 30).has_value()) << "missing";
  const auto empty = read("");
  ASSERT_TRUE(empty.has_value()) << "an existing file without entries is an empty list";
  EXPECT_TRUE(empty->empty());
  ASSERT_EQ(::mkdir(joinPath(dir.path(), "folder").c_str(), 0700), 0);
  EXPECT_FALSE(readInbound(host, joinPath(dir.path(), "folder"), 30).has_value()) << "a folder cannot be read";
  EXPECT_FALSE(readInbound(host, "C:\\velkin\\inbound.jsonl", 30).has_value()) << "a Windows path names no file here";
}

}  // namespace
}  // namespace velkin
