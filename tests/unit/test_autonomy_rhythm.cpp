// The rhythm's answer as the before-talk gate reads it (what defers, the deferred document, the
// rhythm's guidance), the turn's guidance lines, how a reply ended, and where the companion's
// phone capability is read.
#include "conversation/talk/autonomy_rhythm.h"
#include "conversation/talk/phone_capability.h"
#include "support/fake_wsl_host.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// A reply without an error of its own; a failed call is spelled out with a text in the third
// member instead.
PhoneReply answer(Json doc, int status = 200) { return {std::move(doc), status, std::nullopt}; }

TEST(AutonomyRhythm, OnlyAWellFormedAnswerCarriesATurnDecision) {
  const Json decision = {{"delivery_mode", "DEFERRED_HOURS"}};
  const Json good = {{"ok", true}, {"data", {{"turn_decision", decision}}}};
  const PhoneReply well = answer(good);
  EXPECT_NE(rhythmTurnDecision(well), nullptr);
  // Each row spoils one condition: the status, the ok flag, the decision's type, its place under
  // data, and an error text beside an otherwise good document.
  const PhoneReply broken[] = {
      answer(good, 500),
      answer({{"ok", false}, {"data", {{"turn_decision", decision}}}}),
      answer({{"ok", true}, {"data", {{"turn_decision", "DEFERRED_HOURS"}}}}),
      answer({{"ok", true}, {"turn_decision", decision}}),
      {good, 200, std::string("timed out")},
  };
  for (const PhoneReply& r : broken) EXPECT_EQ(rhythmTurnDecision(r), nullptr) << (r.doc ? r.doc->members().dump() : "");

  EXPECT_TRUE(defersReply(decision));
  // The mode is matched exactly, with no trimming or change of case; a boolean or null does not
  // defer.
  for (const Json& mode : {Json("deferred_hours"), Json(" DEFERRED_HOURS"), Json(true), Json()}) {
    EXPECT_FALSE(defersReply({{"delivery_mode", mode}})) << mode;
  }
}

// Members the decision lacks, such as queued_at and reason_code, come out as null, and
// turn_guidance is left out. is_service_error is false even though the decision says true, so it
// is not copied.
TEST(AutonomyRhythm, TheDeferredDocumentCopiesTheRhythmsMembersInItsOrder) {
  const Json decision = {{"delivery_mode", "DEFERRED_HOURS"}, {"msg_id", "m-1"}, {"delay_minutes", 45},
                         {"status_line", "她在忙"}, {"deliver_after", nullptr}, {"turn_guidance", "x"},
                         {"is_service_error", true}};
  // The dumped text is compared because it also fixes the order of the members.
  EXPECT_EQ(dumpJson(deferredDocument(decision)),
            R"({"delivery_mode":"DEFERRED_HOURS","msg_id":"m-1","queued_at":null,"deliver_after":null,)"
            R"("delay_minutes":45,"reason_code":null,"status_line":"她在忙","is_service_error":false,"not_cold_war":true})");
  EXPECT_EQ(rhythmGuidance({{"turn_guidance", "  慢慢说  "}}), "慢慢说");
  EXPECT_EQ(rhythmGuidance({{"turn_guidance", 3}}), "");
  EXPECT_EQ(joinGuidanceLines({" a ", "", " \n", "b"}), "a\nb");
}

// The ending is judged after trimming, so "  你呢？  " still asks. A single "…" completes the turn,
// while "……" or "..." holds the thread; for the dash a single one is enough.
TEST(AutonomyRhythm, HowAReplyEnded) {
  const struct {
    const char* reply;
    const char* reason;
    bool hold;
  } cases[] = {
      {"你猜呢？", "ASKED_USER", true},  {"really?", "ASKED_USER", true}, {"然后……", "MID_TELLING", true},
      {"然后...", "MID_TELLING", true},   {"后来——", "MID_TELLING", true}, {"后来—", "MID_TELLING", true},
      {"好。", "COMPLETED_TURN", false}, {"嗯…", "COMPLETED_TURN", false}, {"  你呢？  ", "ASKED_USER", true},
  };
  for (const auto& c : cases) {
    const auto context = replyContextOf(c.reply);
    // context is dereferenced below, so an empty result has to end the test here.
    ASSERT_TRUE(context) << c.reply;
    EXPECT_EQ(context->reason, c.reason) << c.reply;
    EXPECT_EQ(context->holdThread, c.hold) << c.reply;
  }
  EXPECT_FALSE(replyContextOf(" \n "));
  // The limit counts characters, not bytes: the 36 Chinese characters take 108 bytes in UTF-8 and
  // must all survive, while the 40 letters before them are cut.
  const std::string longReply = std::string(40, 'a') + "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六";
  EXPECT_EQ(replyContextOf(longReply)->topicLabel, "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六")
      << "the last 36 characters";
}

// A Linux day folder is reached through the distro's share only when the profile is a Linux path
// too; with C:\p the answer is empty. A Windows folder works with either profile, and its slashes
// are turned.
TEST(PhoneCapability, WhereTheTokenIsRead) {
  const struct {
    const char* profile;
    const char* dayRoot;
    const char* path;
  } cases[] = {
      {"/root/.velkin", "  ", ""},
      {"/root/.velkin", "/root/.day/", "\\\\wsl.localhost\\Ubuntu\\root\\.day\\run\\phone-capability.json"},
      {"C:\\p", "D:\\day\\", "D:\\day\\run\\phone-capability.json"},
      {"/root/.velkin", "D:/day", "D:\\day\\run\\phone-capability.json"},
      {"C:\\p", "/root/.day", ""},
  };
  FakeWslHost wsl;
  for (const auto& c : cases) {
    Config cfg;
    cfg.distro = "Ubuntu";
    cfg.profile = c.profile;
    cfg.dayRoot = c.dayRoot;
    EXPECT_EQ(phoneCapabilityPath(wsl, cfg), c.path) << c.profile << " / " << c.dayRoot;
  }
}

TEST(PhoneCapability, OnlyAStringTokenOfAnObjectCounts) {
  const struct {
    const char* content;  // nullptr: no file
    const char* token;
  } cases[] = {
      {R"({"token":"  cap-1 "})", "cap-1"}, {nullptr, ""},          {"", ""},       {"not json", ""},
      {R"(["cap-1"])", ""},                 {R"({"token":7})", ""}, {"{}", ""},
  };
  for (const auto& c : cases) {
    // A new host for each row, so the row without a file cannot find the one an earlier row added.
    FakeWslHost wsl;
    Config cfg;
    cfg.distro = "Ubuntu";
    cfg.dayRoot = "/root/.day";
    if (c.content != nullptr) wsl.addFile("Ubuntu", "/root/.day/run/phone-capability.json", c.content);
    EXPECT_EQ(readSubjectPhoneCapabilityToken(wsl, cfg), c.token) << (c.content ? c.content : "no file");
  }
}

}  // namespace
}  // namespace velkin
