#pragma once
// The foe list: every foe of ENEMIES.VR with its level and the names of the
// weapons and armour it carries, as the text of VRFOES.LST.

#include <string>

// Builds the list from ENEMIES.VR, WEAPONS.VR and ARMOURS.VR in directory dir
// (a prefix: empty or ending in '/'). Lines end in CR LF; a missing ENEMIES.VR
// gives an empty text.
std::string FoeListText(const std::string& dir);
