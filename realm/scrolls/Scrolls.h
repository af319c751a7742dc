#pragma once
// The scrolls of the Library and the guilds' scroll rooms (MESSAGE.VR and
// MSGSIDX.VR).
//
// A place of the realm: it may use the rules, the store, the prompts, the door
// layer and common/, and the other places.

#include <cstdint>
#include <string>
#include <vector>

#include "records/Records.h"

// The most bytes a scroll's body holds, line ends included.
inline constexpr std::size_t MaxScrollBody = 7000;
// A line of a body ends with this byte in MESSAGE.VR; it never appears in a line.
inline constexpr char ScrollLineEnd = '\x9F';
// The addressee of a scroll to every knight; such a scroll is never private.
inline constexpr const char* AllKnights = "ALL Knights";

// The courtyard's L: the Library, open to every knight (area 0).
void LibraryMenu();
// The scroll room of a guild, entered from that guild's hall with the guild's
// number (the knight's Guild); its Q goes back to the hall.
void GuildScrollMenu(int guild);

// The reader of an area's scrolls (0 the Library, else a guild).
void ReadScrolls(int area);
// The writer. A reply (answering set) goes to the answered scroll's writer
// with its title unchanged.
void WriteScroll(int area, const ScrollIndexRecord* answering = nullptr);

// Creates MESSAGE.VR and MSGSIDX.VR empty when missing.
void EnsureScrollFiles();
// True when a scroll in the area is addressed to the current knight and he
// may see it: not burned; read or unread alike.
bool HasScrollsFor(int area);

enum class ScrollFilter {
  All,   // every scroll of the area
  From,  // written by the knight
  To,    // addressed to the knight
  New,   // written on or after the knight's LastPlayed
};
// Whether the current knight is shown a scroll of the area under the filter.
// A private scroll is shown only to its writer, its addressee and game
// operators; a burned one to nobody.
bool ScrollVisible(int area, ScrollFilter filter, const ScrollIndexRecord& scroll);
// Whether the current knight may burn a scroll: its writer, its addressee or a
// game operator.
bool MayBurnScroll(const ScrollIndexRecord& scroll);

// The number of index records (0 when MSGSIDX.VR is missing).
int ScrollCount();
// Index record n (1-based).
ScrollIndexRecord ReadScrollIndex(int n);
void AppendScrollIndex(const ScrollIndexRecord& scroll);
// Marks scroll n burned; its body stays in MESSAGE.VR.
void BurnScroll(int n);
// A scroll's body: at most MaxScrollBody bytes from BodyStart; empty when its
// offsets do not lie inside MESSAGE.VR.
std::string ReadBody(const ScrollIndexRecord& scroll);
// Appends a body to MESSAGE.VR and sets the scroll's BodyStart and BodyEnd.
void AppendBody(const std::string& body, ScrollIndexRecord& scroll);
// The lines of a body, each ended by ScrollLineEnd (text after the last line
// end is no line).
std::vector<std::string> BodyLines(const std::string& body);
