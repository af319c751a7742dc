/*
 * Builds the help scroll's pages as encoded picture bytes. Layout draws each DocText entry into a
 * grid of cells: a framed subject box, two description lines, a rule, the body lines with their
 * backquote colour marks, and, on page 1 only, a sword. Encode then turns the grid into a compact
 * byte stream of colour changes, runs and row breaks. AllPages builds every page once, on first
 * use, and keeps them for the life of the program. DocPage and DocPageSubject are the lookups by
 * page number, and both return an empty value for a number outside 1..DocPageCount.
 */
#include "Pages.h"

#include <array>
#include <cstdint>
#include <vector>

#include "screen/LocalScreen.h"

namespace {

// Layout puts body line i at row 7 + i, so index 0 lands on row 7 and index 16 on row 23. An entry
// listing fewer lines gets empty views for the rest, and PutMarked draws nothing for those.
inline constexpr int BodyLines = 17;  // rows 7-23

// A page as written: the body lines may hold colour marks, a backquote and
// a hex digit giving the foreground of the text after it (7 at the start of
// every line).
struct DocText {
  // Centred in the framed box between SubjectFirstCol and SubjectLastCol; DocPageSubject also
  // hands it out. Several pages share a subject, so it does not identify a page.
  std::string_view Subject;
  // Drawn on the subject row, starting three columns to the right of the box; Description2 goes on
  // the row below it. An empty string leaves those cells as BlankCell, which Encode can then trim.
  std::string_view Description1;
  std::string_view Description2;
  std::array<std::string_view, BodyLines> Body;
};

// clang-format off
constexpr std::array<DocText, DocPageCount> Texts = {{
{"INTRODUCTION", "Veldrun Knights Ver 1.3", "Knight's Scroll of Wisdom", {
  "  `EHail, traveller, and welcome to the realm of Veldrun!",
  "",
  "  Here thou shalt raise a Knight from a squire of level",
  "  0 to a champion of the King: fight the foes of the",
  "  land, fill thy purse, arm thyself at the Armoury, and",
  "  see thy name rise in the rankings of the realm.",
  "",
  "  `BThis scroll holds 28 pages of wisdom. To read it:",
  "",
  "  `FUp`7, `FDown     `7 the page rolls in from above or below",
  "  `FLeft`7, `FRight  `7 the next page slides in sideways",
  "  `FHome`7, `FEnd    `7 the first or the last page at once",
  "  `FEsc          `7 close the scroll",
  "",
  "  `AMay thy blade stay sharp and thy purse heavy.",
}},
{"OVERVIEW 1", "General Overview of the game and some of its", "basic features.", {
  "  `EOne realm for all its Knights.",
  "",
  "  Many Knights live in the realm, one for each player of thy board. They",
  "  enter one at a time, yet they share all: the same shops, guilds, streets,",
  "  scrolls and news. What one Knight does, the others will hear of.",
  "",
  "  `EAll things in the realm touch each other.",
  "",
  "  Nothing is made from thin air. When thou dost slay a foe that bears a",
  "  weapon or armour, thou mayest take it for thine own, and it comes to thee",
  "  as worn as it was in the foe's hands: a blade that has seen many fights",
  "  will not serve thee long. A Knight left in the courtyard may be fought by",
  "  others in the streets; a challenge waits for its Knight's next visit; a",
  "  scroll waits in the Library for its reader; thy deeds go into the news.",
  "",
  "  `BEach day brings thee fresh turns. Spend them wisely.",
}},
{"OVERVIEW 2", "General Overview of the game and some of its", "basic features.", {
  "  `EThe keeper of the realm.",
  "",
  "  The sysop of thy board keeps this realm. Every weapon, armour, magic",
  "  item, guild and foe is written in the realm's books by the keeper, who",
  "  may add new ones, change their prices or strengths, or take them away.",
  "  So the wares of the shops and the foes of the land may differ from one",
  "  realm to the next. Thy board's realm is its own.",
  "",
  "  `EQuests from many hands.",
  "",
  "  Quests are scripts written by the keeper or by the players themselves,",
  "  and each belongs to a level. A quest may give thee a key, and another may",
  "  open only to a Knight who carries that key: quests may hang one upon",
  "  another, so the order in which thou dost them can matter.",
  "",
  "  `BAsk thy keeper how a quest of thine own may enter the realm.",
}},
{"GAME CONTROL", "How to move through the Realm", "", {
  "  `EEvery menu is a hot-key menu.",
  "",
  "  Each choice of a menu has its key in brackets, such as `9[`FT`9]`7avern. Press",
  "  the key alone, no Return is needed. Thou needst not wait for a menu to be",
  "  drawn to its end: a key typed while it is still coming cuts it short and",
  "  is obeyed at once. A `F?`7 draws the menu again.",
  "",
  "  `EThe title of the realm.",
  "",
  "  When thou dost enter, the realm's great title is drawn. Press `FS`7 to stop",
  "  it and go straight in.",
  "",
  "  `EColour or plain.",
  "",
  "  The realm is best seen with ANSI colour. Without it thou dost play the",
  "  very same game: only the colours are lost, nothing else.",
}},
{"THY KNIGHT 1", "The following pages explain your character.", "", {
  "  `EThy Knight's attributes.",
  "",
  "  Five attributes make thy Knight: `FStrength`7, `FDexterity`7, `FWisdom`7,",
  "  `FConstitution`7 and `FCharisma`7. They are rolled when thy Knight is made,",
  "  at his first entry into the realm; if the roll pleases thee not, roll",
  "  again until it does.",
  "",
  "  Experience won in battle raises the attributes over time. Magic may",
  "  raise them as well, but only for a while: when the turns of the spell",
  "  are spent, the magic leaves thy body as magic will.",
  "",
  "  Thy Knight also has hit points, his health: when they fall below 1 he",
  "  dies, and must wait for the next day to be raised again. And he has",
  "  fatigue: each blow tires him, and a tired Knight can only parry or",
  "  dodge until he has caught his breath.",
}},
{"THY KNIGHT 2", "Skills Earned", "", {
  "  `ESkills, earned with the sword.",
  "",
  "  Beside his attributes a Knight learns skills in battle: a fight won may",
  "  raise them. Offense and defense skills are kept apart for three kinds",
  "  of fighting:",
  "",
  "  `FMelee     `7 the close fight, sword against sword;",
  "  `FMissile   `7 the fight at range, with bow and thrown blade;",
  "  `FEnchanted `7 the fight with enchanted weapons, which some foes demand.",
  "",
  "  `FOffense`7 skill makes thy blows land harder; `FDefense`7 skill softens the",
  "  blows of thy foes. Thy `FMagic`7 skill, its level and its points, is kept",
  "  beside them.",
  "",
  "  `BThe skills are shown on thy Knight's statistics.",
}},
{"THY KNIGHT 3", "Equipment - Weapons, Armours, Magic, and Gold", "", {
  "  `EThe gear of a Knight.",
  "",
  "  A Knight carries weapons, armours and magic items, and gold. The next",
  "  pages tell of each.",
  "",
  "  `EAll things wear out.",
  "",
  "  Every item has a life span, counted in uses. A weapon loses one use for",
  "  every blow that lands; armour and a shield lose one for every blow of a",
  "  foe that lands upon them. When the uses are gone, the item breaks and is",
  "  lost. Bought gear lasts a good many fights; the finest pieces of the",
  "  realm never wear at all.",
  "",
  "  Look at thy Knight's statistics before a long day of fighting, and buy",
  "  new gear before the old gives way in the middle of a battle.",
}},
{"THY KNIGHT 4", "Equipment -  WEAPONS", "", {
  "  `EWeapons.",
  "",
  "  A Knight carries up to ten weapons. A weapon is of no use in the pack: it",
  "  must be readied, one in each hand, before it strikes. A two-handed weapon",
  "  takes both hands and strikes once a round; two one-handed weapons strike",
  "  twice, each a little softer.",
  "",
  "  `EReach.",
  "",
  "  Some weapons strike only close, some only from afar, some at any range.",
  "  In battle thou mayest move closer to thy foe or further away: choose the",
  "  weapons that reach where thou dost fight.",
  "",
  "  A new Knight holds but a knife. Visit the Armoury soon.",
}},
{"THY KNIGHT 5", "Equipment - ARMOURS and MAGIC", "", {
  "  `EArmours.",
  "",
  "  A Knight carries up to ten armours and must wear one before it guards",
  "  him. A shield is borne in the left hand, where it takes the place of a",
  "  weapon. A blow glances off when thy armour and shield can take it.",
  "",
  "  `EMagic.",
  "",
  "  There are ten kinds of magic item, and a Knight may carry up to 250 of",
  "  each. Potions heal, others cure poison or lend strength for a while.",
  "  Use them from thy Knight's statistics, or in the thick of battle. A new",
  "  Knight starts with three healing potions.",
}},
{"THY KNIGHT 6", "Equipment - GOLD", "", {
  "  `EGold.",
  "",
  "  Gold is won from slain foes, from the work of the guilds, from quests",
  "  and at the tables of the tavern. Gold in hand is what thou dost spend:",
  "  the merchants of the realm sell nothing on credit.",
  "",
  "  The Royal Bank keeps thy gold safe and lends thee gold when thou art",
  "  short, as much as thy level allows. A loan grows every day until it is",
  "  paid back.",
  "",
  "  A new Knight has a little gold in hand and 200 gold in the bank.",
}},
{"THY KNIGHT 7", "Experience Points and Levels", "", {
  "  `EExperience.",
  "",
  "  Every foe thou dost best gives thee experience. Gather enough and thy",
  "  attributes rise, thy skills grow and thy health grows with them.",
  "",
  "  `ELevels.",
  "",
  "  Experience alone does not make a Knight of higher rank. Thy level is",
  "  raised only when thou hast finished every quest of thy level: then the",
  "  King promotes thee, and the quests of the next level open.",
  "",
  "  Every Knight starts at level 0. The higher thy level, the stronger the",
  "  foes thou dost meet, the richer their gold, and the finer the wares",
  "  the merchants will sell thee.",
}},
{"THY KNIGHT 8", "Player Turns", "", {
  "  `ETurns.",
  "",
  "  Every day thy Knight is given his turns: 50 in a realm as it comes, or",
  "  as many as the keeper has chosen. The turns left are shown in the",
  "  courtyard. When they are gone, the day is over for thee; come back",
  "  tomorrow.",
  "",
  "  `EWhat things cost.",
  "",
  "  `FA brawl in the tavern             `71 turn",
  "  `FEach business at the Royal Bank   `71 turn",
  "  `FSelling an item to a merchant     `71 turn",
  "  `FSigning up for guild work         `71 turn",
  "  `FSetting out on a quest            `75 turns",
  "",
  "  Each spent turn also lets poison work and magic wear off.",
}},
{"MERCHANTS", "Weapons Shoppe", "", {
  "  `EThe weapons counter of the Armoury.",
  "",
  "  The smith of the Armoury (`9[`FA`9]`7 in the courtyard) sells blades, axes,",
  "  maces, bows and more. His list shows each weapon with its price and",
  "  what it does; he shows thee only the wares of thy level and below.",
  "",
  "  He will also buy thy weapons, for an offer he names; weapons taken from",
  "  slain foes may be sold here too.",
  "",
  "  A weapon bought goes into thy pack. Ready it before thy next fight.",
}},
{"MERCHANTS", "Armours Shoppe", "", {
  "  `EThe armour counter of the Armoury.",
  "",
  "  At his other counter the smith sells armours and shields, from padded",
  "  leather to the finest mail. The better the armour, the harder a blow",
  "  must be to get through it.",
  "",
  "  A shield is carried in the left hand. It guards thee well, but that hand",
  "  can then hold no weapon, and a two-handed weapon cannot be used with it.",
  "",
  "  The smith buys back armour and shields as he buys weapons.",
}},
{"MERCHANTS", "The Royal Bank", "", {
  "  `EThe Royal Bank.",
  "",
  "  The bank (`9[`FB`9]`7 in the courtyard) keeps thy gold. Gold in the bank is",
  "  safe overnight and from the streets; gold in hand is not.",
  "",
  "  There thou mayest deposit gold and withdraw it, borrow gold, as much as",
  "  thy level allows, and pay thy loan back. A statement of thy account",
  "  shows where thou dost stand.",
  "",
  "  A loan grows by 5% a day. Every business at the bank costs a turn, and",
  "  the bank is closed to a Knight with no turns left.",
}},
{"MERCHANTS", "The Magic Shoppe", "", {
  "  `EThe Magic Shoppe.",
  "",
  "  Behind a door that smells of sour ale (`9[`FM`9]`7 in the courtyard) a",
  "  merchant of the strange sells the magic of the realm: healing potions,",
  "  draughts that lend strength or wit for a while, and cures for poison.",
  "",
  "  Poison is a slow death: it eats thy health with every turn thou dost",
  "  spend, until it is cured. Never leave without a cure in thy pack.",
  "",
  "  The magic merchant buys magic items back as well.",
}},
{"MEETINGS", "The Tavern", "", {
  "  `EThe Tavern.",
  "",
  "  The tavern (`9[`FT`9]`7 in the courtyard) is where the Knights meet. There",
  "  thou mayest:",
  "",
  "  `F-`7 buy food and drink, which restore thy health;",
  "  `F-`7 hear the tales of other Knights, and tell thine own;",
  "  `F-`7 pick a tavern brawl, if anyone is in the mood;",
  "  `F-`7 try thy luck in the Gambler's Corner: Marrow Money, Daemon Squares,",
  "    Dagger Toss and Dragon Spikes.",
  "",
  "  Beware the drunks: one may pick a fight with thee. When thy turns are",
  "  spent the tavern is closing, and only the tales remain.",
}},
{"MEETINGS", "Fight Knight", "", {
  "  `EFight Knights.",
  "",
  "  A Knight who leaves the realm may stay in the courtyard, wandering the",
  "  streets. There others may find him (`9[`FF`9]`7 in the courtyard) and fight",
  "  him, though he is not there to answer: he fights with the weapons and",
  "  armour he left readied.",
  "",
  "  And the streets are not safe for thee either: as thou dost walk the",
  "  courtyard, a foe may challenge thee in the street.",
  "",
  "  Rest in thy guild's hall overnight, and no Knight can find thee.",
}},
{"MEETINGS", "Knightly Challenges", "", {
  "  `EKnightly Challenges.",
  "",
  "  A Knight may challenge another to single combat (`9[`FC`9]`7 in the",
  "  courtyard). The challenge is cried in the news, and the next time the",
  "  challenged Knight enters the realm he must fight it.",
  "",
  "  The challenger is then away, and fights with the weapons and armour he",
  "  had readied when he left: ready thy Knight before thou dost leave.",
  "",
  "  Nobody dies of a challenge: the Royal Healer tends both Knights, and no",
  "  treasure is taken. Only honour is won or lost.",
}},
{"MISSIONS", "Places of Adventure within the Realm", "", {
  "  `EThe Guilds.",
  "",
  "  Every Knight belongs to a guild. In the Hall of Knights (`9[`FG`9]`7 in the",
  "  courtyard) thou mayest join another guild, if thy level allows, the",
  "  guild has room and thou canst pay its fee; and enter thine own guild's",
  "  hall. There:",
  "",
  "  `F-`7 the members vote for their leader, who is paid by the guild;",
  "  `F-`7 mercenary work and border marches are offered for gold;",
  "  `F-`7 the guild's own scrolls are read and written;",
  "  `F-`7 a Knight may rest overnight, safe from the streets.",
  "",
  "  A Knight who flees a border march is shunned as a coward.",
}},
{"MISSIONS", "Places of Adventure within the Realm", "", {
  "  `EQuests.",
  "",
  "  The quests (`9[`FQ`9]`7 in the courtyard) are the heart of the realm. Each",
  "  level has its own quests: stories with choices, riddles, keys, foes and",
  "  rewards. Setting out on one costs turns.",
  "",
  "  Finish all the quests of thy level and thou art promoted to the next;",
  "  there is no other way to rise in rank.",
  "",
  "  The realm's own quests are journeys: each takes the best part of a day.",
  "  From the fifth level on, a level's quests are a campaign of many days;",
  "  a quest whose hour has not come is a day's march and a battle, and it",
  "  waits for thee on the morrow.",
  "",
  "  Players may write quests as well, in a simple script that the keeper",
  "  compiles into the realm. Perhaps thine will be the next.",
}},
{"MISSIONS", "Page the King", "", {
  "  `EPage the King.",
  "",
  "  The King of the realm is the sysop of thy board. To seek his audience",
  "  (`9[`FP`9]`7 in the courtyard), send a messenger with a short note. If the",
  "  King is in his chambers, he may come and speak with thee.",
  "",
  "  The King is mighty. A Knight who pleases him may find himself rewarded;",
  "  one who wastes his time may find himself the poorer. Choose thy words",
  "  with care.",
}},
{"MISSIVES", "Thy Knight's Statistics", "", {
  "  `EThy Knight.",
  "",
  "  The statistics (`9[`FS`9]`7 in the courtyard) show all thy Knight is: his",
  "  attributes and skills, his health and fatigue, his gold, his level and",
  "  experience, and the weapons, armours and magic he carries with their",
  "  wear.",
  "",
  "  From there thou dost ready thy weapons, wear thy armour and shield, and",
  "  use thy magic items. Do it before thou dost leave the realm: thy Knight",
  "  fights the street fights and challenges of his absence with what he",
  "  has readied.",
}},
{"MISSIVES", "News and Rankings", "", {
  "  `EThe news of the realm.",
  "",
  "  Heralds cry every deed (`9[`FV`9]`7 in the courtyard): who entered, who",
  "  died, who fled a battle, who was challenged. The news of the past five",
  "  days is kept for all to read.",
  "",
  "  `EThe rankings.",
  "",
  "  The rankings list every Knight of the realm, the highest level first,",
  "  the living before the dead, and by name within each. Thy board may show",
  "  them as well.",
}},
{"MISSIVES", "Library of Scrolls", "", {
  "  `EThe Library of Scrolls.",
  "",
  "  In the Library (`9[`FL`9]`7 in the courtyard) Knights leave scrolls for one",
  "  another. A scroll may be public, for every Knight to read, or private,",
  "  for its reader alone. Thou mayest read, reply to and burn scrolls.",
  "",
  "  When thou dost enter the realm, the heralds tell thee whether a scroll",
  "  awaits thee in the Library. Each guild hall has its own scroll room",
  "  as well.",
}},
{"WIZENED", "From the King of Veldra", "", {
  "  `EA word from the King.",
  "",
  "  This realm was built for the long evenings of a board: a little each",
  "  day, many players, one world. It is meant to be played slowly, fifty",
  "  turns at a time, with tales told in the tavern and grudges settled in",
  "  the streets.",
  "",
  "  If thou findest a flaw in the realm, tell thy keeper. If thou hast a",
  "  story to tell, write it as a quest. The realm grows by its Knights.",
  "",
  "  `BFare thee well, and may thy name stand high in the rankings.",
  "",
  "  `F                                        -- the King of Veldra",
}},
{"CREDITS", "Thanks and Appreciations", "", {
  "  `EVeldrun Knights",
  "",
  "  Written by the Veldrun Knights team.",
  "",
  "  Thanks to every keeper who opens a realm on a board, and to every",
  "  Knight who walks its streets.",
  "",
  "  Thanks to all who write quests for the realm: they are its stories.",
}},
{"CREDITS", "Thanks and Appreciations", "", {
  "  `EWith gratitude",
  "",
  "  To the players who found the flaws and told of them.",
  "",
  "  To the boards that carry the realm from caller to caller.",
  "",
  "  And to thee, reader of this scroll, for thy patience.",
  "",
  "  `B                            -- the Veldrun Knights team",
}},
}};
// clang-format on

using PageGrid = std::array<ScreenCell, ScreenColumns * DocPageRows>;
// Layout fills the grid with this value before drawing, and Encode drops any trailing run equal to
// it. A space drawn with any other attribute differs from BlankCell, so Encode still writes it
// out.
constexpr ScreenCell BlankCell{};  // what a fresh buffer holds

// Columns and rows are 1-based. A position outside the grid is silently dropped, so text that runs
// past ScreenColumns is clipped rather than wrapped onto the next row.
void Put(PageGrid& grid, int col, int row, std::uint8_t ch, std::uint8_t attr) {
  if (col >= 1 && col <= ScreenColumns && row >= 1 && row <= DocPageRows)
    grid[static_cast<std::size_t>((row - 1) * ScreenColumns + col - 1)] = {ch, attr};
}

// Writes one cell per byte in a single attribute and reads no colour marks. Each byte lands in the
// next column, and clipping is left to Put.
void PutText(PageGrid& grid, int col, int row, std::uint8_t attr, std::string_view text) {
  for (char c : text) Put(grid, col++, row, static_cast<std::uint8_t>(c), attr);
}

// A body line: "`x" (x a hex digit) switches the foreground.
void PutMarked(PageGrid& grid, int row, std::string_view line) {
  // Every line starts with foreground 7 on background 0, so a colour mark never carries over from
  // one line to the next.
  int fg = 7, col = 1;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // A backquote that is the last character fails the i + 1 test, so it is drawn as an ordinary
    // character.
    if (line[i] == '`' && i + 1 < line.size()) {
      const char h = line[++i];
      // Expects a digit or an uppercase A-F: "`E" gives 14 and "`B" gives 11, since 'B' - 'A' + 10
      // = 11.
      fg = h <= '9' ? h - '0' : h - 'A' + 10;
      // The mark and its digit take no column, so "  `EHail" puts the H in column 3.
      continue;
    }
    Put(grid, col++, row, static_cast<std::uint8_t>(line[i]), Attr(fg, 0));
  }
}

// The sword at the right edge of page 1, point up. The cells at column 68
// row 2 and column 65 row 5 stay dark: the viewer plays a glint there.
void PutSword(PageGrid& grid) {
  // Attr(foreground, background) packs the two colours into one byte, and every part of the sword
  // sits on background 0 except the jewel.
  const std::uint8_t blade = Attr(15, 0), edge = Attr(7, 0), shade = Attr(8, 0);
  const std::uint8_t gold = Attr(14, 0), guard = Attr(6, 0), grip = Attr(4, 0);
  // Byte values are code page 437 block and line glyphs.
  Put(grid, 71, 2, 220, blade);  // ▄ the point
  // The blade runs three cells wide on rows 3 to 15, with a light edge on the left, the solid
  // blade in the middle and a shade on the right.
  for (int row = 3; row <= 15; ++row) {
    Put(grid, 70, row, 222, edge);   // ▐
    Put(grid, 71, row, 219, blade);  // █
    Put(grid, 72, row, 221, shade);  // ▌
  }
  // Runs after the blade loop, so the fuller replaces the solid middle cell on rows 5 to 13.
  // Reversing the two loops would hide the fuller.
  for (int row = 5; row <= 13; ++row) Put(grid, 71, row, 186, Attr(7, 0));  // ║ the fuller
  // The guard spans row 16 from column 63 to 79, with half-block gold caps at both ends around a
  // solid bar.
  Put(grid, 63, 16, 222, gold);
  for (int col = 64; col <= 78; ++col) Put(grid, col, 16, 219, guard);
  Put(grid, 79, 16, 221, gold);
  // Drawn after the guard loop so that it overwrites column 71 of the bar. Its background 6 fills
  // the cell around the small square.
  Put(grid, 71, 16, 254, Attr(14, 6));                                 // ■ the jewel of the guard
  for (int row = 17; row <= 20; ++row) Put(grid, 71, row, 178, grip);  // ▓
  // The pommel: a gold block three cells wide on row 21 under the grip, capped by an upper
  // half-block on row 22.
  Put(grid, 70, 21, 222, gold);
  Put(grid, 71, 21, 219, gold);
  Put(grid, 72, 21, 221, gold);
  Put(grid, 71, 22, 223, gold);  // ▀ the pommel
}

// sword is true only for page 1, as AllPages passes n == 1. The drawing order matters, because
// later Put calls overwrite earlier ones.
PageGrid Layout(const DocText& text, bool sword) {
  PageGrid grid;
  grid.fill(BlankCell);
  const std::uint8_t frame = Attr(14, 0);
  // The box corners use code page 437 glyphs on rows 2 and 4, one column outside the subject span
  // on each side.
  Put(grid, SubjectFirstCol - 1, 2, 218, frame);
  Put(grid, SubjectLastCol + 1, 2, 191, frame);
  Put(grid, SubjectFirstCol - 1, 4, 192, frame);
  Put(grid, SubjectLastCol + 1, 4, 217, frame);
  Put(grid, SubjectFirstCol - 1, SubjectRow, 179, frame);
  Put(grid, SubjectLastCol + 1, SubjectRow, 179, frame);
  for (int col = SubjectFirstCol; col <= SubjectLastCol; ++col) {
    Put(grid, col, 2, 196, frame);
    Put(grid, col, 4, 196, frame);
  }
  // The centring offset rounds down, so a leftover odd cell goes to the right. For a span of 20
  // columns, "GAME CONTROL" (12 characters) gives left = 4 and fills columns SubjectFirstCol + 4
  // to SubjectFirstCol + 15.
  const int width = SubjectLastCol - SubjectFirstCol + 1;
  const int left = (width - static_cast<int>(text.Subject.size())) / 2;
  // The whole span is painted with the subject attribute first, so its background covers the box
  // from side to side and not just the letters.
  for (int col = SubjectFirstCol; col <= SubjectLastCol; ++col) Put(grid, col, SubjectRow, ' ', Attr(15, 3));
  PutText(grid, SubjectFirstCol + left, SubjectRow, Attr(15, 3), text.Subject);
  PutText(grid, SubjectLastCol + 4, SubjectRow, Attr(14, 0), text.Description1);
  PutText(grid, SubjectLastCol + 4, SubjectRow + 1, Attr(11, 0), text.Description2);
  // On page 1 the rule stops at column 56. Row 5 then stays clear of the sword's blade and of the
  // dark glint cell at column 65 that the viewer plays.
  const int ruleEnd = sword ? 56 : ScreenColumns;
  for (int col = 1; col <= ruleEnd; ++col) Put(grid, col, 5, 196, Attr(8, 0));
  for (int i = 0; i < BodyLines; ++i) PutMarked(grid, 7 + i, text.Body[static_cast<std::size_t>(i)]);
  // The sword is drawn last, so it wins over any body text that reaches its columns.
  if (sword) PutSword(grid);
  return grid;
}

// Encodes cells as picture bytes: colours on change, repeats of three or
// more as runs, the fresh-buffer cells at a row's end left out.
std::string Encode(const PageGrid& grid) {
  // Colours are written only when they change, so these starting values are the state the reading
  // side must begin in. A page whose first cell is foreground 15 on background 0, without blink,
  // emits no colour byte before it.
  std::string out;
  int fg = 15, bg = 0;
  bool blink = false;
  for (int row = 1; row <= DocPageRows; ++row) {
    const ScreenCell* line = &grid[static_cast<std::size_t>((row - 1) * ScreenColumns)];
    // Trailing BlankCell cells are left out, so a wholly blank row costs nothing but its row
    // break.
    int last = ScreenColumns;
    while (last > 0 && line[last - 1] == BlankCell) --last;
    // Each pass handles one run of identical cells (same character and attribute), and col then
    // jumps past the run.
    for (int col = 1; col <= last;) {
      const ScreenCell cell = line[col - 1];
      int count = 1;
      while (col + count <= last && line[col + count - 1] == cell) ++count;
      // Attr packs the foreground in bits 0-3, the background in bits 4-6 and blink in bit 7. The
      // foreground is written as its own value 0-15 and the background as 16 + 0..7; for example,
      // background 3 is byte 19.
      if ((cell.Attr & 15) != fg) out += static_cast<char>(fg = cell.Attr & 15);
      if (((cell.Attr >> 4) & 7) != bg) out += static_cast<char>(16 + (bg = (cell.Attr >> 4) & 7));
      // Blink has no on or off byte: 0x1b flips the state, and blink tracks the flip so that the
      // next cell compares against it.
      if (((cell.Attr & 0x80) != 0) != blink) {
        out += '\x1b';
        blink = !blink;
      }
      // A run of three or more spaces becomes 0x19 followed by count - 1, so 10 spaces take 2
      // bytes. Any other character needs a run of four or more to be worth the 3-byte form 0x1a,
      // count - 1, char. Shorter runs are written out as they are.
      if (count >= 3 && cell.Char == ' ') {
        out += '\x19';
        out += static_cast<char>(count - 1);
      } else if (count >= 4) {
        out += '\x1a';
        out += static_cast<char>(count - 1);
        out += static_cast<char>(cell.Char);
      } else {
        out.append(static_cast<std::size_t>(count), static_cast<char>(cell.Char));
      }
      col += count;
    }
    // 0x18 separates rows and is not written after the last one. The reading side moves down a row
    // on each 0x18, even where the trimmed row wrote nothing.
    if (row < DocPageRows) out += '\x18';
  }
  return out;
}

// The function-local static is initialised once, on the first call, and C++ makes concurrent first
// callers wait for that one initialisation. Every page is encoded up front, and later calls only
// return the stored vector.
const std::vector<std::string>& AllPages() {
  static const std::vector<std::string> pages = [] {
    std::vector<std::string> built;
    for (int n = 1; n <= DocPageCount; ++n)
      built.push_back(Encode(Layout(Texts[static_cast<std::size_t>(n - 1)], n == 1)));
    return built;
  }();
  return pages;
}

}  // namespace

const std::string& DocPage(int n) {
  // The empty string is static so that the returned reference stays valid after the call.
  static const std::string none;
  // Page numbers are 1-based: DocPage(1) is the introduction, while DocPage(0) and anything above
  // DocPageCount give the empty string. An out-of-range call still does not build the pages.
  return n >= 1 && n <= DocPageCount ? AllPages()[static_cast<std::size_t>(n - 1)] : none;
}

// Reads Texts directly, so asking for a subject never triggers the encoding of the pages. An
// out-of-range number gives an empty view.
std::string_view DocPageSubject(int n) {
  return n >= 1 && n <= DocPageCount ? Texts[static_cast<std::size_t>(n - 1)].Subject : std::string_view{};
}
