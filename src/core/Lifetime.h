#pragma once

#include <memory>
#include <utility>

namespace quorvel {

// A callback's view of whether the object that queued it is still there.
// Copies may travel to any thread; read expired() only on the owner's own
// thread, right before touching the owner, so the answer cannot go stale
// between the check and the call. A default-made watch has expired.
class LifetimeWatch {
public:
    LifetimeWatch() = default;

    bool expired() const { return token_.expired(); }

private:
    friend class LifetimeToken;
    explicit LifetimeWatch(std::weak_ptr<const void> token) : token_(std::move(token)) {}

    std::weak_ptr<const void> token_;
};

// Held by a main-thread object whose queued work (results posted back from
// other threads, delayed tasks) may come due after it is gone: each callback
// captures a watch() and does nothing once it has expired. Destroying the token
// expires every watch; declare it last, so it goes before the members the
// callbacks use.
class LifetimeToken {
public:
    LifetimeToken() = default;
    LifetimeToken(const LifetimeToken&) = delete;
    LifetimeToken& operator=(const LifetimeToken&) = delete;

    LifetimeWatch watch() const { return LifetimeWatch(token_); }
    // Expires the watches handed out so far; later ones follow the new life.
    void renew() { token_ = std::make_shared<char>(); }
    // Expires every watch ahead of the owner's destruction, for an owner that
    // tears down other members first.
    void end() { token_.reset(); }

private:
    std::shared_ptr<const void> token_ = std::make_shared<char>();
};

}  // namespace quorvel
