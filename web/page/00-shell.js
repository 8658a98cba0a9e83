'use strict';
// The page's one inline script, assembled from the section files of web/page/ in file-name order.
// Conventions every section follows:
//  - top-level names are declared once in the whole script (the build refuses a second one), and
//    each page variable is declared by the section that owns it;
//  - a page function of another section or of a deferred /js/ script is called only when it exists
//    (pageFn, callPage, awaitPage below), and another section's variables are read only after a
//    typeof check, so that each section also works without its neighbours;
//  - texts from the server, the backend or the user reach the page through esc, textContent or a
//    named sanitiser, never as raw markup;
//  - local storage keys begin with "velkin.".

// The function of that name when the page has it, else null.
function pageFn(name) {
  const fn = window[name];
  return typeof fn === 'function' ? fn : null;
}

// Calls an optional page function; a missing function or a thrown error gives undefined.
function callPage(name, ...args) {
  const fn = pageFn(name);
  if (!fn) return undefined;
  try {
    return fn(...args);
  } catch (err) {
    console.warn('velkin: ' + name + ' failed:', err);
    return undefined;
  }
}

// Like callPage, for functions that may return a promise: resolves to the result, or to undefined
// when the function is missing or fails. Never rejects.
function awaitPage(name, ...args) {
  const fn = pageFn(name);
  if (!fn) return Promise.resolve(undefined);
  return Promise.resolve()
    .then(() => fn(...args))
    .catch((err) => {
      console.warn('velkin: ' + name + ' failed:', err);
      return undefined;
    });
}
