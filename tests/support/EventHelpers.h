/*
 * A Spy turns each emission of one signal into a row of QVariants that a test reads back by index;
 * the ev functions build events on the stack and hand them straight to a widget, whose handlers
 * have run on return.
 */
#pragma once
// Records a signal's calls and sends synthetic mouse and key events, synchronously.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QVariant>
#include <QWidget>
#include <type_traits>
#include <vector>

class Spy {
 public:
  template <class Obj, class Base, class... A>
  Spy(Obj* o, void (Base::*sig)(A...)) {
    // With ctx_ as the receiver, the connection ends when the Spy goes, so the captured this is
    // not used after that.
    QObject::connect(o, sig, &ctx_, [this](A... a) {
      // The decayed type makes a const QString& argument a stored QString copy.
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
  // buttons() tells what is still down after the event: a left press reports LeftButton, its
  // release none.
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
