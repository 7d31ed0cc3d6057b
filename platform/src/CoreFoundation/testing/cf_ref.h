// An owning reference to a platform object for tests and driver code: released when it goes out of scope.
#pragma once

#include <utility>

#include "platform/CoreFoundation.h"

namespace platform::testing {

template <typename T>
class CFRef {
 public:
  CFRef() = default;
  // Takes over a reference the caller owns (from a Create or Copy call).
  explicit CFRef(T object) : object_(object) {}
  ~CFRef() { reset(); }
  CFRef(CFRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  CFRef& operator=(CFRef&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  CFRef(const CFRef&) = delete;
  CFRef& operator=(const CFRef&) = delete;

  T get() const { return object_; }
  operator T() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset(T object = nullptr) {
    if (object_) CFRelease(object_);
    object_ = object;
  }

 private:
  T object_ = nullptr;
};

template <typename T>
CFRef<T> adopt(T object) {
  return CFRef<T>(object);
}

}  // namespace platform::testing
