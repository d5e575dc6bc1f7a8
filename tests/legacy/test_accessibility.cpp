// The conversion window: every control a user can operate has a name a screen reader can
// announce.
#include <gtest/gtest.h>

#include "ConversionWorld.h"
#include "app/Module1.h"
#include "legacy/DataConversion.h"
#include "support/AccessibilityWalk.h"
#include "support/AppWindows.h"

namespace {

class ConversionAccessibilityTest : public ConversionWorld {
 protected:
  void SetUp() override {
    ConversionWorld::SetUp();
    Module1::gDataFolder = data_;
    startAppObject();
  }
  void TearDown() override {
    // Closed before the base class tears down, so that no conversion window outlives the world it
    // was opened in.
    closeAppWindows<DataConversion>();
    ConversionWorld::TearDown();
  }
};

TEST_F(ConversionAccessibilityTest, TheWindowNamesEveryControlAUserCanOperate) {
  DataConversion* w = openFromMenu<DataConversion>("ImportDataFromPrevVersion");
  ASSERT_TRUE(w->isVisible());
  QStringList checked;
  // Joining the names lets a failure print each unnamed control, where a bare count would not.
  EXPECT_EQ(a11ywalk::unnamedControls(w, &checked).join("\n").toStdString(), "");
  // An empty result above would also come from a walk that reached nothing, so these three must be
  // among the controls visited.
  for (const char* name : {"ConvertDataButton", "DoneButton", "statusText"})
    EXPECT_TRUE(checked.contains(QLatin1String(name))) << name << " was not reached";
}

}  // namespace
