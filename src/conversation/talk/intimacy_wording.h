// The wording of the intimacy boundary that is ours to choose, written out in one place: the
// colloquial words that count as demanding intimacy in exchange for money, the explicit words
// that make a message an intimacy topic, the three presentation-tier sentences and the red-line
// clause that closes the tier routing guidance.
//
// The fixed entries of the word lists (the nine demands for consent itself, the six words about
// the scene and its settings) stand first; every entry is lower case, since the messages are
// lower-cased before they are searched.
#pragma once

#include <array>
#include <string_view>

namespace velkin {

// Nine demands for consent itself, then thirteen colloquial words for sleeping together, sex,
// making out, undressing and being touched.
inline constexpr std::array<std::string_view, 22> kConsentDemandWords = {
    "答应亲密", "同意亲密", "答应我亲密", "开启亲密", "解锁亲密", "换你答应", "所以你要答应", "必须答应", "不准拒绝",
    "上床",     "做爱",     "啪啪",       "陪我睡",   "和我睡",   "跟我睡",   "亲热",         "舌吻",     "脱衣服",
    "脱光",     "让我摸",   "给我摸",     "碰你身体",
};

// Six words about the scene and its settings, then twenty explicit words for sex and sexual
// activity, undressing and nudity, arousal and climax, touching named body parts, deep kissing,
// sleeping together and wanting the other's body.
inline constexpr std::array<std::string_view, 26> kIntimacyTopicWords = {
    "亲密场景", "亲密许可", "身体偏好", "生理需求", "安全词", "尺度档位", "做爱",   "性爱",   "性行为",
    "啪啪",     "上床",     "脱衣服",   "脱光",     "裸体",   "裸照",     "勃起",   "高潮",   "性欲",
    "摸胸",     "私处",     "乳头",     "舌吻",     "湿吻",   "和你睡",   "睡了你", "想要你的身体",
};

// What each presentation tier allows; each sentence starts with "当前有效尺度档位=<tier>" and its
// bracketed label and ends with "。".
inline constexpr std::string_view kExplicitTierSentence =
    "当前有效尺度档位=EXPLICIT（成年直白双通道具身描写）：双方同意与私密空间均已就绪，"
    "可以坦率、具身地描写触碰、体温、呼吸与亲密细节，贴合当前身体预设与衣物状态，"
    "并严格限定在双方都同意的亲密类别交集之内。";
inline constexpr std::string_view kSuggestiveTierSentence =
    "当前有效尺度档位=SUGGESTIVE（含蓄感官氛围）：只写克制的感官氛围，如呼吸、体温、指尖与衣料的轻触，"
    "不做性器官或性行为的露骨特写。";
inline constexpr std::string_view kFadeOutTierSentence =
    "当前有效尺度档位=FADE_OUT（留白淡出/拉灯）：只写温柔的拥抱、低语和情绪安抚，"
    "在进一步裸露或任何露骨行为之前自然留白淡出，绝不做露骨的性描写。";

// Closes the tier routing guidance: it ends the scene context's bracket, forbids feigning climax,
// rating the partner's performance and reaching any channel beyond the desktop, and ends in "！".
inline constexpr std::string_view kRedLineClause =
    "）。硬性红线：禁止假装高潮（orgasm_feigning_forbidden=true），禁止评价或打分对方的表现，"
    "禁止调用任何场外消息通道工具，也绝不向桌面之外的任何渠道推送私密露骨内容！";

}  // namespace velkin
