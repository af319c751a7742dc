// The quest compiler on any script; what it compiles without errors is run
// back through the index codec, which must give the same nine records.
#include <cstdlib>

#include "FuzzSupport.h"
#include "quest/Compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SeedRandom(1);
  CompileResult r = CompileQuestScript(fuzz::AsText(data, size));
  for (const QuestCompileError& e : r.Errors) (void)CompileErrorText("QUEST001.RAW", e);
  if (!r.Errors.empty()) return 0;
  std::string idx = EncodeQuestIndexFile(r.Index);
  if (idx.size() != QuestIndexFileSize) std::abort();
  for (int i = 0; i < QuestsPerPair; ++i) {
    auto image = std::span<const std::uint8_t, QuestIndexRecordSize>(
        reinterpret_cast<const std::uint8_t*>(idx.data()) + static_cast<std::size_t>(i) * QuestIndexRecordSize,
        QuestIndexRecordSize);
    if (!(DecodeQuestIndex(image) == r.Index[static_cast<std::size_t>(i)])) std::abort();
  }
  return 0;
}
