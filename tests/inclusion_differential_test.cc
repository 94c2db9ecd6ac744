// Random documents that include real files, each filtered several ways that
// must all give the same outcome: the files served from memory by a
// resolver or read from the disk, the document filtered from a buffer, from
// a source handing out random-sized pieces, or as a named file, by the fast
// engine or by the reference engine. Text, warnings (in order, as values and
// as lines) and status must agree exactly, and so must the text's origins
// where they are kept.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "driver/reference_filter.h"
#include "tests/support/chunked_source.h"
#include "tests/support/origins_check.h"
#include "texsift/filter.h"

namespace texsift {
namespace {

namespace fs = std::filesystem;

// A document and the files it may include, by their names in the search's
// directories ("a.tex", "sub/d.tex").
struct Document {
  std::string main;
  std::map<std::string, std::string> files;
};

// One way of filtering a document. Every way must give the same outcome.
struct Way {
  bool from_disk = false;      // no resolver: the files are read from the disk
  bool in_pieces = false;      // the document from a source, in random pieces
  bool as_named_file = false;  // the document as a file named "main"
  bool reference = false;      // the reference engine
  std::string Name() const {
    std::string name = from_disk ? "disk" : "memory";
    name += as_named_file ? ", named file" : in_pieces ? ", pieces" : ", buffer";
    name += reference ? ", reference engine" : ", fast engine";
    return name;
  }
};

const Way kWays[] = {
    {false, false, false, false}, {false, true, false, false}, {false, false, true, false},
    {true, false, false, false},  {true, true, false, false},  {true, false, true, false},
    {false, false, false, true},  {false, true, false, true},  {true, false, true, true},
};

struct Outcome {
  std::string text;
  std::vector<std::string> warning_lines;
  std::vector<std::pair<WarningKind, std::string>> warnings;
  Status status = Status::kNormal;
  std::string error;
  // With positions: each byte's origin, and what the origins got wrong.
  testing::OriginList origins;
  std::string origin_faults;
};

class InclusionDifferentialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "inclusion-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The search looks in the directory and then in its sub/, on the disk or
  // in memory alike: the resolver is asked for the same paths.
  Options WithSearchPath(Options options) const {
    options.search_path = dir_.string() + ";" + (dir_ / "sub").string();
    return options;
  }

  void WriteFiles(const Document& document) {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "sub");
    std::map<std::string, std::string> all = document.files;
    all["main.tex"] = document.main;
    for (const auto& [name, bytes] : all) {
      std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
  }

  Outcome RunOneWay(const Document& document, const Options& options, const Way& way,
                    uint32_t seed) const {
    Hooks hooks;
    std::map<std::string, std::string> served;
    if (!way.from_disk) {
      for (const auto& [name, bytes] : document.files) served[(dir_ / name).string()] = bytes;
      served[(dir_ / "main.tex").string()] = document.main;
      hooks.resolver = [&served](const std::string& path) -> std::optional<std::string> {
        auto it = served.find(path);
        if (it == served.end()) return std::nullopt;
        return it->second;
      };
    }
    std::unique_ptr<Filter> made =
        way.reference ? std::make_unique<ReferenceFilter>(WithSearchPath(options), hooks)
                      : std::make_unique<Filter>(WithSearchPath(options), hooks);
    Filter& filter = *made;
    if (way.as_named_file) {
      filter.FilterFile("main");
    } else if (way.in_pieces) {
      testing::ChunkedSource pieces(
          document.main, [random = std::mt19937(seed)]() mutable {
            return std::uniform_int_distribution<size_t>(1, 9)(random);
          });
      filter.FilterSource(pieces, "main");
    } else {
      filter.FilterBuffer(document.main, "main");
    }
    Result result = filter.Finish();
    Outcome outcome;
    if (options.positions) {
      // The document's own bytes, under the name of a buffer or a source,
      // or as the file the search found.
      std::map<std::string, std::string> inputs;
      for (const auto& [name, bytes] : document.files) inputs[(dir_ / name).string()] = bytes;
      inputs[(dir_ / "main.tex").string()] = inputs["main"] = document.main;
      outcome.origins = testing::ByteOrigins(*result.origins);
      outcome.origin_faults = testing::CheckOrigins(
          result, result.text,
          [&inputs](const std::string& name) -> std::optional<std::string> {
            auto it = inputs.find(name);
            if (it == inputs.end()) return std::nullopt;
            return it->second;
          },
          !options.follow && !options.words);
    }
    outcome.text = std::move(result.text);
    outcome.status = result.status;
    outcome.error = std::move(result.error);
    for (const Warning& warning : result.warnings) {
      outcome.warning_lines.push_back(warning.line);
      outcome.warnings.emplace_back(warning.kind, warning.subject);
    }
    return outcome;
  }

  fs::path dir_;
};

// Pieces of documents: the constructs whose ends the reads may split, and
// the inclusions, braced and bare, of files that exist and of one that does
// not. Every other piece is text or what closes a construct, so that much
// of a document is text.
const std::vector<std::string> kClosing = {
    "word ", " ", "\n", "}", "$", "|", "\\)", "\\]", "$$", "\\end{figure}", "\\end{verbatim}",
};
const std::vector<std::string> kPieces = {
    "\\begin{", "\\end{", "figure}", "verbatim}", "document}", "\\verb|", "$", "$$",
    "\\cite{", "\\ref{", "%", "{", "}", "\\\\", " ", "\n", "word", "\\ss ", "\\def\\x#1{",
    "\\(", "\\)", "\\[", "\\]", "don't", "\xc3\xa9", "\\foo", "-3pt", "=", "~", "\t", "\\",
    "\\begin  \n  ", "\\input{a}", "\\input a ", "\\input{a.tex}", "\\input{d}\n",
    "\\include{b}", "\\include{c}", "\\include d\n", "\\includeonly{a,b}", "\\includeonly{}",
    "\\includeonly{c,d}\n", "\\input{nope}", "\\include{nope}",
};

std::string RandomText(std::mt19937& random, int pieces, bool inclusions) {
  std::uniform_int_distribution<size_t> pick(0, kPieces.size() - 1);
  std::uniform_int_distribution<size_t> pick_closing(0, kClosing.size() - 1);
  std::string text;
  for (int n = 0; n < pieces; ++n) {
    const std::string& piece = n % 2 == 1 ? kClosing[pick_closing(random)] : kPieces[pick(random)];
    if (!inclusions && piece.find("\\input") != std::string::npos) continue;
    if (!inclusions && piece.find("\\include") != std::string::npos) continue;
    text += piece;
  }
  return text;
}

// A document of round `round` and its files.
Document RandomDocument(std::mt19937& random, int round) {
  Document document;
  document.main = RandomText(random, 5 + round * 2, true);
  // The files include each other now and then, and themselves (which may
  // open the 10,000 files a command-line file is allowed).
  document.files["a.tex"] = RandomText(random, 30, round % 5 == 0);
  document.files["b.tex"] = RandomText(random, 30, round % 7 == 0);
  document.files["c"] = RandomText(random, 20, false);
  document.files["sub/d.tex"] = RandomText(random, 20, round % 9 == 0);
  if (round % 10 == 9) document.files["a.tex"].insert(0, 1, '\0');
  if (round % 10 == 4) document.main.insert(document.main.size() / 2, 1, '\0');
  return document;
}

const std::vector<Options> OptionSets() {
  std::vector<Options> sets(6);
  sets[1].latex = true;
  sets[2].latex = true;
  sets[2].space = true;
  sets[3].words = true;
  sets[4].latex = true;
  sets[4].cite = true;
  sets[4].ignore = "figure";
  sets[5].program_name = "docsift";
  sets[5].follow = false;
  return sets;
}

// The ways are not alike by finding nothing: files in both directories, by
// both kinds of name, are found and read in each.
TEST_F(InclusionDifferentialTest, EveryWayFindsTheFiles) {
  struct Row {
    std::string main;
    std::string text;
  };
  const Row rows[] = {
      {"x\\input{a}y\n", "xA\ny\n"},
      {"x\\input c\ny\n", "x\nC\ny\n"},       // a file without .tex
      {"x\\input{d}y\n", "xD\ny\n"},          // found in the second directory
      {"\\include{a}\\include{c}\n", "A\nC\n\n"},
      {"\\includeonly{c}\\include{a}\\include{c}\n", "C\n\n"},
  };
  Document document;
  document.files = {{"a.tex", "A\n"}, {"c", "C\n"}, {"sub/d.tex", "D\n"}};
  Options latex;
  latex.latex = true;
  for (const Row& row : rows) {
    document.main = row.main;
    WriteFiles(document);
    for (const Way& way : kWays) {
      const Outcome outcome = RunOneWay(document, latex, way, 1);
      EXPECT_EQ(outcome.text, row.text) << row.main << " read from " << way.Name();
      EXPECT_TRUE(outcome.warning_lines.empty()) << row.main << " read from " << way.Name();
    }
  }
}

TEST_F(InclusionDifferentialTest, EveryWayOfReadingGivesTheSameOutcome) {
  std::mt19937 random(8128);
  const std::vector<Options> option_sets = OptionSets();
  for (int round = 0; round < 60; ++round) {
    const Document document = RandomDocument(random, round);
    WriteFiles(document);
    const Options& options = option_sets[static_cast<size_t>(round) % option_sets.size()];
    const uint32_t seed = static_cast<uint32_t>(random());
    const Outcome first = RunOneWay(document, options, kWays[0], seed);
    for (const Way& way : kWays) {
      const Outcome other = RunOneWay(document, options, way, seed);
      SCOPED_TRACE("round " + std::to_string(round) + ", " + way.Name());
      ASSERT_EQ(other.status, first.status);
      ASSERT_EQ(other.error, first.error);
      ASSERT_EQ(other.warning_lines, first.warning_lines);
      ASSERT_EQ(other.warnings, first.warnings);
      ASSERT_EQ(other.text.size(), first.text.size());
      ASSERT_TRUE(other.text == first.text) << "the texts differ";
    }
    // Every other round again with the text's origins kept, which must hold
    // and be the same every way: a byte read ahead of an input that another
    // interrupts is read first in that one, so a token may begin in one
    // input and end in the next.
    if (round % 2 == 1) continue;
    Options positions = options;
    positions.positions = true;
    const Outcome located = RunOneWay(document, positions, kWays[0], seed);
    for (const Way& way : kWays) {
      const Outcome other = RunOneWay(document, positions, way, seed);
      SCOPED_TRACE("round " + std::to_string(round) + ", " + way.Name() + ", positions");
      ASSERT_EQ(other.origin_faults, "");
      ASSERT_TRUE(other.text == first.text) << "the texts differ";
      ASSERT_TRUE(other.origins == located.origins) << "the origins differ";
    }
  }
}

}  // namespace
}  // namespace texsift
