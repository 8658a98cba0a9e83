// The album and the camera over HTTP, against the stand-in day service (its built-in pictures: a
// PNG, a JPEG, a GIF, and photo-blank-frame with an empty body), with what it received read back
// from its journal.
#include "common/tokens.h"
#include "support/desktop_fixture.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <chrono>
#include <future>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// A 1 x 1 PNG.
constexpr const char* kDotPNG =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

// Holds a day service and a desktop server wired to it, so each test starts from its own pair.
// day_ has to stay declared before srv_, because the server is built with its port.
class Album {
 public:
  explicit Album(const Json& scenario = Json::object()) : srv_({.dayPort = day_.port()}) { day_.setScenario(scenario); }
  DaySim& day() { return day_; }
  DesktopServer& srv() { return srv_; }
  std::pair<int, Json> call(const std::string& method, const std::string& target, const std::string& body = "") {
    return srv_.requestJSON(method, target, body);
  }
  // Drops the HTTP status; tests that need it use call instead.
  Json post(const std::string& target, const Json& body) { return call("POST", target, dumpJson(body)).second; }
  // The id goes into the query unescaped on purpose, so that a test can send a raw slash as well
  // as a percent-escaped one.
  RawResponse image(const std::string& id) { return srv_.request("GET", "/api/v05/album/image?id=" + id); }
  std::vector<Json> received(const std::string& path) const { return day_.posted(path); }

 private:
  DaySim day_;
  DesktopServer srv_;
};

bool keyed(const Json& body, const std::string& prefix) {
  // The match covers the whole key: prefix, digits, then 20 lower-case hex digits. A missing key
  // reads as empty and fails. The prefix becomes part of the pattern, so it should hold no regex
  // characters.
  return RE2::FullMatch(body.value("operation_key", ""), prefix + "-\\d+-[0-9a-f]{20}");
}

// Repeats a whole string because the characters used take several bytes in UTF-8, which the fill
// constructor of std::string cannot repeat.
std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(AlbumImport, TheTypeIsCheckedBeforeTheDataAndTheRestIsTheDayServicesToJudge) {
  Album a;
  // The empty request is refused for its type although its data is missing too, which fixes the
  // order of the two checks. Upper case is refused inside a data URL, while the plain content_type
  // field accepts IMAGE/PNG further down.
  const struct {
    Json request;
    const char* refusal;
  } refused[] = {
      {Json::object(), "仅支持 PNG 或 JPEG 格式图片"},
      {{{"content_type", "image/png"}, {"data", "  "}}, "图片数据为空"},
      {{{"data_url", "data:IMAGE/PNG;base64,AAAA"}}, "仅支持 PNG 或 JPEG 格式图片"},
      {{{"content_type", "image/gif"}, {"data", "R0lGODlh"}}, "仅支持 PNG 或 JPEG 格式图片"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(a.post("/api/v05/album/import", c.request), (Json{{"ok", false}, {"reason", c.refusal}})) << c.request;
  }
  EXPECT_TRUE(a.received("/api/phone/album/images").empty());

  // A JPEG as a data URL of type image/jpg.
  const std::string jpeg = base64Encode(a.image("photo-bakery-window").body);
  const Json imported = a.post("/api/v05/album/import", {{"data_url", "data:image/jpg;base64," + jpeg},
                                                          {"caption", " " + repeated("光", 201) + " "}});
  EXPECT_EQ(imported["status"], "applied") << imported;
  // Base64 the desktop does not judge reaches the day service, which refuses it.
  const Json bad = a.post("/api/v05/album/import", {{"content_type", "IMAGE/PNG"}, {"data", "not base64!"}});
  EXPECT_EQ(bad["reason_code"], "BAD_IMAGE_DATA");

  const auto posts = a.received("/api/phone/album/images");
  ASSERT_EQ(posts.size(), 2u);
  // The operation key differs on every run, so it is compared with itself here and its shape is
  // checked separately. The caption loses its outer blanks first and is then cut from 201 to 200
  // characters; a cut by bytes would end far sooner, as each of these takes three. The type
  // image/jpg is sent on as image/jpeg.
  EXPECT_EQ(posts[0], (Json{{"caption", repeated("光", 200)}, {"content_type", "image/jpeg"}, {"data", jpeg},
                            {"operation_key", posts[0]["operation_key"]}}));
  EXPECT_TRUE(keyed(posts[0], "desk-album"));
  EXPECT_EQ(posts[1]["content_type"], "image/png");
  EXPECT_EQ(posts[1]["data"], "not base64!");
  // The request had no caption, yet the field is still sent, as an empty string.
  EXPECT_EQ(posts[1]["caption"], "");
}

TEST(AlbumImport, TheBodyMayReachTwelveMebibytes) {
  Album a;
  a.srv().setReplyTimeout(std::chrono::seconds(60));  // twelve mebibytes through a sanitizer build on a busy machine
  // The GIF type is chosen so that a body that is read in full is still refused by the desktop.
  // That tells the two sides of the cap apart without sending twelve mebibytes on to the day
  // service.
  const auto bodyOf = [](std::size_t size) {
    const std::string head = R"({"content_type":"image/gif","data":")";
    return head + std::string(size - head.size() - 2, 'A') + "\"}";
  };
  // 12582912 is 12 x 1024 x 1024. The 200 with the type refusal shows that the body was parsed,
  // while one byte more is answered as bad JSON.
  const auto [atCap, decoded] = a.call("POST", "/api/v05/album/import", bodyOf(12582912));
  EXPECT_EQ(atCap, 200);
  EXPECT_EQ(decoded["reason"], "仅支持 PNG 或 JPEG 格式图片");
  const auto [overCap, refused] = a.call("POST", "/api/v05/album/import", bodyOf(12582913));
  EXPECT_EQ(overCap, 400);
  EXPECT_EQ(refused, (Json{{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}}));
  EXPECT_EQ(a.call("GET", "/api/v05/album/import").first, 405);
  // The whole journal is checked and not just the album path, so none of the three requests may
  // have caused any call.
  EXPECT_TRUE(a.day().journal().empty());
}

TEST(AlbumImport, AnImportedPictureIsServedBack) {
  Album a;
  const Json imported = a.post("/api/v05/album/import", {{"content_type", "image/png"}, {"data", kDotPNG}, {"caption", "窗台"}});
  // This has to be fatal, as the next line reads the new picture's id out of the reply.
  ASSERT_EQ(imported["ok"], true) << imported;
  const std::string id = imported["data"]["image"]["artifact_id"];
  const RawResponse served = a.image(id);
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.header("content-type"), "image/png");
  EXPECT_EQ(served.body, base64Decode(kDotPNG).value());
}

TEST(AlbumImage, PicturesAndFailuresAsTheyAreServed) {
  Album a(Json{{"rules", {{{"path", "/api/phone/album/photo-broken/image"}, {"status", 500}, {"text", "boom"}},
                          {{"path", "/api/phone/album/photo-svg/image"}, {"text", "<svg/>"}, {"content_type", "image/svg+xml"}}}}});
  // Blanks around an id are trimmed, as the second row shows. A failure status from the day
  // service is passed on, as with 404 and 500, but an empty picture becomes 502.
  const struct {
    const char* id;
    int status;
    const char* type;
    const char* bodyStart;  // "" for a plain-text error
  } cases[] = {
      {"photo-seawall-dawn", 200, "image/png", "\x89PNG"},
      {"%20photo-seawall-dawn%20", 200, "image/png", "\x89PNG"},
      {"photo-bakery-window", 200, "image/jpeg", "\xff\xd8\xff"},
      {"photo-lighthouse-dot", 200, "image/png", "GIF89a"},  // any other type is served as PNG
      {"photo-svg", 200, "image/png", "<svg/>"},
      {"photo-missing", 404, "", ""},
      {"photo-broken", 500, "", ""},
      {"photo-blank-frame", 502, "", ""},  // a 200 with no picture is no picture
  };
  for (const auto& c : cases) {
    const RawResponse r = a.image(c.id);
    EXPECT_EQ(r.status, c.status) << c.id;
    EXPECT_EQ(r.header("x-content-type-options"), "nosniff") << c.id;
    // Error rows leave type and bodyStart empty; an empty bodyStart selects the other branch,
    // where type is not read.
    if (*c.bodyStart != '\0') {
      EXPECT_EQ(r.header("content-type"), c.type) << c.id;
      EXPECT_EQ(r.header("cache-control"), "private, max-age=300") << c.id;
      EXPECT_EQ(r.body.rfind(c.bodyStart, 0), 0u) << c.id;
    } else {
      EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8") << c.id;
      EXPECT_EQ(r.header("cache-control"), "no-store") << c.id;
      // The fixed line replaces whatever the day service said, so its "boom" does not reach the
      // caller.
      EXPECT_EQ(r.body, "image unavailable\n") << c.id;
    }
  }

  // Ids that may not reach a path never leave the desktop.
  const std::size_t asked = a.day().journal().size();
  // An inner blank is refused, whereas the outer ones in the table above were trimmed.
  for (const char* id : {"a/b", "a%2Fb", "..", "", "x%20y"}) {
    const RawResponse r = a.image(id);
    EXPECT_EQ(r.status, 400) << id;
    EXPECT_EQ(r.body, "invalid artifact id\n") << id;
    EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8") << id;
    EXPECT_EQ(r.header("x-content-type-options"), "nosniff") << id;
  }
  EXPECT_EQ(a.day().journal().size(), asked);

  a.day().stop();
  const RawResponse down = a.image("photo-seawall-dawn");
  EXPECT_EQ(down.status, 502);
  EXPECT_EQ(down.body, "image unavailable\n");
}

TEST(Camera, TheSceneIsCutToEightHundredAndThePictureJoinsTheAlbum) {
  Album a;
  // A scene of blanks and a line break counts as empty, and a caption does not make up for it.
  EXPECT_EQ(a.post("/api/v05/camera", {{"scene", " \n "}, {"caption", "x"}}),
            (Json{{"ok", false}, {"reason", "请填写想要拍摄的场景描述"}}));
  EXPECT_TRUE(a.received("/api/phone/camera").empty());

  const Json taken = a.post("/api/v05/camera", {{"scene", " " + repeated("雾", 801) + " "}, {"caption", " 海边 "}});
  ASSERT_EQ(taken["ok"], true) << taken;
  const auto posts = a.received("/api/phone/camera");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0], (Json{{"scene", repeated("雾", 800)}, {"caption", "海边"}, {"operation_key", posts[0]["operation_key"]}}));
  EXPECT_TRUE(keyed(posts[0], "desk-cam"));
  // Fetching the picture by the id in the camera's reply is what shows that it joined the album.
  const RawResponse picture = a.image(taken["data"]["image"]["artifact_id"]);
  EXPECT_EQ(picture.status, 200);
  EXPECT_EQ(picture.body.rfind("\x89PNG", 0), 0u);

  a.day().setScenario({{"camera_unavailable", true}});
  EXPECT_EQ(a.post("/api/v05/camera", {{"scene", "灯塔"}})["reason_code"], "CAMERA_UNAVAILABLE");
  a.day().stop();
  const Json down = a.post("/api/v05/camera", {{"scene", "灯塔"}});
  EXPECT_EQ(down["ok"], false);
  // With the day service gone there is no HTTP status to report, so the field is 0. The wording of
  // the reason is left open and only has to be present.
  EXPECT_EQ(down["http_status"], 0);
  EXPECT_FALSE(down.value("reason", "").empty());
}

// A camera request holds its worker while the picture is made; the desktop keeps answering.
TEST(Camera, WaitingPicturesLeaveTheOtherRoutesAnswering) {
  // The camera takes its time until the day service goes away.
  Album a(Json{{"rules", {{{"path", "/api/phone/camera"}, {"delay_ms", 600000}, {"json", {{"ok", true}}}}}}});
  a.srv().setReplyTimeout(60s);
  // Declared after the album, so the futures are destroyed first; a future from std::async waits
  // for its task, which still uses the album.
  std::vector<std::future<Json>> pictures;
  for (int i = 0; i < 6; ++i) {
    // The async policy is needed: a deferred task would not start before get(), and the wait below
    // would never see six requests. The index is captured by value because the loop goes on
    // changing it.
    pictures.push_back(std::async(std::launch::async, [&a, i] {
      return a.post("/api/v05/camera", {{"scene", "第 " + std::to_string(i) + " 张"}});
    }));
  }
  while (a.day().journal("/api/phone/camera").size() < pictures.size()) std::this_thread::sleep_for(20ms);
  // By now all six camera requests have reached the day service and are being held there.
  EXPECT_EQ(a.call("GET", "/api/health").first, 200);
  EXPECT_EQ(a.image("photo-seawall-dawn").status, 200);
  EXPECT_EQ(a.post("/api/v05/album/import", {{"content_type", "image/png"}, {"data", kDotPNG}})["ok"], true);
  // A zero wait only polls. With none of the six ready, the three answers above must have come
  // while every picture was still pending.
  for (auto& p : pictures) EXPECT_NE(p.wait_for(0s), std::future_status::ready);
  // Stopping the service has to come before get(), because it ends the held requests at once;
  // their delay is 600000 ms, or ten minutes.
  a.day().stop();
  for (auto& p : pictures) EXPECT_EQ(p.get()["http_status"], 0);
}

}  // namespace
}  // namespace velkin
