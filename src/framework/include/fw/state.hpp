// Managed state: one value per type, registered once, shared by every thread
// for the life of the application. Values never move once stored, so the
// references handed out stay valid until the store is destroyed.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "fw/basics.hpp"

namespace fw {

std::string type_name(const std::type_info& info);

class StateStore {
 public:
  // Stores `value` unless a value of the same type is already there; returns
  // whether it was stored. The value already there is kept untouched.
  template <class T>
  bool manage(T value) {
    std::lock_guard lock(mu_);
    auto [it, inserted] = values_.try_emplace(typeid(T));
    if (inserted) it->second = std::make_shared<T>(std::move(value));
    return inserted;
  }

  // Strict look-up: a type that was never registered is a program fault.
  template <class T>
  T& get() const {
    if (T* found = try_get<T>()) return *found;
    throw Fault("state not managed for type " + type_name(typeid(T)));
  }

  // Tolerant look-up: none when the type was never registered.
  template <class T>
  T* try_get() const {
    std::lock_guard lock(mu_);
    auto it = values_.find(typeid(T));
    return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace fw
