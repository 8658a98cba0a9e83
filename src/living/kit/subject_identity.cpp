/*
 * Picks the words that name the subject in a sentence, falling back from name to pronoun to "TA";
 * the functions taking a source read it on each call and keep nothing.
 */
#include "living/kit/subject_identity.h"

#include "common/text.h"

namespace velkin {

namespace {

constexpr const char* kUnnamed = "TA";

}  // namespace

std::string subjectPronounOf(const SubjectIdentity& identity) {
  const std::string pronoun = trimmed(identity.pronoun);
  return pronoun.empty() ? kUnnamed : pronoun;
}

std::string subjectDisplayNameOf(const SubjectIdentity& identity) {
  const std::string name = trimmed(identity.name);
  // A name of "TA" counts as unset.
  if (!name.empty() && name != kUnnamed) return name;
  return subjectPronounOf(identity);
}

std::string subjectPronoun(const SubjectIdentitySource& source) {
  return subjectPronounOf(source.readSubjectIdentity());
}

std::string subjectDisplayName(const SubjectIdentitySource& source) {
  return subjectDisplayNameOf(source.readSubjectIdentity());
}

}  // namespace velkin
