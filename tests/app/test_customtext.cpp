#include "app/CustomText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <vector>
#include <gtest/gtest.h>

#include "support/EventHelpers.h"

using Module1::customTextArea;
using Module1::customTextField;


namespace {

// Runs the same checks on both subclasses.
template <class T>
class CustomTextTest : public ::testing::Test {};
using CustomTextTypes = ::testing::Types<customTextField, customTextArea>;
TYPED_TEST_SUITE(CustomTextTest, CustomTextTypes);

}  // namespace

TYPED_TEST(CustomTextTest, TypingReachesTheWindowOnlyWhileEnabled) {
  QWidget w;
  auto* c = new TypeParam(&w);
  w.show();
  Spy spy(c, &TypeParam::TextChange);

  ev::key(c, Qt::Key_A, "a");
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).template value<QWidget*>(), c);  // the handler gets the control

  c->setEnabled(false);
  ev::key(c, Qt::Key_B, "b");
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(c->text(), "a");
}

TYPED_TEST(CustomTextTest, SetByCodeActsLikeTypingAndHonoursEnabled) {
  TypeParam c;
  Spy spy(&c, &TypeParam::TextChange);
  int seenDuringCall = -1;
  QObject::connect(&c, &TypeParam::TextChange, [&] { seenDuringCall = spy.count(); });

  c.setByCode("Lamp");
  EXPECT_EQ(spy.count(), 1);  // delivered before setByCode returned
  EXPECT_EQ(seenDuringCall, 1);
  EXPECT_EQ(c.text(), "Lamp");

  c.setByCode("");
  EXPECT_EQ(spy.count(), 2);
  EXPECT_EQ(c.text(), "");

  c.setEnabled(false);
  c.setByCode("Chair");
  EXPECT_EQ(c.text(), "Chair");  // the text changes all the same
  EXPECT_EQ(spy.count(), 2);

  c.setEnabled(true);
  c.setByCode("Table");
  EXPECT_EQ(spy.count(), 3);
}

TYPED_TEST(CustomTextTest, BaseNotificationIsTakenOver) {
  TypeParam c;
  Spy base(&c, &TypeParam::TextChanged);
  c.setByCode("x");
  EXPECT_EQ(base.count(), 0);
}

TEST(CustomTextField, WithNoHandlerBoundAChangeDoesNothing) {
  // The purchase-date field binds nothing: changes must still be harmless.
  customTextField f;
  f.setByCode("1/2/2020");
  EXPECT_EQ(f.text(), "1/2/2020");
}

TEST(CustomTextField, OnlyItsOwnEnabledFlagCounts) {
  // A field on a disabled panel keeps its own flag and goes on passing changes on.
  QWidget panel;
  auto* f = new customTextField(&panel);
  Spy spy(f, &customTextField::TextChange);
  panel.setEnabled(false);
  f->setByCode("x");
  EXPECT_EQ(spy.count(), 1);
  f->setEnabled(false);
  panel.setEnabled(true);
  f->setByCode("y");
  EXPECT_EQ(spy.count(), 1);
}
