/*
 * Checks the partner's book, desire, frosted-window and object actions and rebuilds each as the
 * members to send. The exported builder passes the family table to the shared buildV05Payload, and
 * the functions in kActions refuse when a required field is missing. Optional page counts, the
 * temperature and the params are treated more gently: a value that does not fit is left out and
 * the action goes on.
 */
#include "features/town/inner_spark_payload.h"

#include "living/kit/proxy_kit.h"

#include <array>

namespace velkin {

namespace {

using Checked = std::optional<PartnerRefusal>;

// None of these has an entry in kActions. They are listed so that the family can answer them with
// a reason of their own instead of the one for unknown actions.
constexpr std::array<std::string_view, 4> kCompanionOnly = {
    "record_subject_desire", "resolve_subject_desire", "settle_morning_dream_pulse", "keep_or_share_dream"};

// A page count that only counts when above 0.
void putPageCount(const Json& body, std::string_view key, Json& up) {
  const std::optional<std::int64_t> pages = v05WholeNumber(body, key);
  if (pages && *pages > 0) up[std::string(key)] = *pages;
}

Checked tuckPageNote(const Json& body, Json& up) {
  const std::string title = v05Str(body, {"book_title"});
  const std::optional<std::int64_t> target = v05WholeNumber(body, "target_page");
  const std::string note = v05Str(body, {"note_text"});
  // The page is tested for presence before it is read, and pages start at 1, so 0 is refused.
  if (title.empty() || !target || *target < 1 || note.empty()) return v05InvalidFields("请填写书名、页码与折纸条文字");
  up["book_title"] = title;
  up["target_page"] = *target;
  up["note_text"] = note;
  v05CopyGivenText(body, "item_kind", up);
  putPageCount(body, "total_pages", up);
  const std::optional<std::int64_t> current = v05WholeNumber(body, "current_page");
  // Zero is kept here, whereas putPageCount drops it: current_page 0 is sent, total_pages 0 is
  // not.
  if (current && *current >= 0) up["current_page"] = *current;
  return std::nullopt;
}

Checked respondToDesire(const Json& body, Json& up) {
  const std::string desire = v05Str(body, {"desire_id"});
  // The answer may arrive under either name but leaves as partner_note.
  const std::string answer = v05Str(body, {"partner_note", "note_cn"});
  if (desire.empty() || answer.empty()) return v05InvalidFields("缺少 desire_id 或回应内容");
  up["desire_id"] = desire;
  up["partner_note"] = answer;
  return std::nullopt;
}

Checked sketchWindowFrost(const Json& body, Json& up) {
  if (Checked refused = v05RequireText(body, {"text"}, "text", up, "雾窗留言内容不能为空")) return refused;
  v05CopyGivenText(body, "weather", up);
  // Integers and fractions both pass and are sent as a double. A number written as text, such as
  // "3", is skipped without a refusal.
  if (const auto temp = body.find("temp_c"); temp != body.end() && temp->is_number()) {
    up["temp_c"] = temp->get<double>();
  }
  v05CopyGivenText(body, "humidity_hint", up);
  v05CopyFlag(body, "window_misty", up);
  return std::nullopt;
}

Checked advanceReadingPage(const Json& body, Json& up) {
  const std::string title = v05Str(body, {"book_title"});
  const std::optional<std::int64_t> page = v05WholeNumber(body, "new_page");
  if (title.empty() || !page || *page < 1) return v05InvalidFields("请填写书名与当前翻到的页码");
  up["book_title"] = title;
  up["new_page"] = *page;
  putPageCount(body, "total_pages", up);
  return std::nullopt;
}

Checked triggerObjectChemistry(const Json& body, Json& up) {
  if (Checked refused = v05RequireText(body, {"kind"}, "kind", up, "缺少器物小机关类型 kind")) return refused;
  // Params that are empty or not an object are left out; otherwise the object is copied whole,
  // with its members as the page sent them.
  if (const auto params = body.find("params"); params != body.end() && params->is_object() && !params->empty()) {
    up["params"] = *params;
  }
  return std::nullopt;
}

constexpr std::array<V05Action, 5> kActions = {{
    {"tuck_page_note", tuckPageNote},
    {"respond_to_desire", respondToDesire},
    {"sketch_window_frost", sketchWindowFrost},
    {"advance_reading_page", advanceReadingPage},
    {"trigger_object_chemistry", triggerObjectChemistry},
}};

constexpr V05PayloadFamily kInnerSpark{
    .keyPrefix = "op_v05is_",
    .companionOnly = kCompanionOnly,
    .companionOnlyReason = "该动作仅限 TA 自己记录或结算，伴侣端不可代签",
    .actions = kActions,
    .unsupportedReason = "不支持的心火与伏笔动作",
};

}  // namespace

V05Payload buildV05InnerSparkPartnerPayload(std::string_view action, const Json& body, SystemTime now) {
  return buildV05Payload(kInnerSpark, action, body, now);
}

}  // namespace velkin
