// Masking for the diagnostics archive: secrets in settings files and logs, and the log lines that
// concern adult intimacy or private memories.
//
// redactSecrets works line by line (split at line feeds; a carriage return stays in its line):
//  - a line that assigns a value to a key whose name holds api_key/api-key/apikey, token, secret,
//    password, passwd, bearer or credential (YAML "key: value", "key = value", a quoted JSON
//    member, a list item) keeps its indent, key and separator and gets "<redacted len=N>" (N the
//    trimmed value's length in bytes) unless the value is empty, null, "" or '';
//  - any other line that is not a "#" comment and assigns with "=" a name holding key, token,
//    secret or password keeps "name=" and gets "<redacted>".
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace velkin {

inline constexpr std::string_view kSensitiveIntimacyLine = "[REDACTED_SENSITIVE_INTIMACY_LOG]";

std::string redactSecrets(std::string_view text);

// Lines naming the adult-intimacy paths or private memories become kSensitiveIntimacyLine (a
// trailing carriage return kept); then redactSecrets. An empty text stays empty.
std::string sanitizeDiagnosticLogText(std::string_view text);

// The values redactSecrets would mask in text (quotes and a trailing comma taken off), for
// masking the same secrets wherever else they occur. Values shorter than 6 bytes are left out:
// replacing them everywhere would garble the archive without protecting much.
void collectSecretValues(std::string_view text, std::set<std::string>& secrets);

// Every occurrence of every known secret value replaced by "<redacted>" (longest first).
std::string maskKnownSecrets(std::string_view text, const std::set<std::string>& secrets);

}  // namespace velkin
