// Tables of a scrubber's cases: upstream data and the view made of it. Every case also checks
// that the input is left as it came.
#pragma once

#include "common/json.h"

#include <gtest/gtest.h>

#include <vector>

namespace velkin {

struct ViewCase {
  const char* name;
  Json data;
  Json view;
};

template <class Scrub>
void checkViews(Scrub scrub, const std::vector<ViewCase>& cases) {
  for (const ViewCase& c : cases) {
    const Json before = c.data;
    EXPECT_EQ(scrub(c.data), c.view) << c.name;
    EXPECT_EQ(c.data, before) << c.name << ": the input changed";
  }
}

}  // namespace velkin
