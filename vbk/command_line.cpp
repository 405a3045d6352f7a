// command_line.cpp - the subcommands and their options.
#include "vbk/command_line.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

#include "vbk/commands.h"
#include "vbk/lint.h"
#include "vbk/report.h"

namespace vbk {
namespace {

// Reads the command line with CLI11 and starts the subcommand it names. Each Add function declares
// one subcommand and ties its options to a struct in Plan, which parsing then fills in.
// RunCommandLine registers them all, parses, and keeps the chosen command in `run`. That is called
// only after the try block, so an exception from the command itself is not reported as a usage
// error. Help, version and parse errors return before any command starts.
constexpr const char* kVersion = "vbk " VB_VERSION;

// Messages go to standard error, which keeps them out of whatever is read from standard output.
void Say(const std::string& text) { std::fputs(text.c_str(), stderr); }

// What the parsed command line asks for, run once parsing is over.
struct Plan {
  // Parsing fills the struct of the chosen subcommand; the others keep their defaults.
  PackOptions pack;
  UnpackOptions unpack;
  CheckOptions check;
  IndexOptions index;
  LintOptions lint;
  std::string help_topic;
};

void AddPack(CLI::App& app, PackOptions& o) {
  CLI::App* pack = app.add_subcommand("pack", "Pack books into packed books (the bytes corvane writes)");
  pack->add_option("BOOK", o.books, "Books to pack")->required();
  // Kept in a variable so that -d can exclude it: giving both already fails in parsing.
  // PlanOutputs refuses the same pair for callers that come another way.
  auto* output = pack->add_option("-o,--output", o.output,
                                  "The packed book of the one BOOK (\"-\": standard output)");
  pack->add_option("-d,--directory", o.folder, "Folder for the packed books (BOOK's name, .PKD)")
      ->excludes(output);
  pack->add_flag("-f,--force", o.force, "Replace packed books that exist");
  // PositiveNumber turns down -j 0, although JobCount would read 0 as one per core.
  pack->add_option("-j,--jobs", o.jobs, "Books packed at once (default: one per core)")
      ->check(CLI::PositiveNumber);
  pack->add_flag("-q,--quiet", o.quiet, "No per-book lines, no progress");
}

void AddUnpack(CLI::App& app, UnpackOptions& o) {
  CLI::App* unpack = app.add_subcommand("unpack", "Restore books from packed books, byte for byte");
  unpack->add_option("PACKED", o.packed, "Packed books to restore")->required();
  auto* output = unpack->add_option("-o,--output", o.output,
                                    "The book of the one PACKED (\"-\": standard output)");
  unpack->add_option("-d,--directory", o.folder, "Folder for the books (PACKED's name, .VBK)")
      ->excludes(output);
  unpack->add_flag("-f,--force", o.force, "Replace books that exist");
  unpack->add_option("-j,--jobs", o.jobs, "Packed books read at once (default: one per core)")
      ->check(CLI::PositiveNumber);
  unpack->add_flag("-q,--quiet", o.quiet, "No per-book lines, no progress");
}

void AddCheck(CLI::App& app, CheckOptions& o) {
  CLI::App* check = app.add_subcommand("check", "Read a packed book back and test every block");
  check->add_option("PACKED", o.packed, "The packed book")->required();
  // Not required: when it is left out, `book` stays empty and RunCheck skips the comparison.
  check->add_option("BOOK", o.book, "The book it should hold");
  check->add_flag("-q,--quiet", o.quiet, "Nothing but the exit status");
  // Together with -q this prints nothing, because RunCheck looks at quiet first.
  check->add_flag("--json", o.json, "One JSON object: blocks, methods, sizes, ratio, first fault");
}

void AddIndex(CLI::App& app, IndexOptions& o) {
  CLI::App* index = app.add_subcommand("index", "Build the index menus of books, as varn does");
  index->add_option("BOOK", o.books, "Books to index")->required();
  CLI::Option_group* mode = index->add_option_group("mode", "Where the index goes (one of them)");
  mode->add_flag("--append", o.append, "Append the index to the book");
  mode->add_flag("--new", o.create_new, "Write the index to a new file, BOOK's name with .VRN");
  // Exactly one of the two flags: neither, or both, is a parse error.
  mode->require_option(1);
  index->add_flag("--replace", o.replace, "First remove an index appended before");
  index->add_flag("--lf", o.lf, "End the index lines with LF alone");
  index->add_option("-o,--output", o.output,
                    "Write the book with its index (--append) or the index (--new) here");
  index->add_flag("--no-settings", o.no_settings, "Do not read VRN.SET");
  // The 1087 is written out in the text and must be kept in step with kIndexEntries.
  index->add_flag("--allow-partial", o.allow_partial,
                  "Write the index even when its 1087 entries run out");
  index->add_flag("-f,--force", o.force, "Replace an output file that exists");
  index->add_flag("-q,--quiet", o.quiet, "No per-book lines, no progress");
}

void AddLint(CLI::App& app, LintOptions& o, std::vector<std::pair<std::string, bool>>& switches) {
  CLI::App* lint = app.add_subcommand("lint", "Warn about mark-up the index builder or a reader trips on");
  lint->add_option("BOOK", o.books, "Books to check")->required();
  lint->add_flag("-q,--quiet", o.quiet, "Nothing but the exit status");
  // add_flag keeps a reference to the bool of each pair. Without room reserved for every rule, a
  // growing vector would move the pairs and leave earlier flags pointing at freed memory. For the
  // same reason the caller must not add to the vector before parsing is done.
  switches.reserve(LintRules().size());
  for (const std::string_view rule : LintRules()) {
    switches.emplace_back(std::string(rule), false);
    lint->add_flag("--no-" + std::string(rule), switches.back().second,
                   "No " + std::string(rule) + " warnings");
  }
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
  // Declared outside the try block because the options and the lambdas in `run` refer to it until
  // the command returns.
  Plan plan;
  std::vector<std::pair<std::string, bool>> lint_switches;
  std::function<int()> run;
  try {
    CLI::App app("vbk - pack, unpack, check, index and lint virtual books", "vbk");
    app.set_version_flag("--version", kVersion);
    // At least one subcommand and at most one, so only one of the got_subcommand tests further
    // down can hold.
    app.require_subcommand(1, 1);
    AddPack(app, plan.pack);
    AddUnpack(app, plan.unpack);
    AddCheck(app, plan.check);
    AddIndex(app, plan.index);
    AddLint(app, plan.lint, lint_switches);
    CLI::App* help = app.add_subcommand("help", "Show the help of a subcommand");
    help->add_option("COMMAND", plan.help_topic, "The subcommand");
    try {
      // The order of the handlers matters: CLI11 derives the help and version exceptions from
      // ParseError, so they must be caught first, or --help would end as a usage error.
      app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
      return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
      return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
      return app.exit(e);
    } catch (const CLI::ParseError& e) {
      // Written here rather than through app.exit, so that each parse error returns kExitUsage and
      // not one of CLI11's own codes.
      Say(std::string("vbk: ") + e.what() + "\nRun 'vbk --help' for the usage.\n");
      return kExitUsage;
    }
    // help is a subcommand itself and so meets the requirement of one; it is answered here and
    // never sets `run`.
    if (help->parsed()) {
      if (plan.help_topic.empty()) {
        std::cout << app.help();
        return kExitOk;
      }
      CLI::App* topic = nullptr;
      try {
        // CLI11 throws OptionNotFound for a name it does not know, which becomes the message
        // below.
        topic = app.get_subcommand(plan.help_topic);
      } catch (const CLI::OptionNotFound&) {
        Say("vbk: help: no subcommand \"" + plan.help_topic + "\"\n");
        return kExitUsage;
      }
      // The argument is put before the subcommand's name, so the usage line for pack reads "vbk
      // pack".
      std::cout << topic->help("vbk");
      return kExitOk;
    }
    if (app.got_subcommand("pack")) run = [&] { return RunPack(plan.pack); };
    if (app.got_subcommand("unpack")) run = [&] { return RunUnpack(plan.unpack); };
    if (app.got_subcommand("check")) run = [&] { return RunCheck(plan.check); };
    if (app.got_subcommand("index")) {
      run = [&] { return RunIndex(plan.index); };
    }
    if (app.got_subcommand("lint")) {
      for (const auto& [rule, off] : lint_switches) {
        // A --no- flag that was given has set its bool, and the rule's bare name goes into the
        // set.
        if (off) plan.lint.disabled.insert(rule);
      }
      run = [&] { return RunLint(plan.lint); };
    }
  } catch (const std::exception& e) {
    Say(std::string("vbk: ") + e.what() + "\n");
    return kExitUsage;
  }
  std::cout.flush();
  // Calling an empty std::function would throw, so the case of no command chosen is caught here.
  return run ? run() : kExitUsage;
}

}  // namespace vbk
