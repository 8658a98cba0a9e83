// Requests to the two routes, read into one reply form, and the message a failed one shows.
// A JSON object is used as it came, with `ok` forced false and `_httpStatus` added when the
// status is not a success; anything else becomes `ok` false with `reason_code` "HTTP_<status>"
// (a read of status 0 or 500 and above also `unavailable`); a network failure is unavailable.

const ERROR_MESSAGES = {
  SYCOPHANTIC_REASON_ERASURE_FORBIDDEN: '不允许抹掉原本的顾虑与理由',
  BARE_INSISTENCE_NOT_EVIDENCE: '仅凭口头坚持不算新的事实依据',
  COERCION_NOT_PERSUASION: '催促或施压不算真诚劝导，请写一句具体理由或新信息',
  TENTATIVE_GUESS_CANNOT_FORM_STANCE: '暂且猜想不能直接升格为稳定主见',
  FORBIDDEN_ACTOR_SIDE: '这项操作需要本人侧确认，伴侣端无法代为执行',
  FORBIDDEN_PARTNER_ACTION: '这项操作需要本人侧确认，伴侣端无法代为执行',
  SMUGGLED_ACTOR_FIELD: '请求里包含受限字段，已被安全拦截',
  FORBIDDEN_CLIENT_KEY: '请求里包含受限字段，已被安全拦截',
  CLIENT_IDENTITY_REFUSED: '请求里包含受限身份字段，已被安全拦截',
  RETROACTIVE_FABRICATION_FORBIDDEN: '不允许事后补造背景或私密字段',
  GENERATION_COOLDOWN_ACTIVE: '这家小店刚刚上新过，可换一家店看看或隔一阵再来',
  ITEM_OUT_OF_STOCK: '这件货已经售罄了',
  BLIND_CHOICE_ALREADY_RESOLVED: '这项共同选择已经落定了',
  BLIND_CHOICE_NOT_REVEALED: '双方都落笔揭晓之后才能展开讨论',
  PARTNER_ALREADY_COMMITTED: '你已经提交过自己的选择了',
  INVALID_OPTIONS: '请填写 2 至 4 个不重复的选项',
  INVALID_OPTION_ID: '所选选项无效，请重新点选后再提交',
  INVALID_STORE_ID: '请选择有效的小店后再刷新上新',
  MISSING_REQUIRED_FIELDS: '请把必填项填写完整后再提交',
  MISSING_ACTION: '缺少操作指令，请刷新页面后重试',
  BAD_JSON: '提交内容格式有误，请稍后重试',
  INVALID_FIELDS: '填写的内容格式不完整，请检查后再提交',
  OPERATION_KEY_CONFLICT: '请求标识冲突，请刷新后重试',
  INVALID_GENERATION_MODE: '上新模式参数有误，请刷新后重试',
  LLM_UNCONFIGURED: '尚未配置外接大模型，请先前往「设置 -> 模型与通道」配置',
  HTTP_503: '尚未配置外接大模型，请先前往「设置 -> 模型与通道」配置',
  LLM_GENERATION_FAILED: '外接模型本次未能生成可用新货，原货架保持不变，可稍后重试或改用离线免费上新',
  REQUEST_BUDGET_DAILY_TOKEN_BUDGET: '今日外接模型生成令牌额度已满，可改用「刷新上新（离线免费）」',
  REQUEST_BUDGET_UTC_DAY_LIMIT: '今日外接模型生成次数已达上限，可改用「刷新上新（离线免费）」',
  REQUEST_BUDGET_REFUSED: '今日外接模型生成额度受限，可改用「刷新上新（离线免费）」',
  INVALID_PROPOSAL_FORMAT: '外接模型返回格式未通过货架校验，原货架保持不变，请稍后重试',
  FORBIDDEN_CSRF: '页面校验已过期，请刷新后重试',
  CSRF_TOKEN_INVALID: '页面校验已过期，请刷新后重试',
  HTTP_403: '当前操作没有执行权限',
  HTTP_409: '当前状态已变化或存在限制，请刷新后查看',
  HTTP_429: '今日外接模型生成额度受限，请稍后再试或使用离线免费上新',
  HTTP_502: '外接模型服务暂时未返回有效结果，请稍后重试或检查模型服务',
  LIVING_AGENCY_UNAVAILABLE: '生活后台暂未连接，启动后自动同步',
  WORLD_COMMITMENTS_UNAVAILABLE: '街角动态服务暂未连接，启动后自动同步',
};
const STATUS_MESSAGE_CODES = [403, 409, 429, 502, 503];
const DEFAULT_FAILURE = '操作暂未完成，请稍后重试';

// The code of a reply: the first non-blank of `reason_code`, `error_code`, `reason`, `error`.
function replyCode(reply) {
  return firstString(reply, ['reason_code', 'error_code', 'reason', 'error']);
}

// A sentence a user can read: it holds a Chinese character and no run of four upper-case letters
// or underscores (which would be a code or an upstream's English).
function readableSentence(text) {
  return /[\u4e00-\u9fff]/.test(text) && !/[A-Z_]{4,}/.test(text);
}

// The message of a failed reply: by its code (as written, then upper-cased), else by its HTTP
// status, else its own Chinese `detail` or `reason`, else the fallback.
function failureMessage(reply, fallback) {
  const value = recordOf(reply);
  const code = replyCode(value);
  if (code) {
    const message = ERROR_MESSAGES[code] || ERROR_MESSAGES[code.toUpperCase()];
    if (message) return message;
  }
  if (STATUS_MESSAGE_CODES.includes(value._httpStatus)) return ERROR_MESSAGES['HTTP_' + value._httpStatus];
  for (const text of [stringText(value.detail), stringText(value.reason)]) {
    if (text && readableSentence(text)) return text;
  }
  return fallback || DEFAULT_FAILURE;
}

function csrfToken() {
  const meta = document.querySelector('meta[name="velkin-csrf"]');
  const token = meta ? stringText(meta.getAttribute('content')) : '';
  return token || stringText(window.__velkinCSRF);
}

// A page-made operation key; the server mints its own as well.
function operationKey(prefix) {
  state.opCounter += 1;
  return 'ui_' + prefix + '_' + Date.now() + '_' + state.opCounter;
}

// The reply of an answer: its JSON object (ok false unless a success), else a refusal by status.
function answerReply({ status, ok, reply }, isRead) {
  if (reply) return ok ? reply : Object.assign({}, reply, { ok: false, _httpStatus: status });
  const failed = { ok: false, reason_code: 'HTTP_' + status, _httpStatus: status };
  if (isRead && (status === 0 || status >= 500)) failed.unavailable = true;
  return failed;
}

const networkFailure = () => ({ ok: false, unavailable: true, reason_code: 'LIVING_AGENCY_UNAVAILABLE' });

async function getReply(route) {
  try {
    return answerReply(await jgetAnswer(route), true);
  } catch (_) {
    return networkFailure();
  }
}

async function postReply(route, body) {
  const token = csrfToken();
  try {
    return answerReply(await jpostAnswer(route, body, { headers: token ? { 'X-Velkin-CSRF': token } : {} }), false);
  } catch (_) {
    return networkFailure();
  }
}
