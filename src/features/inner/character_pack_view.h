// The partner's views of the character pack (the day service's /api/phone/character/pack data)
// and of the sensory field (/api/phone/body/sensory data). Both return a new object and leave the
// input as it is; null, and anything that is not an object, give null.
#pragma once

#include "common/json.h"

namespace velkin {

// The pack as the partner sees it:
//  - every top-level member but those named (trimmed, lower-cased) sexual_seed, stances,
//    orientation, solo_inclination, raw_subject_seed, optional_processes, private_note, raw_doc;
//    subject_view "partner_default";
//  - active_pack (an object) without the first seven of those names; its body_summary (an
//    object) keeps only preset (null when absent); its seed_summary (an object) becomes
//    {present: true only for the JSON true, effective_seed_status "DRAFT",
//    pack_never_confirms_seed true}; its everyday_accessories (a list) keep their object entries,
//    each as kind, label, mode (null when absent) and note (only a non-blank text);
//  - then the program-wide privacy walk (scrubPartnerMapDeep).
Json scrubPartnerCharacterPack(const Json& data);

// The sensory field as the partner sees it:
//  - every top-level member but private_count, total_count, hidden_count and unshared_count;
//    view and subject_view "partner_default", private_text_included false;
//  - sound_cards as a list: the object entries whose shared is the JSON true, each without
//    operation_key, with medium "text_sound_card" and has_audio_recording false; as an object:
//    without the four counts, its items the shared entries of its items list treated so (empty
//    when items is no list), visible_count the number kept, medium and has_audio_recording as
//    above; any other value as it came;
//  - sound_cards_summary (an object) without the four counts.
// Names are compared exactly.
Json scrubPartnerSensoryField(const Json& data);

}  // namespace velkin
