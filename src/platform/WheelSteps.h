#pragma once
// Wheel turns in whole notches with one sign convention for the whole program: a positive
// vertical step scrolls down (the wheel rolled toward the user), a positive horizontal
// step scrolls right. Fine-grained wheels and touchpads add up until a notch is complete.
#include <QPoint>

namespace platform {

class WheelSteps {
 public:
  // Qt's angleDelta is in eighths of a degree, 120 to a notch, positive away from the user.
  static constexpr int kUnitsPerNotch = 120;

  // Adds one event's angleDelta; returns the whole notches completed by it.
  QPoint add(QPoint angleDelta) {
    rest_ -= angleDelta;
    const QPoint steps(rest_.x() / kUnitsPerNotch, rest_.y() / kUnitsPerNotch);
    rest_ -= steps * kUnitsPerNotch;
    return steps;
  }
  void reset() { rest_ = QPoint(); }

 private:
  QPoint rest_;
};

}  // namespace platform
