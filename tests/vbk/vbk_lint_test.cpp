// vbk_lint_test.cpp - vbk lint: one small book per warning, through the real
// binary.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/program_run.h"
#include "tests/vbk/vbk_books.h"
#include "tests/vbk/vbk_run.h"

namespace vbk_test {
namespace {

using testing_support::ScratchDir;

// Feeds small faulty books to the lint command and compares the whole of its output, so an extra
// warning fails a test just as a missing one does. Cases pairs a rule with a book that breaks it
// and the expected text, and the first test runs it once with the rule on and once with it off.
// The other tests cover a clean book, before and after varn adds its index, and a run over several
// books.
struct LintCase {
  // Used three ways: in the option "--no-" + rule, in the failure messages, and as the name in
  // brackets that ends the warning.
  std::string rule;
  std::string book;
  std::string warnings;  // lint's output for the book, named b.vbk
};

std::string Keywords(int count) {
  std::string book = ":topic\r\n";
  for (int i = 0; i < count; ++i) book += "!k" + std::to_string(i) + "!\r\n";
  return book;
}

const std::string kMenu = "|pick one\r\n?\"a\"?\"b\"\r\n*\r\n";

// A book here must break its own rule and no other. The unclosed menu, for instance, names a and
// b, which both exist as labels. Columns count from 1: "text" fills columns 1 to 4, so its lone LF
// is reported at 2:5, and a line of 256 characters is reported at 256, the first one too many.
// Topics compare by their first word without regard to case, so ":fruit basket" repeats ":Fruit".
std::vector<LintCase> Cases() {
  return {
      {"long-line", ":a\r\n" + std::string(256, 'x') + "\r\n",
       "b.vbk:2:256: warning: line longer than 255 characters (256); the index builder stops "
       "here [long-line]\n"},
      {"too-many-entries", Keywords(544),
       "b.vbk:545:1: warning: keywords and their occurrences need more than the 1087 index "
       "entries; the index builder drops the rest from here on [too-many-entries]\n"},
      {"unclosed-keyword-line", ":a\r\n!apple pear\r\n",
       "b.vbk:2:1: warning: keyword line opens with \"!\" and does not close; its keywords are "
       "not indexed [unclosed-keyword-line]\n"},
      {"empty-topic", ":\r\ntext\r\n", "b.vbk:1:1: warning: label with an empty topic [empty-topic]\n"},
      {"duplicate-topic", ":Fruit\r\n:fruit basket\r\n",
       "b.vbk:2:1: warning: label topic \"fruit\" is already the topic of line 1 "
       "[duplicate-topic]\n"},
      {"unknown-label", ":a\r\n" + kMenu,
       "b.vbk:3:5: warning: menu item \"b\" names no label of the book [unknown-label]\n"},
      {"unclosed-menu", ":a\r\n:b\r\n|pick one\r\n?a?b\r\n:c\r\n",
       "b.vbk:3:1: warning: menu not closed by a line \"*\" [unclosed-menu]\n"},
      {"second-index",
       ":a\r\n!\r\n! --> INDEX BEGINS\r\n!\r\n!\r\n! --> INDEX ENDS.\r\n!\r\n"
       "!\r\n! --> INDEX BEGINS\r\n!\r\n!\r\n! --> INDEX ENDS.\r\n!\r\n",
       "b.vbk:9:1: warning: a second appended index; the first begins at line 3 "
       "[second-index]\n"},
      {"mixed-line-ends", ":a\r\ntext\nmore\r\n",
       "b.vbk:2:5: warning: line ends of more than one kind: LF here, CR LF from line 1 "
       "[mixed-line-ends]\n"},
  };
}

TEST(VbkLint, EachRuleOnItsOwnBookAndSwitchedOff) {
  ScratchDir dir;
  for (const LintCase& c : Cases()) {
    dir.Write("b.vbk", c.book);
    const Outcome run = Vbk({"lint", "b.vbk"}, dir.path());
    EXPECT_EQ(run.exit_code, 1) << c.rule;
    EXPECT_EQ(run.out, c.warnings) << c.rule;
    EXPECT_EQ(run.err, "");

    // Silence with this one rule off also proves that no other rule objects to the book.
    const Outcome off = Vbk({"lint", "--no-" + c.rule, "b.vbk"}, dir.path());
    EXPECT_EQ(off.exit_code, 0) << c.rule;
    EXPECT_EQ(off.out, "") << c.rule;
  }
}

// The example book is clean, and so is it with the index varn appends.
TEST(VbkLint, ExampleBookIsClean) {
  ScratchDir dir;
  dir.Write("GARDEN.VBK", ExampleBook());
  Outcome run = Vbk({"lint", "GARDEN.VBK"}, dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out + run.err, "");

  ASSERT_EQ(Program(VARN_PATH, {"GARDEN.VBK"}, dir.path(), "A").exit_code, 0);
  // Makes sure varn really changed the book; otherwise the second lint would only repeat the
  // first.
  ASSERT_NE(dir.Read("GARDEN.VBK"), ExampleBook());
  run = Vbk({"lint", "GARDEN.VBK"}, dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out + run.err, "");
}

TEST(VbkLint, SeveralBooksAndAMissingOne) {
  ScratchDir dir;
  dir.Write("good.vbk", ExampleBook());
  dir.Write("bad.vbk", ":\r\n");
  // The missing book stands in the middle, so the warning for bad.vbk shows that the run goes on
  // after a failure.
  const Outcome run = Vbk({"lint", "good.vbk", "missing.vbk", "bad.vbk"}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "bad.vbk:1:1: warning: label with an empty topic [empty-topic]\n");
  EXPECT_EQ(run.err, "vbk: missing.vbk: cannot open: No such file or directory\n");
}

}  // namespace
}  // namespace vbk_test
