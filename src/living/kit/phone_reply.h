// How the phone client reads the day service's replies once they have arrived. Pure, so that
// every reply the service could send is checked apart from the transport.
//
// The status is never judged: it goes back to the caller as it came.
#pragma once

#include "common/result.h"
#include "living/kit/phone_types.h"

#include <string>

namespace velkin {

// A read's reply: one JSON object gives the document; the JSON null gives neither a document nor
// an error; anything else gives the error "decode phone reply: <why>".
PhoneReply phoneReadReply(int status, const std::string& body);

// A write's reply: as a read's, except that a body that is no JSON object (nor null) gives the
// body itself as the error, cut to its first 200 bytes and "…" when longer (the cut may fall
// inside a character).
PhoneReply phoneWriteReply(int status, const std::string& body);

// The service's refusal of a stale CSRF token: 403 with a reason_code that starts with
// "CSRF_TOKEN_".
bool isPhoneCSRFRefusal(const PhoneReply& reply);

// The non-empty csrf_token of a /api/phone/state reply; the reply's own error when it failed,
// else "未获取到 CSRF 令牌".
Result<std::string> phoneCSRFTokenOf(const PhoneReply& state);

}  // namespace velkin
