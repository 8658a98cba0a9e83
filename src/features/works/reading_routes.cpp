// Co-reading: a page of the reading material, a text imported as the material (binding the
// reading artifact first when the day service has none, or when the title changed), the bookmark,
// and the notes and questions left on pages.
//   /api/v05/reading             any   ?page=  1 to 64 reads that page; anything else the material
//   /api/v05/reading/material    POST  {title, content, expected_revision}
//   /api/v05/reading/position    POST  {page, source_revision, expected_head}
//   /api/v05/reading/annotation  POST  {kind, page, source_revision, expected_head, title, body, note}
//
// Writes name the material's head: the request's expected_head, else the private_head of the
// material as the day service gives it now; a failed lookup sends an empty head, which the day
// service judges. Imports run one at a time (CompanionStores::lockReadingImports): a bind
// restarts the day service, and a second import must find the first one's binding.
#include "common/config_store.h"
#include "common/text.h"
#include "features/works/reading_bind.h"
#include "features/works/reading_text.h"
#include "features/works/relay_frame.h"
#include "features/works/works_routes.h"
#include "living/kit/op_key.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/runtime/day_runtime.h"
#include "living/stores/companion_stores.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <thread>

namespace velkin {

namespace {

using namespace std::chrono_literals;

// ---- /api/v05/reading ----

void handleReading(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t) {
  std::string path = kReadingMaterialPath;
  if (const auto page = readingPageFromQuery(relayQuery(r, "page"))) path += "?page=" + std::to_string(*page);
  writePhoneRelayReply(w, relayRead(desk, path, 6s));
}

// ---- the head of a write ----

std::string readingHead(Desktop& desk, std::string_view requested) {
  std::string head = trimmed(requested);
  if (!head.empty()) return head;
  const PhoneReply read = relayRead(desk, kReadingMaterialPath, 4s);
  const Json* data = relayable(read) ? jsonObject(read.doc->members(), "data") : nullptr;
  return data ? jsonString(*data, "private_head") : "";
}

// ---- /api/v05/reading/position ----

struct PositionBody {
  std::int64_t page = 0;
  std::string sourceRevision, expectedHead;
};

void bindFields(RecordFields& fields, PositionBody& b) {
  fields.add("page", b.page).add("source_revision", b.sourceRevision).add("expected_head", b.expectedHead);
}

void handlePosition(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  if (!requireMethod(r, w, {"POST"})) return;
  PositionBody b;
  if (!readRelayBody(r, w, cap, b)) return;
  if (!validReadingPage(b.page)) return writeRelayRefusal(w, "无效的页码");
  const Json upstream{{"page", b.page},
                      {"source_revision", trimmed(b.sourceRevision)},
                      {"expected_head", readingHead(desk, b.expectedHead)}};
  writePhoneRelayReply(w, relayWrite(desk, kReadingPositionsPath, upstream, "desk-read-pos", 8s));
}

// ---- /api/v05/reading/annotation ----

struct AnnotationBody {
  std::string kind;
  std::int64_t page = 0;
  std::string sourceRevision, expectedHead, title, body, note;
};

void bindFields(RecordFields& fields, AnnotationBody& b) {
  fields.add("kind", b.kind)
      .add("page", b.page)
      .add("source_revision", b.sourceRevision)
      .add("expected_head", b.expectedHead)
      .add("title", b.title)
      .add("body", b.body)
      .add("note", b.note);
}

// The texts of an annotation of its kind, or the refusal when they are missing.
std::optional<std::string_view> addAnnotationTexts(Json& upstream, const std::string& kind, const AnnotationBody& b) {
  if (kind == "note") {
    const std::string title = trimmed(b.title);
    const std::string body = trimmed(b.body);
    if (title.empty() || body.empty()) return "阅读笔记需要填写标题与正文";
    upstream["title"] = title;
    upstream["body"] = body;
    return std::nullopt;
  }
  for (const std::string* text : {&b.note, &b.body, &b.title}) {
    if (std::string note = trimmed(*text); !note.empty()) {
      upstream["note"] = std::move(note);
      return std::nullopt;
    }
  }
  return "请写明哪里还不理解";
}

// The page goes on as sent, with no range check: the day service judges it.
void handleAnnotation(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  if (!requireMethod(r, w, {"POST"})) return;
  AnnotationBody b;
  if (!readRelayBody(r, w, cap, b)) return;
  std::string kind = toLowerUnicode(trimSpace(b.kind));
  if (kind == "question") kind = "unclear";
  if (kind != "note" && kind != "unclear") return writeRelayRefusal(w, "批注类型必须是笔记（note）或疑问（unclear）");
  Json upstream{{"kind", kind}, {"page", b.page}, {"source_revision", trimmed(b.sourceRevision)}};
  if (const auto refusal = addAnnotationTexts(upstream, kind, b)) return writeRelayRefusal(w, *refusal);
  upstream["expected_head"] = readingHead(desk, b.expectedHead);
  writePhoneRelayReply(w, relayWrite(desk, kReadingAnnotationsPath, upstream, "desk-read-ann", 8s));
}

// ---- /api/v05/reading/material ----

constexpr int kBoundReads = 12;
constexpr auto kBoundReadPause = 250ms;
constexpr auto kBindLimit = 15s;
constexpr std::size_t kBindTitleRunes = 80;

struct MaterialBody {
  std::string title, content, expectedRevision;
};

void bindFields(RecordFields& fields, MaterialBody& b) {
  fields.add("title", b.title).add("content", b.content).add("expected_revision", b.expectedRevision);
}

// The material document; nothing for a read that gave none.
std::optional<Json> readMaterial(Desktop& desk, std::chrono::milliseconds limit) {
  PhoneReply read = relayRead(desk, kReadingMaterialPath, limit);
  if (!relayable(read)) return std::nullopt;
  return dayDocumentAsIs(std::move(*read.doc));
}

std::string sourceRevisionOf(const Json& data) { return jsonString(data, "source_revision"); }

std::string currentTitleOf(const Json* data) {
  if (data == nullptr) return "";
  std::string title = jsonString(*data, "title");
  if (!title.empty()) return title;
  const Json* material = jsonObject(*data, "material");
  return material ? jsonString(*material, "title") : "";
}

// After a new binding the day service restarts and reads it; the first material document it
// gives is the reply. Nothing when it gave none within the reads.
std::optional<Json> restartWithNewBinding(Desktop& desk, const Config& cfg) {
  desk.phone().invalidatePhoneCSRF();
  desk.dayRuntime().stopV05Runtime({}, cfg);
  desk.dayRuntime().ensureV05Runtime({}, cfg);
  for (int read = 0; read < kBoundReads; ++read) {
    if (std::optional<Json> doc = readMaterial(desk, 4s)) return doc;
    std::this_thread::sleep_for(kBoundReadPause);
  }
  return std::nullopt;
}

struct ImportRequest {
  std::string title;     // as sent
  std::string content;   // line ends as LF
  std::string revision;  // the one the import names
};

// The bind and what follows it; true when it answered the request. A refusal without rebind
// answers; a rebind that failed, a binding kept, or a restarted service that gave no document
// leaves the import to go on as a new revision.
bool bindMaterial(Desktop& desk, ReplyWriter& w, const Config& cfg, const ImportRequest& in, bool rebind) {
  std::string title = readingTitleNormalForm(in.title);
  if (title.empty()) title = "共读读物";
  const ReadingBindInput input{.root = cfg.root,
                               .dayRoot = cfg.dayRoot,
                               .title = truncateRunes(title, kBindTitleRunes),
                               .content = in.content,
                               .opKey = mintOpKey("desk-read-init"),
                               .rebind = rebind};
  const ReadingBindOutcome bind = runReadingBind(desk.py(), cfg, input, kBindLimit);
  if (bind.kind == ReadingBindKind::failed) {
    if (rebind) return false;
    writeRelayRefusal(w, bind.reason);
    return true;
  }
  if (bind.kind == ReadingBindKind::kept) return false;
  const std::optional<Json> doc = restartWithNewBinding(desk, cfg);
  if (!doc) return false;
  writeJSON(w, 200, *doc);
  return true;
}

void postImport(Desktop& desk, ReplyWriter& w, const ImportRequest& in) {
  if (in.revision.empty()) return writeRelayRefusal(w, "缺少当前读物版本号（expected_revision），请刷新后重试");
  const Json upstream{{"content", in.content}, {"expected_revision", in.revision}};
  writePhoneRelayReply(w, relayWrite(desk, kReadingMaterialPath, upstream, "desk-read-imp", 10s));
}

void importMaterial(Desktop& desk, ReplyWriter& w, ImportRequest in) {
  const auto importing = desk.companionStores().lockReadingImports();
  const Config cfg = desk.config().current();
  const Json doc = readMaterial(desk, 5s).value_or(Json::object());
  const Json* data = jsonObject(doc, "data");
  if (in.revision.empty() && data) in.revision = sourceRevisionOf(*data);

  const std::string requested = readingTitleNormalForm(in.title);
  const std::string current = readingTitleNormalForm(currentTitleOf(data));
  const bool rebind = !requested.empty() && !current.empty() && requested != current && !trimSpace(cfg.dayRoot).empty();
  const bool unbound = jsonString(doc, "reason_code") == "READING_UNBOUND" ||
                       (in.revision.empty() && (!data || !jsonBool(*data, "available")));
  if (unbound || rebind) {
    if (bindMaterial(desk, w, cfg, in, rebind)) return;
    const std::optional<Json> again = readMaterial(desk, 5s);
    const Json* againData = again ? jsonObject(*again, "data") : nullptr;
    if (againData) in.revision = sourceRevisionOf(*againData);
  }
  postImport(desk, w, in);
}

void handleMaterial(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  if (!requireMethod(r, w, {"POST"})) return;
  MaterialBody b;
  if (!readRelayBody(r, w, cap, b)) return;
  std::string content = toLFLineEnds(b.content);
  if (trimSpace(content).empty()) return writeRelayRefusal(w, "读物正文不能为空");
  if (content.size() > kMaxReadingMaterialBytes) return writeRelayRefusal(w, "读物正文超过 24000 字节上限，请分段导入");
  importMaterial(desk, w, {.title = b.title, .content = std::move(content), .revision = trimmed(b.expectedRevision)});
}

}  // namespace

void registerReadingRoutes(PartnerRouteBindings& bindings) {
  bindRelay(bindings, "/api/v05/reading", handleReading);
  bindRelay(bindings, "/api/v05/reading/material", handleMaterial);
  bindRelay(bindings, "/api/v05/reading/position", handlePosition);
  bindRelay(bindings, "/api/v05/reading/annotation", handleAnnotation);
}

}  // namespace velkin
