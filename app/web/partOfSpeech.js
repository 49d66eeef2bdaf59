// The course's parts of speech in Vietnamese: the one table the study card
// and the word page read. One not listed shows nothing rather than English.
const names = {
  noun: 'danh từ',
  verb: 'động từ',
  adjective: 'tính từ',
  adverb: 'trạng từ',
  pronoun: 'đại từ',
  preposition: 'giới từ',
  conjunction: 'liên từ',
  interjection: 'thán từ',
  determiner: 'từ hạn định',
  'phrasal verb': 'cụm động từ',
  phrase: 'cụm từ',
  idiom: 'thành ngữ',
};

export function partOfSpeechVi(partOfSpeech) {
  return names[String(partOfSpeech || '').trim().toLowerCase()] || '';
}
