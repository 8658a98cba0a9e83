// Research: small studies around a question, citing materials by version, growing in versions
// until they are closed.
//   /api/v05/research          GET   ?id=  one study; without an id the latest 20
//                              POST  {question, title, scope, uncertainty, source_refs:
//                                    [{artifact_id, source_revision}]}: a new study
//   /api/v05/research/update   POST  {id, content, expected_head, scope, uncertainty}: a new
//                                    version; the content goes as written
//   /api/v05/research/close    POST  {id, expected_revision}
//
// A study cites at least one material: references whose artifact id is no valid id are dropped,
// and a study left with none is refused. An update names the head it builds on: the request's,
// else the one the study's document gives now.
#include "common/text.h"
#include "features/works/relay_frame.h"
#include "features/works/works_routes.h"
#include "living/kit/phone_paths.h"
#include "living/kit/proxy_kit.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

namespace velkin {

namespace {

using namespace std::chrono_literals;

// ---- GET /api/v05/research ----

void readResearch(Desktop& desk, const Request& r, ReplyWriter& w) {
  const std::string id = relayQuery(r, "id");
  if (id.empty()) return writePhoneRelayReply(w, relayRead(desk, pathWithLimit(kResearchPath, 20), 6s));
  const auto escaped = relayPathID(id);
  if (!escaped) return writeRelayBadQuery(w, "INVALID_RESEARCH_ID");
  writePhoneRelayReply(w, relayRead(desk, phoneItemPath(kResearchPath, *escaped), 6s));
}

// ---- POST /api/v05/research ----

struct ResearchSourceRef {
  std::string artifactID, sourceRevision;
};

void bindFields(RecordFields& fields, ResearchSourceRef& ref) {
  fields.add("artifact_id", ref.artifactID).add("source_revision", ref.sourceRevision);
}

struct NewResearchBody {
  std::string question, title, scope, uncertainty;
  std::vector<ResearchSourceRef> sourceRefs;
};

void bindFields(RecordFields& fields, NewResearchBody& b) {
  fields.add("question", b.question)
      .add("title", b.title)
      .add("scope", b.scope)
      .add("uncertainty", b.uncertainty)
      .add("source_refs", b.sourceRefs);
}

// The references whose artifact id is valid, in their order, doubles and all.
Json keptSourceRefs(const std::vector<ResearchSourceRef>& refs) {
  Json kept = Json::array();
  for (const ResearchSourceRef& ref : refs) {
    std::string artifact = trimmed(ref.artifactID);
    if (!validProtoID(artifact)) continue;
    kept.push_back(Json{{"artifact_id", std::move(artifact)}, {"source_revision", trimmed(ref.sourceRevision)}});
  }
  return kept;
}

void createResearch(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  NewResearchBody b;
  if (!readRelayBody(r, w, cap, b)) return;
  std::string question = trimmed(b.question);
  if (question.empty()) return writeRelayRefusal(w, "请填写研究问题");
  Json refs = keptSourceRefs(b.sourceRefs);
  if (refs.empty()) return writeRelayRefusal(w, "请至少选择一份参考资料作为研究依据");
  Json upstream{{"question", std::move(question)}, {"source_refs", std::move(refs)}};
  addRelayText(upstream, "title", trimmed(b.title));
  addRelayText(upstream, "scope", trimmed(b.scope));
  addRelayText(upstream, "uncertainty", trimmed(b.uncertainty));
  writePhoneRelayReply(w, relayWrite(desk, kResearchPath, std::move(upstream), "desk-res-new", 10s));
}

void handleResearch(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  if (!requireMethod(r, w, {"GET", "POST"})) return;
  if (r.method == "GET") return readResearch(desk, r, w);
  createResearch(desk, r, w, cap);
}

// ---- /api/v05/research/update ----

struct UpdateBody {
  std::string id, content, expectedHead, scope, uncertainty;
};

void bindFields(RecordFields& fields, UpdateBody& b) {
  fields.add("id", b.id)
      .add("content", b.content)
      .add("expected_head", b.expectedHead)
      .add("scope", b.scope)
      .add("uncertainty", b.uncertainty);
}

// The study's head as its document gives it now: data.project's head_version_id, else data's.
std::string researchHead(Desktop& desk, const std::string& escapedID) {
  const PhoneReply read = relayRead(desk, phoneItemPath(kResearchPath, escapedID), 5s);
  const Json* data = relayable(read) ? jsonObject(read.doc->members(), "data") : nullptr;
  if (data == nullptr) return "";
  if (const Json* project = jsonObject(*data, "project")) {
    if (std::string head = jsonString(*project, "head_version_id"); !head.empty()) return head;
  }
  return jsonString(*data, "head_version_id");
}

void handleUpdate(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  if (!requireMethod(r, w, {"POST"})) return;
  UpdateBody b;
  if (!readRelayBody(r, w, cap, b)) return;
  const auto id = relayPathID(b.id);
  if (!id) return writeRelayRefusal(w, "无效的研究课题 ID");
  if (trimSpace(b.content).empty()) return writeRelayRefusal(w, "研究笔记正文不能为空");
  std::string head = trimmed(b.expectedHead);
  if (head.empty()) head = researchHead(desk, *id);
  if (head.empty()) return writeRelayRefusal(w, "缺少当前研究版本号（expected_head），请重新打开后再试");
  Json upstream{{"content", b.content}, {"expected_head", std::move(head)}};
  addRelayText(upstream, "scope", trimmed(b.scope));
  addRelayText(upstream, "uncertainty", trimmed(b.uncertainty));
  writePhoneRelayReply(w, relayWrite(desk, phoneItemPath(kResearchPath, *id) + "/updates", std::move(upstream),
                                     "desk-res-upd", 10s));
}

// ---- /api/v05/research/close ----

void handleClose(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  relayRevisionClose(desk, r, w, cap, kResearchPath, "desk-res-close");
}

}  // namespace

void registerResearchRoutes(PartnerRouteBindings& bindings) {
  bindRelay(bindings, "/api/v05/research", handleResearch);
  bindRelay(bindings, "/api/v05/research/update", handleUpdate);
  bindRelay(bindings, "/api/v05/research/close", handleClose);
}

}  // namespace velkin
