// The partner privacy filter: the three rules as tables of their edge cases, the two walks, and a
// fixed-seed property test whose oracle is a labelled list of key stems, not the rule itself.
#include "living/kit/privacy_filter.h"
#include "living/kit/subject_identity.h"
#include "support/fake_reply_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace velkin {
namespace {

TEST(PrivacyFilter, SubjectPrivateKeys) {
  // Most rules go by prefix, and the bare prefix counts: private_, solo_ and raw_ are private. The
  // exceptions are whole names only: private_space is shared but private_space_x is not, solo_talk
  // is shared but solo_talks is not. Other rules take a whole name, so diary_excerpt is private
  // and diary_excerpts is shared.
  const std::pair<const char*, bool> cases[] = {
      {"  Private_Notes ", true},     {"private_space", false},     {"PRIVATE_SPACE", false},
      {"private_text_included", false}, {"private_diary_isolated", false}, {"private_", true},
      {"private_space_x", true},      {"solo_talk", false},          {"solo_talks", true},
      {"solo_and_memory", false},     {"solo_partition_redacted", false}, {"solo_", true},
      {"internal_thoughts_today", true}, {"internal_thought", true}, {"internal_notes", false},
      {"internal_note", true},        {"internal_monologue", true}, {"internal_monologue_x", false},
      {"raw_", true},                 {"raw_prompt", true},          {"raw", false},
      {"sexual_seed", true},          {"sexual_seeds", false},       {"subject_only_note", true},
      {"subject_only", true},         {"subject", false},            {"secret_plan", true},
      {"secret", false},              {"diary_refs", true},          {"diary_ref", true},
      {"diary_excerpt", true},        {"diary_excerpts", false},     {"diary", false},
      {"operation_key", true},        {"OPERATION_KEY", true},       {"capability_token", true},
      {"capability", false},          {"", false},                   {"   ", false},
      {"\u3000secret_x\u00a0", true}, {"view", false},               {"private_count", true},
  };
  // Names are judged trimmed and without regard to case. The padding around secret_x is an
  // ideographic and a no-break space, which a trim for ASCII blanks would leave in place.
  for (const auto& [key, want] : cases) EXPECT_EQ(isSubjectPrivateKeyForPartner(key), want) << "[" << key << "]";
}

TEST(PrivacyFilter, V04PrivateKeys) {
  const std::array<std::string_view, 1> extra = {"mood_seed"};
  const struct {
    const char* key;
    // Whether the caller's extra names are passed in; mood_seed is private only then, and only as
    // a whole name.
    bool withExtra;
    bool want;
  } cases[] = {
      {"private_space", false, true},        {"partner_affinity_score", false, true},
      {"soil_moisture_pct", false, true},    {"moisture_pct", false, false},
      {"internal_anything", false, true},    {"old_diary_refs_list", false, true},
      {"raw_prompt", false, true},           {"raw_other", false, false},
      {"unredacted_payload", false, true},   {"subject_note", false, true},
      {"secret_note", false, true},          {"secret_plan", false, false},
      {" Mood_Seed ", true, true},           {" Mood_Seed ", false, false},
      {"mood", true, false},                 {"", false, false},
  };
  for (const auto& c : cases) {
    // Both branches are spelled out as spans because the two sides of the conditional need a
    // common type.
    const auto set = c.withExtra ? std::span<const std::string_view>(extra) : std::span<const std::string_view>();
    // This rule and the one above disagree on purpose-made cases: private_space is private here
    // and shared there, secret_plan the other way round. One cannot stand in for the other.
    EXPECT_EQ(isV04PrivateKeyName(c.key, set), c.want) << c.key << " extra=" << c.withExtra;
  }
}

TEST(PrivacyFilter, V08PrivateEntries) {
  // Only a real boolean marks an entry, so the text "true" and the number 0 do not. A flag that is
  // absent is not taken as false, or the empty object would be private. A list is no entry itself,
  // even when it holds a private one.
  const std::pair<Json, bool> cases[] = {
      {{{"visibility", "  Partner_Hidden "}}, true},
      {{{"visibility", "solo_only"}}, true},
      {{{"visibility", "shared"}}, false},
      {{{"shared", false}}, true},
      {{{"shared_with_partner", false}}, true},
      {{{"public", false}}, true},
      {{{"public", true}}, false},
      {{{"private", "true"}}, false},
      {{{"private", true}}, true},
      {{{"is_private", true}}, true},
      {{{"private_only", true}}, true},
      {{{"shared", 0}}, false},
      {Json::object(), false},
      {nullptr, false},
      {Json::array({Json{{"private", true}}}), false},
  };
  for (const auto& [entry, want] : cases) EXPECT_EQ(v08IsPrivateEntry(entry), want) << entry.dump();
}

// Builds objects nested under "n", wrapping from the inside out. chain(70) has objects at levels 0
// to 69 and "leaf" at level 70.
Json chain(int levels) {
  Json value = "leaf";
  for (int i = 0; i < levels; ++i) value = Json{{"n", value}};
  return value;
}

// The value at `level` of a chain built by chain(): level 0 is the top.
template <class J>
J& chainAt(J& top, int level) {
  // A pointer, since a reference could not be moved on to the next level. J may be const or not,
  // so the same helper reads results and plants members.
  J* at = &top;
  for (int i = 0; i < level; ++i) at = &at->at("n");
  return *at;
}

TEST(PrivacyFilter, SubjectPrivateWalk) {
  const struct {
    const char* name;
    Json in;
    Json out;
  } cases[] = {
      {"nested",
       {{"a", {{"private_x", 1}, {"b", Json::array({{{"raw_y", 2}, {"c", 3}}})}}}},
       {{"a", {{"b", Json::array({{{"c", 3}}})}}}}},
      {"elements are never dropped", Json::array({{{"operation_key", "k"}}, nullptr, 5}),
       Json::array({Json::object(), nullptr, 5})},
      {"keys keep their spelling", {{" View ", 1}, {"Private_Space", 2}, {"SECRET_X", 3}},
       {{" View ", 1}, {"Private_Space", 2}}},
      {"scalars pass", "text", "text"},
      {"null stays null", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const Json kept = c.in;
    // The value is named and const here, a temporary in the second call below. Both ways have to
    // give the same result, and only the temporary may be taken apart.
    EXPECT_EQ(scrubPartnerSubjectPrivacyDeepDepth(kept, 0), c.out) << c.name;
    EXPECT_EQ(kept, c.in) << c.name << ": a kept value is left as it was";
    EXPECT_EQ(scrubPartnerSubjectPrivacyDeepDepth(Json(c.in), 0), c.out) << c.name << ", handed over";
  }

  const Json deep = chain(70);
  const Json walked = scrubPartnerMapDeep(deep);
  // The limit is inclusive: level 64 is still walked and keeps its member n, whose value at level
  // 65 is replaced by null.
  EXPECT_TRUE(chainAt(walked, 64).is_object()) << "level 64 kept";
  EXPECT_TRUE(chainAt(walked, 65).is_null()) << "level 65 nulled";
  // Past the limit even a plain string becomes null, so nothing unexamined gets through. At 64 the
  // number below still passes.
  EXPECT_EQ(scrubPartnerSubjectPrivacyDeepDepth("x", 65), nullptr);
  EXPECT_EQ(scrubPartnerSubjectPrivacyDeepDepth(7, 64), 7);
}

// Entries the day service marks as the companion's alone go wherever they stand below the reply;
// hidden, private or unshared entries are the family scrubbers' to judge.
TEST(PrivacyFilter, SubjectOnlyEntriesGo) {
  const struct {
    const char* name;
    Json in;
    Json out;
  } cases[] = {
      {"a member marked by scope", {{"a", {{"scope", "subject_only"}, {"text", "t"}}}, {"b", 1}}, {{"b", 1}}},
      {"elements marked by visibility, any case and padding",
       {{"items", Json::array({{{"visibility", " Subject_Only "}, {"t", 1}}, {{"id", 2}}, 3})}},
       {{"items", Json::array({{{"id", 2}}, 3})}}},
      {"marked by a true flag", {{"list", Json::array({{{"subject_only", true}}, {{"subject_only", false}, {"id", 1}}})}},
       {{"list", Json::array({{{"id", 1}}})}}},
      {"member names compared trimmed and in any case", {{"e", {{" Scope ", "SUBJECT_ONLY"}}}, {"f", {{"VISIBILITY", "subject_only"}}}},
       Json::object()},
      {"a flag that is no boolean marks nothing", {{"e", {{"subject_only", "true"}, {"id", 1}}}}, {{"e", {{"id", 1}}}}},
      {"other values mark nothing",
       {{"e", {{"scope", "shared"}}}, {"f", {{"visibility", "hidden"}}}, {"g", {{"visibility", "private"}}},
        {"h", {{"scope", "subject_only_x"}}}, {"i", {{"visibility", 7}}}},
       {{"e", {{"scope", "shared"}}}, {"f", {{"visibility", "hidden"}}}, {"g", {{"visibility", "private"}}},
        {"h", {{"scope", "subject_only_x"}}}, {"i", {{"visibility", 7}}}}},
      {"deep in lists", {{"a", Json::array({Json::array({{{"b", {{"c", {{"scope", "subject_only"}}}, {"d", 1}}}}})})}},
       {{"a", Json::array({Json::array({{{"b", {{"d", 1}}}}})})}}},
      {"the reply itself is no entry", {{"ok", true}, {"scope", "subject_only"}}, {{"ok", true}, {"scope", "subject_only"}}},
  };
  for (const auto& c : cases) {
    // Depth 0 means that the value is the reply itself. That is why the last case keeps its scope
    // mark and all its members.
    EXPECT_EQ(scrubPartnerSubjectPrivacyDeepDepth(c.in, 0), c.out) << c.name;
    EXPECT_EQ(scrubPartnerSubjectPrivacyDeepDepth(Json(c.in), 0), c.out) << c.name << ", handed over";
  }
  // The same shape at depth 1 is an entry. There is no parent here to drop it from, so null is
  // returned instead.
  EXPECT_EQ(scrubPartnerSubjectPrivacyDeepDepth(Json{{"scope", "subject_only"}, {"t", 1}}, 1), nullptr)
      << "an entry walked on its own";

  FakeReplyWriter w;
  writePartnerV07JSON(w, 200, Json{{"ok", true}, {"data", {{"notes", Json::array({{{"scope", "subject_only"}}})}}}});
  // The list stays, empty, so a reader still finds the member it expects.
  EXPECT_EQ(Json::parse(w.body), (Json{{"ok", true}, {"data", {{"notes", Json::array()}}}}));
}

// A route's kept names pass the key rule at any depth; everything else is walked as ever.
TEST(PrivacyFilter, KeptNamesOfOneRoute) {
  // Names on the route's list are compared without regard to case, so Operation_Key is kept too,
  // in the spelling it came with.
  const std::array<std::string_view, 1> kept = {"operation_key"};
  Json reply = {{"items", Json::array({{{"id", ""}, {"Operation_Key", "k-1"}, {"private_note", "p"}},
                                       {{"scope", "subject_only"}, {"operation_key", "k-2"}}})},
                {"operation_key", "k-0"}};
  scrubPartnerReplyInPlace(reply, kept);
  // The second item goes as a whole: a kept name saves its member from the key rule, not the
  // marked entry around it.
  EXPECT_EQ(reply, (Json{{"items", Json::array({{{"id", ""}, {"Operation_Key", "k-1"}}})}, {"operation_key", "k-0"}}));

  // The list of kept names is left out here, and the walk works on the order-keeping document type
  // as well.
  OrderedJson ordered = OrderedJson::parse(R"({"z":1,"secret_x":2,"a":{"raw_y":3,"m":4},"b":[{"visibility":"subject_only"}]})");
  scrubPartnerReplyInPlace(ordered);
  EXPECT_EQ(ordered.dump(), R"({"z":1,"a":{"m":4},"b":[]})") << "members keep their order";
}

TEST(PrivacyFilter, V08Filter) {
  // Three members go by name: hidden_note, Unshared_Count in spite of its capitals, and
  // private_count. The other removals are entries: secret_room with its private visibility and the
  // list element with is_private.
  const Json in = {{"hidden_note", 1},
                   {"Unshared_Count", 2},
                   {"private_count", 3},
                   {"private_total", 4},
                   {"hidden", 5},
                   {"secret_room", {{"visibility", "private"}}},
                   {"room", {{"visibility", "shared"}}},
                   {"items", Json::array({{{"is_private", true}}, {{"id", "a"}}, 7})}};
  // private_total and hidden stay: this filter does not treat each name that begins with private_
  // as private, and the bare word hidden is not enough.
  const Json want = {{"private_total", 4},
                     {"hidden", 5},
                     {"room", {{"visibility", "shared"}}},
                     {"items", Json::array({{{"id", "a"}}, 7})}};
  EXPECT_EQ(v08FilterPrivateDeepDepth(in, 0), want);
  EXPECT_TRUE(in.contains("hidden_note")) << "a kept value is left as it was";
  // The temporary copy may be filtered in place; the result has to match the one made from the
  // kept value.
  EXPECT_EQ(v08FilterPrivateDeepDepth(Json(in), 0), want) << "handed over";
  EXPECT_EQ(v08FilterPrivateDeepDepth(nullptr, 0), nullptr);

  Json deep = chain(70);
  chainAt(deep, 66)["hidden_x"] = 1;  // below the limit: left as it is
  // Planted within the limit, as the counterpart to the one at level 66, so that a filter that did
  // nothing at all would fail too.
  chainAt(deep, 3)["hidden_x"] = 1;
  const Json filtered = v08FilterPrivateDeepDepth(deep, 0);
  EXPECT_FALSE(chainAt(filtered, 3).contains("hidden_x"));
  EXPECT_TRUE(chainAt(filtered, 66).contains("hidden_x"));
  // Unlike the partner walk, which nulls what lies past its limit, this filter keeps the deep part
  // of the document down to the leaf.
  EXPECT_EQ(chainAt(filtered, 70), "leaf");
}

TEST(PrivacyFilter, WriterWalksTheWholeReply) {
  FakeReplyWriter w;
  // An error reply is walked like any other: diary_excerpt goes although the status is 403.
  writePartnerV07JSON(w, 403, Json{{"ok", false}, {"reason", "x"}, {"data", {{"diary_excerpt", "d"}, {"a", 1}}}});
  EXPECT_EQ(w.status, 403);
  EXPECT_EQ(w.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(Json::parse(w.body), (Json{{"ok", false}, {"reason", "x"}, {"data", {{"a", 1}}}}));
}

// ---- property test ----

struct LabelledKey {
  // The plain lower-case name; KeyMaker turns it into the spellings that go into documents.
  const char* stem;
  // The answer expected for each spelling of the stem, since case and padding do not change what a
  // name means to the rule.
  bool isPrivate;
};

// Written independently of the rule: which member names the partner must never see.
constexpr LabelledKey kLabelledKeys[] = {
    {"private_notes", true},        {"private_space", false},      {"private_text_included", false},
    {"private_diary_isolated", false}, {"solo_walk", true},         {"solo_talk", false},
    {"solo_and_memory", false},     {"solo_partition_redacted", false}, {"internal_note", true},
    {"internal_notes", false},      {"internal_monologue", true},  {"internal_thought_log", true},
    {"raw_prompt", true},           {"sexual_seed", true},         {"subject_only_memo", true},
    {"secret_key", true},           {"secret", false},             {"diary_refs", true},
    {"diary_excerpt", true},        {"diary", false},              {"operation_key", true},
    {"capability_token", true},     {"capability", false},         {"book_title", false},
    {"kettle", false},              {"keepsake", false},           {"status", false},
};

// Four of these are not the plain ASCII space, and three lie outside ASCII, so a trim that knows
// only ASCII would leave a private name unrecognised.
constexpr const char* kWhiteSpace[] = {" ", "\t", "\u3000", "\u00a0", "\u2003", "\n"};

class KeyMaker {
 public:
  // Keeps a reference, so the generator has to outlive the maker, and each draw moves on the one
  // sequence that the test seeds.
  explicit KeyMaker(std::mt19937& rng) : rng_(rng) {}

  // A spelling of the stem in random case, some "k"s as the Kelvin sign, padded with white space.
  std::string spell(const char* stem) {
    std::string key = pad();
    for (const char* c = stem; *c != '\0'; ++c) {
      // The Kelvin sign lower-cases to an ordinary k. A rule that folded only ASCII would miss
      // secret_key spelled with it, and would also fail to exempt solo_talk.
      if (*c == 'k' && coin(4)) {
        key += "\u212A";
      } else {
        // Only a to z are shifted; the arithmetic would turn an underscore into another character
        // and so change the name.
        key.push_back(coin(2) && *c >= 'a' && *c <= 'z' ? static_cast<char>(*c - 'a' + 'A') : *c);
      }
    }
    return key + pad();
  }
  // True once in oneIn draws on average, so coin(2) is an even chance.
  bool coin(int oneIn) { return std::uniform_int_distribution<int>(0, oneIn - 1)(rng_) == 0; }
  // n itself can come up, which is why callers that pick an index pass the size less one.
  int upTo(int n) { return std::uniform_int_distribution<int>(0, n)(rng_); }

 private:
  std::string pad() {
    std::string out;
    // Zero to two blanks on each side, so unpadded spellings occur as well.
    for (int i = upTo(2); i > 0; --i) out += kWhiteSpace[upTo(std::size(kWhiteSpace) - 1)];
    return out;
  }
  std::mt19937& rng_;
};

// A random document; `labels` records whether each spelling is private.
Json randomDocument(KeyMaker& keys, std::map<std::string, bool>& labels, int depth, int maxDepth) {
  // The depth bound guarantees an end; one time in six a branch stops earlier with a scalar, which
  // may happen at the top too.
  if (depth >= maxDepth || keys.coin(6)) return keys.coin(2) ? Json("v") : Json(depth);
  if (keys.coin(3)) {
    Json array = Json::array();
    // A list may come out empty, while an object below makes one to four draws.
    for (int i = keys.upTo(3); i > 0; --i) array.push_back(randomDocument(keys, labels, depth + 1, maxDepth));
    return array;
  }
  Json object = Json::object();
  for (int i = 1 + keys.upTo(3); i > 0; --i) {
    const LabelledKey& label = kLabelledKeys[keys.upTo(std::size(kLabelledKeys) - 1)];
    const std::string key = keys.spell(label.stem);
    // The same spelling can be drawn twice, but no two stems become equal once trimmed and
    // lower-cased, so a repeated entry gets the same label. In the object the later value replaces
    // the earlier one.
    labels[key] = label.isPrivate;
    object[key] = randomDocument(keys, labels, depth + 1, maxDepth);
  }
  return object;
}

// Goes through the input and the scrubbed output side by side; level has to count just as the walk
// counts its depth.
void expectScrubbed(const Json& in, const Json& out, const std::map<std::string, bool>& labels, int level,
                    std::string path) {
  if (level > kPartnerWalkMaxDepth) {
    EXPECT_TRUE(out.is_null()) << path;
    return;
  }
  if (in.is_object()) {
    // A failed ASSERT leaves only this call, so the callers go on checking the neighbouring
    // branches.
    ASSERT_TRUE(out.is_object()) << path;
    for (const auto& [key, value] : in.items()) {
      // at() throws for an unlabelled name, so whoever adds a member to a document must record its
      // label too.
      if (labels.at(key)) {
        // There is nothing to descend into: a private member takes its whole value with it.
        EXPECT_FALSE(out.contains(key)) << "private key survived at " << path << "/" << key;
      } else {
        ASSERT_TRUE(out.contains(key)) << "shared key lost at " << path << "/" << key;
        expectScrubbed(value, out.at(key), labels, level + 1, path + "/" + key);
      }
    }
    EXPECT_LE(out.size(), in.size()) << path;
  } else if (in.is_array()) {
    ASSERT_TRUE(out.is_array()) << path;
    // Lengths must be equal because no stem is a mark such as scope or visibility, so no generated
    // element is a subject-only entry that the walk would remove. This also keeps the indexing
    // below in range.
    ASSERT_EQ(out.size(), in.size()) << path;
    for (std::size_t i = 0; i < in.size(); ++i) expectScrubbed(in[i], out[i], labels, level + 1, path + "/" + std::to_string(i));
  } else {
    EXPECT_EQ(in, out) << path;
  }
}

TEST(PrivacyFilter, NoPrivateKeySurvivesAnySpelling) {
  // A fixed seed repeats the same documents on each run with the same standard library, so a
  // failing round can be reproduced.
  std::mt19937 rng(20240611);
  KeyMaker keys(rng);
  for (int round = 0; round < 300; ++round) {
    // Fresh labels for each round; a map shared between rounds would only grow.
    std::map<std::string, bool> labels;
    Json doc = randomDocument(keys, labels, 0, 6);
    // Every tenth document hangs below a spine of 70 levels, past the depth limit.
    if (round % 10 == 0) {
      Json spine = doc;
      // Each pass wraps what exists so far, so the last pass makes the top level and the random
      // document ends up at level 70.
      for (int i = 0; i < 70; ++i) {
        const LabelledKey& label = kLabelledKeys[keys.upTo(std::size(kLabelledKeys) - 1)];
        const std::string key = keys.spell(label.stem);
        labels[key] = label.isPrivate;
        // A shared member beside each spine key gives the check something that must survive at a
        // level whose spine key is private.
        const std::string sibling = keys.spell("status");
        labels[sibling] = false;
        spine = Json{{key, spine}, {sibling, i}};
      }
      doc = spine;
    }
    SCOPED_TRACE("round " + std::to_string(round));
    // Both sides start at 0, so the check expects null at exactly the levels where the walk writes
    // it.
    expectScrubbed(doc, scrubPartnerSubjectPrivacyDeepDepth(doc, 0), labels, 0, "");
  }
}

TEST(SubjectIdentity, PronounAndDisplayName) {
  const struct {
    const char* name;
    const char* pronoun;
    const char* wantPronoun;
    const char* wantDisplay;
  } cases[] = {
      {"TA", "她", "她", "她"},     {"  ", " ", "TA", "TA"},  {"岚", " 他 ", "他", "岚"},
      {" 岚 ", "", "TA", "岚"},     {"TA", "", "TA", "TA"},   {"ta", "她", "她", "ta"},
  };
  for (const auto& c : cases) {
    // Both values are trimmed, and a blank one counts as TA, which means not set. Without a name
    // the pronoun stands in: TA with 她 displays 她. The comparison with TA minds case, so "ta" is a
    // real name.
    const SubjectIdentity id{c.name, c.pronoun};
    EXPECT_EQ(subjectPronounOf(id), c.wantPronoun) << c.name << "/" << c.pronoun;
    EXPECT_EQ(subjectDisplayNameOf(id), c.wantDisplay) << c.name << "/" << c.pronoun;
  }
}

}  // namespace
}  // namespace velkin
