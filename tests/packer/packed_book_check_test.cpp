// packed_book_check_test.cpp - books packed by the block writer with the
// real engine, read back by the checker; and damaged packed books.
#include "packer/packed_book_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "packer/block_writer.h"
#include "tests/compress/engine_helpers.h"
#include "tests/packer/pack_helpers.h"
#include "tests/support/program_run.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using packer_test::LittleEndianAt;

// The fixed seed and the plain remainder give the same text on each run. A shorter book is a
// prefix of a longer one, so TextBook(6125) is TextBook(6124) plus one byte.
Bytes TextBook(std::size_t size) {
  static const std::string kWords[] = {"the ", "garden ", "path ", "leads ", "to ", "a ",
                                       "quiet ", "pond", ", ", ".\r\n", "!Keyword!\r\n",
                                       ":Label\r\n", "where ", "frogs ", "sing "};
  std::mt19937 random(7);
  Bytes book;
  while (book.size() < size) {
    const std::string& word = kWords[random() % std::size(kWords)];
    book.insert(book.end(), word.begin(), word.end());
  }
  // The last word may overshoot the size, so the surplus is cut off.
  book.resize(size);
  return book;
}

// No byte repeats the one before it and none is 90h.
Bytes NoRunsBook(std::size_t size) {
  std::mt19937 random(11);
  Bytes book(size);
  std::uint8_t previous = 0;
  for (auto& b : book) {
    // Draws again until the byte fits. Since previous starts at 0, the first byte is not 0 either.
    do {
      b = static_cast<std::uint8_t>(random());
    } while (b == previous || b == 0x90);
    previous = b;
  }
  return book;
}

// Each test gets its own fixture and so its own folder. Packs within one test reuse the same two
// file names, which works because Pack returns the bytes themselves.
class PackedBookCheckTest : public ::testing::Test {
 protected:
  // A failed pack comes back as no bytes, which the checker reports as unsound, so it shows up in
  // the tests' checks of sound.
  Bytes Pack(const Bytes& book) { return packer_test::PackInProcess(dir_, book); }
  testing_support::ScratchDir dir_;
};

TEST_F(PackedBookCheckTest, RoundTripsVariedBooks) {
  struct Book {
    const char* name;
    Bytes bytes;
  };
  // The sizes are chosen around the 6124-byte block: 15000 is 6124 + 6124 + 2752, 6124 fills one
  // block exactly, and 7000 leaves a short second block of 876.
  const std::vector<Book> books = {
      {"empty", {}},
      {"one byte", {0x90}},
      {"text of three blocks", TextBook(15000)},
      {"text of exactly one block", TextBook(6124)},
      {"random", engine_test::RandomBytes(3, 13000)},
      {"all 90h", Bytes(7000, 0x90)},
      {"long runs", Bytes(20000, 'x')},
      {"no runs", NoRunsBook(9000)},
  };
  for (const Book& book : books) {
    SCOPED_TRACE(book.name);
    const Bytes packed = Pack(book.bytes);
    const packer::CheckResult result = packer::CheckPackedBook(packed);
    ASSERT_TRUE(result.sound) << result.fault;
    EXPECT_EQ(result.book_size, static_cast<std::int32_t>(book.bytes.size()));
    EXPECT_EQ(result.book, book.bytes);
    EXPECT_EQ(packer::CompareWithBook(result.book, book.bytes), "");
  }
}

TEST(PackBookTest, PacksOnSeveralThreadsAtOnceAsOneAlone) {
  // Each pack has its own job, files and folder; nothing else in the loop
  // is shared but the memory budget.
  const std::vector<Bytes> books = {TextBook(40000), engine_test::RandomBytes(5, 30000),
                                    Bytes(25000, 'x'), NoRunsBook(20000), TextBook(6125),
                                    Bytes{}};
  std::vector<Bytes> alone;
  for (const Bytes& book : books) {
    testing_support::ScratchDir dir;
    alone.push_back(packer_test::PackInProcess(dir, book));
    // Even an empty book packs to a header, an index entry and a record, so no bytes at all means
    // the pack failed.
    ASSERT_FALSE(alone.back().empty());
  }
  // Sized before the threads start, so each thread writes its own element and the vector is not
  // reallocated under them.
  std::vector<Bytes> together(books.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < books.size(); ++i) {
    // i is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, i] {
      testing_support::ScratchDir dir;
      for (int round = 0; round < 3; ++round) {
        together[i] = packer_test::PackInProcess(dir, books[i]);
      }
    });
  }
  // The results may be read only after all threads have finished. A pack that failed in a thread
  // left an empty element, which differs from its counterpart in alone.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(together, alone);
}

TEST_F(PackedBookCheckTest, PicksTheExpectedMethods) {
  // Text shrinks under the LZ-Huffman coder.
  packer::CheckResult result = packer::CheckPackedBook(Pack(TextBook(6124)));
  ASSERT_TRUE(result.sound) << result.fault;
  EXPECT_EQ(result.blocks.at(0).method, packer::kMethodLzHuffman);

  // An empty book is one stored record of no bytes.
  result = packer::CheckPackedBook(Pack({}));
  ASSERT_TRUE(result.sound) << result.fault;
  ASSERT_EQ(result.blocks.size(), 1u);
  // The record follows 19 bytes of header, 4 of book size, 2 of block size and one 4-byte index
  // entry: 19 + 4 + 2 + 4 = 29.
  EXPECT_EQ(result.blocks[0].offset, 29);
  EXPECT_EQ(result.blocks[0].method, packer::kMethodStored);
  EXPECT_EQ(result.blocks[0].stored_length, 0);

  // The 1-byte last block of a 6125-byte book is run-length packed: its byte alone.
  Bytes book = TextBook(6125);
  result = packer::CheckPackedBook(Pack(book));
  ASSERT_TRUE(result.sound) << result.fault;
  ASSERT_EQ(result.blocks.size(), 2u);
  EXPECT_EQ(result.blocks[1].method, packer::kMethodRunLength);
  EXPECT_EQ(result.blocks[1].stored_length, 1);

  // A block without runs or 90h bytes that the coder cannot shrink.
  result = packer::CheckPackedBook(Pack(NoRunsBook(6124)));
  ASSERT_TRUE(result.sound) << result.fault;
  EXPECT_EQ(result.blocks.at(0).method, packer::kMethodRunLength);
  // Without runs or 90h bytes, run-length packing gains and loses nothing, so the payload is as
  // long as the block.
  EXPECT_EQ(result.blocks.at(0).stored_length, 6124);
}

// A packed book of 10 bytes whose one record holds `payload` by `method`.
Bytes HandBuilt(std::uint8_t method, const Bytes& payload, std::int32_t book_size = 10) {
  Bytes packed(packer::PackedHeader.begin(), packer::PackedHeader.end());
  // Appends the low byte first: 6124 is 17ECh, so it goes out as EC 17.
  auto put = [&packed](std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) packed.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  put(static_cast<std::uint32_t>(book_size), 4);
  put(6124, 2);
  // The single index entry points right behind itself, to offset 29. That suits books shorter than
  // 6124 bytes; one of 6124 needs a second entry, which the caller has to insert.
  put(29, 4);
  packed.push_back(method);
  put(static_cast<std::uint32_t>(payload.size()), 2);
  packed.insert(packed.end(), payload.begin(), payload.end());
  return packed;
}

// Keeps the first `size` bytes.
void Cut(Bytes& bytes, std::size_t size) {
  // The size must not exceed the current length, or the first iterator would lie past the end.
  bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(size), bytes.end());
}

TEST_F(PackedBookCheckTest, NamesTheFirstFaultOfADamagedBook) {
  const Bytes good = Pack(TextBook(9000));  // two blocks, N = 2
  ASSERT_TRUE(packer::CheckPackedBook(good).sound);
  // The index starts at offset 25, so entry 1 is at 29 and holds the offset of the second block's
  // record.
  const std::size_t second_record = LittleEndianAt(good, 29, 4);

  struct Damage {
    const char* name;
    std::function<void(Bytes&)> change;
    const char* fault;
  };
  // Offsets 19 to 22 hold the book size, 23 and 24 the block size, 25 to 32 the two index entries.
  // Clearing byte 23 turns 17ECh into 1700h, which is 5888; 80h in byte 22 sets the sign bit of
  // the book size. The length bytes FF 17 read as 17FFh, or 6143. The upper limit 1567743 is 256 *
  // 6124 - 1.
  const std::vector<Damage> damages = {
      {"truncated header", [](Bytes& b) { Cut(b, 10); }, "shorter than the 19-byte header"},
      {"wrong magic", [](Bytes& b) { b[0] = 'X'; }, "not a packed book"},
      {"ends in the header area", [](Bytes& b) { Cut(b, 22); }, "inside the header area"},
      {"ends in the index", [](Bytes& b) { Cut(b, 30); }, "inside the block index"},
      {"block size", [](Bytes& b) { b[23] = 0; }, "block size 5888"},
      {"negative book size", [](Bytes& b) { b[22] = 0x80; }, "outside 0 to 1567743"},
      {"index entry off by one", [](Bytes& b) { b[29] += 1; }, "the index gives offset"},
      {"index entry far past the end", [](Bytes& b) { b[32] = 0x7F; }, "the index gives offset"},
      {"unknown method", [&](Bytes& b) { b[second_record] = 7; }, "unknown method 7"},
      {"length above the block size",
       [&](Bytes& b) {
         b[second_record + 1] = 0xFF;
         b[second_record + 2] = 0x17;
       },
       "payload length 6143 is above 6124"},
      {"payload past the end", [](Bytes& b) { Cut(b, b.size() - 1); }, "runs past the end"},
      {"ends after the method byte", [&](Bytes& b) { Cut(b, second_record + 2); },
       "inside the record's method and length"},
      {"trailing bytes", [](Bytes& b) { b.push_back(0); }, "1 bytes follow the last record"},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    // Each damage starts from a fresh copy, so the faults do not add up.
    Bytes packed = good;
    damage.change(packed);
    const packer::CheckResult result = packer::CheckPackedBook(packed);
    EXPECT_FALSE(result.sound);
    EXPECT_NE(result.fault.find(damage.fault), std::string::npos) << result.fault;
  }

  // Records that decode to the wrong length, and the unused last entry.
  packer::CheckResult result = packer::CheckPackedBook(HandBuilt(2, Bytes(9, 'a')));
  EXPECT_NE(result.fault.find("decodes to 9 bytes where the block holds 10"), std::string::npos)
      << result.fault;
  result = packer::CheckPackedBook(HandBuilt(3, {'a', 0x90, 0x0C}));
  EXPECT_NE(result.fault.find("does not decode"), std::string::npos) << result.fault;
  // A book of exactly 6124 bytes has one block but two index entries. Inserting entry 1 at offset
  // 29 moves the record to 33, so entry 0 is changed to match. The spare entry must be 0: the book
  // is sound with it, and a 1 there is a fault.
  Bytes full_block = HandBuilt(2, Bytes(6124, 'a'), 6124);
  full_block.insert(full_block.begin() + 29, {0, 0, 0, 0});  // entry 1
  full_block[25] = 33;
  EXPECT_TRUE(packer::CheckPackedBook(full_block).sound);
  full_block[29] = 1;
  EXPECT_NE(packer::CheckPackedBook(full_block).fault.find("no block uses"), std::string::npos);
}

TEST_F(PackedBookCheckTest, SurvivesEveryByteChangedAndEveryTruncation) {
  const Bytes good = Pack(TextBook(700));
  // Header, book size, block size, the one index entry, and the record's
  // method and length: a change there never leaves a sound packed book. A
  // changed payload may still decode, to other text.
  constexpr std::size_t kStructureBytes = 19 + 4 + 2 + 4 + 3;
  // Confirms that there is a single index entry and that the record starts at 29, which
  // kStructureBytes relies on.
  ASSERT_EQ(LittleEndianAt(good, 25, 4), 29u);
  for (std::size_t at = 0; at < good.size(); ++at) {
    // No mask is 0, so the byte really changes each time.
    for (const int flip : {0x01, 0x10, 0x80, 0xFF}) {
      Bytes packed = good;
      packed[at] = static_cast<std::uint8_t>(packed[at] ^ flip);
      const packer::CheckResult result = packer::CheckPackedBook(packed);
      if (at < kStructureBytes) {
        EXPECT_FALSE(result.sound) << "byte " << at << " flip " << int{flip};
      } else if (result.sound) {
        // The book size field is untouched here, so whatever text the changed payload decodes to
        // must still be 700 bytes long.
        EXPECT_EQ(result.book.size(), 700u);
      }
    }
  }
  // Runs from no bytes to one byte short of the whole; the complete file is left out because it is
  // sound.
  for (std::size_t size = 0; size < good.size(); ++size) {
    EXPECT_FALSE(packer::CheckPackedBook(std::span(good).first(size)).sound) << size;
  }
}

TEST_F(PackedBookCheckTest, ComparesWithTheBook) {
  const Bytes book = {'a', 'b', 'c'};
  EXPECT_EQ(packer::CompareWithBook(book, book), "");
  // Offset 1 lies in block 0, as 1 / 6124 is 0.
  EXPECT_EQ(packer::CompareWithBook(book, Bytes{'a', 'x', 'c'}),
            "the books differ first at offset 1 (block 0)");
  // The packed book's content is the first argument and the original the second. When one is a
  // prefix of the other, the lengths are reported with the offset where the shorter one ends.
  EXPECT_EQ(packer::CompareWithBook(book, Bytes{'a', 'b'}),
            "the packed book holds 3 bytes, the book 2; they agree up to offset 2");
}

}  // namespace
