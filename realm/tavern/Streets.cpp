#include "tavern/Streets.h"

#include "door/Door.h"
#include "prompts/Prompts.h"
#include "screen/Colours.h"
#include "store/Store.h"
#include "text/Dates.h"
#include "text/Text.h"

void LeaveInCourtyard() {
  DoorClearScreen();
  DoorNewLine();
  WriteCentredLn(White, "Leaving thy Knight in the Courtyard?");
  DoorNewLine();
  WriteCentredLn(LightCyan, "Leaving thy Knight to wander the streets will leave");
  WriteCentredLn(LightCyan, "him open to attacks so be certain thou hast readied");
  WriteCentredLn(LightCyan, "thy weapons and armour...");
  DoorNewLine();
  WriteCentredLn(Yellow, "Thy Knight will retain any remaining turns that thou");
  WriteCentredLn(Yellow, "may return again for adventure this day.");
  DoorNewLine();
  WriteColour(LightGreen, 0, CentreLine("Dost thou leave thy Knight in the Courtyard? (y/N) "));
  if (MenuKey("YN\r") != 'Y') {
    WriteColourLn(White, 0, "NO");
    return;
  }
  WriteColourLn(White, 0, "YES");
  Knight.LastPlayed = TodayJulian();
  Knight.Whereabouts = 255;
  Knight.Whereabouts2 = 255;
  SaveKnight(Knight);
  WriteColourLn(LightCyan, 0, "  You leave your Knight to wander the streets...");
  DoorExit(EndReason::Normal);
}
