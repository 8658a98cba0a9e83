/*
 * Declares the clock proxy as data for the v07 frame: reads are scrubbed for the partner, writes
 * get one fixed refusal.
 */
#include "features/neighbourhood/clock_route.h"

#include "features/neighbourhood/view/everyday_town_scrub.h"
#include "living/kit/phone_paths.h"
#include "living/kit/v07_frame.h"

namespace velkin {

const V07Family& clockFamily() {
  // Built on the first call and kept until exit, so the returned reference stays valid.
  static const V07Family family = {
      .pattern = "/api/v07/v03-clock",
      .tag = "V03_CLOCK",
      .member = "clock",
      .scrub = scrubPartnerV03Clock,
      .read = {.codes = V07UnavailableReadCode{}, .phonePath = kV03ClockPath, .alsoAsData = true},
      .write = V07Refused{.code = "SUBJECT_CLOCK_AUTONOMY_FORBIDDEN",
                          .detail = "三时钟投影推进、闪念蒸发与无目的放空均属{p}与后台物理时钟域，伴侣端仅作零写入观察"},
  };
  return family;
}

}  // namespace velkin
