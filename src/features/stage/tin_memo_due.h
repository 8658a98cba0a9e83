// Due times of tin-box memos, read from short Chinese sentences ("明天下午3点取快递").
//
// A pure function of the text and the moment: a day word (后天, 明天, a weekday with or without
// 下周), a period word (凌晨, 上午, 中午, 下午, 晚上 and their kin) and a clock time in digits
// ("16:30", full-width colon too) or spoken ("四点半", "三点一刻", "3点15分"). The digit form wins
// when present; an out-of-range digit time means no time. Period words move the hour into the
// afternoon or evening; a spoken hour from 1 to 6 without a period word is an afternoon hour. A
// time earlier today stays today and is due at once. Times are in the local zone.
#pragma once

#include "common/clock.h"

#include <optional>
#include <string>
#include <string_view>

namespace velkin {

struct TinMemoDue {
  std::string dueHHMM;   // "HH:MM", empty when the text names no time
  std::string dueAtISO;  // RFC 3339 with the local offset, empty when none
  bool isDue = false;
};

TinMemoDue parseTinMemoDueTime(std::string_view text, SystemTime now);

// A small number in decimal digits or Chinese numerals (一 to 九十九, 两, 兩, 零), with an
// optional trailing "分"; nothing when it does not read.
std::optional<int> parseChineseSmallNum(std::string_view text);

}  // namespace velkin
