'use strict';
// The page's one script, assembled from the section files of web/page/ in file-name order and
// run once the markup is parsed (served as /js/page.js, deferred).
// A section's file name starts with its two-digit rank, by band:
//   00–09  framework: this shell, the request layer, the helpers, the shared vocabulary, page state
//   10–19  page engine and chrome: navigation, world controls, window controls, layout, footer
//   20–29  start-up, the poll, keyboard shortcuts, the command palette
//   30–89  the subsystems, in their order, each feature in sections of its own
//   99     boot: starts the page once every section has run
// A section sits at the top level of web/page/ or in its group's folder, web/page/<group>/, named
// after the feature folder of src/features/ it serves or the part of the page it holds (shell,
// talk, settings, world, lifecycle). A group's sections run inside one closure, each statement
// in its section's place in rank order, also when other sections stand between a group's own;
// what a group declares at its top level its own sections see, and others see only what it offers
// with `window.name =` (the build refuses any other use).
// The sections ranked 00–09 at the top level of web/page/ are the kit: they run first, inside one
// closure, and offer one global name, VelkinKit, a frozen object of every function and const they
// declare at their top level. Each group's closure starts with a line the build writes, binding
// the kit names the group uses (`const { $, jget } = VelkinKit;`), so sections call the kit's
// helpers by their plain names; a /js/ script does the same at the head of its closure. A binding
// is a copy, so what changes is kept in an object (pageView) or behind a function, never in a
// kit `let` that others read.
// Conventions every section follows:
//  - top-level names are declared once in the whole script (the build refuses a second one), and
//    each page variable is declared by the section that owns it;
//  - a page function of another section or of a deferred /js/ script is called only when it exists
//    (pageFn, callPage, awaitPage below), and another section's variables are read only after a
//    typeof check, so that each section also works without its neighbours;
//  - the name given to pageFn, callPage or awaitPage is written out in quotes, or taken from a
//    loader table: a top-level const whose name ends in LOADERS and which holds nothing but page
//    function names. The build checks every such name: a section declares it as a top-level
//    function or through `window.name =`, or a /js/ script does, or pending-names.txt lists it
//    until its feature lands;
//  - a feature adds its loaders to a shared refresh by registering them from its own section
//    (registerHomeDrawerLoader), not by being named in the refresh's code;
//  - texts from the server, the backend or the user reach the page through esc, textContent or a
//    named sanitiser, never as raw markup;
//  - local storage keys begin with "velkin.".

// The function of that name when the page has it (the kit's, else one offered on window), else null.
function pageFn(name) {
  const fn = ownEntry(window.VelkinKit, name) ?? window[name];
  return typeof fn === 'function' ? fn : null;
}

// Calls an optional page function; a missing function or a thrown error gives undefined.
function callPage(name, ...args) {
  const fn = pageFn(name);
  return fn ? tryCall(name, fn, ...args) : undefined;
}

// fn(...args), or undefined when it throws (logged under label). Never throws.
function tryCall(label, fn, ...args) {
  try {
    return fn(...args);
  } catch (err) {
    console.warn('velkin: ' + label + ' failed:', err);
    return undefined;
  }
}

// Runs fn(...args) as a promise that resolves to its result, or to undefined when it throws or
// rejects (logged under label). Never rejects.
function awaitCall(label, fn, ...args) {
  return Promise.resolve()
    .then(() => fn(...args))
    .catch((err) => {
      console.warn('velkin: ' + label + ' failed:', err);
      return undefined;
    });
}

// Like callPage, for functions that may return a promise: resolves to the result, or to undefined
// when the function is missing or fails. Never rejects.
function awaitPage(name, ...args) {
  const fn = pageFn(name);
  if (!fn) return Promise.resolve(undefined);
  return awaitCall(name, fn, ...args);
}
