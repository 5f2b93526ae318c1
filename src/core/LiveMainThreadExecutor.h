#pragma once

#include "MainThreadExecutor.h"

#include <QObject>
#include <QPointer>

namespace quorvel {

// MainThreadExecutor on the Qt event loop of the thread that owns `context`
// (the application object by default). Tasks posted after the context is
// destroyed are dropped.
class LiveMainThreadExecutor final : public MainThreadExecutor {
public:
    explicit LiveMainThreadExecutor(QObject* context = nullptr);

    void post(std::function<void()> task) override;
    DelayedTask postAfter(Duration delay, std::function<void()> task) override;
    Clock::time_point now() const override;

private:
    QPointer<QObject> context_;
};

}  // namespace quorvel
