/*
 * Describes the playful-days route for the shared frame: how its document is read and scrubbed,
 * and which partner operations may be written. The operation table is joined from two lists and
 * stored once in a static family. Most rules are stated on the fields themselves, including those
 * that make a field compulsory for certain values of another. What remains goes into a check,
 * which sees the body before its fields are read, or a finish, which sees the rebuilt upstream
 * request.
 */
#include "features/neighbourhood/v04_elastic_play_route.h"

#include "features/neighbourhood/elastic_play_request.h"
#include "features/neighbourhood/elastic_play_scrub.h"
#include "features/neighbourhood/request_rule.h"
#include "features/neighbourhood/v04_reading.h"
#include "living/kit/phone_paths.h"
#include "living/kit/v07_frame.h"

namespace velkin {

namespace {

// Shared by the page fields of the reading notice and the annotation, so both accept the same
// range.
constexpr std::int64_t kLastPage = 100'000;

// How a room change felt is the companion's own to write: a body naming subject_opinion_cn at all
// (null included) is refused before anything else of it is read.
std::optional<PartnerRefusal> noFeelingOnItsBehalf(const V07Call& call, Json&) {
  if (!call.body.contains("subject_opinion_cn")) return std::nullopt;
  // Built directly instead of through applyRule, which can only answer 400 with a bare reason;
  // this refusal needs a 403 and a sentence in detail.
  return PartnerRefusal{.status = 403,
                        .reason = "FORBIDDEN_ACTOR_SIDE",
                        .extra = {{"detail", call.sentence("房间改动的感受只能由{p}本人补写，伴侣端不能代为署名。")}}};
}

// Takes the revision from the body, not from upstream, and being append_shared_notebook's finish
// it adds the result after the text has been accepted.
std::optional<PartnerRefusal> notebookRevision(const V07Call& call, Json& upstream) {
  return applyRule(expectedHeadRevision(call.body), upstream);
}

// Must be a finish, because it looks at what will be sent and not at what was asked. An empty
// material_title is present in the body but never reaches upstream, so without a source_ref the
// annotation is refused; as a check, this rule would find upstream not yet filled.
std::optional<PartnerRefusal> someAnnotationSource(const V07Call&, Json& upstream) {
  return applyRule(needsOneOf(upstream, {"material_title", "source_ref"}, "INVALID_DISTINCT_ANNOTATION"), upstream);
}

// A text sent when it is not empty after clipping.
V07Field optionalText(std::string_view name, int limit) {
  return v07Text(name, limit, v07Code("V04_ELASTIC_PLAY_REJECTED")).optional();
}

std::vector<V07V03V04Op> gameAndReadingOps() {
  // One code serves a whole operation here: a missing line_note and a page out of range both
  // answer INVALID_READING_NOTICE. The annotation's code is also the one its finish gives when no
  // source is named.
  const V07Fail reading = v07Code("INVALID_READING_NOTICE");
  const V07Fail annotation = v07Code("INVALID_DISTINCT_ANNOTATION");
  // game_kind and turn_text are optional until game_op calls for them. With "stop" neither is
  // needed; "start" without a kind gives MISSING_GAME_KIND, and "play_turn" without a text gives
  // EMPTY_TURN_TEXT.
  return {
      {.name = "play_temporary_game",
       .fields = {v07Enum("game_op", {"start", "play_turn", "save_keepsake", "stop"}, v07Code("INVALID_GAME_OP")),
                  v07Enum("game_kind", {"odd_naming", "word_chain", "object_logbook"}, v07Code("INVALID_GAME_KIND"))
                      .optional()
                      .requiredWhen("game_op", {"start"}, v07Code("MISSING_GAME_KIND")),
                  optionalText("prop_label", 80), optionalText("rule_summary", 200),
                  optionalText("turn_text", 300).requiredWhen("game_op", {"play_turn"}, v07Code("EMPTY_TURN_TEXT")),
                  optionalText("keepsake_title", 120), optionalText("fictional_prop_object_id", 64),
                  optionalText("fictional_role_cn", 120)}},
      {.name = "share_reading_notice",
       .fields = {v07Text("material_title", 120, reading), v07Text("line_note", 280, reading),
                  v07Integer("page", 1, kLastPage, reading)}},
      {.name = "share_distinct_annotation",
       .fields = {v07Text("noticed_detail_cn", 240, annotation), v07Integer("page", 1, kLastPage, annotation),
                  optionalText("material_title", 120), optionalText("source_ref", 120),
                  optionalText("quote_excerpt_cn", 160), optionalText("annotation_ref", 120),
                  v07Bool("shared_with_partner", annotation).ignoringNonBoolean().optional()},
       .finish = someAnnotationSource},
  };
}

std::vector<V07V03V04Op> sharedLifeOps() {
  // In the experiment operation exp_op decides what must be there: "propose" needs a title,
  // "record_take" both experiment_id and take_text, "resolve" only experiment_id, and
  // "pause_keep_both" none of them. The practice operation works the same way, asking for
  // answer_text only on "submit_answer".
  return {
      {.name = "append_shared_notebook",
       .fields = {v07Text("text", 500, v07Code("EMPTY_NOTEBOOK_TEXT"))},
       .finish = notebookRevision},
      {.name = "note_admin_world_change",
       .fields = {v07Text("change_summary_cn", 200, v07Code("EMPTY_WORLD_CHANGE_SUMMARY"))},
       .check = noFeelingOnItsBehalf},
      {.name = "teach_scoped_preference",
       .fields = {v07Enum("scope", {"work_revision", "partner_explanation", "world_claim_reported"},
                          v07Code("INVALID_PREFERENCE_SCOPE")),
                  v07Text("instruction", 240, v07Code("EMPTY_PREFERENCE_INSTRUCTION"))}},
      {.name = "respond_prepared_surprise",
       .fields = {v07Text("surprise_id", 64, v07Code("MISSING_SURPRISE_ID")),
                  v07Enum("decision", {"reveal", "later"}, v07Code("INVALID_SURPRISE_DECISION"))}},
      {.name = "request_or_answer_practice",
       .fields = {v07Enum("practice_op", {"request_prompt", "submit_answer", "close_practice"},
                          v07Code("INVALID_PRACTICE_OP")),
                  optionalText("topic", 120),
                  optionalText("answer_text", 600)
                      .requiredWhen("practice_op", {"submit_answer"}, v07Code("EMPTY_PRACTICE_ANSWER"))}},
      {.name = "propose_or_respond_experiment",
       .fields = {v07Enum("exp_op", {"propose", "record_take", "pause_keep_both", "resolve"}, v07Code("INVALID_EXP_OP")),
                  optionalText("experiment_id", 64)
                      .requiredWhen("exp_op", {"record_take", "resolve"}, v07Code("MISSING_EXPERIMENT_ID")),
                  optionalText("title", 120).requiredWhen("exp_op", {"propose"}, v07Code("MISSING_EXPERIMENT_TITLE")),
                  optionalText("question", 240), optionalText("original_snippet", 600),
                  optionalText("candidate_snippet", 600),
                  optionalText("take_text", 400).requiredWhen("exp_op", {"record_take"}, v07Code("MISSING_EXPERIMENT_TAKE")),
                  optionalText("outcome", 240), optionalText("target_work_ref", 120),
                  optionalText("divergence_memo_cn", 240)}},
  };
}

std::vector<V07V03V04Op> operations() {
  std::vector<V07V03V04Op> ops = gameAndReadingOps();
  // The temporary list lives until the loop ends, so its elements can be moved out: three
  // operations from the first list and six from this one make the nine.
  for (V07V03V04Op& op : sharedLifeOps()) ops.push_back(std::move(op));
  return ops;
}

}  // namespace

const V07Family& v04ElasticPlayFamily() {
  // Initialised on the first call and never rebuilt, so the reference handed out stays valid for
  // the whole run. The read settings come from v04Reading, shared with the street and yard family.
  static const V07Family family = {
      .pattern = "/api/v07/v04-elastic-play",
      .tag = "V04_ELASTIC_PLAY",
      .member = "elastic_play",
      .scrub = scrubPartnerV04ElasticPlay,
      .read = v04Reading(kV04ElasticPlayPath),
      .write = V07V03V04Write{.phonePath = kV04ElasticPlayPath,
                              .ops = operations(),
                              .subjectOnly = {"prepare_surprise", "offer_surprise", "draft_two_phrasings", "set_day_direction"},
                              .subjectOnlyRefusal = {.code = "SUBJECT_ELASTIC_PLAY_FORBIDDEN",
                                                     .detail = "悄悄准备小惊喜、私下草拟两种说法与今日方向属于{p}自己的私人空间，伴侣端不代为写入"},
                              .keyPrefix = "v04ep-",
                              .notDeployed = "当前运行环境尚未部署或暂不可达 0.4 弹性日常玩心接口"},
  };
  return family;
}

}  // namespace velkin
