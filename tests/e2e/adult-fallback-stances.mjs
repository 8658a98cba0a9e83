// The stances the adult drawer's boundary save sends when neither a preference seed, the active
// character pack nor the partner's limits name any, shared by the drawer's page tests.
export const FALLBACK_STANCES = {
  KISSING: 'YES',
  'CARESSING_CLOTHED:subject_to_user': 'YES',
  'CARESSING_CLOTHED:user_to_subject': 'YES',
  'CARESSING_BARE:subject_to_user': 'MAYBE',
  'CARESSING_BARE:user_to_subject': 'MAYBE',
};
