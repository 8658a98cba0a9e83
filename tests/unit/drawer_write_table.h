// Tables of a drawer's writes: a body, and what the drawer's checks make of it (the day service's
// path and the exact body posted there, the sentence that refuses it, or no decode at all).
#pragma once

#include "common/json.h"
#include "common/record_decode.h"
#include "common/result.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

struct DrawerWriteCase {
  const char* name;
  std::string body;
  const char* path;  // below the prefix; nullptr: refused with `sent` as the sentence, or not decoded when sent is nullptr too
  const char* sent;  // the upstream body (nullptr: not compared)
};

// Each body decoded into Body, its operation named (it must be one), and the write rebuilt.
template <class Body, class Op, class Post>
void checkDrawerWrites(const std::vector<DrawerWriteCase>& cases, std::string_view pathPrefix,
                       std::optional<Op> (*operation)(std::string_view), Result<Post> (*rebuild)(Op, const Body&)) {
  for (const DrawerWriteCase& c : cases) {
    Body body;
    const Status decoded = decodeRecord(c.body, body);
    if (c.path == nullptr && c.sent == nullptr) {
      EXPECT_FALSE(decoded.ok()) << c.name;
      continue;
    }
    ASSERT_TRUE(decoded.ok()) << c.name << ": " << decoded.error();
    const std::optional<Op> op = operation(body.op);
    ASSERT_TRUE(op.has_value()) << c.name;
    const Result<Post> write = rebuild(*op, body);
    if (c.path == nullptr) {
      ASSERT_FALSE(write.ok()) << c.name;
      EXPECT_EQ(write.error(), c.sent) << c.name;
      continue;
    }
    ASSERT_TRUE(write.ok()) << c.name << ": " << write.error();
    EXPECT_EQ(write->phonePath, std::string(pathPrefix) + c.path) << c.name;
    if (c.sent != nullptr) {
      EXPECT_EQ(write->body, Json::parse(c.sent)) << c.name;
    }
  }
}

}  // namespace velkin
