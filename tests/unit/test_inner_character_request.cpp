// The character route's own operations: how a body decodes, and what each operation sends to
// the day service or which sentence refuses it, as tables of body -> request or refusal.
#include "features/inner/character_request.h"

#include "support/fake_reply_writer.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// Follows a request body through the steps of the character route: it is decoded, its operation is
// looked up by name, and that operation rebuilds it into the JSON for the day service or refuses
// it with a sentence. A body of the wrong shape ends at the first step, while a well-formed one
// with unusable values is refused only at the last. This helper does the decoding for the tests
// and drops the reply writer, so they see whether decoding worked but not what was answered. The
// last test covers the pack taken from a decoded request for the identity sync.
std::optional<CharacterRequest> read(const std::string& body) {
  Request r;
  r.method = "POST";
  r.body = body;
  FakeReplyWriter w;
  return readCharacterRequest(w, r, 262144);
}

// Counts copies, not bytes: 40 copies of 晴 are 40 characters but 120 bytes in UTF-8, which is what
// the length limits are tried with.
std::string repeated(const char* text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// A row is built by member order, so a new member belongs at the end or both builders below must
// change. The refusal is compared only when sent is null, the module only when it is not.
struct OpCase {
  std::string body;
  Json sent;                // the request for the day service; null when refused
  const char* refusal = "";
  CharacterModule module = CharacterModule::Pack;
};

OpCase sends(std::string body, Json sent, CharacterModule module = CharacterModule::Pack) {
  return {std::move(body), std::move(sent), "", module};
}
OpCase refuses(std::string body, const char* sentence) { return {std::move(body), nullptr, sentence}; }

TEST(CharacterRequest, EachOperationSendsWhatItAllows) {
  const std::string name40 = repeated("晴", 40);
  const Json action = {{"action", "update_identity"}};
  // Takes the members by value and adds the action, so a row lists only what differs. The action
  // is update_identity even for the row whose op is UPDATE_PACK.
  const auto identity = [&action](Json members) {
    members.update(action);
    return members;
  };
  const CharacterModule sensory = CharacterModule::Sensory;
  // The rows come in pairs around each limit, such as 40 and 41 characters. Missing, null, blank
  // and {} all count as nothing to update, but an empty list is a value and is sent. Blank list
  // entries and accessories without a usable kind or label are dropped. The accessory limit is
  // checked before that: two good ones and a third with a blank label are still refused. The note
  // is counted after trimming, so 140 characters between spaces pass. A blank op gives way to
  // action.
  const std::vector<OpCase> cases = {
      sends(R"({"op":" UPDATE_PACK ","display_name":"  小满 ","extra":1})", identity({{"display_name", "小满"}})),
      sends(R"({"op":"update_identity","display_name":")" + name40 + R"("})", identity({{"display_name", name40}})),
      refuses(R"({"op":"update_identity","display_name":")" + name40 + R"(晴"})", "显示名请控制在 40 字以内"),
      sends(R"({"op":"update_identity","pronouns":"abcdefghijklmnop"})", identity({{"pronouns", "abcdefghijklmnop"}})),
      refuses(R"({"op":"update_identity","pronouns":"abcdefghijklmnopq"})", "代词请控制在 16 字以内"),
      sends(R"({"op":"update_identity","subject_calls_user":[]})", identity({{"subject_calls_user", Json::array()}})),
      sends(R"({"op":"update_identity","subject_calls_user":[" 你 ",""," ",null],"user_calls_subject":["晴"]})",
            identity({{"subject_calls_user", {"你"}}, {"user_calls_subject", {"晴"}}})),
      refuses(R"({"op":"update_identity"})", "请至少填写一项要更新的角色身份、感官偏好或随身配饰"),
      refuses(R"({"op":"update_identity","display_name":" ","sensory_preferences":{},"subject_calls_user":null})",
              "请至少填写一项要更新的角色身份、感官偏好或随身配饰"),
      sends(R"({"op":"update_identity","sensory_preferences":{"noise_sensitivity":"high"}})",
            identity({{"sensory_preferences", {{"noise_sensitivity", "high"}}}})),
      sends(R"({"op":"update_identity","has_accessories":true})", identity({{"everyday_accessories", Json::array()}})),
      sends(R"({"op":"update_identity","everyday_accessories":[{"kind":" HEADPHONES ","label":" 耳机 "},)"
            R"({"kind":"scarf","label":" "}]})",
            identity({{"everyday_accessories", {{{"kind", "headphones"}, {"label", "耳机"}, {"mode", "wear"}}}}})),
      sends(R"({"op":"update_identity","everyday_accessories":[{"kind":"glasses","label":"眼镜","mode":" Stowed ",)"
            R"("note":" 起风时 "},{"kind":5,"label":"x"}]})",
            identity({{"everyday_accessories",
                       {{{"kind", "glasses"}, {"label", "眼镜"}, {"mode", "stowed"}, {"note", "起风时"}}}}})),
      refuses(R"({"op":"update_identity","display_name":"晴","everyday_accessories":[{"kind":"a","label":"1"},)"
              R"({"kind":"b","label":"2"},{"kind":"c","label":" "}]})",
              "随身配饰最多同时配置 2 件"),
      sends(R"({"op":"select_preset","preset_id":" HARU "})",
            {{"action", "select_preset"}, {"preset_id", "haru"}, {"seed_siblings", true}}),
      sends(R"({"action":"apply_preset","preset_id":"sola"})",
            {{"action", "select_preset"}, {"preset_id", "sola"}, {"seed_siblings", true}}),
      refuses(R"({"op":"select_preset","preset_id":"  "})", "请选择要切换的角色包预设"),
      sends(R"({"op":"apply_custom_pack","pack":{"kind":"k","n":[1]}})",
            {{"action", "apply_custom_pack"}, {"pack", {{"kind", "k"}, {"n", {1}}}}, {"seed_siblings", true}}),
      refuses(R"({"op":"apply_custom_pack","pack":{}})", "请粘贴有效的角色包 JSON 对象"),
      refuses(R"({"op":"apply_custom_pack"})", "请粘贴有效的角色包 JSON 对象"),
      sends(R"({"op":"leave_sensory_note","text":" )" + repeated("风", 140) + R"( "})",
            {{"action", "leave_sensory_note"}, {"text", repeated("风", 140)}}, sensory),
      refuses(R"({"op":"leave_sensory_note","text":")" + repeated("风", 141) + R"("})", "留言请控制在 140 字以内"),
      refuses(R"({"op":"leave_sensory_note","text":"  "})", "请写下一句环境或感官贴心留言"),
      sends(R"({"op":" ","action":"Clear_Sensory_Notes","note_id":"n"})", {{"action", "clear_sensory_notes"}}, sensory),
      sends(R"({"op":"remove_sensory_note","note_id":" note-1 "})",
            {{"action", "remove_sensory_note"}, {"note_id", "note-1"}}, sensory),
      refuses(R"({"op":"remove_sensory_note"})", "请指定要移除的留言编号"),
      sends(R"({"OP":"select_preset","Preset_ID":"tavik"})",
            {{"action", "select_preset"}, {"preset_id", "tavik"}, {"seed_siblings", true}}),
  };
  for (const OpCase& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 80));
    const std::optional<CharacterRequest> request = read(c.body);
    ASSERT_TRUE(request.has_value());
    // The lookup matches exact lower-case names, so characterOperation has to trim and lower the
    // name first.
    const CharacterOp* op = findCharacterOp(characterOperation(*request));
    ASSERT_NE(op, nullptr);
    const Result<Json> sent = op->rebuild(*request);
    // A refused body must still decode and find its operation; only the rebuild may fail.
    if (c.sent.is_null()) {
      ASSERT_FALSE(sent.ok());
      EXPECT_EQ(sent.error(), c.refusal);
      continue;
    }
    ASSERT_TRUE(sent.ok()) << sent.error();
    EXPECT_EQ(*sent, c.sent);
    EXPECT_EQ(op->module, c.module);
  }
}

// A pack given as text, a number inside a list of names or a second value after the object fails
// the whole body, even when the op is valid.
TEST(CharacterRequest, BodiesOfTheWrongShapeDoNotDecode) {
  for (const std::string body : {
           R"({"op":"apply_custom_pack","pack":"{\"kind\":\"k\"}"})",
           R"({"op":"update_identity","sensory_preferences":[1]})",
           R"({"op":"update_identity","everyday_accessories":{"kind":"watch"}})",
           R"({"op":"update_identity","everyday_accessories":["watch"]})",
           R"({"op":"update_identity","subject_calls_user":[1]})",
           R"({"op":"update_identity","has_accessories":"true"})",
           R"({"op":5})",
           R"({"op":"select_preset"} {})",
           R"([{"op":"select_preset"}])",
           "",
       }) {
    EXPECT_FALSE(read(body).has_value()) << body;
  }
  const std::optional<CharacterRequest> nulls =
      read(R"({"op":"update_identity","pack":null,"everyday_accessories":[null],"sensory_preferences":null})");
  ASSERT_TRUE(nulls.has_value()) << "null leaves a member unset; a null accessory is left out";
  EXPECT_FALSE(nulls->pack.has_value());
  // Decoding keeps the null entry in the list as it came.
  EXPECT_EQ(*nulls->everydayAccessories, Json::array({nullptr}));
}

TEST(CharacterRequest, OnlyTheRoutesOwnOperationsAreKnown) {
  for (const char* name : {"export_pack", "import_pack", "attest_character_pack", "", "UPDATE_IDENTITY"}) {
    EXPECT_EQ(findCharacterOp(name), nullptr) << name;
  }
  // Adding or removing an operation has to change this count.
  EXPECT_EQ(characterOps().size(), 8u);
}

// A pack with members wins outright: 「晴」 is taken and the 「空」 beside it is not merged in. With an
// empty or missing pack, the body's own display_name and pronouns form one, trimmed and without
// blanks.
TEST(CharacterRequest, ThePackTheIdentitySyncStartsFrom) {
  const struct {
    std::string body;
    Json pack;
  } cases[] = {
      {R"({"pack":{"display_name":"晴"},"display_name":"空"})", {{"display_name", "晴"}}},
      {R"({"pack":{},"display_name":" 空 ","pronouns":" "})", {{"display_name", "空"}}},
      {R"({"display_name":"空","pronouns":"TA"})", {{"display_name", "空"}, {"pronouns", "TA"}}},
      {R"({"op":"select_preset"})", Json::object()},
  };
  for (const auto& c : cases) EXPECT_EQ(characterRequestPack(*read(c.body)), c.pack) << c.body;
}

}  // namespace
}  // namespace velkin
