// ---- files the user picks: read whole in the page ----

// The file as a data URL ("data:<type>;base64,..."); rejects when the browser cannot read it.
function readFileAsDataURL(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result || ''));
    reader.onerror = () => reject(reader.error || new Error('文件读取失败'));
    reader.readAsDataURL(file);
  });
}

// What follows ";base64," in a data URL, trimmed ('' when it has none).
function dataURLBase64(dataURL) {
  const text = String(dataURL || '');
  const at = text.indexOf(';base64,');
  return (at >= 0 ? text.slice(at + 8) : '').trim();
}

// Saves text as a download named fileName; the object URL is released releaseMs later.
function offerDownload(text, fileName, { type = 'text/markdown;charset=utf-8', releaseMs = 1000 } = {}) {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), releaseMs);
}
