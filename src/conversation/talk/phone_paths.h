// The day service's phone-API documents that the before-talk gates read and post.
#pragma once

#include <string_view>

namespace velkin {

inline constexpr std::string_view kAdultIntimacyPath = "/api/phone/intimacy/adult";
inline constexpr std::string_view kAutonomyRhythmPath = "/api/phone/autonomy/rhythm";
inline constexpr std::string_view kEmotionTensionPath = "/api/phone/emotion/tension";
inline constexpr std::string_view kV03EcologyPath = "/api/phone/v03/ecology";
inline constexpr std::string_view kV03EmbodiedSocialPath = "/api/phone/v03/embodied-social";

}  // namespace velkin
