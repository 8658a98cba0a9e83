// Plain words of the partner turned into the day service's actions before a chat turn: consent to
// or refusal of a scene the companion proposed, the resumption of a paused scene, and the repair
// of a quarrel or a low mood (an apology, a gift, comfort).
//
// The decisions are pure: what the message says (readNaturalIntent), and the posts it makes
// against the adult-intimacy document and the emotional-tension document. The I/O shell reads the
// two documents only when a phrase matched, posts, and never judges a post's reply. A message of
// more than 160 characters, or one that says nothing after normalising, makes no post at all.
#pragma once

#include "common/json.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_types.h"

#include <optional>
#include <string_view>
#include <vector>

namespace velkin {

// What the message says, each phrase table tested on the normalised text (negation-aware but for
// the refusals, which are plain substrings).
struct NaturalIntent {
  bool consent = false;
  bool refusal = false;
  bool resume = false;
  bool apology = false;
  bool gift = false;
  bool comfort = false;
  bool leaveBe = false;  // comfort by staying quietly near ("安静陪", "陪你待一会儿")

  bool answersPermit() const { return consent != refusal || resume; }
  bool repairs() const { return apology || gift || comfort; }
};

// None when the normalised message is empty or longer than 160 characters.
std::optional<NaturalIntent> readNaturalIntent(std::string_view message);

// The scene permit the partner's words answer, from the adult-intimacy document (its `data` when
// that is an object, else the document): scene_permit.active_permit, then scene_permit when it
// names an id, then active_permit, then permit, the first that is a non-empty object.
const Json* scenePermitToAnswer(const Json& adultDoc);

// The answer to the permit: "confirm_resume" for a paused permit the partner resumes;
// "respond_scene" with DECLINE or ACCEPT for a permit awaiting the partner (not one the partner
// proposed), ACCEPT never under consent pressure. `message` is the message as received.
std::optional<PhonePost> permitAnswerPost(const NaturalIntent& intent, std::string_view message,
                                          const Json& adultDoc);

// The repair posts against the tension document's data: at most one apology-or-gift attempt for
// the first open rupture, and comfort during a low-mood spell.
std::vector<PhonePost> repairPosts(const NaturalIntent& intent, std::string_view message, const Json& tensionData);

// The sync before a turn: true when it answered the scene permit (the adult gate should be asked
// again). Limits: one 240 ms probe, reads 0.9 s, posts 1.2 s each.
bool syncPartnerNaturalIntentBeforeTalk(PhoneClient& phone, std::string_view message);

}  // namespace velkin
