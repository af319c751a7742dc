#pragma once
// The sysop's hot keys and the status pages they show: chat, the knight's
// deleted and game-operator marks, turns and hit points, the shell, the
// hang-up, and F1-F10.

// Fills the door's hot-key table and the help page (9).
void InstallSysopKeys();

// Status pages of the current knight, for the status bar.
void FillStatusPage2();  // guild, level, experience
void FillVoteLine();     // page 4: whom the knight voted for
void FillStatusPage4();  // attributes, hit points, gold
void FillStatusPage5();  // weapons and armour in use
void FillHelpPage();     // page 9

// The sysop's actions, each as its key runs it.
void ToggleDeleted();
void ToggleGameOp();
void HangUp();
void JumpToShell();
