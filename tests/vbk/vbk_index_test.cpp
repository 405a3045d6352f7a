// vbk_index_test.cpp - vbk index against varn's own files, through the real
// binaries.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/vbk/vbk_books.h"
#include "tests/vbk/vbk_run.h"

namespace vbk_test {
namespace {

using testing_support::ScratchDir;

// Compares the index vbk builds with the one varn builds from the same bytes, so varn's output
// serves as the expected result and is not spelled out here. Varn writes the book under a name of
// its own in the test's folder, runs varn there and returns the file it leaves; Replace then
// adapts that text where vbk is asked for other line ends. As both programs run in one folder, a
// settings file placed there reaches both. The failure test instead compares messages and checks
// that the folder is unchanged.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // The search goes on after the inserted text, so a `to` that contains `from` is not replaced
  // again. `from` must not be empty, as an empty string matches everywhere and the loop would not
  // end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// varn on a copy of `book` named VARN.VBK, answering `answer` (A or W);
// gives the book (A) or the index file (W) it leaves; `exit_code` is the
// status varn is to end with (8 when the index entries ran out).
std::string Varn(const ScratchDir& dir, const std::string& book, char answer,
                 int exit_code = 0) {
  // Written afresh on each call, so an index appended by an earlier call does not carry over.
  dir.Write("VARN.VBK", book);
  const Outcome run = Program(VARN_PATH, {"VARN.VBK"}, dir.path(), std::string(1, answer));
  // EXPECT and not ASSERT, because ASSERT can be used only in functions that return void.
  EXPECT_EQ(run.exit_code, exit_code);
  return dir.Read(answer == 'W' ? "VARN.VRN" : "VARN.VBK");
}

std::string ManyKeywords(int count) {
  std::string book = ":topic\r\n";
  for (int i = 0; i < count; ++i) book += "!k" + std::to_string(i) + "!\r\n";
  return book;
}

struct IndexBook {
  // Becomes part of the test's name, so it must be unique and hold only letters and digits.
  std::string name;
  std::string bytes;
};

class IndexSameAsVarnTest : public ::testing::TestWithParam<IndexBook> {};

TEST_P(IndexSameAsVarnTest, NewAndAppendGiveVarnsFiles) {
  ScratchDir dir;
  dir.Write("book.vbk", GetParam().bytes);
  // --new comes before --append because it leaves the book as it was, and both results are
  // compared with varn's work on the same original bytes.
  const Outcome created = Vbk({"index", "--new", "book.vbk"}, dir.path());
  ASSERT_EQ(created.exit_code, 0) << created.err;
  EXPECT_EQ(created.out, "book.vbk -> book.VRN\n");
  EXPECT_EQ(dir.Read("book.VRN"), Varn(dir, GetParam().bytes, 'W'));
  EXPECT_EQ(dir.Read("book.vbk"), GetParam().bytes);

  // Under the common umask of 022 a new file would get 0644, so 0640 shows whether rewriting the
  // book keeps its mode.
  ASSERT_EQ(::chmod(dir.File("book.vbk").c_str(), 0640), 0);
  const Outcome appended = Vbk({"index", "--append", "book.vbk"}, dir.path());
  ASSERT_EQ(appended.exit_code, 0) << appended.err;
  EXPECT_EQ(appended.out, "book.vbk: index appended\n");
  EXPECT_EQ(dir.Read("book.vbk"), Varn(dir, GetParam().bytes, 'A'));
  EXPECT_EQ(Mode(dir.File("book.vbk")), 0640u);
}

INSTANTIATE_TEST_SUITE_P(
    Books, IndexSameAsVarnTest,
    ::testing::Values(IndexBook{"Garden", ExampleBook()}, IndexBook{"Empty", ""},
                      IndexBook{"LfAndNoLastLineEnd", ":a\n!x y!\n:b\n!y!"},
                      IndexBook{"KeywordsBeforeAnyLabel", "!early!\r\n:late\r\n!early!\r\n"},
                      IndexBook{"PoolExactlyFull", ManyKeywords(543)}),
    [](const auto& book) { return book.param.name; });

class IndexTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_.Write("garden.vbk", ExampleBook()); }
  ScratchDir dir_;
};

TEST_F(IndexTest, SettingsFileAndLf) {
  // Line ends LF CR: the same lines, another line end in the index.
  dir_.Write("VRN.SET", "10 13\r\n");
  ASSERT_EQ(Vbk({"index", "-q", "--new", "garden.vbk"}, dir_.path()).exit_code, 0);
  EXPECT_EQ(dir_.Read("garden.VRN"), Varn(dir_, ExampleBook(), 'W'));
  // Had both programs ignored VRN.SET, the comparison above would still hold; this shows that the
  // setting took effect.
  EXPECT_NE(dir_.Read("garden.VRN").find("\n\r! --> INDEX BEGINS\n\r"), std::string::npos);

  // varn still finds VRN.SET here, so its LF CR ends are turned into the CR LF that vbk is to use
  // without the settings.
  const std::string plain = Replace(Varn(dir_, ExampleBook(), 'W'), "\n\r", "\r\n");
  // -f is needed because garden.VRN is left from the run before.
  ASSERT_EQ(Vbk({"index", "-q", "-f", "--no-settings", "--new", "garden.vbk"}, dir_.path())
                .exit_code, 0);
  EXPECT_EQ(dir_.Read("garden.VRN"), plain);
  ASSERT_EQ(Vbk({"index", "-q", "-f", "--no-settings", "--lf", "--new", "garden.vbk"},
                dir_.path()).exit_code, 0);
  EXPECT_EQ(dir_.Read("garden.VRN"), Replace(plain, "\r\n", "\n"));
}

// Indexing again with --replace gives one index, the same as indexing the
// clean book once.
TEST_F(IndexTest, ReplaceDropsEveryEarlierIndex) {
  const std::string once = Varn(dir_, ExampleBook(), 'A');
  // varn run on its own output gives a book with two indexes.
  const std::string twice = Varn(dir_, once, 'A');
  dir_.Write("twice.vbk", twice);
  const Outcome run = Vbk({"index", "--append", "--replace", "twice.vbk"}, dir_.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(dir_.Read("twice.vbk"), once);

  ASSERT_EQ(Vbk({"index", "--new", "--replace", "twice.vbk"}, dir_.path()).exit_code, 0);
  EXPECT_EQ(dir_.Read("twice.VRN"), Varn(dir_, ExampleBook(), 'W'));

  // twice.vbk holds one index by now, so replacing it must give the same bytes again.
  const Outcome stream = Vbk({"index", "--append", "--replace", "-o", "-", "twice.vbk"}, dir_.path());
  EXPECT_EQ(stream.out, once);
}

// A book that cannot be indexed whole is named with its line; nothing is
// written and the book stays as it was.
TEST_F(IndexTest, FailuresNameTheLineAndWriteNothing) {
  dir_.Write("long.vbk", ":a\r\n!b!\r\n" + std::string(256, 'x') + "\r\n");
  dir_.Write("many.vbk", ManyKeywords(544));
  dir_.Write("ro.vbk", ExampleBook());
  ASSERT_EQ(::chmod(dir_.File("ro.vbk").c_str(), 0444), 0);
  dir_.Write("garden.VRN", "old");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"--append", "long.vbk"}, "vbk: long.vbk:3: line longer than 255 characters\n"},
      {{"--new", "many.vbk"},
       "vbk: many.vbk:545: the 1087 index entries run out here (--allow-partial writes the "
       "index without the rest)\n"},
      {{"--append", "ro.vbk"}, "vbk: ro.vbk: the book is read-only\n"},
      {{"--new", "garden.vbk"}, "vbk: garden.VRN: already exists (use -f to replace it)\n"},
      {{"--new", "missing.vbk"}, "vbk: missing.vbk: cannot open: No such file or directory\n"},
  };
  // Taken after the set-up files are in place. It compares names only, which shows stray files;
  // the contents of the old index and the read-only book are checked separately below.
  const std::vector<std::string> before = Listing(dir_.path());
  for (const Case& c : cases) {
    std::vector<std::string> args = {"index"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = Vbk(args, dir_.path());
    EXPECT_EQ(run.exit_code, 1) << c.args[1];
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_EQ(Listing(dir_.path()), before);
  EXPECT_EQ(dir_.Read("garden.VRN"), "old");
  EXPECT_EQ(dir_.Read("ro.vbk"), ExampleBook());
  EXPECT_EQ(Mode(dir_.File("ro.vbk")), 0444u);

  const Outcome partial = Vbk({"index", "--new", "--allow-partial", "many.vbk"}, dir_.path());
  EXPECT_EQ(partial.exit_code, 0) << partial.err;
  // varn reports the overflow with status 8 where vbk ends with 0, yet both must write the same
  // shortened index.
  EXPECT_EQ(dir_.Read("many.VRN"), Varn(dir_, ManyKeywords(544), 'W', 8));
}

}  // namespace
}  // namespace vbk_test
