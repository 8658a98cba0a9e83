// ---- start: runs once the whole inline script has been evaluated ----
bootPage().catch((err) => console.error('velkin: start-up failed:', err));
