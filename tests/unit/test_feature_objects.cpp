// The features' own objects held for the Desktop by type.
#include "server/feature_objects.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace velkin {
namespace {

struct StageStore {
  int opened = 0;
};
struct BridgeState {
  std::string address;
};
struct NeverHandedIn {};

TEST(FeatureObjects, EachFeatureGetsBackTheVeryObjectHandedInForItsType) {
  StageStore stage;
  BridgeState bridge{"127.0.0.1:0"};
  const FeatureObjects held = FeatureObjects::of(stage, bridge);

  EXPECT_EQ(&held.get<StageStore>(), &stage);
  EXPECT_EQ(&held.get<BridgeState>(), &bridge);
  held.get<StageStore>().opened = 3;  // a change through the holder reaches the application's object
  EXPECT_EQ(stage.opened, 3);
  EXPECT_EQ(held.get<BridgeState>().address, "127.0.0.1:0");
}

TEST(FeatureObjects, ATypeNeverHandedInIsAWiringFaultNotAnEmptyObject) {
  StageStore stage;
  const FeatureObjects held = FeatureObjects::of(stage);
  EXPECT_THROW(held.get<NeverHandedIn>(), std::logic_error);
  EXPECT_THROW(FeatureObjects{}.get<StageStore>(), std::logic_error);
}

}  // namespace
}  // namespace velkin
