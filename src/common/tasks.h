// Background tasks under a named guard.
//
// guard(name, fn) runs fn on the caller's thread; an exception escaping it is written to the
// process log ("PANIC in <name>: <what>") and appended to panic.log with the stack at the catch,
// and guard returns normally, so only that task ends.
// spawnGuarded(name, fn) starts fn on a std::jthread of its own under guard and detaches it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace velkin {

// Where writePanic appends its records; set once at start-up (empty: records are dropped).
void setPanicLogPath(std::string path);

void writePanic(std::string_view name, std::string_view value, std::string_view stack);
std::string currentStackTrace();

void guard(std::string_view name, const std::function<void()>& fn);
void spawnGuarded(std::string name, std::function<void()> fn);

}  // namespace velkin
