/*
 * Describes the shared-desk route as data for the v07 frame: one V07Family holds the phone path,
 * the view function, the partner operations and the sentences for each failure. The code that
 * works on a request is small: a number check on the body as sent, two finish steps on the rebuilt
 * upstream object, and a substitute request for older day services. These functions answer nothing
 * themselves; they return a refusal or a Json value, or change the object they are given. The
 * family is built once and then shared by reference.
 */
#include "features/inner/stance_containment_route.h"

#include "features/inner/stance_view.h"
#include "living/kit/phone_paths.h"
#include "living/kit/v07_frame.h"

#include <cmath>

namespace velkin {

namespace {

// The failure of a rule that only shapes what it sends.
constexpr V07Fail kNeverRefused = v07Code("STANCE_CONTAINMENT_REJECTED");

// A number member that must be a finite JSON number within [lo, hi] when present and not null.
struct NumberCheck {
  const char* member;
  // Both bounds are inclusive: portions 24 passes and 25 does not.
  double lo;
  double hi;
  // The code goes into the refusal's error and the sentence into its reason; checkNumbers copies
  // both into strings.
  const char* error;
  const char* reason;
};
// The same ranges stand again in minutes() and in the portions fields of the operations below.
// Change them together, because those fields carry kNeverRefused and rely on this table to refuse
// a bad number with a proper sentence.
constexpr NumberCheck kNumberChecks[] = {
    {"declared_minutes", 1, 1440, "BAD_MINUTES", "共在时长需在 1 到 1440 分钟之间"},
    {"portions", 1, 24, "BAD_PORTIONS", "点心份数需在 1 到 24 份之间"},
};

// Runs over the whole table whatever the operation is, so a bad portions value is refused even for
// an operation that has no such field. The first failing row wins: with declared_minutes 0 and
// portions 30 the answer is BAD_MINUTES.
std::optional<PartnerRefusal> checkNumbers(const V07Call& call) {
  for (const NumberCheck& check : kNumberChecks) {
    const auto it = call.body.find(check.member);
    if (it == call.body.end() || it->is_null()) continue;
    // is_number must come first, since get<double> throws on other types such as the text "5".
    // Only finiteness and range are tested, so 2.5 portions fits here.
    const bool fits = it->is_number() && std::isfinite(it->get<double>()) && it->get<double>() >= check.lo &&
                      it->get<double>() <= check.hi;
    if (!fits) {
      return PartnerRefusal{.status = 400, .reason = std::string(check.reason), .error = std::string(check.error)};
    }
  }
  return std::nullopt;
}

// Finish step of nest_container. Both targets are optional fields, so this is where at least one
// of them is demanded: a container_id alone is refused, while adding to_place_id is enough.
std::optional<PartnerRefusal> nestSomewhereElse(const V07Call&, Json& upstream) {
  const auto parent = upstream.find("parent_container_id");
  if (parent == upstream.end() && !upstream.contains("to_place_id")) return partnerRefusal(400, "INVALID_NEST_CONTAINER");
  // A container cannot be its own parent: container_id "tray" with parent_container_id "tray" is
  // refused, even when to_place_id is given too. container_id is a required field of this
  // operation, so the lookup finds a value and adds none.
  if (parent != upstream.end() && *parent == upstream["container_id"]) return partnerRefusal(400, "INVALID_NEST_CONTAINER");
  return std::nullopt;
}

// Finish step of partner_place_in_container, which sends the name under both members. The title
// may itself have come from the page's label: {"label": "shell"} becomes title "shell" and then
// label "shell".
std::optional<PartnerRefusal> labelAsTitle(const V07Call&, Json& upstream) {
  upstream["label"] = upstream["title"];
  return std::nullopt;
}

// What the day services that know no placing do instead: the container goes to the study desk.
Json moveToStudyDesk(const Json& rebuilt) {
  // Works from the rebuilt request, not from the page's body. The item's title and the chosen
  // container role are dropped, so this moves the container and places nothing in it; the action
  // must stay equal to olderFormFallback, which tells the page what was done instead.
  return Json{{"action", "partner_move_container"},
              {"container_id", rebuilt.value("container_id", "")},
              {"to_place_id", "study_desk"},
              {"subject_witnessed", rebuilt.value("subject_witnessed", false)}};
}

// Only a real boolean counts. A text such as "true" is ignored and false is sent, so a witness is
// not claimed by accident.
V07Field witnessed() { return v07Bool("subject_witnessed", kNeverRefused).ignoringNonBoolean().orFalse(); }
// Out-of-range minutes have already been refused by checkNumbers, so this field needs no sentence
// of its own.
V07Field minutes() { return v07Integer("declared_minutes", 1, 1440, kNeverRefused).optional(); }
V07Field note() { return v07Text("note", 0, kNeverRefused).optional(); }

// Either id may be left out, but one that is present and not a string is refused with its own
// code. Used by both room operations so that they accept the same input.
std::vector<V07Field> roomObservation() {
  return {v07Text("container_id", 64, v07Code("INVALID_CONTAINER_ID")).refusingNonString().optional(),
          v07Text("place_id", 64, v07Code("INVALID_PLACE_ID")).refusingNonString().optional()};
}

// propose_copresence and switch_copresence_mode each take the other's member name as a second
// source, so a page may send mode or target_mode to either; with neither, quiet_parallel is sent.
// Missing values are filled in for other operations too: take_portion sends 1 portion,
// partner_bring_snack 2, and respond_copresence without a decision sends ACCEPT.
std::vector<V07InnerOp> dishAndCopresenceOps() {
  return {
      {.name = "take_portion",
       .fields = {v07Text("dish_id", 0, v07Sentence("请选择要取用的餐盘或茶点")),
                  v07Integer("portions", 1, 24, kNeverRefused).orDefault(1)},
       .actorKey = "consumer"},
      {.name = "clear_table_dish",
       .fields = {v07Text("dish_id", 0, v07Sentence("请选择要收走的盘子")),
                  v07Bool("discard_remaining", kNeverRefused).ignoringNonBoolean().orFalse()},
       .actorKey = "actor"},
      {.name = "partner_bring_snack",
       .fields = {v07Text("title", 0, v07Sentence("请填写端上桌的点心或茶水名称")),
                  v07Text("kind", 0, kNeverRefused).orDefault("snack_plate"),
                  v07Integer("portions", 1, 24, kNeverRefused).orDefault(2),
                  v07Text("initial_temperature", 0, kNeverRefused).orDefault("warm"),
                  v07Text("operation_key", 0, kNeverRefused).optional()}},
      {.name = "propose_copresence",
       .fields = {v07Text("target_mode", 0, kNeverRefused).orFrom({"mode"}).orDefault("quiet_parallel"), minutes(),
                  note()},
       .actorKey = "actor"},
      {.name = "switch_copresence_mode",
       .fields = {v07Text("mode", 0, kNeverRefused).orFrom({"target_mode"}).orDefault("quiet_parallel"), minutes(),
                  note()},
       .actorKey = "actor"},
      {.name = "respond_copresence",
       .fields = {v07Text("decision", 0, kNeverRefused).upperCased().orDefault("ACCEPT")},
       .actorKey = "actor"},
      {.name = "exit_copresence", .fields = {v07Text("note", 0, kNeverRefused).orFrom({"reason"}).optional()},
       .actorKey = "actor"},
  };
}

std::vector<V07InnerOp> containerAndStanceOps() {
  // One sentence serves several fields of an operation, so the page reads the same request
  // whichever of them is missing.
  const V07Fail move = v07Sentence("请选择要挪动的桌面容器与目标位置");
  const V07Fail place = v07Sentence("请选择收纳处并填写要放进去的小物件名称");
  const V07Fail sourceUpdate = v07Sentence("请指定换版的材料引用与新版本号");
  // refresh_room_impressions is a second page name for observe_current_room: its action member
  // sets what goes upstream, and fields and actorKey are the same. partner_place_in_container is
  // the one entry with an older form to fall back on.
  return {
      {.name = "partner_move_container",
       .fields = {v07Text("container_id", 0, move), v07Text("to_place_id", 0, move), witnessed()}},
      {.name = "nest_container",
       .fields = {v07Text("container_id", 64, v07Code("INVALID_NEST_CONTAINER")),
                  v07Text("parent_container_id", 64, kNeverRefused).optional(),
                  v07Text("to_place_id", 64, kNeverRefused).optional()},
       .actorKey = "actor",
       .finish = nestSomewhereElse},
      {.name = "set_container_open_state",
       .fields = {v07Text("container_id", 64, v07Code("INVALID_CONTAINER_ID")),
                  v07Enum("open_state", {"open", "closed", "locked", "open_top"},
                          v07Code("INVALID_CONTAINER_OPEN_STATE")),
                  witnessed()},
       .actorKey = "actor"},
      {.name = "partner_place_in_container",
       .fields = {v07Text("container_id", 64, place), v07Text("title", 80, place).orFrom({"label"}), witnessed()},
       .actorKey = "actor",
       .finish = labelAsTitle,
       .olderForm = {.triggers = {"ACTION", "UNKNOWN", "INVALID"}, .form = moveToStudyDesk},
       .olderFormFallback = "partner_move_container"},
      {.name = "observe_current_room", .fields = roomObservation(), .actorKey = "actor"},
      {.name = "refresh_room_impressions",
       .fields = roomObservation(),
       .action = "observe_current_room",
       .actorKey = "actor"},
      {.name = "mark_source_updated",
       .fields = {v07Text("scope_ref", 0, sourceUpdate), v07Text("new_source_revision", 0, sourceUpdate)}},
      {.name = "revoke_stance_source", .fields = {v07Text("scope_ref", 0, v07Sentence("请指定要撤回的材料引用"))}},
  };
}

// Joins the two lists, dishes and copresence first. The loop may move out of the second list
// because it is a temporary that lives until the loop ends.
std::vector<V07InnerOp> operations() {
  std::vector<V07InnerOp> ops = dishAndCopresenceOps();
  for (V07InnerOp& op : containerAndStanceOps()) ops.push_back(std::move(op));
  return ops;
}

}  // namespace

// Built on the first call, with C++ guaranteeing a single initialisation across threads, and valid
// until the program ends, so callers may keep the reference. No name stands both in ops and in
// subjectOnly; keep it so when adding an operation, or one name would be both offered and
// forbidden.
const V07Family& stanceContainmentFamily() {
  static const V07Family family = {
      .pattern = "/api/v07/stance-containment",
      .tag = "STANCE_CONTAINMENT",
      .member = "containment",
      .scrub = scrubPartnerStanceContainment,
      .read = {.phonePath = kStanceContainmentPath},
      .write = V07InnerWrite{.phonePath = kStanceContainmentPath,
                             .ops = operations(),
                             .subjectOnly = {"pick_up_item", "revise_stance", "propose_stance", "fix_stance_typo", "place_on_surface",
                                             "put_in_container", "set_stance_sharing", "prepare_table_dish", "take_from_container",
                                             "set_primary_activity", "set_subject_location", "subject_move_container",
                                             "set_item_impression_note", "pick_and_put_in_container"},
                             .subjectOnlyRefusal = {.code = "SUBJECT_ONLY_ACTION_FORBIDDEN",
                                                    .detail = "看法写作与角色双手拿放属于{p}自己的动作，伴侣桌面不能代劳哦"},
                             .offline = "日常后台未启动，暂时无法同步书桌与桌面物件状态",
                             .notDeployed = "当前运行环境尚未部署 0.3 看法与桌面共在接口",
                             .failed = "同步桌面共在与容器状态失败，请稍后重试",
                             .reasons = {{"CONTAINER_FULL", "那个桌面容器已经塞满啦"},
                                         {"DISH_EMPTY_NO_PORTIONS_LEFT", "盘子已经吃空啦，不能凭空多拿一份哦"},
                                         {"INSUFFICIENT_PORTIONS_REMAINING", "盘子已经吃空啦，不能凭空多拿一份哦"},
                                         {"DISH_NOT_EMPTY_REQUIRE_DISCARD_FLAG", "盘子里还有剩余份数，若要收走请先勾选收掉剩余"}},
                             .bodyCheck = checkNumbers},
  };
  return family;
}

}  // namespace velkin
