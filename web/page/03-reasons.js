// ---- the page-wide reason formatter: a partner route's reason code becomes its Chinese
// sentence, another code never reaches the user as it is, and a sentence shows as it came.
// Features add the codes their refusals can reach to V07_REASON_CODE_CN. ----

const V07_REASON_CODE_CN = {
  EMPTY_TEXT: '请先填写内容再提交',
  TEXT_REQUIRED: '请先填写内容再提交',
  MISSING_TEXT: '请先填写内容再提交',
  MISSING_CONTENT: '请先填写内容再提交',
  MISSING_NOTE: '请先填写内容再提交',
  TITLE_REQUIRED: '请先填写标题',
  MISSING_TITLE: '请先填写标题',
  SUMMARY_REQUIRED: '请先填写内容摘要',
  PROSE_REQUIRED: '请先输入一句场景描写',
  INSTRUCTION_REQUIRED: '请填写沟通习惯说明',
  NO_ACTIVE_GAME: '当前没有进行中的小游戏',
  GAME_NOT_ACTIVE: '请先点上方按钮开一局小游戏',
  NO_ACTIVE_SCENE: '当前没有进行中的亲密场景',
  ADULT_GATE_CLOSED: '当前成年确认门处于默认关闭状态',
  PRIMARY_ACTIVITY_ATOMIC_BOUNDARY: '手头事正到不可打断的紧要处，稍后再试吧',
  HANDS_OCCUPIED: '当前双手正拿着东西，暂不方便牵手',
  ALREADY_BORROWED: '这件共享工具目前已在借用中',
  NOT_BORROWED: '这件工具目前已经在共享架上啦',
  INSUFFICIENT_PAPER_UNITS: '空白手作纸张余量不足',
  REVISION_CONFLICT: '内容刚刚更新过，已为你同步最新状态',
  INVALID_AMOUNT: '请填写有效的金额数值',
};

// The text to show for a reason: empty gives the fallback (else "操作未完成"); a code of the
// table, as given or upper-cased, its sentence; another code the fallback (else a general hint);
// any other text as it is, trimmed.
function fmtBackendReason(reason, fallback) {
  const text = trimmedText(reason);
  const given = trimmedText(fallback);
  if (!text) return given || '操作未完成';
  for (const key of [text, text.toUpperCase()]) {
    if (Object.prototype.hasOwnProperty.call(V07_REASON_CODE_CN, key)) return V07_REASON_CODE_CN[key];
  }
  if (looksLikeCode(text)) return given || '请检查输入内容或当前状态后再试';
  return text;
}

// ---- the companion's desk and kitchen: dish temperatures and the places of the rooms ----

const V03_TEMP_CN = {
  hot: '热乎',
  warm: '温热',
  room_temp: '常温',
  cooled: '微凉',
  cool: '已放凉（可复热）',
  cold: '已放凉',
  unknown: '常温',
  spoiled: '已变质不可食',
};

const V03_ROOM_PLACE_CN = {
  study_desk: '书桌',
  bookshelf: '书架',
  dining_table: '餐桌',
  bedside: '床头',
  entryway: '玄关',
  window_sill: '窗台',
  workbench: '手作台',
  kitchen_counter: '厨房台面',
  coffee_table: '茶几',
  closet: '衣柜',
  sofa: '沙发旁',
  study_room: '书房',
  bedroom: '卧室',
  living_room: '起居室',
};

// A place id's name: looked up as given, then lower-cased; another id (letters, digits, _) is
// "室内角落", never the id itself; any other text shows as it came; empty or not a text gives ''.
function fmtV03RoomPlace(place) {
  const text = typeof place === 'string' ? place.trim() : '';
  if (!text) return '';
  for (const key of [text, text.toLowerCase()]) {
    if (Object.prototype.hasOwnProperty.call(V03_ROOM_PLACE_CN, key)) return V03_ROOM_PLACE_CN[key];
  }
  return /^[A-Za-z0-9_]+$/.test(text) ? '室内角落' : text;
}
