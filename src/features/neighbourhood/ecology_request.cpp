/*
 * Checks and rebuilds the parts of an ecology request that need more than a field kind.
 * outboundQuotaRequest makes a new object from the members it knows, so unknown ones never pass.
 * quietHoursChangeOf and the two older forms then work on that rebuilt request, not on the page's
 * body, and rely on its values being checked already. Where two names mean the same setting, the
 * order of the names decides which one wins.
 */
#include "features/neighbourhood/ecology_request.h"

#include "common/text.h"
#include "conversation/profile/proactive_config.h"
#include "living/kit/proxy_kit.h"

#include <array>
#include <string_view>

namespace velkin {

namespace {

constexpr std::int64_t kMaxStipendCents = 10'000'000;
constexpr std::int64_t kMaxQuotaCap = 200;
constexpr int kChannelRunes = 48;

constexpr std::array<std::string_view, 7> kQuotaCaps = {
    "daily_proactive_cap", "weekly_proactive_cap", "monthly_letter_cap", "daily_proactive_quota",
    "daily_max_messages",  "daily_limit",          "backoff_streak_limit"};
constexpr std::array<std::string_view, 4> kQuietTimes = {"quiet_hours_start", "quiet_hours_end", "quiet_start_hhmm",
                                                         "quiet_end_hhmm"};

// The member when it is there and not null.
const Json* present(const Json& body, std::string_view key) {
  // Null counts as absent, so a page can send null for a setting it leaves alone.
  const auto it = body.find(key);
  return it == body.end() || it->is_null() ? nullptr : &*it;
}

// The member when it is a string of non-zero length.
const std::string* nonEmptyText(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return nullptr;
  return &it->get_ref<const std::string&>();
}

// Copies the first of the source members that the rebuilt request holds into older[name].
void copyFirst(const Json& rebuilt, Json& older, const char* name, std::initializer_list<std::string_view> sources) {
  // The order of sources is the order of preference; when none is there, older stays unchanged.
  for (const std::string_view source : sources) {
    if (const auto it = rebuilt.find(source); it != rebuilt.end()) {
      older[name] = *it;
      return;
    }
  }
}

}  // namespace

std::optional<std::int64_t> stipendAmountCents(const Json& body) {
  const Json* amount = present(body, "amount_cents");
  const std::optional<std::int64_t> cents = amount ? asInt64Value(*amount) : std::nullopt;
  // Both ends are allowed: 1 and 10,000,000 pass, 0 and 10,000,001 do not.
  if (!cents || *cents < 1 || *cents > kMaxStipendCents) return std::nullopt;
  return cents;
}

std::optional<Json> enabledChannels(const Json& value) {
  if (value.is_object()) {
    Json channels = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      const std::string name = v04TruncateRunes(it.key(), kChannelRunes);
      // Members that are not boolean are skipped without a refusal. Two names that become equal
      // once cut to 48 share one entry, and the later value wins.
      if (it->is_boolean() && !name.empty()) channels[name] = it->get<bool>();
    }
    return channels;
  }
  if (value.is_array()) {
    Json channels = Json::array();
    for (const Json& element : value) {
      if (!element.is_string()) continue;
      std::string name = v04TruncateRunes(element.get_ref<const std::string&>(), kChannelRunes);
      if (!name.empty()) channels.push_back(std::move(name));
    }
    // May be empty, which still differs from nullopt: the caller refuses only the latter. Repeated
    // names are kept.
    return channels;
  }
  return std::nullopt;
}

RuleOutcome outboundQuotaRequest(const Json& body) {
  if (!body.is_object()) return RuleOutcome::refused("EMPTY_OUTBOUND_QUOTA_CONFIG");
  Json quota = Json::object();
  for (const std::string_view cap : kQuotaCaps) {
    const Json* value = present(body, cap);
    if (value == nullptr) continue;
    const std::optional<std::int64_t> n = asInt64Value(*value);
    // One bad cap refuses the whole request. 0 is a valid cap.
    if (!n || *n < 0 || *n > kMaxQuotaCap) return RuleOutcome::refused("INVALID_OUTBOUND_QUOTA_CAP");
    quota[std::string(cap)] = *n;
  }
  // Has to follow the loop, since it reads caps already checked. With daily_max_messages 5 and
  // daily_limit 8, daily_proactive_cap becomes 5 and all three are sent.
  if (!quota.contains("daily_proactive_cap")) copyFirst(quota, quota, "daily_proactive_cap", {"daily_max_messages", "daily_limit"});
  for (const std::string_view name : kQuietTimes) {
    const Json* value = present(body, name);
    if (value == nullptr || !value->is_string() || trimSpace(value->get_ref<const std::string&>()).empty()) continue;
    std::string time = normalizeHHMM(value->get_ref<const std::string&>(), "");
    // Blank text was skipped above, so an empty result here means text that could not be read as a
    // time.
    if (time.empty()) return RuleOutcome::refused("INVALID_QUIET_HOURS_HHMM");
    quota[std::string(name)] = std::move(time);
  }
  if (const Json* value = present(body, "enabled_channels")) {
    std::optional<Json> channels = enabledChannels(*value);
    if (!channels) return RuleOutcome::refused("INVALID_ENABLED_CHANNELS");
    quota["enabled_channels"] = std::move(*channels);
  }
  // An empty channel list still counts as a setting: enabled_channels [] alone passes.
  if (quota.empty()) return RuleOutcome::refused("EMPTY_OUTBOUND_QUOTA_CONFIG");
  return RuleOutcome::accepted(std::move(quota));
}

// Each end is resolved by itself, so quiet_start_hhmm may pair with quiet_hours_end. The
// preference matches olderOutboundQuota; if the two differed, the desktop and the day service
// could keep different hours.
QuietHoursChange quietHoursChangeOf(const Json& request) {
  QuietHoursChange change;
  const auto firstText = [&request](std::string_view a, std::string_view b) -> std::optional<std::string> {
    const std::string* text = nonEmptyText(request, a);
    if (text == nullptr) text = nonEmptyText(request, b);
    return text ? std::optional<std::string>(*text) : std::nullopt;
  };
  change.start = firstText("quiet_start_hhmm", "quiet_hours_start");
  change.end = firstText("quiet_end_hhmm", "quiet_hours_end");
  return change;
}

Json olderWithdrawStipend(const Json& rebuilt) {
  Json older{{"action", "withdraw_stipend"}};
  copyFirst(rebuilt, older, "escrow_id", {"escrow_id", "stipend_id"});
  return older.contains("escrow_id") ? older : Json(nullptr);
}

Json olderOutboundQuota(const Json& rebuilt) {
  Json older = Json::object();
  copyFirst(rebuilt, older, "daily_proactive_quota", {"daily_proactive_quota", "daily_proactive_cap"});
  copyFirst(rebuilt, older, "quiet_start_hhmm", {"quiet_start_hhmm", "quiet_hours_start"});
  copyFirst(rebuilt, older, "quiet_end_hhmm", {"quiet_end_hhmm", "quiet_hours_end"});
  copyFirst(rebuilt, older, "backoff_streak_limit", {"backoff_streak_limit"});
  // Tested before action is added, which would make the object non-empty every time. A request
  // with only weekly_proactive_cap ends here, as the older form has no member for it.
  if (older.empty()) return nullptr;
  older["action"] = "configure_outbound_quota";
  return older;
}

}  // namespace velkin
