#include "app/CustomText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <vector>
#include <gtest/gtest.h>

using Module1::customTextArea;
using Module1::customTextField;

// Signal recorder and event helpers on plain Qt (the test executables do not link Qt Test).
class Spy {
 public:
  template <class Obj, class Base, class... A>
  Spy(Obj* o, void (Base::*sig)(A...)) {
    QObject::connect(o, sig, &ctx_, [this](A... a) {
      calls_.push_back(QVariantList{QVariant::fromValue(std::decay_t<A>(a))...});
    });
  }
  int count() const { return static_cast<int>(calls_.size()); }
  const QVariantList& at(int i) const { return calls_.at(static_cast<size_t>(i)); }

 private:
  QObject ctx_;
  std::vector<QVariantList> calls_;
};

namespace ev {
inline void mouse(QWidget* w, QEvent::Type type, Qt::MouseButton b, Qt::KeyboardModifiers m,
                  QPoint pos) {
  const Qt::MouseButtons held =
      type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(b);
  QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), b, held, m);
  QApplication::sendEvent(w, &e);
}
inline void press(QWidget* w, Qt::MouseButton b, QPoint pos,
                  Qt::KeyboardModifiers m = Qt::NoModifier) {
  mouse(w, QEvent::MouseButtonPress, b, m, pos);
}
inline void release(QWidget* w, Qt::MouseButton b, QPoint pos,
                    Qt::KeyboardModifiers m = Qt::NoModifier) {
  mouse(w, QEvent::MouseButtonRelease, b, m, pos);
}
inline void click(QWidget* w, QPoint pos) {
  press(w, Qt::LeftButton, pos);
  release(w, Qt::LeftButton, pos);
}
inline void key(QWidget* w, int k, const QString& text = QString(),
                Qt::KeyboardModifiers m = Qt::NoModifier) {
  QKeyEvent down(QEvent::KeyPress, k, m, text);
  QApplication::sendEvent(w, &down);
  QKeyEvent up(QEvent::KeyRelease, k, m, text);
  QApplication::sendEvent(w, &up);
}
}  // namespace ev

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
