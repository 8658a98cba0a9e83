// /api/v07/worldgen (and /api/v07/world/generate): GET lists the installed towns with the active
// one; POST generates a town from a style template (optionally switching into it) or switches to
// an installed town. Replies go through the partner-safe writer; failures are 200 with ok false
// but for a bad body (400 BAD_JSON) and another method (405).
#include "common/config_store.h"
#include "common/error_text.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/route_registry.h"
#include "living/runtime/day_runtime.h"
#include "living/world/town_paths.h"
#include "living/world/town_routes.h"
#include "living/world/town_snippets.h"
#include "living/world/world_switch.h"
#include "platform/py_worker.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <fmt/format.h>

#include <chrono>
#include <map>
#include <optional>

namespace velkin {

namespace {

// Largest request body in bytes that a POST may carry; the decoder gets it as its limit.
constexpr std::int64_t kWorldgenBodyCap = 32768;
constexpr std::size_t kNameRunes = 24;
constexpr std::size_t kSlugBytes = 40;
constexpr const char* kUnsupportedAction = "不支持的小镇操作：";
constexpr const char* kBadTemplate = "请选择有效的小镇风格模板";
constexpr const char* kBadSlug = "小镇英文代号仅支持小写字母、数字、下划线或连字符（2至40位）";
constexpr const char* kListUnreadable = "解析世界包列表失败";
constexpr const char* kGenerateUnreadable = "生成小镇结果解析失败";

// Template id -> its Chinese name.
using TownTemplates = std::map<std::string, std::string, std::less<>>;

// The keys are the accepted template ids and are also matched against the "preset" of each listed
// town, so an id removed here can no longer be generated and its towns lose their Chinese names in
// replies.
TownTemplates townTemplates() {
  return {{"procedural", "全随机专属小镇"},
          {"coastal_town", "海滨小镇"},
          {"mountain_town", "山间温泉镇"},
          {"residential_town", "安静住宅街"},
          {"rural_farming", "田园村落"}};
}

// A POST body with the defaults that stand for absent fields: a seed of 0 asks for one from the
// clock, and switch_now stays off unless sent.
struct WorldgenBody {
  std::string action, theme, preset, templateId, name, slug;
  std::int64_t seed = 0;
  bool switchNow = false;
};

// Ties each JSON key to a member of body, which the decoder then fills; body must therefore
// outlive fields.
void bindFields(RecordFields& fields, WorldgenBody& body) {
  fields.add("action", body.action)
      .add("theme", body.theme)
      .add("preset", body.preset)
      .add("template", body.templateId)
      .add("name", body.name)
      .add("slug", body.slug)
      .add("seed", body.seed)
      .add("switch_now", body.switchNow);
}

void failWith(ReplyWriter& w, std::string_view reason) {
  writePartnerV07JSON(w, 200, Json{{"ok", false}, {"reason", reason}});
}

// Works on a listed town and on a fresh generate reply alike, since both carry "preset". An entry
// with an unknown or absent preset keeps its shape, without the two added keys.
void addTemplateNames(Json& entry, const TownTemplates& templates) {
  const auto it = templates.find(jsonString(entry, "preset"));
  if (it == templates.end()) return;
  entry["preset_cn"] = it->second;
  entry["theme_cn"] = it->second;
}

void handleList(Desktop& desk, ReplyWriter& w, const TownTemplates& templates) {
  const Config cfg = desk.config().current();
  const Json input{{"root", cfg.root}, {"day_root", cfg.dayRoot}, {"worlds_dir", userWorldsDir(cfg)}};
  const Result<std::string> out = pyExec(desk.py(), pyScriptWithInput(townListSnippet(), input), SnippetKind::read,
                                         desk.dayRuntime().timings().townListLimit, cfg);
  if (!out.ok()) return failWith(w, shortErr(out.error()));
  std::optional<Json> reply = outputObject(*out);
  if (!reply) return failWith(w, kListUnreadable);
  // The entries are edited in place inside the reply; a reply without a "worlds" array is passed
  // on as it came.
  if (auto worlds = reply->find("worlds"); worlds != reply->end() && worlds->is_array()) {
    for (Json& entry : *worlds) {
      if (entry.is_object()) addTemplateNames(entry, templates);
    }
  }
  writePartnerV07JSON(w, 200, *reply);
}

// The first non-blank of theme, preset and template wins, even when it is not a known id: theme
// "x" with preset "coastal_town" is refused later rather than falling through to the preset.
std::string chosenTemplate(const WorldgenBody& body) {
  for (const std::string* value : {&body.theme, &body.preset, &body.templateId}) {
    if (!trimSpace(*value).empty()) return std::string(trimSpace(*value));
  }
  return "procedural";
}

std::int64_t chosenSeed(std::int64_t requested) {
  if (requested >= 1) return requested;
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  // With a clock after 1970 this gives 1000 to 999998: a remainder of 0 becomes 1000, and 998998
  // becomes 999998. A clock set before 1970 makes the remainder negative, which is why the result
  // is checked once more below.
  const std::int64_t seed = nanos % 998999 + 1000;
  return seed > 0 ? seed : 42001;
}

// The switch after a generation, recorded in the reply; a failed switch leaves ok true.
void switchIntoNewTown(Desktop& desk, Json& reply, const std::string& slug, const std::unique_lock<std::mutex>& towns) {
  Result<Json> switched = switchWorldPackage(desk, slug, towns);
  if (!switched.ok()) {
    reply["switched"] = false;
    reply["switch_warning"] = switched.error();
    return;
  }
  reply["switched"] = true;
  reply["active_world"] = jsonString(*switched, "active_world", slug);
  reply["day_online"] = jsonBool(*switched, "day_online");
  reply["editor_reloaded"] = jsonBool(*switched, "editor_reloaded");
}

// Validates everything before taking the towns lock, then generates and, if asked, switches under
// that one lock, so no other holder of it can act between the two steps.
void handleGenerate(Desktop& desk, ReplyWriter& w, const WorldgenBody& body, const TownTemplates& templates) {
  const std::string templateId = chosenTemplate(body);
  if (!templates.contains(templateId)) return failWith(w, kBadTemplate);
  const std::int64_t seed = chosenSeed(body.seed);
  std::string slug = toLowerUnicode(trimSpace(body.slug));
  // A default slug fits the 40 bytes uncut: "residential_town" with a 19-digit seed makes 16 + 1 +
  // 19 = 36.
  if (slug.empty()) slug = fmt::format("{}_{}", templateId, seed);
  // A longer slug is shortened, not refused, and the check below sees the shortened form. The
  // switch action does not shorten.
  slug = slug.substr(0, kSlugBytes);
  if (!isTownSlug(slug)) return failWith(w, kBadSlug);
  // Counted in runes, so a Chinese name is not cut inside a character. A blank name goes to the
  // snippet as an empty string.
  const std::string name = truncateRunes(trimSpace(body.name), kNameRunes);

  std::unique_lock<std::mutex> towns = desk.towns().lockTowns();
  // Read once the lock is held, so a wait for another town operation does not leave this one
  // working with the settings from before it.
  const Config cfg = desk.config().current();
  const Json input{{"root", cfg.root}, {"worlds_dir", userWorldsDir(cfg)}, {"template", templateId},
                   {"name", name},     {"slug", slug},                     {"seed", seed}};
  const Result<std::string> out = pyExec(desk.py(), pyScriptWithInput(townGenerateSnippet(), input),
                                         SnippetKind::write, desk.dayRuntime().timings().townGenerateLimit, cfg);
  if (!out.ok()) return failWith(w, shortErr(out.error()));
  std::optional<Json> reply = outputObject(*out);
  if (!reply) return failWith(w, kGenerateUnreadable);
  // The snippet's own refusal is forwarded unchanged, and no switch is attempted for a town that
  // was not made.
  if (!jsonBool(*reply, "ok")) return writePartnerV07JSON(w, 200, *reply);
  addTemplateNames(*reply, templates);
  // The held lock is handed on, so the switch need not take it again.
  if (body.switchNow) switchIntoNewTown(desk, *reply, slug, towns);
  writePartnerV07JSON(w, 200, *reply);
}

// The slug is checked here, with the sentence of the generate action, before anything stops.
void handleSwitch(Desktop& desk, ReplyWriter& w, const WorldgenBody& body) {
  const std::string slug = toLowerUnicode(trimSpace(body.slug));
  if (!isTownSlug(slug)) return failWith(w, kBadSlug);
  std::unique_lock<std::mutex> towns = desk.towns().lockTowns();
  Result<Json> switched = switchWorldPackage(desk, slug, towns);
  if (!switched.ok()) return failWith(w, switched.error());
  writePartnerV07JSON(w, 200, *switched);
}

// An absent or blank action means generate, and the action is compared trimmed and in lower case,
// so " Switch " works.
void handleWorldgen(Desktop& desk, const Request& r, ReplyWriter& w, const TownTemplates& templates) {
  if (!requireMethod(r, w, {"GET", "POST"})) return;
  if (r.method == "GET") return handleList(desk, w, templates);
  WorldgenBody body;
  RecordFields fields;
  bindFields(fields, body);
  if (!decodeJSONObjectBody(w, r, kWorldgenBodyCap, false, fields)) return writeTownBadJSON(w);
  const std::string action = toLowerUnicode(trimSpace(body.action));
  if (action.empty() || action == "generate") return handleGenerate(desk, w, body, templates);
  if (action == "switch") return handleSwitch(desk, w, body);
  failWith(w, kUnsupportedAction + action);
}

}  // namespace

void registerWorldgenRoutes(PartnerRouteBindings& bindings) {
  // The template map is built once at registration and lives in the handler, which lends it to
  // each request by const reference.
  bindings.bind("/api/v07/worldgen", [templates = townTemplates()](Desktop& desk, const Request& r, ReplyWriter& w) {
    handleWorldgen(desk, r, w, templates);
  });
}

}  // namespace velkin
