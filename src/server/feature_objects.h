// The objects the partner features keep for the life of the process (the proactive outreach's
// tasks, the room stage's stores, the LAN phone bridge), held for the Desktop without its
// knowing their types: the server sits below the features and names none of them.
//
// The application builds each object and hands it in once (FeatureObjects::of); a feature's
// handler takes its own back by type, desk.feature<RoomStage>(). One object per type. Asking for
// a type that was never handed in is a wiring fault of the application and throws
// std::logic_error, so a test that builds a Desktop without it fails at the first such request.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace velkin {

class FeatureObjects {
 public:
  template <class... Objects>
  static FeatureObjects of(Objects&... objects) {
    FeatureObjects held;
    (held.objects_.insert_or_assign(std::type_index(typeid(Objects)), static_cast<void*>(&objects)), ...);
    return held;
  }

  template <class T>
  T& get() const {
    const auto found = objects_.find(std::type_index(typeid(T)));
    if (found == objects_.end()) {
      throw std::logic_error(std::string("no feature object of type ") + typeid(T).name());
    }
    return *static_cast<T*>(found->second);
  }

 private:
  std::map<std::type_index, void*> objects_;
};

}  // namespace velkin
