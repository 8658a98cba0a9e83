/*
 * Both tests run the same name search and differ only in their list, so "affection_score" is
 * refused by the composable-body one alone.
 */
#include "features/traces/v08_forbidden_fields.h"

#include "living/kit/partner_field_checks.h"

namespace velkin {

std::string v08ComposableBodyHasForbiddenField(const Json& request) {
  return v08FirstForbiddenField(request, v08ComposableBodyForbiddenFields);
}

std::string v08EmergentHasForbiddenField(const Json& request) {
  return v08FirstForbiddenField(request, v08EmergentForbiddenFields);
}

}  // namespace velkin
