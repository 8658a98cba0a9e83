// The operation tables of the street-and-yard and elastic-play routes, one table per route: a
// request body and either the exact request the stand-in day service received or the refusal (and
// then nothing reached it). The stand-in answers every write ok, so no case depends on another; a
// key made from the time is written "desk-<prefix>-*".
#include "http/partner_route_test.h"

namespace velkin {
namespace {

// Checks, operation by operation, how the two partner routes turn a loosely written request body
// into one exact write for the day service, or turn it away. sent() builds the expected write, and
// yard() and play() fix the key prefix of their route. Each test hands checkOps a route, the day
// service path behind it and a table of rows. Bodies are raw text rather than built documents, so
// that wrong types, stray spaces, odd capitals and broken JSON can be written just as they would
// arrive.
constexpr const char* kNeighborhood = "/api/phone/v04/neighborhood";
constexpr const char* kElasticPlay = "/api/phone/v04/elastic-play";
constexpr const char* kNeighborhoodRoute = "/api/v07/v04-neighborhood";
constexpr const char* kElasticPlayRoute = "/api/v07/v04-elastic-play";

// The request of an operation as the day service receives it: its action, its time key and the
// members.
Json sent(const std::string& action, Json members, const char* prefix) {
  // This is the key expected when the body gives none or a blank one: yard("set_roadblock", ...)
  // expects "desk-v04nb-set_roadblock-*", and play puts v04ep- in the same place. Wrapping "desk-"
  // in std::string is needed, since two plain C strings cannot be joined with +.
  Json request = {{"action", action}, {"operation_key", std::string("desk-") + prefix + action + "-*"}};
  // update replaces a member that is already there, so an operation_key or action among the
  // members would win over the two set above. The row with the key "ui-7" does not rely on that
  // and spells out its whole request instead.
  request.update(members);
  return request;
}
Json yard(const std::string& action, Json members) { return sent(action, std::move(members), "v04nb-"); }
Json play(const std::string& action, Json members) { return sent(action, std::move(members), "v04ep-"); }

// The fixture adds nothing of its own; it gives these tests their own suite name. GoogleTest wants
// the tests of one suite to share one fixture class, so this name must not be reused for another
// fixture in the same program.
class NeighbourhoodV04Ops : public PartnerRouteTest {};

// The operation is read from op, and from action when op is absent. An op of two spaces still
// counts as given here, so that row is refused although its action is a known one. Names and ids
// from a fixed set are trimmed and put in lower case, while the free item_id "Linen_2" keeps its
// capital. Optional text that is blank is left out of the write, and a member the operation does
// not use, such as actor in the first row, is dropped. The café operation is stricter and refuses
// that same member.
TEST_F(NeighbourhoodV04Ops, StreetAndYard) {
  // Shared by the last four rows, which are answered with status 400: an empty body, an object
  // followed by a second value, a bare string, and an object whose reason is 16,384 characters
  // long. That last body is well-formed and, with its other 34 characters, comes to 16,418, so its
  // size is what gets it refused.
  const Json badJSON = {{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}};
  // Has no closing brace, so it is not valid JSON by itself and a row must finish it. Adding "}"
  // alone shows the default of 24 valid_hours, and adding a valid_hours of 169 with the brace
  // shows that value refused.
  const std::string notice = R"({"op":"post_public_notice","title":"雨天路滑","body":"石阶有青苔")";
  // Rows with two mistakes pin the order of the checks, because only the first one found is
  // reported. Route "alley" with a text for blocked gives INVALID_ROUTE_ID, weather "snow" with
  // airflow 5 gives INVALID_WEATHER, and kind "lend" with tool "hammer" gives
  // INVALID_LOAN_OP_KIND. Extension hours may come as text or with a fraction: "24" arrives as 24
  // and 168.9 is cut to 168, while 0 and 169 are refused. Long text is cut instead of refused: a
  // title of 100 characters to 80, a body of 300 to 280, a coaster of 170 to 160.
  checkOps(kNeighborhoodRoute, kNeighborhood, {
      // roadblocks and the operation's name
      sends(R"({"op":" Set_Roadblock ","route_id":"Eaves_Walkway","blocked":true,"reason":" 修路 ","actor":"subject"})",
            yard("set_roadblock", {{"route_id", "eaves_walkway"}, {"blocked", true}, {"reason", "修路"}})),
      sends(R"({"action":"set_roadblock","route_id":"open_shortcut","blocked":false,"reason":"  ","operation_key":" ui-7 "})",
            {{"action", "set_roadblock"}, {"route_id", "open_shortcut"}, {"blocked", false}, {"operation_key", "ui-7"}}),
      sends(R"({"op":"set_roadblock","route_id":"street_to_bookstore","blocked":true,"operation_key":"   "})",
            yard("set_roadblock", {{"route_id", "street_to_bookstore"}, {"blocked", true}})),
      refusesWith(R"({"op":"  ","action":"set_roadblock","route_id":"open_shortcut","blocked":true})",
                  "UNKNOWN_V04_NEIGHBORHOOD_OP"),
      refusesWith(R"({"op":"set_roadblock","route_id":"open_shortcut","blocked":"true"})", "INVALID_BLOCKED_BOOL"),
      refusesWith(R"({"op":"set_roadblock","route_id":"open_shortcut"})", "INVALID_BLOCKED_BOOL"),
      refusesWith(R"({"op":"set_roadblock","route_id":"alley","blocked":"true"})", "INVALID_ROUTE_ID"),
      // weather and season
      sends(R"({"op":"set_local_weather","weather":"Rain","airflow":null})",
            yard("set_local_weather", {{"weather", "rain"}, {"airflow", "medium"}})),
      sends(R"({"op":"set_local_weather","weather":"clear","airflow":"","season":"Autumn"})",
            yard("set_local_weather", {{"weather", "clear"}, {"airflow", "medium"}, {"season", "autumn"}})),
      sends(R"({"op":"set_local_weather","weather":"drizzle","airflow":" Strong ","season":"  "})",
            yard("set_local_weather", {{"weather", "drizzle"}, {"airflow", "strong"}})),
      refusesWith(R"({"op":"set_local_weather","weather":"clear","airflow":5})", "INVALID_AIRFLOW"),
      refusesWith(R"({"op":"set_local_weather","weather":"clear","airflow":"gale"})", "INVALID_AIRFLOW"),
      refusesWith(R"({"op":"set_local_weather","weather":"clear","season":3})", "INVALID_SEASON"),
      refusesWith(R"({"op":"set_local_weather","weather":"clear","season":"monsoon"})", "INVALID_SEASON"),
      refusesWith(R"({"op":"set_local_weather","weather":"snow","airflow":5})", "INVALID_WEATHER"),
      // the shared shelf
      sends(R"({"op":"shared_shelf_loan","op_kind":"request_extension","tool_id":"paper_ruler","extension_hours":"24"})",
            yard("shared_shelf_loan", {{"op_kind", "request_extension"}, {"tool_id", "paper_ruler"}, {"extension_hours", 24}})),
      sends(R"({"op":"shared_shelf_loan","op_kind":"Borrow","tool_id":"craft_clips","extension_hours":168.9})",
            yard("shared_shelf_loan", {{"op_kind", "borrow"}, {"tool_id", "craft_clips"}, {"extension_hours", 168}})),
      sends(R"({"op":"shared_shelf_loan","op_kind":"return","tool_id":"craft_clips","extension_hours":null})",
            yard("shared_shelf_loan", {{"op_kind", "return"}, {"tool_id", "craft_clips"}})),
      refusesWith(R"({"op":"shared_shelf_loan","op_kind":"borrow","tool_id":"paper_ruler","extension_hours":0})",
                  "INVALID_EXTENSION_HOURS"),
      refusesWith(R"({"op":"shared_shelf_loan","op_kind":"borrow","tool_id":"paper_ruler","extension_hours":169})",
                  "INVALID_EXTENSION_HOURS"),
      refusesWith(R"({"op":"shared_shelf_loan","op_kind":"borrow","tool_id":"paper_ruler","extension_hours":"soon"})",
                  "INVALID_EXTENSION_HOURS"),
      refusesWith(R"({"op":"shared_shelf_loan","op_kind":"borrow","tool_id":"hammer"})", "INVALID_TOOL_ID"),
      refusesWith(R"({"op":"shared_shelf_loan","op_kind":"lend","tool_id":"hammer"})", "INVALID_LOAN_OP_KIND"),
      // notices
      sends(notice + "}", yard("post_public_notice", {{"title", "雨天路滑"}, {"body", "石阶有青苔"}, {"valid_hours", 24}})),
      sends(R"({"op":"post_public_notice","title":")" + runes(100) + R"(","body":")" + runes(300, "b") +
                R"(","valid_hours":"48","roadblock_edge":" riverside_steps "})",
            yard("post_public_notice", {{"title", runes(80)}, {"body", runes(280, "b")}, {"valid_hours", 48},
                                        {"roadblock_edge", "riverside_steps"}})),
      refusesWith(R"({"op":"post_public_notice","title":"雨天路滑","body":5})", "EMPTY_NOTICE_CONTENT"),
      refusesWith(R"({"op":"post_public_notice","title":"  ","body":"石阶"})", "EMPTY_NOTICE_CONTENT"),
      refusesWith(notice + R"(,"valid_hours":169})", "INVALID_VALID_HOURS"),
      // plants
      sends(R"({"op":"water_or_move_plant","op_kind":"water"})", yard("water_or_move_plant", {{"op_kind", "water"}})),
      sends(R"({"op":"water_or_move_plant","op_kind":"Move","target_place_id":" Porch "})",
            yard("water_or_move_plant", {{"op_kind", "move"}, {"target_place_id", "porch"}})),
      sends(R"({"op":"water_or_move_plant","op_kind":"toggle_public_care","public_care_enabled":true})",
            yard("water_or_move_plant", {{"op_kind", "toggle_public_care"}, {"public_care_enabled", true}})),
      refusesWith(R"({"op":"water_or_move_plant","op_kind":"move"})", "MISSING_TARGET_PLACE_ID"),
      refusesWith(R"({"op":"water_or_move_plant","op_kind":"move","target_place_id":7,"public_care_enabled":"yes"})",
                  "MISSING_TARGET_PLACE_ID"),
      refusesWith(R"({"op":"water_or_move_plant","op_kind":"water","target_place_id":"roof"})", "INVALID_PLANT_PLACE_ID"),
      refusesWith(R"({"op":"water_or_move_plant","op_kind":"water","public_care_enabled":"yes"})",
                  "INVALID_PUBLIC_CARE_BOOL"),
      refusesWith(R"({"op":"water_or_move_plant","op_kind":"prune"})", "INVALID_PLANT_OP_KIND"),
      // the cloth line
      sends(R"({"op":"hang_or_collect_cloth","op_kind":"collect"})",
            yard("hang_or_collect_cloth", {{"item_id", "wet_cloth_main"}, {"op_kind", "collect"}})),
      sends(R"({"op":"hang_or_collect_cloth","item_id":" Linen_2 ","op_kind":"wet_and_hang","spot_id":" Yard_Line "})",
            yard("hang_or_collect_cloth", {{"item_id", "Linen_2"}, {"op_kind", "wet_and_hang"}, {"spot_id", "yard_line"}})),
      refusesWith(R"({"op":"hang_or_collect_cloth","op_kind":"dry"})", "INVALID_CLOTH_OP_KIND"),
      refusesWith(R"({"op":"hang_or_collect_cloth","op_kind":"move_spot","spot_id":"roof"})", "INVALID_CLOTH_SPOT_ID"),
      // the café's resident
      sends(R"({"action":"interact_cafe_resident","note":" 两个\n\n  词 ","coaster_text":null})",
            yard("interact_cafe_resident", {{"note", "两个 词"}})),
      sends(R"({"op":"interact_cafe_resident","note":"","coaster_text":")" + runes(170) + "\"}",
            yard("interact_cafe_resident", {{"coaster_text", runes(160)}})),
      refusesWith(R"({"op":"interact_cafe_resident","note":5," Actor ":"partner"})", "INVALID_FIELDS"),
      refusesWith(R"({"op":"interact_cafe_resident","note":"你好","Capability_Token":"t"})", "INVALID_FIELDS"),
      refusesWith(R"({"op":"interact_cafe_resident","note":null,"coaster_text":null})", "EMPTY_CAFE_NOTE"),
      refusesWith(R"({"op":"interact_cafe_resident","note":" \r\n "})", "EMPTY_CAFE_NOTE"),
      refusesWith(R"({"op":"interact_cafe_resident","note":5})", "INVALID_CAFE_NOTE"),
      // the companion's own and unknown operations, and bodies
      refuses(R"({"op":"Inscribe_Card","card_id":"c"})", 403,
              {{"ok", false}, {"reason", "SUBJECT_V04_NEIGHBORHOOD_FORBIDDEN"},
               {"detail", "私人铭写、小册记录与主体亲自出行属于TA自己的动作，伴侣端不代为写入"}}),
      refusesWith(R"({"op":"adopt_cat"})", "UNKNOWN_V04_NEIGHBORHOOD_OP"),
      refusesWith(R"({"route_id":"open_shortcut"})", "UNKNOWN_V04_NEIGHBORHOOD_OP"),
      refuses("", 400, badJSON),
      refuses(R"({"op":"set_roadblock"} [])", 400, badJSON),
      refuses(R"("set_roadblock")", 400, badJSON),
      refuses(R"({"op":"set_roadblock","reason":")" + std::string(16'384, 'x') + "\"}", 400, badJSON),
  });
}

// Optional and required members treat a wrong type differently, and this table holds both sides. A
// game_kind of 4 is dropped when the game stops but counts as missing when it starts. An empty op
// falls through to action here, which is how Draft_Two_Phrasings is recognised and refused with
// 403. An exact subject_opinion_cn member is refused with 403 even when it is null, and before the
// absent summary is noticed; the same name in other capitals is merely dropped and the write goes
// through.
TEST_F(NeighbourhoodV04Ops, ElasticPlay) {
  // An unfinished body, lacking its closing brace, that already holds a valid detail and page 12.
  // What a row appends decides the outcome: a material_title or a source_ref is enough, but a
  // blank title with a null source is refused. A shared_with_partner of false is passed on, while
  // the text "yes" is dropped rather than read as true. The rows that need page 0 or no detail
  // write out their own body, since this text fixes both members.
  const std::string annotation = R"({"op":"share_distinct_annotation","noticed_detail_cn":"角落的小猫","page":12)";
  // Also unfinished, and holding the op alone, so each addition starts with a comma and ends with
  // the brace. What is then required depends on exp_op: pause_keep_both passes with nothing else,
  // propose needs a title, resolve is refused without an experiment_id, and record_take needs both
  // an id and a take_text.
  const std::string experiment = R"({"op":"propose_or_respond_experiment")";
  // Pages 0 and 100001 are refused, while the text "12" arrives as the number 12.
  // expected_head_revision keeps its kind: 7 stays a number and "7" stays text, " rev-7 " is
  // trimmed and 7.9 is cut to 7. A revision of true or blank text is left out, so such a write
  // goes on without one. Where two members are wrong the earlier check answers, so a surprise with
  // no id and the decision "now" reports MISSING_SURPRISE_ID. A turn_text of 310 characters is cut
  // to 300.
  checkOps(kElasticPlayRoute, kElasticPlay, {
      // the game
      sends(R"({"op":"play_temporary_game","game_op":"Start","game_kind":"Word_Chain","prop_label":" 便签纸 ",
                "rule_summary":"接龙","fictional_role_cn":"小邮差","turn_text":"  "})",
            play("play_temporary_game", {{"game_op", "start"}, {"game_kind", "word_chain"}, {"prop_label", "便签纸"},
                                         {"rule_summary", "接龙"}, {"fictional_role_cn", "小邮差"}})),
      sends(R"({"op":"play_temporary_game","game_op":"stop"})", play("play_temporary_game", {{"game_op", "stop"}})),
      sends(R"({"op":"play_temporary_game","game_op":"stop","game_kind":4})",
            play("play_temporary_game", {{"game_op", "stop"}})),
      sends(R"({"op":"play_temporary_game","game_op":"play_turn","turn_text":")" + runes(310) + "\"}",
            play("play_temporary_game", {{"game_op", "play_turn"}, {"turn_text", runes(300)}})),
      sends(R"({"op":"play_temporary_game","game_op":"save_keepsake","keepsake_title":"留念 · 21:10","game_kind":" "})",
            play("play_temporary_game", {{"game_op", "save_keepsake"}, {"keepsake_title", "留念 · 21:10"}})),
      refusesWith(R"({"op":"play_temporary_game","game_op":"Start"})", "MISSING_GAME_KIND"),
      refusesWith(R"({"op":"play_temporary_game","game_op":"start","game_kind":4})", "MISSING_GAME_KIND"),
      refusesWith(R"({"op":"play_temporary_game","game_op":"start","game_kind":"chess"})", "INVALID_GAME_KIND"),
      refusesWith(R"({"op":"play_temporary_game","game_op":"play_turn"})", "EMPTY_TURN_TEXT"),
      refusesWith(R"({"op":"play_temporary_game","game_op":"pause"})", "INVALID_GAME_OP"),
      // reading
      sends(R"({"op":"share_reading_notice","material_title":" 旧城地图册 ","page":"12","line_note":"渡口"})",
            play("share_reading_notice", {{"material_title", "旧城地图册"}, {"page", 12}, {"line_note", "渡口"}})),
      refusesWith(R"({"op":"share_reading_notice","material_title":"地图","page":0,"line_note":"渡口"})", "INVALID_READING_NOTICE"),
      refusesWith(R"({"op":"share_reading_notice","material_title":"地图","page":100001,"line_note":"渡口"})",
                  "INVALID_READING_NOTICE"),
      refusesWith(R"({"op":"share_reading_notice","material_title":"地图","line_note":"渡口"})", "INVALID_READING_NOTICE"),
      refusesWith(R"({"op":"share_reading_notice","material_title":"地图","page":3,"line_note":" "})", "INVALID_READING_NOTICE"),
      // the notebook
      sends(R"({"op":"append_shared_notebook","text":" 旧伞 ","expected_head_revision":7})",
            play("append_shared_notebook", {{"text", "旧伞"}, {"expected_head_revision", 7}})),
      sends(R"({"op":"append_shared_notebook","text":"旧伞","expected_head_revision":" rev-7 "})",
            play("append_shared_notebook", {{"text", "旧伞"}, {"expected_head_revision", "rev-7"}})),
      sends(R"({"op":"append_shared_notebook","text":"旧伞","expected_head_revision":"7"})",
            play("append_shared_notebook", {{"text", "旧伞"}, {"expected_head_revision", "7"}})),
      sends(R"({"op":"append_shared_notebook","text":"旧伞","expected_head_revision":7.9})",
            play("append_shared_notebook", {{"text", "旧伞"}, {"expected_head_revision", 7}})),
      sends(R"({"op":"append_shared_notebook","text":"旧伞","expected_head_revision":true})",
            play("append_shared_notebook", {{"text", "旧伞"}})),
      sends(R"({"op":"append_shared_notebook","text":"旧伞","expected_head_revision":"  "})",
            play("append_shared_notebook", {{"text", "旧伞"}})),
      refusesWith(R"({"op":"append_shared_notebook","text":" ","expected_head_revision":7})", "EMPTY_NOTEBOOK_TEXT"),
      // the administrator's changes
      sends(R"({"op":"note_admin_world_change","change_summary_cn":" 长椅挪到了书架旁 ","Subject_Opinion_CN":"x"})",
            play("note_admin_world_change", {{"change_summary_cn", "长椅挪到了书架旁"}})),
      refuses(R"({"op":"note_admin_world_change","subject_opinion_cn":null})", 403,
              {{"ok", false}, {"reason", "FORBIDDEN_ACTOR_SIDE"},
               {"detail", "房间改动的感受只能由TA本人补写，伴侣端不能代为署名。"}}),
      refusesWith(R"({"op":"note_admin_world_change","change_summary_cn":"  "})", "EMPTY_WORLD_CHANGE_SUMMARY"),
      // preferences and surprises
      sends(R"({"op":"teach_scoped_preference","scope":" Work_Revision ","instruction":"只提建议"})",
            play("teach_scoped_preference", {{"scope", "work_revision"}, {"instruction", "只提建议"}})),
      refusesWith(R"({"op":"teach_scoped_preference","scope":"everything","instruction":"x"})", "INVALID_PREFERENCE_SCOPE"),
      refusesWith(R"({"op":"teach_scoped_preference","scope":"partner_explanation"})", "EMPTY_PREFERENCE_INSTRUCTION"),
      sends(R"({"op":"respond_prepared_surprise","surprise_id":" Sur-1 ","decision":"Reveal"})",
            play("respond_prepared_surprise", {{"surprise_id", "Sur-1"}, {"decision", "reveal"}})),
      refusesWith(R"({"op":"respond_prepared_surprise","decision":"now"})", "MISSING_SURPRISE_ID"),
      refusesWith(R"({"op":"respond_prepared_surprise","surprise_id":"s","decision":"now"})", "INVALID_SURPRISE_DECISION"),
      // annotations
      sends(annotation + R"(,"source_ref":"雨天读的小诗","shared_with_partner":"yes"})",
            play("share_distinct_annotation", {{"noticed_detail_cn", "角落的小猫"}, {"page", 12}, {"source_ref", "雨天读的小诗"}})),
      sends(annotation + R"(,"material_title":"地图","quote_excerpt_cn":"渡口","annotation_ref":"a-1","shared_with_partner":false})",
            play("share_distinct_annotation", {{"noticed_detail_cn", "角落的小猫"}, {"page", 12}, {"material_title", "地图"},
                                               {"quote_excerpt_cn", "渡口"}, {"annotation_ref", "a-1"},
                                               {"shared_with_partner", false}})),
      refusesWith(annotation + R"(,"material_title":" ","source_ref":null})", "INVALID_DISTINCT_ANNOTATION"),
      refusesWith(R"({"op":"share_distinct_annotation","noticed_detail_cn":"猫","page":0,"material_title":"地图"})",
                  "INVALID_DISTINCT_ANNOTATION"),
      refusesWith(R"({"op":"share_distinct_annotation","page":1,"material_title":"地图"})", "INVALID_DISTINCT_ANNOTATION"),
      // practice
      sends(R"({"op":"request_or_answer_practice","practice_op":"request_prompt","topic":" 雨 ","answer_text":"先写着"})",
            play("request_or_answer_practice", {{"practice_op", "request_prompt"}, {"topic", "雨"}, {"answer_text", "先写着"}})),
      refusesWith(R"({"op":"request_or_answer_practice","practice_op":"submit_answer","topic":"雨"})", "EMPTY_PRACTICE_ANSWER"),
      refusesWith(R"({"op":"request_or_answer_practice","practice_op":"quiz"})", "INVALID_PRACTICE_OP"),
      // experiments
      sends(experiment + R"(,"exp_op":"pause_keep_both"})", play("propose_or_respond_experiment", {{"exp_op", "pause_keep_both"}})),
      sends(experiment + R"(,"exp_op":"propose","title":"开头","original_snippet":"小雨。","candidate_snippet":"旧伞。","outcome":" "})",
            play("propose_or_respond_experiment", {{"exp_op", "propose"}, {"title", "开头"}, {"original_snippet", "小雨。"},
                                                   {"candidate_snippet", "旧伞。"}})),
      sends(experiment + R"(,"exp_op":"record_take","experiment_id":"exp-1","take_text":"伞更好"})",
            play("propose_or_respond_experiment", {{"exp_op", "record_take"}, {"experiment_id", "exp-1"}, {"take_text", "伞更好"}})),
      refusesWith(experiment + R"(,"exp_op":"record_take","experiment_id":"exp-1"})", "MISSING_EXPERIMENT_TAKE"),
      refusesWith(experiment + R"(,"exp_op":"record_take","take_text":"伞"})", "MISSING_EXPERIMENT_ID"),
      refusesWith(experiment + R"(,"exp_op":"resolve","outcome":"都好"})", "MISSING_EXPERIMENT_ID"),
      refusesWith(experiment + R"(,"exp_op":"propose","question":"哪个"})", "MISSING_EXPERIMENT_TITLE"),
      refusesWith(experiment + R"(,"exp_op":"vote"})", "INVALID_EXP_OP"),
      // the companion's own and unknown operations
      refuses(R"({"op":"","action":"Draft_Two_Phrasings","drafts":["a"]})", 403,
              {{"ok", false}, {"reason", "SUBJECT_ELASTIC_PLAY_FORBIDDEN"},
               {"detail", "悄悄准备小惊喜、私下草拟两种说法与今日方向属于TA自己的私人空间，伴侣端不代为写入"}}),
      refusesWith(R"({"op":"reveal_all_surprises"})", "UNKNOWN_V04_ELASTIC_PLAY_OP"),
  });
}

}  // namespace
}  // namespace velkin
