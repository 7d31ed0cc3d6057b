// An owning reference to a platform object, for the host, the driver and the tests: the object is
// released on every path out of the scope that holds it.
#pragma once

#include <utility>

#include "platform/CoreFoundation.h"

#pragma GCC visibility push(default)

namespace platform::driver {

// Holds one reference to a CF object and releases it when it goes.
template <typename Ref>
class CFRef {
 public:
  CFRef() = default;
  // Takes over a reference the caller owns (a Create or Copy result); NULL is allowed.
  explicit CFRef(Ref ref) : ref_(ref) {}
  ~CFRef() { reset(); }
  CFRef(const CFRef&) = delete;
  CFRef& operator=(const CFRef&) = delete;
  CFRef(CFRef&& other) noexcept : ref_(std::exchange(other.ref_, nullptr)) {}
  CFRef& operator=(CFRef&& other) noexcept {
    if (this != &other) {
      reset();
      ref_ = std::exchange(other.ref_, nullptr);
    }
    return *this;
  }

  Ref get() const { return ref_; }
  operator Ref() const { return ref_; }
  explicit operator bool() const { return ref_ != nullptr; }
  // Where a Create call with an output argument writes its result; drops what was held before.
  Ref* out() {
    reset();
    return &ref_;
  }
  // Releases what is held and takes over ref instead.
  void reset(Ref ref = nullptr) {
    if (ref_) CFRelease(ref_);
    ref_ = ref;
  }

 private:
  Ref ref_ = nullptr;
};

// Takes over a reference the caller owns, its type deduced.
template <typename Ref>
CFRef<Ref> adopt(Ref ref) {
  return CFRef<Ref>(ref);
}

}  // namespace platform::driver

#pragma GCC visibility pop
