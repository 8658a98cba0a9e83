#include "features/neighbourhood/builder_trylive_scrub.h"

#include "living/kit/privacy_filter.h"

namespace velkin {

namespace {

bool withholdsItself(const Json& value) {
  if (!value.is_object()) return false;
  const auto it = value.find("private_only");
  return it != value.end() && it->is_boolean() && it->get<bool>();
}

// A copy of value without private objects and private member names below it; value itself is
// kept whatever its flags (the caller decides about it).
Json withoutPrivate(const Json& value) {
  if (value.is_object()) {
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (isV04PrivateKeyName(it.key(), builderTryLivePrivateKeys) || withholdsItself(*it)) continue;
      out[it.key()] = withoutPrivate(*it);
    }
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& element : value) {
      if (!withholdsItself(element)) out.push_back(withoutPrivate(element));
    }
    return out;
  }
  return value;
}

}  // namespace

Json scrubPartnerV04BuilderTryLive(const Json& doc) {
  if (!doc.is_object()) return nullptr;
  Json view = withholdsItself(doc) ? Json::object() : withoutPrivate(doc);
  view["view"] = "partner_default";
  view["sandbox_isolated"] = true;
  return view;
}

}  // namespace velkin
