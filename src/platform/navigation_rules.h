// What the window does with a navigation of its web view. The page's own origin loads in place;
// so do frames inside the page on other loopback ports (the world editor, the workshop). The main
// frame never leaves the page's origin and no new window opens: http and https addresses go to
// the default browser instead, and other schemes are refused (never handed to `xdg-open`).
#pragma once

#include <string_view>

namespace velkin {

enum class NavigationVerdict { load, openInBrowser, refuse };

// Whether uri lies on origin ("http://127.0.0.1:1234"), blob: addresses of it included.
bool isSameOrigin(std::string_view uri, std::string_view origin);

// A navigation in any frame, decided before anything is sent: other hosts than loopback go to
// the browser at once, other loopback ports may load (a frame), about:, data: and blob: load.
NavigationVerdict frameNavigation(std::string_view uri, std::string_view origin);
// The main frame's document arriving from uri: anything but the page's origin goes to the browser.
NavigationVerdict mainFrameResponse(std::string_view uri, std::string_view origin);
// A request for a new window.
NavigationVerdict newWindowRequest(std::string_view uri);

}  // namespace velkin
