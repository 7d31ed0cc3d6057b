// Releases what a Create or Copy call returned when the scope that holds it ends, on every way out.
#pragma once

#include "plugin/constants.h"

template <typename Ref>
class ScopedRelease {
 public:
  explicit ScopedRelease(Ref ref) : ref_(ref) {}
  ~ScopedRelease() {
    if (ref_ != NULL) CFRelease(ref_);
  }
  ScopedRelease(const ScopedRelease&) = delete;
  ScopedRelease& operator=(const ScopedRelease&) = delete;

  Ref get() const { return ref_; }
  // Hands the object on to whoever keeps it now: the holder no longer releases it.
  Ref hand() {
    Ref ref = ref_;
    ref_ = NULL;
    return ref;
  }

 private:
  Ref ref_;
};
