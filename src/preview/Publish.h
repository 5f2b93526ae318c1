#pragma once

#include <type_traits>

namespace quorvel {

// Writes a published field and emits its change signal, only when the value differs.
template <class Owner, class T>
void publish(Owner* owner, T& field, const std::type_identity_t<T>& value, void (Owner::*changed)()) {
    if (field == value) return;
    field = value;
    emit(owner->*changed)();
}

}  // namespace quorvel
