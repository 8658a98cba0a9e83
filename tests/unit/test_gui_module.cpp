// The GUI module's loader: which environments name a display, and a module that is missing or is
// not ours refused with a reason (the desktop then runs headless).
#include "platform/gui_module.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

TEST(GuiModule, OnlyANonEmptyDisplayNamesOne) {
  EXPECT_FALSE(displayNamed(nullptr));
  EXPECT_FALSE(displayNamed(""));
  EXPECT_TRUE(displayNamed(":0"));
  EXPECT_TRUE(displayNamed("localhost:10.0"));
}

TEST(GuiModule, AMissingFileOrAForeignLibraryIsRefusedWithItsReason) {
  const Result<const GuiModule*> missing = openGuiModule("/nonexistent/velkin-gui.so");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("cannot load velkin-gui.so: "), std::string::npos) << missing.error();

  // A real shared object, but without the module's entry.
  const Result<const GuiModule*> foreign = openGuiModule("libz.so.1");
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error(), "libz.so.1 has no entry velkin_gui_module");
}

}  // namespace
}  // namespace velkin
