// Window sizes are given before scaling and scaled by the display's scale factor. GTK sizes are
// already logical pixels, so the scale is 1.0 here; pxAt keeps the rule testable at other scales.
#pragma once

namespace velkin {

void enableDPIAwareness();
double dpiScale();
// n × scale + 0.5, truncated, at least 1.
int pxAt(int n, double scale);
inline int px(int n) { return pxAt(n, dpiScale()); }
// The scale for a reported DPI (0 means unknown and gives 1.0).
double scaleForDPI(unsigned dpi);

}  // namespace velkin
