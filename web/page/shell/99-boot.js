// ---- start: runs once the whole page script has been evaluated ----
bootPage().catch((err) => console.error('velkin: start-up failed:', err));
// The start's first, synchronous steps have set the page up: its content may be drawn now.
document.documentElement.classList.add('page-set-up');
