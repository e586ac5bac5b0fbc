// What tools keep between drags (the mover's marking, the region outline, automatic brushing's
// grid), held for them by the host without the host knowing their types: each is made on first
// use, of a type the tool's own folder declares, and lives as long as the host.
#pragma once

#include <map>
#include <memory>
#include <typeindex>

namespace korvane {

class TToolStates {
 public:
  template <class T>
  T& Get() {
    std::shared_ptr<void>& slot = slots_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

 private:
  std::map<std::type_index, std::shared_ptr<void>> slots_;
};

}  // namespace korvane
