/*
 * Reads the settings, then the identity file, and adds whether that file exists, since
 * ReadIdentity gives "TA" for a missing file too.
 */
#include "conversation/identity/identity_subject.h"

#include "common/config_store.h"
#include "conversation/identity/identity_file.h"
#include "platform/wsl_host.h"

namespace velkin {

SubjectIdentity IdentityFileSubject::readSubjectIdentity() const {
  const Config cfg = config_.current();
  const Identity identity = ReadIdentity(host_, cfg);
  return {identity.name, identity.pronoun, host_.shareExists(identityPath(host_, cfg))};
}

}  // namespace velkin
