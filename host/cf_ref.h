// Owning wrappers for the platform objects the host creates: released on every path.
#pragma once

#include <utility>

#include "platform/Platform.h"

namespace host {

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
  explicit operator bool() const { return ref_ != nullptr; }
  // Where a Create call with an output argument writes its result; drops what was held before.
  Ref* out() {
    reset();
    return &ref_;
  }
  void reset() {
    if (ref_) CFRelease(ref_);
    ref_ = nullptr;
  }

 private:
  Ref ref_ = nullptr;
};

}  // namespace host
