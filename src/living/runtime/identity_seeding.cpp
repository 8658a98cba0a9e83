/*
 * Gives a day service that has no identity yet the companion's name and pronoun. Local checks and
 * a port probe come before the read of the pack, and the post goes out last. The caller gets no
 * result, so a skipped seeding looks the same as a finished one.
 */
#include "living/runtime/identity_seeding.h"

#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/kit/proxy_kit.h"

namespace velkin {

namespace {

constexpr std::string_view kUnnamed = "TA";

bool unnamed(const std::string& value) { return value.empty() || value == kUnnamed; }

// The pack's revision reads as an integer other than 0.
bool packRevised(const Json& doc) {
  const auto data = doc.find("data");
  const Json& pack = data != doc.end() && data->is_object() ? *data : doc;
  const auto revision = pack.find("revision");
  if (revision == pack.end()) return false;
  const std::optional<std::int64_t> value = asInt64Value(*revision);
  return value && *value != 0;
}

}  // namespace

void seedDayServiceIdentity(const Config& cfg, const SubjectIdentitySource& source, const DayTimings& timings) {
  if (!dayPortAnswers(cfg.dayPort, timings.probe)) return;
  const SubjectIdentity identity = source.readSubjectIdentity();
  // A stored identity passes even when both fields are unnamed; one that is not stored needs at
  // least one real value, so an empty name with "TA" ends here.
  if (!identity.stored && unnamed(identity.name) && unnamed(identity.pronoun)) return;
  PhoneClient phone([port = cfg.dayPort] { return port; });
  const PhoneReply current = phone.phoneGetJSON(kCharacterPackPath, timings.packReadLimit);
  // Without a 200 and a document the pack's state is unknown, and a post could replace an identity
  // set earlier.
  if (current.failed() || current.status != 200 || !current.doc) return;
  if (packRevised(current.doc->members())) return;
  const Json notice = {{"action", "update_identity"}, {"display_name", identity.name}, {"pronouns", identity.pronoun}};
  (void)phone.phonePostJSON(kCharacterPackPath, notice, timings.packWriteLimit);  // its outcome is not read
}

}  // namespace velkin
