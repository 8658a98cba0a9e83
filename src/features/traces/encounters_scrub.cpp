/*
 * Filters the encounters document for the partner in a fixed order: private entries first, then
 * withdrawn materials, then subject-private keys, and the stamp last so that the document's own
 * values cannot replace it.
 */
#include "features/traces/encounters_scrub.h"

#include "common/text.h"
#include "living/kit/privacy_filter.h"

namespace velkin {

namespace {

bool withdrawn(const Json& material) {
  // A missing or non-string status counts as not withdrawn, and " withdrawn " counts as withdrawn.
  // The string test must come first, because get_ref throws on another type.
  const auto status = material.find("status");
  return status != material.end() && status->is_string() &&
         toUpperUnicode(trimSpace(status->get_ref<const std::string&>())) == "WITHDRAWN";
}

// The object elements, in order, without the withdrawn materials.
Json materialsKept(const Json& materials) {
  Json kept = Json::array();
  for (const Json& material : materials) {
    if (material.is_object() && !withdrawn(material)) kept.push_back(material);
  }
  return kept;
}

}  // namespace

Json scrubPartnerV03Encounters(const Json& payload) {
  if (payload.is_null()) return nullptr;
  Json view = v08FilterPrivateDeepDepth(payload, 0);
  if (!view.is_object()) view = Json::object();
  if (const auto materials = view.find("shared_materials"); materials != view.end() && materials->is_array()) {
    *materials = materialsKept(*materials);
  }
  view = scrubPartnerMapDeep(view);
  view["view"] = "partner_default";
  view["private_text_included"] = false;
  return view;
}

}  // namespace velkin
