// ---- shared works, social life and media: what their page sections share ----
// Day-service documents reach the page as they came, so every reader here takes a member of the
// wrong type as missing: the kit's stringText gives only strings (firstString, memberString and
// memberNumber read members the same way). Replies of a write count as taken when `ok` is true or
// `status` is "applied" (worksApplied); a refusal's words come from `reason`, `message` or
// `reason_code`, through humanReason (worksReason).

// Ids of works that the social page knows as reference material or research (it refills them).
const knownMaterialIds = new Set();
const knownResearchIds = new Set();

const JUMP_TALK_DRAFT_DELAY_MS = 60;

function worksApplied(reply) {
  return isRecord(reply) && (reply.ok === true || reply.status === 'applied');
}

// Why a reply or a thrown write failed, in the user's words; fallback when it says nothing.
function worksReason(replyOrError, fallback) {
  const reply = replyOrError instanceof Error ? recordOf(replyOrError.payload) : recordOf(replyOrError);
  const code = firstString(reply, ['reason', 'message', 'reason_code']);
  if (code) return humanReason(code);
  if (replyOrError instanceof Error) return errorMessage(replyOrError);
  return fallback || '';
}

// A write's result as one value: the reply, or { ok: false, reason } when the request threw.
async function worksPost(address, body) {
  try {
    return recordOf(await jpost(address, body));
  } catch (err) {
    return { ok: false, reason: worksReason(err, '请求失败'), thrown: true };
  }
}

// Posts a write (postAction) and says how it went in a toast: okText when the day service took
// it, else failPrefix and the reason (fallback when the reply names none; shown failMs when
// given). Gives whether it was taken; taken(reply) replaces the usual test.
async function worksWrite(address, body, { okText, failPrefix, fallback, failMs, taken }) {
  const reply = await postAction(address, body, {
    ok: okText, fallback, failPrefix, failMs, taken: taken || worksApplied,
    refusal: worksReason,
    failed: (err) => failPrefix + worksReason(err, '请求失败'),
  });
  return reply !== null;
}

// Text without its leading artifact marker lines (HTML comments that start with "velkin-").
function stripArtifactMarkers(text) {
  const lines = String(text == null ? '' : text).split('\n');
  let first = 0;
  while (first < lines.length && /^\s*<!--\s*velkin-/.test(lines[first])) first++;
  return lines.slice(first).join('\n');
}

// At most n characters (code points) of a text, with "…" when cut and mark is set.
function worksCut(text, n, mark) {
  const chars = Array.from(String(text == null ? '' : text));
  return chars.length > n ? chars.slice(0, n).join('') + (mark ? '…' : '') : chars.join('');
}

// Opens the talk page and, a moment later, puts a draft into its message box.
function jumpTalkWithDraft(text) {
  navGo('talk', 'nav');
  setTimeout(() => callPage('putIntoComposer', text), JUMP_TALK_DRAFT_DELAY_MS);
}

// Closes a fold box and tells its toggle button so.
function closeWorksFold(boxId, buttonId) {
  setFoldBox(boxId, false);
  const button = $(buttonId);
  if (!button) return;
  button.classList.remove('open');
  button.setAttribute('aria-expanded', 'false');
}

window.jumpTalkWithDraft = jumpTalkWithDraft;

// The ids the social page last read as reference material and as research.
window.socialWorkIds = () => ({ materials: [...knownMaterialIds], research: [...knownResearchIds] });
