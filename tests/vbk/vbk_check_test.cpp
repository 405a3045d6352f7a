// vbk_check_test.cpp - vbk check through the real binary.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/program_run.h"
#include "tests/vbk/vbk_books.h"
#include "tests/vbk/vbk_run.h"

namespace vbk_test {
namespace {

using testing_support::ScratchDir;

// Packs the example book in a scratch folder, then holds the check command's exit status and
// output against expected text for sound and damaged packed books. SetUp leaves garden.vbk and
// garden.PKD in dir_, and the tests run Vbk in that folder. The fault test cuts its damaged files
// out of the sound one, so it leans on the layout the first test pins down, with block 0 at offset
// 29.
class CheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("garden.vbk", ExampleBook());
    // With no -o the packed book is named garden.PKD, capitals included, and the tests open it by
    // that name. A failed ASSERT here keeps the test body from running.
    ASSERT_EQ(Vbk({"pack", "-q", "garden.vbk"}, dir_.path()).exit_code, 0);
  }
  ScratchDir dir_;
};

TEST_F(CheckTest, SoundPackedBookListsItsBlocks) {
  const Outcome run = Vbk({"check", "garden.PKD", "garden.vbk"}, dir_.path());
  EXPECT_EQ(run.exit_code, 0);
  // The sizes add up: 29 bytes before the block, 572 stored and 3 more make 604, and 604 / 880 is
  // 68.6%.
  EXPECT_EQ(run.out,
            "block 0: offset 29, method 11 (LZ-Huffman), 572 bytes stored, 880 book bytes\n"
            "garden.PKD: 1 block, 880 book bytes in 604 packed bytes, 68.6% of the book\n"
            "garden.PKD: sound, the same bytes as garden.vbk\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(CheckTest, JsonObject) {
  const Outcome run = Vbk({"check", "--json", "garden.PKD"}, dir_.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out,
            "{\"packed\":\"garden.PKD\",\"sound\":true,\"book_size\":880,\"packed_size\":604,"
            "\"ratio\":68.6,\"blocks\":[{\"offset\":29,\"method\":11,\"method_name\":"
            "\"LZ-Huffman\",\"stored\":572,\"book\":880}],\"fault\":null}\n");
}

// Faults: what is wrong goes to standard error (nothing at all with -q), and
// the exit status is 1.
TEST_F(CheckTest, FaultsAndQuiet) {
  std::string packed = dir_.Read("garden.PKD");
  dir_.Write("short.pkd", packed.substr(0, 100));
  dir_.Write("other.vbk", "not the garden");
  // A pack cut short: the header area written, the index never filled.
  std::string cut = packed.substr(0, 200);
  // Zeroes bytes 25 to 28, which end right before block 0. The file is also too short for its
  // payload, but the missing index is the fault to be reported.
  cut.replace(25, 4, std::string(4, '\0'));
  dir_.Write("cut.pkd", cut);

  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"short.pkd"},
       "vbk: short.pkd: block 0 at offset 29: payload of 572 bytes runs past the end of the "
       "file\n"},
      {{"garden.PKD", "other.vbk"},
       "vbk: garden.PKD: differs from other.vbk: the books differ first at offset 0 (block 0)\n"},
      {{"cut.pkd"}, "vbk: cut.pkd: incomplete: the index was never written (packing was cut short?)\n"},
      {{"missing.pkd"}, "vbk: missing.pkd: cannot open: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = Vbk(args, dir_.path());
    EXPECT_EQ(run.exit_code, 1) << c.args[0];
    EXPECT_EQ(run.err, c.err);

    // Goes in after "check", so the same arguments run again as "check -q ...".
    args.insert(args.begin() + 1, "-q");
    const Outcome quiet = Vbk(args, dir_.path());
    EXPECT_EQ(quiet.exit_code, 1);
    EXPECT_EQ(quiet.out + quiet.err, "");
  }
  const Outcome json = Vbk({"check", "--json", "cut.pkd"}, dir_.path());
  EXPECT_NE(json.out.find("\"sound\":false"), std::string::npos) << json.out;
  // Only the start of the fault text is matched, so its ending may change without failing here.
  EXPECT_NE(json.out.find("\"fault\":\"incomplete: the index was never written"), std::string::npos);
}

}  // namespace
}  // namespace vbk_test
