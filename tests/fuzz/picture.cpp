// The picture player on any bytes: stepped through, drawn into a screen of
// 25 rows of 80 cells as the documentation pages are, and sent to a caller as
// the title picture is (through the door and its mirror of his screen).
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "prompts/Prompts.h"
#include "screen/Picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view picture = fuzz::AsText(data, size);
  std::size_t pos = 0;
  while (auto step = NextPictureStep(picture, pos)) {
    if (pos > picture.size()) std::abort();
    if (step->Kind == PictureStepKind::Run && (step->Count < 1 || step->Count > 256)) std::abort();
  }
  std::vector<ScreenCell> rows(static_cast<std::size_t>(ScreenColumns) * ScreenRows);
  DrawPicture(rows, picture);

  fuzz::Realm realm;
  MenuStopKeys("\rS");
  Door.PendingStopKey = '!';
  fuzz::Realm::Run([&] {
    ShowPicture(picture);
    DoorFlush();
  });
  return 0;
}
