// varn_screens.h - what varn shows, piece by piece, for the tests that run
// the real program.
#pragma once

#include <string>

namespace varn_test {

inline const std::string kVarn = VARN_PATH;

inline const char* const kBanner = "\n>Varn 1.2\n\r\n";
inline const char* const kHelp =
    " Varn is an indexing utility for virtual books.  \r\n"
    " It scans the specified book(s) looking for lines\r\n"
    " which begin and end with a exclamation point(!).\r\n"
    "\r\n"
    " Each \"keyword\" on these special lines is then   \r\n"
    " indexed to current topic name (label).          \r\n"
    "\r\n"
    " When the entire book is read, Varn creates a    \r\n"
    " series of \"index menus\" which can be written to \r\n"
    " a new file or appended to your existing book.   \r\n"
    "\r\n"
    "\n>BookName? ";
inline const char* const kQuestion = "\nAppend index to book, or Write new file (A/W) [A]\b\b";
inline const char* const kAnswerA = "\b\xE2\x96\xBA" "A" "\xE2\x97\x84\n\r\n";
inline const char* const kAnswerW = "\b\xE2\x96\xBA" "W" "\xE2\x97\x84\n\r\n";
inline const char* const kDone = ">Varn is done.\r\n";
inline const char* const kClear = "\x1b[K";

inline std::string Opening(const std::string& name) { return ">Opening .. " + name + "\n\r\n"; }

inline std::string Report(const std::string& message, bool terminal) {
  return std::string(terminal ? kClear : "") + "\xC2\xBB .. " + message + " .. Press <Enter> ..\r";
}

// The index of a book with the one keyword k under `topics` entries of the
// topic t (":t" CR LF, then "!k!" CR LF `topics` times), with CR LF line
// ends: as written to the file, or as shown while it is written (each piece
// followed by CR LF).
inline std::string OneKeywordIndex(int topics, bool shown) {
  const std::string after = shown ? "\r\n" : "";
  auto line = [&](const std::string& text) { return text + "\r\n" + after; };
  auto item = [&](const std::string& text, int n) {
    return text + (n % 4 == 0 ? "\r\n" : "") + after;
  };
  std::string items;
  for (int n = 1; n <= topics; ++n) items += item("?\"t\"", n);
  if (topics % 4 != 0) items += line("");
  return line("\r\n!\r\n! --> INDEX BEGINS\r\n!\r\n") + line(":{..Index..}") +
         line("\r\n|** INDEX **\r\n|choose indice, or\r\n|press <BkSp> to return") +
         item("?\"k\"", 1) + line("") + line("*\r\n") + line(":\"k\"") +
         line("\r\n|\"k\"\r\n|choose any label\r\n|press <BkSp> to return") + items +
         line("*\r\n") + line("!\r\n! --> INDEX ENDS.\r\n!\r\n");
}

inline const char* const kOneKeywordBook = ":t\r\n!k!\r\n";

}  // namespace varn_test
