#pragma once

#include <utility>
#include <variant>

namespace quorvel {

// The "cancelled" alternative of a Result: the caller asked the work to stop,
// which is not a failure and carries no message.
struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
};

// Outcome of an operation that can succeed with a T, fail with an E, or be
// cancelled. Errors are values; nothing here throws except the accessors when
// asked for the wrong alternative (a programming error).
template <class T, class E>
class Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
    static Result failure(E error) { return Result(std::in_place_index<1>, std::move(error)); }
    static Result cancelled() { return Result(std::in_place_index<2>, Cancelled{}); }

    bool isOk() const { return v_.index() == 0; }
    bool isFailure() const { return v_.index() == 1; }
    bool isCancelled() const { return v_.index() == 2; }
    explicit operator bool() const { return isOk(); }

    const T& value() const& { return std::get<0>(v_); }
    T& value() & { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    const E& error() const& { return std::get<1>(v_); }
    E& error() & { return std::get<1>(v_); }

    friend bool operator==(const Result&, const Result&) = default;

private:
    template <std::size_t I, class A>
    Result(std::in_place_index_t<I> index, A&& a) : v_(index, std::forward<A>(a)) {}

    std::variant<T, E, Cancelled> v_;
};

}  // namespace quorvel
