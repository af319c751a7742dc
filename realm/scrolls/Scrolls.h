#pragma once
// The scrolls of the Library and the guilds' scroll rooms (MESSAGE.VR and
// MSGSIDX.VR).
//
// A place of the realm: it may use the rules, the store, the prompts, the door
// layer and common/, and the other places.

// Creates MESSAGE.VR and MSGSIDX.VR empty when missing.
void EnsureScrollFiles();
// True when a scroll in the area (0 the Library, else a guild) is addressed to
// the current knight: not burned; read or unread alike.
bool HasScrollsFor(int area);
// The reader of an area's scrolls.
void ReadScrolls(int area);
