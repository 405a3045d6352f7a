// large_book_main.cpp - writes a generated book of about the size asked
// (in MB) to standard output, for measuring varn: ordinary text lines of
// about 60 characters, a label line every 200 lines and a keyword line of
// three keywords every 40.

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100;
  const std::size_t size = static_cast<std::size_t>(megabytes) * 1000 * 1000;
  const char* const words[] = {"garden", "apple", "pear", "plum", "soil", "compost", "spade",
                               "seed", "water", "light", "frost", "autumn", "spring", "rose",
                               "bean", "marrow", "root", "leaf", "hedge", "path"};
  constexpr std::size_t kWords = std::size(words);
  std::mt19937 rng(1);
  std::string book;
  book.reserve(size + 256);
  for (std::size_t line = 0; book.size() < size; ++line) {
    if (line % 200 == 0) {
      book += ":topic" + std::to_string(line / 200) + " " + words[rng() % kWords];
    } else if (line % 40 == 0) {
      book += "!";
      for (int k = 0; k < 3; ++k) {
        book += words[rng() % kWords] + std::to_string(rng() % 50) + " ";
      }
      book += "!";
    } else {
      std::size_t length = 0;
      while (length < 55) {
        const char* word = words[rng() % kWords];
        book += word;
        book += ' ';
        length += std::char_traits<char>::length(word) + 1;
      }
    }
    book += "\r\n";
  }
  std::fwrite(book.data(), 1, book.size(), stdout);
  return 0;
}
