/*
 * Turns a status and body into a PhoneReply, and reads a CSRF token or its refusal out of one.
 * Both builders share a single parse, so a write's reply differs from a read's only in its error
 * text. The transport field keeps its default, since the exchange itself is not seen here.
 */
#include "living/kit/phone_reply.h"

#include "common/text.h"

namespace velkin {

namespace {

constexpr std::size_t kErrorBodyBytes = 200;
constexpr const char* kNoTokenError = "未获取到 CSRF 令牌";
constexpr const char* kCSRFRefusalPrefix = "CSRF_TOKEN_";

// The write's error text when its reply is not a JSON object: the start of the body itself.
std::string bodyExcerpt(const std::string& body) { return cutBytes(body, kErrorBodyBytes); }

}  // namespace

PhoneReply phoneReadReply(int status, const std::string& body) {
  Result<Json> parsed = parseJson(body);
  if (!parsed.ok()) return {std::nullopt, status, "decode phone reply: " + parsed.error()};
  if (parsed->is_null()) return {std::nullopt, status, std::nullopt};
  if (!parsed->is_object()) return {std::nullopt, status, std::string("decode phone reply: not a JSON object")};
  return {std::move(parsed).value(), status, std::nullopt};
}

PhoneReply phoneWriteReply(int status, const std::string& body) {
  PhoneReply reply = phoneReadReply(status, body);
  // Tests whether an error is present, not its text: an empty body that fails to parse leaves an
  // empty error, which failed() still counts.
  if (reply.error) reply.error = bodyExcerpt(body);
  return reply;
}

bool isPhoneCSRFRefusal(const PhoneReply& reply) {
  // Without a document there is no reason_code to look up, so a 403 with a null body is no
  // refusal.
  if (reply.status != 403 || !reply.doc) return false;
  const auto it = reply.doc->members().find("reason_code");
  return it != reply.doc->members().end() && it->is_string() &&
         it->get_ref<const std::string&>().starts_with(kCSRFRefusalPrefix);
}

Result<std::string> phoneCSRFTokenOf(const PhoneReply& state) {
  if (state.failed()) return Error{*state.error};
  if (!state.doc) return Error{kNoTokenError};
  const auto it = state.doc->members().find("csrf_token");
  if (it == state.doc->members().end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    return Error{kNoTokenError};
  }
  return it->get<std::string>();
}

}  // namespace velkin
