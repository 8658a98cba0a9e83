/*
 * Draws a 15 by 15 picture for a pairing URL: three corner marks, with the remaining cells set by
 * bits of the URL's SHA-256 digest. The same URL gives the same picture, but the URL cannot be
 * read back from it.
 */
#include "features/town/lan_pairing_picture.h"

#include "common/tokens.h"

namespace velkin {

namespace {

constexpr int kCells = 15;
constexpr int kMarkBlock = 5;
constexpr int kReservedCorner = 6;
constexpr std::string_view kMarkFill = "#2e2924";
constexpr std::string_view kDataFill = "#4b3f35";

void appendCell(std::string& out, int column, int row, std::string_view fill) {
  // Cells sit 8 units apart and are 7 wide, leaving a gap of 1; column 14 starts at 120 and ends
  // at 127, inside the 136 box.
  out += "<rect x=\"" + std::to_string(8 + 8 * column) + "\" y=\"" + std::to_string(8 + 8 * row) +
         "\" width=\"7\" height=\"7\" rx=\"1\" fill=\"";
  out += fill;
  out += "\"/>";
}

void appendMark(std::string& out, int firstColumn, int firstRow) {
  for (int r = 0; r < kMarkBlock; ++r) {
    for (int c = 0; c < kMarkBlock; ++c) {
      const bool ring = r == 0 || c == 0 || r == kMarkBlock - 1 || c == kMarkBlock - 1;
      const bool centre = r == kMarkBlock / 2 && c == kMarkBlock / 2;
      if (ring || centre) appendCell(out, firstColumn + c, firstRow + r, kMarkFill);
    }
  }
}

// Six cells are the five of a mark plus one blank: the right mark starts at column 10, so column 9
// stays empty.
bool inReservedCorner(int column, int row) {
  const bool top = row < kReservedCorner;
  const bool left = column < kReservedCorner;
  const bool right = column >= kCells - kReservedCorner;
  const bool bottom = row >= kCells - kReservedCorner;
  return (top && (left || right)) || (bottom && left);
}

}  // namespace

std::string buildLocalPairingMatrixSVG(std::string_view mobileURL) {
  const std::string digest = sha256(mobileURL);
  std::string out =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 136 136\" width=\"136\" height=\"136\" "
      "role=\"img\" aria-label=\"局域网配对码\">"
      "<rect x=\"0\" y=\"0\" width=\"136\" height=\"136\" rx=\"8\" fill=\"#fffdf8\"/>";
  appendMark(out, 0, 0);
  appendMark(out, kCells - kMarkBlock, 0);
  appendMark(out, 0, kCells - kMarkBlock);
  int n = 0;
  for (int row = 0; row < kCells; ++row) {
    for (int column = 0; column < kCells; ++column) {
      if (inReservedCorner(column, row)) continue;
      // The three corners reserve 108 of 225 cells, so n runs from 0 to 116 and only digest bytes
      // 0 to 14 are read. Bits go lowest first: n = 10 is bit 2 of byte 1.
      const auto byte = static_cast<unsigned char>(digest[static_cast<std::size_t>(n / 8)]);
      if ((byte >> (n % 8)) & 1u) appendCell(out, column, row, kDataFill);
      ++n;
    }
  }
  out += "</svg>";
  return out;
}

}  // namespace velkin
