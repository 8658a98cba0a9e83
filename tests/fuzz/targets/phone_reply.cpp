// The day service's replies as the phone client reads them (reads, writes, the stale-token
// refusal and the token of /api/phone/state), for any body under the statuses that matter.
//
// Holds: a document is handed back only for a body that is one JSON object (within the nesting
// limit), and then without an error; no document and no error only for the JSON null; a read's
// error names the decoding, a write's is the body's first 200 bytes ("…" when cut); the status
// is handed back as it came; a retry is asked for only on a 403 whose reason_code starts with
// "CSRF_TOKEN_"; a token is only ever the reply's own non-empty csrf_token.
#include "fuzz_target.h"

#include "living/kit/phone_reply.h"

namespace velkin {
namespace {

void checkDecoding(const PhoneReply& reply, int status, const std::string& body) {
  FUZZ_CHECK(reply.status == status, "status {} came back as {}", status, reply.status);
  const Result<Json> parsed = parseJson(body);
  if (reply.doc) {
    FUZZ_CHECK(!reply.error && parsed.ok() && parsed->is_object() && reply.doc->members() == *parsed,
               "a document from {}", fuzz::excerpt(body));
  } else if (!reply.error) {
    FUZZ_CHECK(parsed.ok() && parsed->is_null(), "neither document nor error for {}", fuzz::excerpt(body));
  } else {
    FUZZ_CHECK(!parsed.ok() || !(parsed->is_object() || parsed->is_null()), "a usable body refused: {}",
               fuzz::excerpt(body));
  }
}

void checkToken(const PhoneReply& state) {
  const Result<std::string> token = phoneCSRFTokenOf(state);
  if (!token.ok()) return;
  FUZZ_CHECK(state.doc && !token->empty() && jsonString(state.doc->members(), "csrf_token") == *token, "token {}",
             fuzz::excerpt(*token));
}

void checkRetry(const PhoneReply& reply) {
  if (!isPhoneCSRFRefusal(reply)) return;
  FUZZ_CHECK(reply.status == 403 && reply.doc && jsonString(reply.doc->members(), "reason_code").starts_with("CSRF_TOKEN_"),
             "a retry for status {}", reply.status);
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string body(fuzz::asText(data, size));
  for (const int status : {200, 403, 502}) {
    const PhoneReply read = phoneReadReply(status, body);
    checkDecoding(read, status, body);
    if (read.error) FUZZ_CHECK(read.error->starts_with("decode phone reply: "), "read error {}", *read.error);
    checkToken(read);
    checkRetry(read);

    const PhoneReply written = phoneWriteReply(status, body);
    checkDecoding(written, status, body);
    if (written.error) {
      // The body itself, or its longest start of whole characters within 200 bytes and "…".
      const std::string& error = *written.error;
      if (body.size() <= 200) {
        FUZZ_CHECK(error == body, "write error {}", fuzz::excerpt(error));
      } else {
        const std::string_view kept = std::string_view(error).substr(0, error.size() - std::string_view("…").size());
        FUZZ_CHECK(error.ends_with("…") && kept.size() <= 200 && kept.size() + 4 > 200 && body.starts_with(kept),
                   "write error {}", fuzz::excerpt(error));
      }
    }
    checkRetry(written);
  }
  return 0;
}
