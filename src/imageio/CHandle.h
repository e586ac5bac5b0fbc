// An object of a C library owned by a unique_ptr that gives it back with the library's own
// function, however the code that holds it ends.
#pragma once

#include <memory>

namespace korvane {

template <auto Free>
struct TFreeWith {
  template <class T>
  void operator()(T* object) const {
    Free(object);
  }
};

template <class T, auto Free>
using TCHandle = std::unique_ptr<T, TFreeWith<Free>>;

}  // namespace korvane
