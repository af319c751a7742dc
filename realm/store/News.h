#pragma once
// The realm's news of deeds (VRPLAYS.VR) and the two bulletins for the
// board, news and rankings, each in a plain and an ANSI-colour version.

#include <cstdint>
#include <string>
#include <string_view>

// Appends a news line for today, cut to 70 characters; the King's own deeds
// (the current knight named as the sysop) make no news.
void AddNews(std::string_view text);
// Rewrite VRNEWS.ASC/.ANS and VRRANK.ASC/.ANS in the data directory, each
// whole through a temporary file.
void WriteNewsBulletin();
void WriteRankBulletin();
// Orders the roster: 1 by name, 2 by standing (level), 3 by record number.
void SortRoster(int order);
// True when today is before day or more than n days after it.
bool OutsideDayWindow(std::uint16_t day, int n);
// The SGR sequence of a colour in the bulletins' .ANS files.
std::string AnsiColour(int fg, int bg, bool blink);
// The courtyard's V: the scrolls of events.
void ScrollsOfEvents();
