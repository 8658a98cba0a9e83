/*
 * Cuts the stream at each blank line, in order, and normalises the pieces for comparison as plain
 * strings.
 */
#include "support/sse_frames.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

namespace velkin {

std::vector<std::string> sseFrames(const std::string& stream) {
  std::vector<std::string> frames;
  std::size_t at = 0;
  while (at < stream.size()) {
    const auto end = stream.find("\n\n", at);
    std::string frame = stream.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // A last piece without its closing blank line still counts as a frame.
    at = end == std::string::npos ? stream.size() : end + 2;
    if (frame == ": keepalive") {
      frames.push_back("keepalive");
      continue;
    }
    EXPECT_TRUE(frame.starts_with("data: ")) << frame;
    frame = frame.substr(6);
    RE2::GlobalReplace(&frame, R"("took_ms":\d+)", R"("took_ms":T)");
    frames.push_back(frame);
  }
  return frames;
}

}  // namespace velkin
