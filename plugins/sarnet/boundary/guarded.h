#pragma once
// Nothing may unwind into the host: every function the host calls runs its work through
// `guarded`, which turns an exception (in practice std::bad_alloc) into the call's failure
// result.
#include <utility>

namespace sarnet {

template <class R, class F>
R guarded(R failure, F&& work) noexcept {
  try {
    return std::forward<F>(work)();
  } catch (...) {
    return failure;
  }
}

// For calls without a result: a failure leaves the call without effect beyond what it did.
template <class F>
void guarded(F&& work) noexcept {
  try {
    std::forward<F>(work)();
  } catch (...) {
  }
}

}  // namespace sarnet
