// Notes and versioned projects: the relays of a new note or project, a project's read, its list
// of versions, one version with its comparison, a commit of a new version and the archive.
#include "common/text.h"
#include "common/url_encoding.h"
#include "features/works/future_question_hook.h"
#include "features/works/relay_frame.h"
#include "features/works/works_routes.h"
#include "living/kit/phone_paths.h"
#include "living/stores/companion_stores.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <future>

namespace velkin {

namespace {

using namespace std::chrono_literals;

std::string projectPath(const std::string& escapedID) { return phoneItemPath(kProjectsPath, escapedID); }

// ---- /api/v05/note ----

struct NoteBody {
  std::string kind, title, body, noteID, expectedHead, futureQuestion;
};

void bindFields(RecordFields& fields, NoteBody& b) {
  fields.add("kind", b.kind)
      .add("title", b.title)
      .add("body", b.body)
      .add("note_id", b.noteID)
      .add("expected_head", b.expectedHead)
      .add("future_question", b.futureQuestion);
}

// The day service's answer to a write of a work, as it came, with the future question the page
// asked to keep once the work is accepted.
void writeWithFutureQuestion(Desktop& desk, ReplyWriter& w, PhoneReply reply, const FutureQuestionHook& hook) {
  if (!relayable(reply)) return writePhoneRelayReply(w, reply);
  Json answer = dayDocumentAsIs(std::move(*reply.doc));
  runFutureQuestionHook(desk.companionStores(), answer, hook);
  writeJSON(w, 200, answer);
}

void createProject(Desktop& desk, ReplyWriter& w, const NoteBody& b, const std::string& title, const std::string& body) {
  PhoneReply reply = relayWrite(desk, kProjectsPath, Json{{"title", title}, {"content", body}}, "desk-proj", 8s);
  writeWithFutureQuestion(desk, w, std::move(reply), {.question = b.futureQuestion, .title = title});
}

void postNote(Desktop& desk, ReplyWriter& w, const NoteBody& b, const std::string& title, const std::string& body) {
  Json upstream{{"title", title}, {"body", body}};
  if (const std::string id = trimmed(b.noteID); !id.empty()) upstream["note_id"] = id;
  if (const std::string head = trimmed(b.expectedHead); !head.empty()) upstream["expected_head"] = head;
  writePhoneRelayReply(w, relayWrite(desk, kNotesPath, std::move(upstream), "desk-note", 8s));
}

void handleNote(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  if (!requireMethod(r, w, {"POST"})) return;
  NoteBody b;
  if (!readRelayBody(r, w, cap, b)) return;
  const std::string title = trimmed(b.title);
  const std::string body = trimmed(b.body);
  if (title.empty() || body.empty()) return writeRelayRefusal(w, "标题和正文不能为空");
  if (b.kind == "project") return createProject(desk, w, b, title, body);
  postNote(desk, w, b, title, body);
}

// ---- reads ----

// The project read takes any id without "/" and "..", escaped as one segment.
void handleProject(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t) {
  const std::string id = relayQuery(r, "id");
  if (id.empty() || id.find('/') != std::string::npos || id.find("..") != std::string::npos) {
    return writeRelayBadQuery(w, "INVALID_ARTIFACT_ID");
  }
  PhoneReply reply = relayRead(desk, projectPath(pathSegmentEscape(id)), 5s);
  if (!relayable(reply)) return writePhoneRelayReply(w, reply);
  Json project = dayDocumentAsIs(std::move(*reply.doc));
  project["future_questions"] = companionRowsJson(desk.companionStores().listFutureQuestions(id));
  writeJSON(w, 200, project);
}

void handleVersions(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t) {
  const auto id = relayPathID(relayQuery(r, "id"));
  if (!id) return writeRelayBadQuery(w, "INVALID_ARTIFACT_ID");
  writePhoneRelayReply(w, relayRead(desk, projectPath(*id) + "/versions", 6s));
}

// One version and its comparison with the current one, read side by side; a read that gave no
// document is null, and the reply says ok either way.
void handleVersion(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t) {
  const auto id = relayPathID(relayQuery(r, "id"));
  const auto vid = relayPathID(relayQuery(r, "vid"));
  if (!id || !vid) return writeRelayBadQuery(w, "INVALID_VERSION_ARGS");
  const std::string versionPath = projectPath(*id) + "/versions/" + *vid;
  auto version = std::async(std::launch::async, [&desk, versionPath] { return relayRead(desk, versionPath, 6s); });
  auto compare =
      std::async(std::launch::async, [&desk, versionPath] { return relayRead(desk, versionPath + "/compare", 6s); });
  const auto documentOrNull = [](PhoneReply read) {
    return relayable(read) ? dayDocumentAsIs(std::move(*read.doc)) : Json(nullptr);
  };
  Json reply{{"ok", true}};
  reply["version"] = documentOrNull(version.get());
  reply["compare"] = documentOrNull(compare.get());
  writeJSON(w, 200, reply);
}

// ---- writes to a project ----

void handleClose(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  relayRevisionClose(desk, r, w, cap, kProjectsPath, "desk-proj-close");
}

struct CommitBody {
  std::string id, title, content, expectedHead, futureQuestion;
};

void bindFields(RecordFields& fields, CommitBody& b) {
  fields.add("id", b.id)
      .add("title", b.title)
      .add("content", b.content)
      .add("expected_head", b.expectedHead)
      .add("future_question", b.futureQuestion);
}

// The content goes as written (its blanks are part of the work); the expected head always goes,
// empty or not. The title only names the work in a stored future question.
void handleCommit(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  if (!requireMethod(r, w, {"POST"})) return;
  CommitBody b;
  if (!readRelayBody(r, w, cap, b)) return;
  const auto id = relayPathID(b.id);
  if (!id) return writeRelayRefusal(w, "无效的作品 ID");
  if (trimSpace(b.content).empty()) return writeRelayRefusal(w, "新版本正文不能为空");
  const Json upstream{{"content", b.content}, {"expected_head", trimmed(b.expectedHead)}};
  PhoneReply reply = relayWrite(desk, projectPath(*id) + "/commits", upstream, "desk-proj-commit", 10s);
  writeWithFutureQuestion(desk, w, std::move(reply),
                          {.question = b.futureQuestion, .title = trimmed(b.title), .artifactID = trimmed(b.id)});
}

}  // namespace

void registerProjectRoutes(PartnerRouteBindings& bindings) {
  bindRelay(bindings, "/api/v05/note", handleNote);
  bindRelay(bindings, "/api/v05/project", handleProject);
  bindRelay(bindings, "/api/v05/project/versions", handleVersions);
  bindRelay(bindings, "/api/v05/project/version", handleVersion);
  bindRelay(bindings, "/api/v05/project/close", handleClose);
  bindRelay(bindings, "/api/v05/project/commit", handleCommit);
}

}  // namespace velkin
