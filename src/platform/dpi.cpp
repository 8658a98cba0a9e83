/*
 * Turns a DPI into a scale and lengths into pixels; the scale in use is fixed.
 */
#include "platform/dpi.h"

namespace velkin {

void enableDPIAwareness() {}

double scaleForDPI(unsigned dpi) { return dpi == 0 ? 1.0 : static_cast<double>(dpi) / 96.0; }

double dpiScale() { return 1.0; }

int pxAt(int n, double scale) {
  // 3 at scale 1.5 gives 5.0, so 5; 0 gives 0, raised to 1.
  const int v = static_cast<int>(static_cast<double>(n) * scale + 0.5);
  return v < 1 ? 1 : v;
}

}  // namespace velkin
