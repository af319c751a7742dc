#pragma once
// The King's audience: a caller pages the King (the sysop) from the
// courtyard; when the sysop answers, caller and sysop chat on one screen.

// The courtyard's P: the messenger, the sysop's window and chime, and the
// audience when the sysop answers C.
void PageKing();
// The King's greeting, then the chat.
void KingsAudience();
// The two-sided chat: the sysop's keys in yellow, the caller's in light
// cyan, lines broken at column 71; ends when the sysop presses Escape.
void ChatLoop();
// The sysop's own chat key: the caller's screen is put back afterwards.
void KingChat();
