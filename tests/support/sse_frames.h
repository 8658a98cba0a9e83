// The frames of a server-sent event stream as the page receives them, for assertions.
#pragma once

#include <string>
#include <vector>

namespace velkin {

// The JSON text of each "data: " frame and "keepalive" for each keepalive comment, in order;
// every took_ms is written as T, since it differs from run to run. A frame of any other form
// fails the calling test.
std::vector<std::string> sseFrames(const std::string& stream);

}  // namespace velkin
