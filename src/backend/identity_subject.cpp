/*
 * Supplies the subject's name and pronoun by reading the identity file anew for the current
 * configuration.
 */
#include "backend/identity_subject.h"

#include "backend/identity_file.h"
#include "common/config_store.h"

namespace velkin {

SubjectIdentity IdentityFileSubject::readSubjectIdentity() const {
  const Identity identity = ReadIdentity(host_, config_.current());
  return {identity.name, identity.pronoun};
}

}  // namespace velkin
