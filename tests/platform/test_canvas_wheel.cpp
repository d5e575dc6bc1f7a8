// The canvas's wheel event: whole notches, positive when the wheel rolls toward the user.
#include <QApplication>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "platform/Controls.h"
#include "support/EventHelpers.h"

namespace {
void roll(QWidget* w, QPoint angleDelta) {
  const QPointF at(5, 5);
  QWheelEvent e(at, w->mapToGlobal(at), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}
}  // namespace

TEST(CanvasWheel, ReportsWholeNotchesDownAndRightAsPositive) {
  platform::Canvas canvas;
  canvas.resize(50, 50);
  Spy spy(&canvas, &platform::Canvas::mouseWheel);
  roll(&canvas, {0, -240});  // two notches toward the user
  roll(&canvas, {0, 120});   // one away
  roll(&canvas, {-120, 0});  // one to the right
  roll(&canvas, {0, -60});   // half a notch: nothing yet
  EXPECT_EQ(spy.count(), 3);
  roll(&canvas, {0, -60});
  ASSERT_EQ(spy.count(), 4);
  const int expected[][2] = {{0, 2}, {0, -1}, {1, 0}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(spy.at(i).at(1).toInt(), expected[i][0]) << i;
    EXPECT_EQ(spy.at(i).at(2).toInt(), expected[i][1]) << i;
  }
}
