// The pairing picture: a 15 by 15 grid drawn from the SHA-256 digest of the phone's URL, so that
// the user can tell one pairing from another by eye. It carries no machine-readable data.
//
//   <svg xmlns=... viewBox="0 0 136 136" width="136" height="136" role="img" aria-label="局域网配对码">
//   background 136 x 136, corner radius 8, "#fffdf8"
//   cell (c, r): 7 x 7 at (8 + 8c, 8 + 8r), corner radius 1
//   three corner marks ("#2e2924"): the outer ring and the centre of the 5 x 5 blocks at the top
//     left, top right and bottom left (17 cells each), in that order, row by row
//   data cells ("#4b3f35"): every cell outside the three 6 x 6 corners, numbered row by row
//     (117 cells); cell n is drawn when bit (n mod 8) of digest byte (n div 8) is set (bit 0 the
//     least significant)
//   each rect's attributes in the order x, y, width, height, rx, fill; nothing else is written.
#pragma once

#include <string>
#include <string_view>

namespace velkin {

std::string buildLocalPairingMatrixSVG(std::string_view mobileURL);

}  // namespace velkin
