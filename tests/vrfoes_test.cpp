// vrfoes as a whole program: run in a scratch directory of data files, its
// VRFOES.LST compared byte for byte.

#include <gtest/gtest.h>

#include <cstdlib>

#include "TestSupport.h"
#include "records/Records.h"

namespace {

const std::string Title =
    std::string(14, ' ') + "Veldrun Knights Version 1.3   List of FOES" + std::string(14, ' ') + "\r\n";
const std::string Rule = std::string(70, '\xC4') + "\r\n";

std::string Padded(const std::string& name) { return name + std::string(35 - name.size(), ' '); }
std::string ItemLine(const std::string& name) { return "      " + Padded(name) + "\r\n"; }

class VrfoesTest : public ::testing::Test {
 protected:
  int Run() {
    std::string command = "cd '" + Dir.Path + "' && '" VR_BIN_DIR "/vrfoes'";
    return std::system(command.c_str());
  }
  std::string List() { return ReadText(Dir / "VRFOES.LST"); }
  void WriteWeapons() {
    WriteRecords(Dir / "WEAPONS.VR", std::vector<WeaponRecord>{{"Oak Cudgel"}, {"Hand Axe"}, {"War Bow"}},
                 EncodeWeapon);
  }
  void WriteArmours() {
    WriteRecords(Dir / "ARMOURS.VR", std::vector<ArmourRecord>{{"Padded Jerkin"}, {"Round Shield", 1}},
                 EncodeArmour);
  }
  static FoeRecord Foe(const std::string& name, int level, int w1 = 0, int w2 = 0, int a1 = 0, int a2 = 0) {
    FoeRecord f;
    f.Name = name;
    f.Level = static_cast<std::uint8_t>(level);
    f.Weapon1 = static_cast<std::uint8_t>(w1);
    f.Weapon2 = static_cast<std::uint8_t>(w2);
    f.Armour1 = static_cast<std::uint8_t>(a1);
    f.Armour2 = static_cast<std::uint8_t>(a2);
    return f;
  }
  ScratchDir Dir;
};

TEST_F(VrfoesTest, ListsFoesWithTheirItemsAndKeepsNumbersAcrossEmptySlots) {
  WriteWeapons();
  WriteArmours();
  std::vector<FoeRecord> foes = {
      Foe("Sewer Rat", 0),              // 1: no items, one line
      Foe("Bandit", 1, 1, 3, 1, 2),     // 2: all four items
      Foe(".... Unused ....", 255, 1),  // 3: empty slot, nothing written
      Foe("Goblin", 2, 0, 9, 0, 2),     // 4: weapon 9 is beyond the list: left out
      Foe("Hermit", 10),
      Foe("Wolf", 1),
      Foe("Troll", 3, 2),  // 7: only weapon 2
  };
  WriteRecords(Dir / "ENEMIES.VR", foes, EncodeFoe);
  ASSERT_EQ(Run(), 0);

  std::string expected = Title + Rule;
  expected += "  1: " + Padded("Sewer Rat") + " Level:   0\r\n";
  expected += "  2: " + Padded("Bandit") + " Level:   1\r\n" + ItemLine("Oak Cudgel") + ItemLine("War Bow") +
              ItemLine("Padded Jerkin") + ItemLine("Round Shield");
  expected += "  4: " + Padded("Goblin") + " Level:   2\r\n" + ItemLine("Round Shield");
  expected += "  5: " + Padded("Hermit") + " Level:  10\r\n";
  expected += "  6: " + Padded("Wolf") + " Level:   1\r\n";
  expected += "  7: " + Padded("Troll") + " Level:   3\r\n" + ItemLine("Hand Axe");
  EXPECT_EQ(List(), expected);
}

TEST_F(VrfoesTest, MissingFiles) {
  // No foes at all: an empty list, replacing an old one.
  WriteBytes(Dir / "VRFOES.LST", std::vector<std::uint8_t>(10, 'x'));
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(List(), "");

  // Foes but no weapon or armour files: the item lines are left out.
  WriteRecords(Dir / "ENEMIES.VR", std::vector<FoeRecord>{Foe("Bandit", 1, 1, 2, 1, 1)}, EncodeFoe);
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(List(), Title + Rule + "  1: " + Padded("Bandit") + " Level:   1\r\n");
}

TEST_F(VrfoesTest, ListsAtMost255FoesAndStopsAtTheFilesEnd) {
  std::vector<FoeRecord> foes;
  for (int i = 1; i <= 300; ++i) foes.push_back(Foe("Foe " + std::to_string(i), i % 11));
  WriteRecords(Dir / "ENEMIES.VR", foes, EncodeFoe);
  ASSERT_EQ(Run(), 0);
  std::string list = List();
  EXPECT_NE(list.find("255: " + Padded("Foe 255")), std::string::npos);
  EXPECT_EQ(list.find("256: "), std::string::npos);

  foes.resize(10);
  WriteRecords(Dir / "ENEMIES.VR", foes, EncodeFoe);
  // A partial record at the end of the file is no foe.
  auto bytes = ReadBytes(Dir / "ENEMIES.VR");
  bytes.resize(bytes.size() + 20, 0);
  WriteBytes(Dir / "ENEMIES.VR", bytes);
  ASSERT_EQ(Run(), 0);
  list = List();
  EXPECT_NE(list.find(" 10: " + Padded("Foe 10")), std::string::npos);
  EXPECT_EQ(list.find(" 11: "), std::string::npos);
}

TEST_F(VrfoesTest, AnUnreadableFileIsReported) {
  std::filesystem::create_directory(Dir / "ENEMIES.VR");  // exists, but is no file
  EXPECT_NE(Run(), 0);
}

}  // namespace
