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
