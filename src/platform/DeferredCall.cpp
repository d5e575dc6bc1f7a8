#include "platform/DeferredCall.h"

#include "platform/Window.h"

namespace platform {

DeferredCall::~DeferredCall() { cancel(); }

void DeferredCall::schedule(int ms, std::function<void()> fn, QObject* context) {
  cancel();
  // Parented to the context, so the timer dies with it and never calls into a dead object.
  auto* timer = new QTimer(context);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, fn = std::move(fn)]() {
    timer->deleteLater();
    guarded(fn);
  });
  timer_ = timer;
  timer->start(ms < 0 ? 0 : ms);
}

void DeferredCall::cancel() {
  if (timer_) {
    timer_->stop();
    timer_->deleteLater();
  }
  timer_.clear();
}

bool DeferredCall::isPending() const { return timer_ && timer_->isActive(); }

}  // namespace platform
