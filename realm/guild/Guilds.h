#pragma once
// The guilds: the Hall of Knights with its list of guilds and the change of
// allegiance, the knight's own guild hall, its members, the voting booth and
// the leader tally, and the guild's work (GuildWork.h).
//
// A place of the realm: it may use the rules, the store, the prompts, the door
// layer and common/, and the other places.

// The courtyard's G: the Hall of Knights; returns on Q.
void HallOfKnights();
// The paged list of the guilds a knight may apply to, with their levels.
void ListGuilds();
// The paged list of one guild's members, with its leader.
void ListGuildKnights(int guild);
// The Hall's A: pays a guild's fee and moves the knight into it.
void ChangeGuild();
// The knight's own guild hall; returns on Q (or ends the call on a rest).
void GuildHall();
// The voting booth of the knight's guild.
void VoteForLeader();
// Counts the votes of a guild's members and writes the winner (or "No
// Leader") as its leader; true on a tie. A guild without members is left as
// it is. A vote naming no member is emptied in the voter's stored record.
bool TallyLeader(int guild);

