// /api/v05/project/questions: the future questions left on the versions of a work.
//   GET  ?id=<work>   the questions of that work (all of them without an id)
//   POST {action, question_id, artifact_id, artifact_title, version_id, version_number,
//         question, reflection}: "upsert" (also a blank action), "answer" or "delete"
#include "common/error_text.h"
#include "common/text.h"
#include "features/works/relay_frame.h"
#include "features/works/works_routes.h"
#include "living/kit/proxy_kit.h"
#include "living/stores/companion_stores.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

namespace velkin {

namespace {

struct QuestionBody {
  std::string action, questionID, artifactID, artifactTitle, versionID;
  std::int64_t versionNumber = 0;
  std::string question, reflection;
};

void bindFields(RecordFields& fields, QuestionBody& b) {
  fields.add("action", b.action)
      .add("question_id", b.questionID)
      .add("artifact_id", b.artifactID)
      .add("artifact_title", b.artifactTitle)
      .add("version_id", b.versionID)
      .add("version_number", b.versionNumber)
      .add("question", b.question)
      .add("reflection", b.reflection);
}

// The list is read from the store when this runs, so a caller must make its change first for the
// items to show it. With an empty artifactID the items cover the questions of all works, not none.
OrderedJson listReply(bool ok, CompanionStores& stores, const std::string& artifactID) {
  OrderedJson reply = OrderedJson::object();
  reply["ok"] = ok;
  reply["items"] = companionRowsJson(stores.listFutureQuestions(artifactID));
  return reply;
}

// A change that gave an entry: ok, the entry and the work's questions as they are now.
void writeChanged(ReplyWriter& w, CompanionStores& stores, const Result<FutureQuestionEntry>& changed,
                  const std::string& artifactID) {
  // The refusal goes out with status 200 and carries neither items nor entry, so a client has to
  // look at ok rather than the status.
  if (!changed.ok()) return writeRelayRefusal(w, shortErr(changed.error()));
  OrderedJson reply = listReply(true, stores, artifactID);
  reply["entry"] = companionRowJson(*changed);
  writeJSON(w, 200, reply);
}

void listQuestions(Desktop& desk, const Request& r, ReplyWriter& w) {
  const std::string id = relayQuery(r, "id");
  // An empty id skips the check because it asks for the whole list; an id that is present but
  // malformed gets a 400.
  if (!id.empty() && !validProtoID(id)) return writeRelayBadQuery(w, "INVALID_ARTIFACT_ID");
  writeJSON(w, 200, listReply(true, desk.companionStores(), id));
}

void changeQuestion(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  QuestionBody b;
  if (!readRelayBody(r, w, cap, b)) return;
  CompanionStores& stores = desk.companionStores();
  // Case and outer spaces don't matter: " Answer " becomes "answer".
  const std::string action = toLowerUnicode(trimSpace(b.action));
  const std::string artifactID = trimmed(b.artifactID);
  if (action == "answer") {
    const auto answered = stores.answerFutureQuestion(b.questionID, b.reflection);
    // An answer may name only its question. The work is then taken from the stored entry, so the
    // items are that work's questions and not everything. The ok test must come before the
    // dereference, since a failed result holds no entry.
    return writeChanged(w, stores, answered, artifactID.empty() && answered.ok() ? answered->artifactID : artifactID);
  }
  if (action == "delete") {
    // Nothing removed gives ok false, still with status 200 and the current items. No entry comes
    // back to take the work from, so a delete without artifact_id lists the questions of all
    // works.
    const bool removed = stores.deleteFutureQuestion(b.questionID);
    return writeJSON(w, 200, listReply(removed, stores, artifactID));
  }
  if (!action.empty() && action != "upsert") return writeRelayRefusal(w, "不支持的版本问题操作");
  // Only an upsert needs a valid work id, because it stores the id with the question; the two
  // branches above find their row by question_id.
  if (!validProtoID(artifactID)) return writeRelayRefusal(w, "无效的作品 ID");
  writeChanged(w, stores,
               stores.upsertFutureQuestion({.id = b.questionID,
                                            .artifactID = artifactID,
                                            .artifactTitle = b.artifactTitle,
                                            .versionID = b.versionID,
                                            .versionNumber = b.versionNumber,
                                            .question = b.question}),
               artifactID);
}

void handleQuestions(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  if (!requireMethod(r, w, {"GET", "POST"})) return;
  if (r.method == "GET") return listQuestions(desk, r, w);
  changeQuestion(desk, r, w, cap);
}

}  // namespace

void registerQuestionRoutes(PartnerRouteBindings& bindings) {
  bindRelay(bindings, "/api/v05/project/questions", handleQuestions);
}

}  // namespace velkin
