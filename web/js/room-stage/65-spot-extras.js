// What the popover reads on demand, by corner: the adult view, the somatic comfort and the
// desk's stance. A reply replaces a cached copy only when its ok is true; then the popover is
// drawn again.

const SPOT_EXTRAS = {
  bed: [['adult', '/api/v07/adult-intimacy'], ['somatic', '/api/v07/somatic-comfort']],
  cushion: [['adult', '/api/v07/adult-intimacy'], ['somatic', '/api/v07/somatic-comfort']],
  desk: [['stance', '/api/v07/stance-containment'], ['somatic', '/api/v07/somatic-comfort']],
  entrance: [['somatic', '/api/v07/somatic-comfort']],
  kitchen: [['somatic', '/api/v07/somatic-comfort']],
};

async function loadSpotExtras(spot) {
  const reads = SPOT_EXTRAS[spot];
  if (!reads) return;
  await Promise.all(reads.map(async ([key, url]) => {
    try {
      const reply = await jget(url);
      if (isRecord(reply) && reply.ok === true) room[key] = reply;
    } catch (_) { /* the cached copy stays */ }
  }));
  renderSpotPopover();
}
