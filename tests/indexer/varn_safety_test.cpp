// varn_safety_test.cpp - what varn leaves behind when a book is odd or a
// run fails part way: a book only ever gains a complete index.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/indexer/varn_screens.h"
#include "tests/support/program_run.h"

namespace {

using namespace varn_test;
using testing_support::RunPiped;
using testing_support::ScratchDir;
using testing_support::UnreadOutputRun;

const std::string kSmallBook = ":t\r\n!k!\r\n";
// Small, with an index of more than 512 bytes.
const std::string kKeywordsBook = ":t\r\n!a b c d e f g h i j k l m n o p!\r\n";

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode;
}

// Runs varn through the shell, so that the shell can set limits first.
std::vector<std::string> Shell(const std::string& before, const std::string& varn_args) {
  return {"-c", before + " exec '" + kVarn + "' " + varn_args};
}

TEST(VarnSafety, BooksThatAreNotRegularFilesGetCode5) {
  struct Case {
    const char* what;
    void (*make)(const ScratchDir&);
  };
  const Case cases[] = {
      {"fifo", [](const ScratchDir& d) { ASSERT_EQ(mkfifo(d.File("ODD.VBK").c_str(), 0644), 0); }},
      {"device",
       [](const ScratchDir& d) { ASSERT_EQ(symlink("/dev/zero", d.File("ODD.VBK").c_str()), 0); }},
      {"socket", [](const ScratchDir& d) { ASSERT_TRUE(d.MakeSocket("ODD.VBK")); }},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    c.make(dir);
    dir.Write("BOOK.VBK", kSmallBook);
    const mode_t mode = ModeOf(dir.File("ODD.VBK"));
    const auto run = RunPiped(kVarn, {"ODD", "BOOK"}, dir.path(), "A\n");
    EXPECT_EQ(run.exit_code, 5) << c.what;
    EXPECT_NE(run.output.find(Opening("ODD.VBK") + Report("Dos error code: 5", false) + "\n\r\n" +
                              Opening("BOOK.VBK")),
              std::string::npos)
        << c.what << "\n" << run.output;
    EXPECT_NE(run.output.find(">BOOK.VBK is saved."), std::string::npos) << c.what;
    EXPECT_EQ(ModeOf(dir.File("ODD.VBK")), mode) << c.what;
    EXPECT_FALSE(dir.Exists("ODD.VRN")) << c.what;
  }
}

TEST(VarnSafety, BookTooLargeFor32BitPositionsGetsCode25) {
  ScratchDir dir;
  const std::string big = dir.File("BIG.VBK");
  dir.Write("BIG.VBK", "");
  constexpr off_t kThreeGigabytes = off_t{3} << 30;
  ASSERT_EQ(truncate(big.c_str(), kThreeGigabytes), 0);  // sparse: no disk used
  dir.Write("BOOK.VBK", kSmallBook);
  const auto run = RunPiped(kVarn, {"BIG", "BOOK"}, dir.path(), "A\n");
  EXPECT_EQ(run.exit_code, 25);
  EXPECT_NE(run.output.find(Opening("BIG.VBK") + Report("Dos error code: 25", false) + "\n\r\n" +
                            Opening("BOOK.VBK")),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("Runtime error"), std::string::npos);
  EXPECT_NE(run.output.find(">BOOK.VBK is saved."), std::string::npos);
  struct stat info {};
  ASSERT_EQ(stat(big.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, kThreeGigabytes);
}

TEST(VarnSafety, TheNameAsSpelledWinsOverItsOtherCase) {
  ScratchDir dir;
  dir.Write("book.vbk", kSmallBook);
  dir.Write("BOOK.VBK", "!other!\r\n");
  const auto run = RunPiped(kVarn, {"book.vbk"}, dir.path(), "A\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find(Opening("BOOK.VBK")), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(">BOOK.VBK is saved."), std::string::npos) << run.output;
  EXPECT_NE(dir.Read("book.vbk").find("INDEX ENDS."), std::string::npos);
  EXPECT_EQ(dir.Read("BOOK.VBK"), "!other!\r\n");
}

// The list of names holds 255 characters. A name that does not fit whole,
// or that ".VBK" would make longer than that, is refused with code 3: cut
// short it could name another file.
TEST(VarnSafety, ANameCutShortIsRefusedNotTakenForAnother) {
  const std::string other = std::string(243, 'l') + ".vbk";  // the cut names this
  const std::string longer = other + ".old";
  const std::string folder_name = "d/" + std::string(250, 'n');  // ".VBK" cut to ".VB"
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string typed;
    std::string other;  // the file the cut name would have meant
  };
  const Case cases[] = {
      {"the last of the arguments", {"GGG.VBK", longer}, "A\nA\n", other},
      {"the typed answer", {}, "GGG.VBK " + longer + "\nA\nA\n", other},
      {"a name without a dot", {folder_name}, "A\nA\n", folder_name + ".VB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.File("d").c_str(), 0755), 0);
    dir.Write("GGG.VBK", kSmallBook);
    dir.Write(c.other, kSmallBook);
    const auto run = RunPiped(kVarn, c.args, dir.path(), c.typed);
    EXPECT_EQ(run.exit_code, 3) << run.output;
    EXPECT_NE(run.output.find(Report("Dos error code: 3", false) + "\n\r\n" + kDone),
              std::string::npos)
        << run.output;
    EXPECT_EQ(dir.Read(c.other), kSmallBook);
  }
}

TEST(VarnSafety, DiskFullTakesTheIndexBack) {
  // The shell's file size limit of one 512-byte block stands for a full
  // disk: the index stops part way through. varn ignores SIGXFSZ, so the
  // write past the limit fails as on a full disk instead of killing it.
  struct Case {
    const char* answer;
    const char* index_file;  // left behind after a new-file run: none
  };
  const Case cases[] = {{"A\n", nullptr}, {"W\n", "BOOK.VRN"}};
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("BOOK.VBK", kKeywordsBook);
    ASSERT_EQ(chmod(dir.File("BOOK.VBK").c_str(), 0640), 0);
    const auto run = RunPiped("/bin/sh", Shell("ulimit -f 1;", "BOOK"), dir.path(),
                              c.answer);
    EXPECT_EQ(run.exit_code, 101) << c.answer;
    EXPECT_NE(run.output.find(Report("Error while saving file", false)), std::string::npos)
        << c.answer << run.output;
    EXPECT_EQ(run.output.find(" is saved."), std::string::npos) << c.answer;
    EXPECT_EQ(dir.Read("BOOK.VBK"), kKeywordsBook) << c.answer;
    EXPECT_EQ(ModeOf(dir.File("BOOK.VBK")) & 07777, 0640u) << c.answer;
    EXPECT_FALSE(dir.Exists("BOOK.VRN")) << c.answer;
  }
}

// A new index file over an old one: the old one stays whole, with its mode,
// until the new one is complete, and then gives way to it.
TEST(VarnSafety, ANewIndexFileReplacesTheOldOneWholeOrNotAtAll) {
  struct Case {
    const char* before;  // the shell's limits
    int exit_code;
    bool replaced;
  };
  const Case cases[] = {{"trap '' XFSZ; ulimit -f 1;", 101, false}, {"", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exit_code);
    ScratchDir dir;
    dir.Write("BOOK.VBK", kKeywordsBook);
    dir.Write("BOOK.VRN", "the old index");
    ASSERT_EQ(chmod(dir.File("BOOK.VRN").c_str(), 0604), 0);
    const auto run = RunPiped("/bin/sh", Shell(c.before, "BOOK"), dir.path(), "W\n");
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    const std::string index = dir.Read("BOOK.VRN");
    if (c.replaced) {
      EXPECT_NE(index.find("INDEX ENDS."), std::string::npos) << index;
    } else {
      EXPECT_EQ(index, "the old index");
    }
    EXPECT_EQ(ModeOf(dir.File("BOOK.VRN")) & 07777, 0604u);
    EXPECT_EQ(dir.Read("BOOK.VBK"), kKeywordsBook);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"BOOK.VBK", "BOOK.VRN"}));
  }
}

// A book whose index is larger than the console's buffer and a one-page
// pipe hold together: 540 keywords of 31 letters under a topic of 31.
std::string LargeBook() {
  std::string book = ":" + std::string(31, 't') + "\r\n";
  for (int k = 0; k < 540; ++k) {
    const std::string number = std::to_string(1000 + k);
    book += "!" + std::string(31 - number.size(), 'k') + number + "!\r\n";
  }
  return book;
}

// varn's screen goes to a fifo whose pipe holds one page. The test reads it
// up to the answer of the A/W question and no further, so varn soon blocks
// with the index only part written.
class ScreenFifo {
 public:
  explicit ScreenFifo(const ScratchDir& dir) {
    const std::string path = dir.File("screen");
    if (mkfifo(path.c_str(), 0600) != 0) return;
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd_ >= 0) (void)fcntl(fd_, F_SETPIPE_SZ, 4096);
  }
  ~ScreenFifo() {
    if (fd_ >= 0) close(fd_);
  }
  ScreenFifo(const ScreenFifo&) = delete;
  ScreenFifo& operator=(const ScreenFifo&) = delete;

  // Reads until `needle` has come; false when it did not within 10 s.
  bool ReadUntil(const std::string& needle) {
    for (int i = 0; i < 10000 && screen_.find(needle) == std::string::npos; ++i) {
      char buffer[512];
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      if (got > 0) {
        screen_.append(buffer, static_cast<std::size_t>(got));
      } else {
        usleep(1000);
      }
    }
    return screen_.find(needle) != std::string::npos;
  }

 private:
  int fd_ = -1;
  std::string screen_;
};

TEST(VarnSafety, SignalDuringTheIndexTakesItBack) {
  const std::string book = LargeBook();
  struct Case {
    const char* answer;
    int signal;
    int exit_code;
  };
  const Case cases[] = {
      {"A", SIGTERM, 128 + SIGTERM},
      {"A", SIGHUP, 128 + SIGHUP},
      {"A", SIGINT, 255},
      {"A", SIGQUIT, 128 + SIGQUIT},
      {"W", SIGTERM, 128 + SIGTERM},
      {"W", SIGINT, 255},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("BOOK.VBK", book);
    dir.Write("answers", std::string(c.answer) + "\n");
    ScreenFifo screen(dir);
    UnreadOutputRun run("/bin/sh", Shell("", "BOOK <answers >screen 2>&1"), dir.path());
    ASSERT_TRUE(screen.ReadUntil(std::string(c.answer) + "\xE2\x97\x84")) << c.answer;
    run.Signal(c.signal);
    EXPECT_EQ(run.Wait(), c.exit_code) << c.answer << c.signal;
    EXPECT_EQ(dir.Read("BOOK.VBK"), book) << c.answer << c.signal;
    EXPECT_FALSE(dir.Exists("BOOK.VRN")) << c.answer << c.signal;
  }
}

}  // namespace
