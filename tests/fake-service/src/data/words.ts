// Word lists for generated names.
export const GENRES: readonly [string, string][] = [
  ['pop', 'Pop'],
  ['indie', 'Indie'],
  ['electronic', 'Electronic'],
  ['hip-hop', 'Hip-Hop'],
  ['rock', 'Rock'],
  ['jazz', 'Jazz'],
  ['classical', 'Classical'],
  ['ambient', 'Ambient'],
  ['folk', 'Folk'],
  ['r-and-b', 'R&B'],
  ['bollywood', 'Bollywood'],
  ['lo-fi', 'Lo-Fi'],
];

export const LANGUAGES = ['english', 'hindi', 'spanish', 'punjabi', 'french', 'tamil'] as const;

export const ARTIST_FIRST = [
  'Velvet', 'Neon', 'Paper', 'Silver', 'Hollow', 'Amber', 'Crystal', 'Midnight', 'Copper', 'Lunar', '静', 'Wild',
  'Glass', 'Golden', 'Electric', 'Quiet', 'Northern', 'Saffron', 'Indigo', 'Marble', 'Cobalt', 'Echo', 'Solar', 'Violet',
];
export const ARTIST_SECOND = [
  'Harbor', 'Lanterns', 'Tigers', 'Orchard', 'Static', 'Rivers', 'Atlas', 'Parade', 'Comets', 'Foxes', 'Season', 'Signal',
  'Garden', 'Empire', 'Waves', 'Machines', 'Hearts', 'Ghosts', 'Monsoon', 'Satellites', 'Pines', 'Mirrors', 'Tides', 'Dunes',
];
export const PERSON_FIRST = ['Aria', 'Kabir', 'Lena', 'Mateo', 'Noor', 'Ravi', 'Sofia', 'Theo', 'Yara', 'Zane', 'Ishaan', 'Maya', 'Jonas', 'Priya', 'Elif', 'Ola'];
export const PERSON_LAST = ['Kapoor', 'Lindqvist', 'Moreau', 'Okafor', 'Sato', 'Varga', 'Ramos', 'Chen', 'Novak', 'Haddad', 'Iyer', 'Brooks'];

export const TITLE_A = [
  'Summer', 'Broken', 'Falling', 'Endless', 'Golden', 'Lonely', 'Burning', 'Silent', 'Electric', 'Distant', 'Paper', 'Midnight',
  'Velvet', 'Crimson', 'Fading', 'Restless', 'Open', 'Secret', 'Slow', 'Tender', 'Yellow', 'Highway', 'Winter', 'Sweet',
];
export const TITLE_B = [
  'Lights', 'Heart', 'Rain', 'City', 'Dreams', 'Skies', 'Roads', 'Letters', 'Echoes', 'Streets', 'Hours', 'Fire',
  'Shadows', 'Waves', 'Stars', 'Lines', 'Gardens', 'Windows', 'Rooms', 'Colours', 'Bridges', 'Oceans', 'Mornings', 'Voices',
];
export const ALBUM_WORDS = ['Chapters', 'Afterglow', 'Blueprints', 'Nocturnes', 'Horizons', 'Postcards', 'Reflections', 'Departures', 'Fragments', 'Souvenirs'];
export const CITIES: readonly [string, string][] = [
  ['Mumbai', 'IN'], ['London', 'GB'], ['Berlin', 'DE'], ['São Paulo', 'BR'], ['Toronto', 'CA'], ['Seoul', 'KR'],
  ['Lagos', 'NG'], ['Stockholm', 'SE'], ['Mexico City', 'MX'], ['Melbourne', 'AU'], ['Delhi', 'IN'], ['Paris', 'FR'],
];
export const LABELS = ['Northlight Records', 'Paper Moon Music', 'Saffron Sound', 'Tidewater', 'Blue Orchard', null] as const;
