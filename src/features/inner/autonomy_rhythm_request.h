// The body of POST /api/v07/autonomy-rhythm, read as a fixed record: a member of the wrong JSON
// type (a text or a fraction for an integer, a text for a boolean) fails the whole body; other
// keys are ignored; null or absent leaves a member unset.
#pragma once

#include "common/json.h"
#include "server/reply_writer.h"
#include "server/request.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace velkin {

class RecordFields;

struct AutonomyRhythmRequest {
  std::string op;
  std::string msgID;     // urgent_knock
  std::string userText;  // evaluate_turn
  bool urgent = false;   // evaluate_turn
  // update_preferences
  std::string paceMode;
  std::optional<std::int64_t> awayDelayMinutes;
  std::optional<std::int64_t> threadHoldMin;
  std::optional<bool> spontaneousPivotEnabled;
  std::optional<std::int64_t> pivotCooldownMin;
  std::string antiErrandFirmness;
  std::string threadID;  // wave_off_retracted
};
// {op, msg_id, user_text, urgent, pace_mode, away_delay_minutes, thread_hold_min,
//  spontaneous_pivot_enabled, pivot_cooldown_min, anti_errand_firmness, thread_id}
void bindFields(RecordFields& fields, AutonomyRhythmRequest& request);

// The request's members as one object: texts and urgent always, the optional members when set.
Json autonomyRhythmRequestObject(const AutonomyRhythmRequest& request);

// Reads the body (empty refused) under the cap into the record and hands back its object;
// nullopt when the body does not decode.
std::optional<Json> readAutonomyRhythmRequest(ReplyWriter& w, const Request& r, std::size_t cap);

}  // namespace velkin
