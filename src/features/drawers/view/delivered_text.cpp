/*
 * Decides whether an entry's text may be shown, and strips the text from entries that fail. The
 * helpers read a missing member or one of the wrong type as no match, so "delivered": "true" as a
 * string does not open a gate.
 */
#include "features/drawers/view/delivered_text.h"

namespace velkin {

namespace {

bool stringIs(const Json& entry, const char* key, std::string_view value) {
  const auto it = entry.find(key);
  return it != entry.end() && it->is_string() && it->get_ref<const std::string&>() == value;
}

bool isTrue(const Json& entry, const char* key) {
  const auto it = entry.find(key);
  return it != entry.end() && it->is_boolean() && it->get<bool>();
}

bool gateHolds(const Json& entry, DeliveryGate gate) {
  switch (gate) {
    case DeliveryGate::StatusAvailable:
      return stringIs(entry, "status", "available");
    case DeliveryGate::LetterDelivered:
      // A letter without a status passes on `delivered` alone.
      return isTrue(entry, "delivered") && !stringIs(entry, "status", "withheld");
    case DeliveryGate::Delivered:
      return isTrue(entry, "delivered");
  }
  // Reached for a value outside the enumerators, which then holds no gate.
  return false;
}

}  // namespace

bool isTextDeliveredToPartner(const Json& entry, DeliveryGate gate) {
  return entry.is_object() && stringIs(entry, "state", "LOCAL_DELIVERED") && gateHolds(entry, gate) &&
         !isTrue(entry, "text_withheld");
}

void withholdPartnerText(Json& entry) {
  entry.erase("text");
  entry.erase("summary");
  entry.erase("text_chars");
  entry["text_withheld"] = true;
}

}  // namespace velkin
