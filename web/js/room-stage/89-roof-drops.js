// Dropping onto the furniture: text or files onto the desk (the workbench's input, never sent),
// onto the tin box (a memo), or onto the wastebasket or hearth (crumpled and gone: what was
// dropped is only checked for being there, never kept or sent). The clipboard is never read.

// Fallback boxes in drawing units: [x0, x1, y0, y1].
const DROP_BOXES = {
  desk: [188, 456, 138, 256],
  tin: [188, 304, 268, 324],
  disposal: [314, 456, 268, 324],
};

function dropTargetAt(event) {
  const under = typeof document.elementFromPoint === 'function' ? document.elementFromPoint(event.clientX, event.clientY) : null;
  const marked = under && under.closest ? under.closest('[data-v05-drop]') : null;
  if (marked) return marked.getAttribute('data-v05-drop');
  const svg = $('v05RoomSvg');
  if (!svg) return '';
  const box = svg.getBoundingClientRect();
  if (!box.width || !box.height) return '';
  const [vx, vy, vw, vh] = roof.viewBox;
  const x = vx + ((event.clientX - box.left) / box.width) * vw;
  const y = vy + ((event.clientY - box.top) / box.height) * vh;
  for (const name of ['tin', 'disposal', 'desk']) {
    const [x0, x1, y0, y1] = DROP_BOXES[name];
    if (x >= x0 && x <= x1 && y >= y0 && y <= y1) return name;
  }
  return '';
}

function dropTargetNode(name) {
  return { tin: $('v05RoofTinZone'), disposal: $('v05RoofDisposalZone'),
    desk: document.querySelector('#v05RoomSvg .v05-hotspot[data-spot="desk"]') }[name] || null;
}

function markDropTarget(name) {
  if (roof.dropTarget === name) return;
  dropTargetNode(roof.dropTarget)?.classList.remove('v05-drop-hover');
  roof.dropTarget = name;
  dropTargetNode(name)?.classList.add('v05-drop-hover');
}

function clearDragging() {
  roof.dragDepth = 0;
  markDropTarget('');
  $('v05IndoorStage')?.removeAttribute('data-v05-dragging');
}

// What the other targets take: the dropped text, trimmed, or up to three files by name and size.
function droppedText(transfer) {
  const files = Array.from((transfer && transfer.files) || []);
  if (files.length) {
    return files.slice(0, 3).map((file) => (stringText(file.name) || '文件') + ' (' + Math.max(1, Math.round((file.size || 0) / 1024)) + 'KB)').join('、');
  }
  return stringText(transfer ? transfer.getData('text/plain') : '');
}

function somethingDropped(transfer) {
  if (!transfer) return false;
  if (transfer.files && transfer.files.length) return true;
  return transfer.getData('text/plain') !== '';
}

function dropOnDisposal(transfer) {
  if (!somethingDropped(transfer)) {
    showToast('拽一段想丢弃的草稿文字过来即可');
    return;
  }
  const winter = effectiveSeasonState().season === 'winter';
  soundscapeCall('playPaperCrumple');
  const crumple = $('v05RoofCrumple');
  if (crumple && !prefersReducedMotion()) {
    crumple.style.display = '';
    crumple.classList.toggle('v05-ember', winter);
    flashClass(crumple, 'v05-crumple-run', 680);
    setTimeout(() => {
      crumple.style.display = 'none';
    }, 680);
  }
  postQuietly('/api/v05/home-craft', { action: 'signal_crumpled_draft', disposal_kind: winter ? 'winter_hearth' : 'wastebasket' });
  showToast(winter ? '废稿已丢进冬日壁炉化灰，原文零留存' : '废纸团已丢进桌角废纸篓，原文零留存', 'ok');
}

function workbenchButton() {
  return document.querySelector('#v05ModeSeg [data-mode="workbench"]');
}

function dropOnDesk(text) {
  const button = workbenchButton();
  if (button && !button.classList.contains('on')) button.click();
  else postQuietly('/api/v05-stage/workbench-mode', { action: 'enter' });
  if (roof.narrow) setPeepTalkOpen(true);
  const input = $('v05TalkInput');
  if (input) {
    input.value = stringText(input.value) ? input.value + ' ' + text : text;
    input.focus();
  }
  showToast('已摊开到书桌工作台输入框（未自动发送）', 'ok');
}

async function dropOnTin(text) {
  const result = await storeTinMemo(Array.from(text).slice(0, TIN_TEXT_LIMIT).join(''));
  if (result.ok) showToast('已收进茶几铁皮盒，到点会在杯垫下露出折角', 'ok');
  else showToast('放入铁皮盒未完成：' + result.text);
}

function onDrop(event) {
  event.preventDefault();
  const target = dropTargetAt(event) || roof.dropTarget;
  clearDragging();
  const transfer = event.dataTransfer;
  if (target === 'disposal') {
    dropOnDisposal(transfer);
    return;
  }
  if (target !== 'desk' && target !== 'tin') return;
  const text = droppedText(transfer);
  if (!text) return;
  if (target === 'desk') dropOnDesk(text);
  else dropOnTin(text);
}

function bindDropTargets() {
  const stageNode = $('v05IndoorStage');
  if (!stageNode) return;
  stageNode.addEventListener('dragenter', (event) => {
    event.preventDefault();
    roof.dragDepth += 1;
    stageNode.setAttribute('data-v05-dragging', '1');
  });
  stageNode.addEventListener('dragover', (event) => {
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
    stageNode.setAttribute('data-v05-dragging', '1');
    markDropTarget(dropTargetAt(event));
  });
  stageNode.addEventListener('dragleave', () => {
    roof.dragDepth = Math.max(0, roof.dragDepth - 1);
    if (roof.dragDepth === 0) clearDragging();
  });
  stageNode.addEventListener('drop', onDrop);
  document.addEventListener('dragend', clearDragging);
}
