// The code tables and the failure sentences.

const SOURCE_DOMAIN_LABELS = {
  local_ledger: '本地生活账本',
  living_traces: '屋里物件与痕迹',
  room_objects: '房间摆设与物件',
  works_projection: '作品与文档投影',
  workspace_md: '工作区笔记文档',
  common_ground: '共同约定与实践',
  memory_boundary: '记忆边界与遗忘',
  reading_bookmarks: '共读与书签记录',
  autonomy_rhythm: '生活节律与等待',
  unavailable: '暂未连接上游服务',
};

const EPISTEMIC_LABELS = {
  VERIFIED: '已按来源核实',
  CONFIRMED: '已确认结果',
  PARTIAL: '部分结果尚待核对',
  UNVERIFIED: '存在尚未核实的结果',
  UNKNOWN: '结果未知，保持诚实留白',
  UNAVAILABLE: '暂未连接，显示为未核实状态',
};

const DOCUMENT_STATE_LABELS = {
  CURRENT: '版本一致',
  DIVERGED: '外部已改动，与当前记录不一致',
  MISSING: '外部文件暂缺',
  UNBOUND: '尚未绑定工作区文档',
};

const FORGET_STATUS_LABELS = {
  HOLD_PENDING_SCOPE_CLARIFICATION: '已先暂停读取与外发，等待确认忘掉范围（内容已屏蔽，不会超时自动恢复）',
  RETRACTED_ONLY: '已锁定所选范围继续屏蔽（范围外内容已恢复正常，彻底删除需本人确认）',
  WAITING_RETENTION: '已执行本地遗忘，等待外部留存期满',
  EXECUTED: '已完成对应范围遗忘',
  COMPLETE: '已完成对应范围遗忘',
  FORGET_COMPLETE: '已完成对应范围遗忘',
  CANCELLED: '已取消本次遗忘暂停',
  HOLD_CANCELLED: '已取消本次遗忘暂停',
  HOLD_CANCELLED_EXPLICIT: '已取消本次遗忘暂停，恢复正常引用',
  NO_CANDIDATE_NOT_EXECUTED: '当前对话没有匹配的共享记录，未执行暂停',
};

// In the order the selector offers them.
const FORGET_SCOPE_OPTIONS = [
  ['last_turn', '仅刚才这一句'],
  ['current_topic', '这一整段话题'],
  ['session_segment', '本次对话片段'],
  ['time_window', '最近 30 分钟内'],
  ['cancel_hold', '保留记录，解除暂停'],
];

const COPRACTICE_MODE_LABELS = {
  light_relay: '轻量接力',
  co_presence: '安静共在',
  async_checkin: '异步打卡',
  pause_without_debt: '无负担暂歇',
  paused_no_debt: '无负担暂歇',
  quiet_checkin: '轻声照面',
  rescaled: '轻量共同节奏',
};

const PROPOSABLE_COPRACTICE_MODES = ['light_relay', 'pause_without_debt', 'async_checkin', 'quiet_checkin'];

const TRACE_BUCKET_LABELS = {
  objects: '屋里物件',
  works: '作品与草稿',
  bookmarks: '阅读书签',
  waits: '等待与收尾',
};

const SCRAP_OUTCOME_LABELS = {
  unfinished: '未完稿回收',
  abandoned: '搁置作回收',
  failed: '试作未成回收',
  discarded: '舍弃稿回收',
};
const SCRAP_OUTCOME_OTHER = '试作残片';

const CSRF_FAILURE = '页面校验已过期，请刷新后重试';
const FAILURE_LABELS = {
  FORBIDDEN_PARTNER_ACTION: '该操作仅限本人确认，伴侣侧无法直接执行',
  FORBIDDEN_FORGET_CASE_SCOPE: '该遗忘记录属于私人范围，伴侣侧无法操作',
  FORBIDDEN_COPRACTICE_SCOPE: '该共同安排尚未公开，伴侣侧无法直接确认',
  FORBIDDEN_PRIVATE_MEMORY: '该记忆属于私人范围，伴侣侧无法修改',
  FORBIDDEN_CSRF: CSRF_FAILURE,
  CSRF_TOKEN_MISSING: CSRF_FAILURE,
  CSRF_TOKEN_INVALID: CSRF_FAILURE,
  CSRF_EXPIRED: CSRF_FAILURE,
  INVALID_CSRF: CSRF_FAILURE,
  FORGET_NO_ELIGIBLE_CANDIDATES: '当前对话没有可暂停的共享记录，聊过几句后再点就可以暂停刚才那段。',
  OBSERVED_CONTENT_CHANGED_SINCE_REVIEW: '外部文件在确认后又发生了变化，请重新核对后再导入',
  REPRESENTATION_NOT_BOUND: '尚未绑定对应的工作区文档',
  UNVERIFIED_OWNER_RECEIPT: '尚未收到执行方的真实完成回执，暂不记为已完成',
  BAD_JSON: '提交内容格式有误，请稍后重试',
  MISSING_ACTION: '缺少操作指令',
  MISSING_REQUIRED_FIELDS: '缺少必要信息，请检查后再试',
  INVALID_FIELDS: '提交内容格式不符合要求',
  INVALID_SCALE_MODE: '当前选择的节奏模式不可用',
  INVALID_TARGET_DOMAIN: '当前选择的边界范围不可用',
  INVALID_SCOPE_CHOICE: '请选择有效的遗忘范围',
  INVALID_WINDOW_MINUTES: '时间窗口长度超出允许范围',
  INVALID_ARTIFACT_ID: '文档标识格式无效',
  INVALID_REPRESENTATION_STATE: '文档状态标识无效',
  HOLD_NOT_FOUND: '未找到对应的遗忘暂缓记录',
  FORGET_HOLD_REJECTED: '未能创建遗忘暂缓记录',
  OPERATION_KEY_CONFLICT: '请求标识冲突，请刷新后重试',
  HTTP_403: '当前操作没有执行权限',
  HTTP_409: '当前状态已变化或存在冲突，请刷新后重试',
  UPSTREAM_REJECTED: '上游状态服务未能处理该请求',
};

// A code's label: the code as sent, then upper-cased, then lower-cased; '' when none.
// A title the reply carries when it is readable text (a code or a blank gives '').
function readableTitle(...values) {
  for (const value of values) {
    const text = scalarText(value);
    if (text && !isBareCode(text)) return plainTitle(text);
  }
  return '';
}

function lookupLabel(table, code) {
  const key = scalarText(code);
  if (!key) return '';
  for (const candidate of [key, key.toUpperCase(), key.toLowerCase()]) {
    if (Object.prototype.hasOwnProperty.call(table, candidate)) return table[candidate];
  }
  return '';
}

// A sentence a person can read: Chinese, and no run of three Latin letters or underscores.
function isReadableChineseReason(text) {
  return /[\u3400-\u9fff]/.test(text) && !/[A-Za-z_]{3,}/.test(text);
}

function formatActionFailure(reply, fallback) {
  const doc = recordOf(reply);
  const code = firstScalarText(doc.reason_code, doc.reason, doc.error_code, doc.error);
  const labelled = lookupLabel(FAILURE_LABELS, code);
  if (labelled) return labelled;
  const status = numberOf(doc.http_status) ?? numberOf(doc.status_code);
  if (status === 403) return FAILURE_LABELS.HTTP_403;
  if (status === 409) return FAILURE_LABELS.HTTP_409;
  const reason = scalarText(doc.reason);
  if (reason && isReadableChineseReason(reason)) return reason;
  return String(fallback == null ? '' : fallback);
}
