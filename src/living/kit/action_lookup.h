// Finding an action (or operation) by name in a route's allow-list: the one lookup every partner
// frame and payload builder uses. The name is compared exactly, case and padding included; a route
// that trims or folds the page's name does so before it asks.
#pragma once

#include <algorithm>
#include <ranges>
#include <string_view>

namespace velkin {

// The entry of `actions` whose `name` equals `name`, or nullptr. Any range of records with a
// `name` member comparable with a string_view will do (an array, a span, a vector).
template <std::ranges::forward_range Actions>
const std::ranges::range_value_t<Actions>* findActionNamed(const Actions& actions, std::string_view name) {
  const auto it = std::ranges::find_if(actions, [name](const auto& action) { return action.name == name; });
  return it == std::ranges::end(actions) ? nullptr : &*it;
}

}  // namespace velkin
