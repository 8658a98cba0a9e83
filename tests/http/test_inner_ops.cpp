// The operation tables of the inner-life routes, one table per route: a request body and either the
// exact request the stand-in day service received or the refusal (and then nothing reached it).
// The stand-in answers every write ok, so no case depends on another.
#include "http/partner_route_test.h"

namespace velkin {
namespace {

// Paths on the day service, given to checkOps as its second argument. The first argument is the
// desktop's own route, which has a different prefix and name, so the two must not be swapped.
constexpr const char* kRhythm = "/api/phone/autonomy/rhythm";
constexpr const char* kTension = "/api/phone/emotion/tension";
constexpr const char* kStance = "/api/phone/stance/containment";

// The short refusal, with just ok and reason. Replies that also carry error or detail are written
// out where they are used, since the whole body is compared.
Json reason(const char* text) { return {{"ok", false}, {"reason", text}}; }

// Adds nothing to its base; it gives these tables a group name of their own. Each table runs on a
// new fixture.
class InnerOps : public PartnerRouteTest {};

// This route is strict about types: a wrongly typed member refuses the body with 400, where the
// tension route mostly treats it as not given. Values of the right type but outside the permitted
// set get 200 with a sentence for the user. One bad value refuses the whole update:
// away_delay_minutes 60 is fine, but together with the firmness "soft" nothing is sent.
TEST_F(InnerOps, AutonomyRhythm) {
  // Both ends are inclusive: 15 and 480 are sent, 14 and 481 are refused. 99999999999 does not fit
  // in 32 bits and must still end in this sentence, not in a parse error or a wrapped number.
  const Json range = reason("忙时/出门延迟回信时长请在 15 ~ 480 分钟（8 小时）之间");
  // Stands for an empty body, a second value after the object, and members of the wrong type, such
  // as "60" or 60.5 for minutes, 7 for op, or "true" for urgent. A null is different: it counts as
  // not given, so an update holding only a null is refused with 200 for having nothing to change.
  const Json badJSON = {{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}};
  // This route reads the operation from op alone, so a body with just action lands here, as does
  // an op made of spaces. The other two routes accept action when op is absent.
  const Json unknown = reason("UNKNOWN_AUTONOMY_RHYTHM_OP");
  // The expected request is exact, so these rows also prove what is left out. " Urgent_Knock "
  // with urgent true goes out as urgent_knock with the trimmed id and no urgent, and
  // claim_ready_messages drops its msg_id. An empty pace_mode or thread_id is omitted, but a false
  // spontaneous_pivot_enabled is sent, because false is a choice. evaluate_turn fills in urgent
  // false and a fixed session_id.
  checkOps("/api/v07/autonomy-rhythm", kRhythm, {
      sends(R"({"op":" Urgent_Knock ","msg_id":" m-1 ","urgent":true})", {{"action", "urgent_knock"}, {"msg_id", "m-1"}}),
      refuses(R"({"op":"urgent_knock","msg_id":"  "})", 200, reason("请指定要急事敲门的待回消息编号")),
      sends(R"({"op":"evaluate_turn","user_text":" 在吗 "})",
            {{"action", "evaluate_turn"}, {"user_text", "在吗"}, {"urgent", false}, {"session_id", "velkin-desktop"}}),
      sends(R"({"op":"evaluate_turn","user_text":"急","urgent":true})",
            {{"action", "evaluate_turn"}, {"user_text", "急"}, {"urgent", true}, {"session_id", "velkin-desktop"}}),
      refuses(R"({"op":"evaluate_turn","user_text":" \t "})", 200, reason("请输入要试测的一句话")),
      sends(R"({"op":"update_preferences","pace_mode":" Natural_Async "})",
            {{"action", "update_preferences"}, {"pace_mode", "natural_async"}}),
      sends(R"({"op":"update_preferences","away_delay_minutes":15,"thread_hold_min":120,"pivot_cooldown_min":240,
                "anti_errand_firmness":"GENTLE_FIRM","spontaneous_pivot_enabled":true,"pace_mode":""})",
            {{"action", "update_preferences"}, {"away_delay_minutes", 15}, {"thread_hold_min", 120},
             {"pivot_cooldown_min", 240}, {"anti_errand_firmness", "gentle_firm"}, {"spontaneous_pivot_enabled", true}}),
      sends(R"({"op":"update_preferences","away_delay_minutes":480})",
            {{"action", "update_preferences"}, {"away_delay_minutes", 480}}),
      sends(R"({"op":"update_preferences","spontaneous_pivot_enabled":false})",
            {{"action", "update_preferences"}, {"spontaneous_pivot_enabled", false}}),
      refuses(R"({"op":"update_preferences","away_delay_minutes":14})", 200, range),
      refuses(R"({"op":"update_preferences","away_delay_minutes":481})", 200, range),
      refuses(R"({"op":"update_preferences","away_delay_minutes":99999999999})", 200, range),
      refuses(R"({"op":"update_preferences","pace_mode":"fast"})", 200,
              reason("回信节律模式仅支持 natural_async 或 immediate_only")),
      refuses(R"({"op":"update_preferences","thread_hold_min":4})", 200, reason("未说完话题余温时长请在 5 ~ 120 分钟之间")),
      refuses(R"({"op":"update_preferences","pivot_cooldown_min":241})", 200,
              reason("突然改画风冷却时长请在 15 ~ 240 分钟之间")),
      refuses(R"({"op":"update_preferences","away_delay_minutes":60,"anti_errand_firmness":"soft"})", 200,
              reason("不当工具人边界档位仅支持 firm 或 gentle_firm")),
      refuses(R"({"op":"update_preferences","away_delay_minutes":null})", 200, reason("请至少选择一项要更新的自主节律偏好")),
      refuses(R"({"op":"update_preferences","away_delay_minutes":"60"})", 400, badJSON),
      refuses(R"({"op":"update_preferences","away_delay_minutes":60.5})", 400, badJSON),
      refuses(R"({"op":7})", 400, badJSON),
      refuses(R"({"op":"evaluate_turn","user_text":"x","urgent":"true"})", 400, badJSON),
      refuses(R"({"op":"claim_ready_messages"} {})", 400, badJSON),
      refuses("", 400, badJSON),
      sends(R"({"op":"wave_off_retracted","thread_id":" t-1 "})", {{"action", "wave_off_retracted"}, {"thread_id", "t-1"}}),
      sends(R"({"op":"wave_off_retracted","thread_id":""})", {{"action", "wave_off_retracted"}}),
      sends(R"({"op":"claim_ready_messages","msg_id":"ignored"})", {{"action", "claim_ready_messages"}}),
      sends(R"({"op":"clear_delivered_messages"})", {{"action", "clear_delivered_messages"}}),
      refuses(R"({"action":"claim_ready_messages"})", 400, unknown),
      refuses(R"({"op":"   "})", 400, unknown),
  });
}

// The desktop acts for the partner, so an actor of "subject" in the body is replaced by partner.
// Wrong types are tolerated in two ways that must stay apart: partner_arrive turns the urgent
// value "yes" into false, while set_interaction_context leaves out a partner_present of "true"
// altogether, so that no state is reported which the caller did not give.
TEST_F(InnerOps, EmotionalTension) {
  // One sentence for either missing half, the favour's id or the decision. The number 3 as a
  // decision counts as missing. A decision given as text is upper-cased, so "later" is sent as
  // LATER.
  const Json favour = reason("请选择要回应的小忙与决定");
  // Fifty letters past the limit: the cue is cut to 200 and sent, not refused. The letters take
  // one byte each, so this row does not settle whether bytes or characters are counted.
  const std::string longCue(250, 'a');
  // Answer for operations reserved to the other side, with status 403 so that it differs from an
  // unknown name. Case is folded before the check, as OPEN_RUPTURE shows, and a name arriving
  // through action is held to the same rule.
  const Json forbidden = {{"ok", false}, {"reason", "SUBJECT_EMOTION_AUTONOMY_FORBIDDEN"},
                          {"detail", "日程去留、生不生气以及认不认可实际行动改变，都由TA自己说了算，伴侣端不能代填哦"}};
  // An absent or empty op falls back to action, but one of spaces does not and is unknown.
  // thought_of_you is renamed to thought_of_him on the way out, and the outgoing name is not
  // accepted as input. Its cue is the first usable text of cue, note and text: with "  ", 5 and "
  // 想你 " the third is taken and trimmed. quiet_company becomes LEAVE_BE, while hug is just
  // upper-cased. Without a kind, comforting defaults to CHEER_UP and repairing to APOLOGY.
  checkOps("/api/v07/emotional-tension", kTension, {
      sends(R"({"op":"respond_favor","favor_id":" f-1 ","decision":"later","actor":"subject"})",
            {{"action", "respond_favor"}, {"actor", "partner"}, {"favor_id", "f-1"}, {"decision", "LATER"}}),
      refuses(R"({"op":"respond_favor","favor_id":"f-1","decision":3})", 200, favour),
      refuses(R"({"op":"respond_favor","decision":"ACCEPT"})", 200, favour),
      sends(R"({"action":"partner_arrive","partner_urgent":true})", {{"action", "partner_arrive"}, {"partner_urgent", true}}),
      sends(R"({"op":"partner_arrive","partner_urgent":"yes"})", {{"action", "partner_arrive"}, {"partner_urgent", false}}),
      sends(R"({"op":"thought_of_you","note":"刚突然想到你"})",
            {{"action", "thought_of_him"}, {"by", "partner"}, {"cue", "刚突然想到你"}}),
      sends(R"({"op":"thought_of_you","cue":"  ","note":5,"text":" 想你 "})",
            {{"action", "thought_of_him"}, {"by", "partner"}, {"cue", "想你"}}),
      sends(R"({"op":"thought_of_you","cue":")" + longCue + "\"}",
            {{"action", "thought_of_him"}, {"by", "partner"}, {"cue", std::string(200, 'a')}}),
      sends(R"({"op":"thought_of_you"})", {{"action", "thought_of_him"}, {"by", "partner"}}),
      sends(R"({"op":"comfort_low_mood","attempt_kind":"quiet_company"})",
            {{"action", "comfort_low_mood"}, {"actor", "partner"}, {"attempt_kind", "LEAVE_BE"}}),
      sends(R"({"op":"comfort_low_mood","note":"  "})",
            {{"action", "comfort_low_mood"}, {"actor", "partner"}, {"attempt_kind", "CHEER_UP"}}),
      sends(R"({"op":"comfort_low_mood","attempt_kind":" hug ","note":" 抱抱 "})",
            {{"action", "comfort_low_mood"}, {"actor", "partner"}, {"attempt_kind", "HUG"}, {"note", "抱抱"}}),
      sends(R"({"op":"partner_ask_whats_new","note":"x"})", {{"action", "partner_ask_whats_new"}, {"actor", "partner"}}),
      sends(R"({"op":"set_interaction_context","partner_present":"true"})", {{"action", "set_interaction_context"}}),
      sends(R"({"op":"set_interaction_context","partner_present":true,"partner_urgent":false})",
            {{"action", "set_interaction_context"}, {"partner_present", true}, {"partner_urgent", false}}),
      sends(R"({"op":"attempt_apology_or_gift_repair","rupture_id":" r-1 ","attempt_kind":"gift","note":"花"})",
            {{"action", "attempt_apology_or_gift_repair"}, {"actor", "partner"}, {"rupture_id", "r-1"},
             {"attempt_kind", "GIFT"}, {"note", "花"}}),
      sends(R"({"op":"attempt_apology_or_gift_repair","rupture_id":"r-1"})",
            {{"action", "attempt_apology_or_gift_repair"}, {"actor", "partner"}, {"rupture_id", "r-1"},
             {"attempt_kind", "APOLOGY"}}),
      refuses(R"({"op":"attempt_apology_or_gift_repair"})", 200, reason("请指定要回应的分歧事件")),
      refuses(R"({"op":"OPEN_RUPTURE"})", 403, forbidden),
      refuses(R"({"op":"","action":"upsert_schedule_obligation"})", 403, forbidden),
      refuses(R"({"op":"  ","action":"partner_arrive"})", 400, reason("UNKNOWN_EMOTIONAL_TENSION_OP")),
      refuses(R"({"op":"thought_of_him"})", 400, reason("UNKNOWN_EMOTIONAL_TENSION_OP")),
      refuses(R"({"op":"partner_arrive"} [])", 400, {{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}}),
  });
}

// Minutes and portions are checked ahead of the operation: nobody_knows with declared_minutes 0
// gets the minutes refusal and not the unknown-operation one, and take_portion is refused for a
// bad declared_minutes although it never forwards that member. Moving these checks into the single
// operations would change those replies.
TEST_F(InnerOps, StanceContainment) {
  // The reason code and sentence differ from the tension route's, so the two cannot share a
  // constant. Here too case is folded first: Revise_Stance is refused with 403.
  const Json forbidden = {{"ok", false}, {"reason", "SUBJECT_ONLY_ACTION_FORBIDDEN"},
                          {"detail", "看法写作与角色双手拿放属于TA自己的动作，伴侣桌面不能代劳哦"}};
  // Given for 0 and for the text "45", which is not converted to a number. A fraction is accepted
  // and cut: 45.7 is sent as 45.
  const Json badMinutes = {{"ok", false}, {"error", "BAD_MINUTES"}, {"reason", "共在时长需在 1 到 1440 分钟之间"}};
  // Given for 0, 25 and 30, and for true, which must not be read as 1. Fractions are cut, so 2.9
  // is sent as 2. 1e400 is too large for a double and fails while parsing, so it gets BAD_JSON
  // instead. Without the member, take_portion sends 1 and partner_bring_snack sends 2.
  const Json badPortions = {{"ok", false}, {"error", "BAD_PORTIONS"}, {"reason", "点心份数需在 1 到 24 份之间"}};
  // Nesting needs a container and a destination, either a parent container or a place. Ids are
  // trimmed before they are compared, so "box" into " box " is caught as a container put inside
  // itself.
  const Json nest = reason("INVALID_NEST_CONTAINER");
  // Needs both the container and a name for the thing. The name may come as label alone, and it is
  // then sent as both title and label.
  const Json placeSentence = reason("请选择收纳处并填写要放进去的小物件名称");
  // Six characters over the limit for ids: the row using it expects the first 64 to be sent, not a
  // refusal.
  const std::string id70(70, 'c');
  // Some members change name on the way, and in opposite directions: propose_copresence turns mode
  // into target_mode, switch_copresence_mode turns target_mode into mode, and exit_copresence
  // sends reason as note. refresh_room_impressions goes out as observe_current_room. For
  // observing, a null id counts as absent, but 7 or a list is refused with 400. A flag that is not
  // a boolean, such as "yes" for discard_remaining, is sent as false. The last row is well-formed
  // but longer than 16,384 bytes, and is answered as BAD_JSON.
  checkOps("/api/v07/stance-containment", kStance, {
      sends(R"({"op":"take_portion","dish_id":" d-1 ","portions":2.9})",
            {{"action", "take_portion"}, {"dish_id", "d-1"}, {"consumer", "partner"}, {"portions", 2}}),
      sends(R"({"op":"take_portion","dish_id":"d-1"})",
            {{"action", "take_portion"}, {"dish_id", "d-1"}, {"consumer", "partner"}, {"portions", 1}}),
      refuses(R"({"op":"take_portion","dish_id":"d-1","declared_minutes":"45"})", 400, badMinutes),
      refuses(R"({"op":"take_portion","dish_id":"d-1","portions":0})", 400, badPortions),
      refuses(R"({"op":"take_portion","dish_id":"d-1","portions":25})", 400, badPortions),
      refuses(R"({"op":"take_portion","dish_id":"d-1","portions":true})", 400, badPortions),
      refuses(R"({"op":"take_portion","dish_id":"d-1","portions":1e400})", 400,
              {{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}}),
      refuses(R"({"op":"pick_up_item","portions":30})", 400, badPortions),
      refuses(R"({"op":"nobody_knows","declared_minutes":0})", 400, badMinutes),
      refuses(R"({"op":"take_portion"})", 200, reason("请选择要取用的餐盘或茶点")),
      sends(R"({"op":"clear_table_dish","dish_id":"d-1","discard_remaining":"yes"})",
            {{"action", "clear_table_dish"}, {"dish_id", "d-1"}, {"actor", "partner"}, {"discard_remaining", false}}),
      refuses(R"({"op":"clear_table_dish"})", 200, reason("请选择要收走的盘子")),
      sends(R"({"op":"partner_bring_snack","title":" 桂花糕 "})",
            {{"action", "partner_bring_snack"}, {"title", "桂花糕"}, {"kind", "snack_plate"}, {"portions", 2},
             {"initial_temperature", "warm"}}),
      sends(R"({"op":"partner_bring_snack","title":"茶","kind":"teapot","portions":4,"initial_temperature":"hot",
                "operation_key":" k-1 ","actor":"subject"})",
            {{"action", "partner_bring_snack"}, {"title", "茶"}, {"kind", "teapot"}, {"portions", 4},
             {"initial_temperature", "hot"}, {"operation_key", "k-1"}}),
      refuses(R"({"op":"partner_bring_snack"})", 200, reason("请填写端上桌的点心或茶水名称")),
      sends(R"({"op":"propose_copresence","mode":"break_chat","declared_minutes":45.7,"note":" 一起 "})",
            {{"action", "propose_copresence"}, {"actor", "partner"}, {"target_mode", "break_chat"},
             {"declared_minutes", 45}, {"note", "一起"}}),
      sends(R"({"op":"propose_copresence"})",
            {{"action", "propose_copresence"}, {"actor", "partner"}, {"target_mode", "quiet_parallel"}}),
      sends(R"({"op":"switch_copresence_mode","target_mode":"focused_do_not_disturb"})",
            {{"action", "switch_copresence_mode"}, {"actor", "partner"}, {"mode", "focused_do_not_disturb"}}),
      sends(R"({"op":"respond_copresence","decision":" decline "})",
            {{"action", "respond_copresence"}, {"actor", "partner"}, {"decision", "DECLINE"}}),
      sends(R"({"op":"respond_copresence"})", {{"action", "respond_copresence"}, {"actor", "partner"}, {"decision", "ACCEPT"}}),
      sends(R"({"op":"exit_copresence","reason":"partner_step_away"})",
            {{"action", "exit_copresence"}, {"actor", "partner"}, {"note", "partner_step_away"}}),
      sends(R"({"op":"exit_copresence"})", {{"action", "exit_copresence"}, {"actor", "partner"}}),
      sends(R"({"op":"partner_move_container","container_id":"tin","to_place_id":"study_desk","subject_witnessed":true})",
            {{"action", "partner_move_container"}, {"container_id", "tin"}, {"to_place_id", "study_desk"},
             {"subject_witnessed", true}}),
      refuses(R"({"op":"partner_move_container","container_id":"tin"})", 200, reason("请选择要挪动的桌面容器与目标位置")),
      sends(R"({"op":"nest_container","container_id":")" + id70 + R"(","parent_container_id":"tin"})",
            {{"action", "nest_container"}, {"actor", "partner"}, {"container_id", std::string(64, 'c')},
             {"parent_container_id", "tin"}}),
      sends(R"({"op":"nest_container","container_id":"box","to_place_id":"bookshelf"})",
            {{"action", "nest_container"}, {"actor", "partner"}, {"container_id", "box"}, {"to_place_id", "bookshelf"}}),
      refuses(R"({"op":"nest_container","container_id":"box","parent_container_id":" box "})", 400, nest),
      refuses(R"({"op":"nest_container","container_id":"box"})", 400, nest),
      refuses(R"({"op":"nest_container","parent_container_id":"tin"})", 400, nest),
      sends(R"({"op":"set_container_open_state","container_id":"tin","open_state":" Closed "})",
            {{"action", "set_container_open_state"}, {"actor", "partner"}, {"container_id", "tin"},
             {"open_state", "closed"}, {"subject_witnessed", false}}),
      refuses(R"({"op":"set_container_open_state","container_id":"tin","open_state":"ajar"})", 400,
              reason("INVALID_CONTAINER_OPEN_STATE")),
      refuses(R"({"op":"set_container_open_state","container_id":" ","open_state":"open"})", 400,
              reason("INVALID_CONTAINER_ID")),
      sends(R"({"op":"partner_place_in_container","container_id":"mug","label":" 橡皮 "})",
            {{"action", "partner_place_in_container"}, {"actor", "partner"}, {"container_id", "mug"},
             {"title", "橡皮"}, {"label", "橡皮"}, {"subject_witnessed", false}}),
      refuses(R"({"op":"partner_place_in_container","container_id":"mug"})", 200, placeSentence),
      refuses(R"({"op":"partner_place_in_container","title":"橡皮"})", 200, placeSentence),
      sends(R"({"op":"observe_current_room","container_id":null,"place_id":" desk "})",
            {{"action", "observe_current_room"}, {"actor", "partner"}, {"place_id", "desk"}}),
      refuses(R"({"op":"observe_current_room","container_id":7})", 400, reason("INVALID_CONTAINER_ID")),
      refuses(R"({"op":"observe_current_room","place_id":[]})", 400, reason("INVALID_PLACE_ID")),
      sends(R"({"op":"refresh_room_impressions"})", {{"action", "observe_current_room"}, {"actor", "partner"}}),
      sends(R"({"op":"mark_source_updated","scope_ref":" w-1 ","new_source_revision":" 2 "})",
            {{"action", "mark_source_updated"}, {"scope_ref", "w-1"}, {"new_source_revision", "2"}}),
      refuses(R"({"op":"mark_source_updated","scope_ref":"w-1"})", 200, reason("请指定换版的材料引用与新版本号")),
      sends(R"({"action":"revoke_stance_source","scope_ref":"w-1"})", {{"action", "revoke_stance_source"}, {"scope_ref", "w-1"}}),
      refuses(R"({"op":"revoke_stance_source"})", 200, reason("请指定要撤回的材料引用")),
      refuses(R"({"op":"Revise_Stance"})", 403, forbidden),
      refuses(R"({"op":"pick_and_put_in_container"})", 403, forbidden),
      refuses(R"({"op":"  ","action":"take_portion"})", 400, reason("UNKNOWN_STANCE_CONTAINMENT_OP")),
      refuses(R"({"op":"exit_copresence","note":")" + std::string(16384, 'n') + "\"}", 400,
              {{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}}),
  });
}

}  // namespace
}  // namespace velkin
