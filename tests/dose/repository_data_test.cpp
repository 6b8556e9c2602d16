// ZARNEL ships no ICRP data: the terms of the decay data (ICRP Publication
// 107), the specific absorbed fractions (ICRP Publication 133) and the dose
// coefficients forbid redistribution, so users bring them. This test fails
// when a file of the repository looks like one of those data sets: by the
// names their distributions give their files, or by a coefficient,
// absorbed-fraction or spectrum header over a table longer than an
// illustration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zarnel {
namespace {

using testing::TempDir;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Extensions of the files of the ICRP 107 decay data (ICRP-07.NDX, .RAD,
// .BET, .ACK, .NSF) and of the ICRP 133 absorbed fractions (.SAF).
constexpr const char* kDataExtensions[] = {".ndx", ".rad", ".bet", ".ack", ".nsf", ".saf"};
// Beginnings of their file names (and of common re-packagings of them).
constexpr const char* kDataPrefixes[] = {"icrp-07", "icrp07", "icrp_07", "af_photon", "af_electron",
                                         "saf_",    "rcp-am", "rcp-af",  "rcp_am",    "rcp_af"};
// Column names of coefficient, absorbed-fraction and decay-spectrum tables.
constexpr const char* kDataColumns[] = {
    "sv_per_bq", "sv_per_transformation", "sv/bq", "e(50)",     "e50",        "h(50)",     "saf",
    "af",        "absorbed_fraction",     "yield", "intensity", "energy_mev", "energy_kev"};
// Examples and test fixtures hold a few made-up rows; a real table holds
// hundreds.
constexpr int kMostIllustrationRows = 50;

std::vector<std::string> HeaderColumns(const std::string& line) {
  std::vector<std::string> columns;
  std::string column;
  for (char c : line + ",") {
    if (c == ',' || c == ';' || c == '\t' || c == ' ' || c == '"') {
      if (!column.empty()) columns.push_back(Lower(column));
      column.clear();
    } else if (c != '\r') {
      column += c;
    }
  }
  return columns;
}

// Why the file `name` (path within the repository) at `path` looks like an
// ICRP data set, or "" when it does not.
std::string DataTableFinding(const std::string& name, const std::string& path) {
  const std::string base = Lower(name.substr(name.find_last_of('/') + 1));
  for (const char* extension : kDataExtensions) {
    if (base.ends_with(extension))
      return name + ": named like an ICRP data file (" + extension + ")";
  }
  for (const char* prefix : kDataPrefixes) {
    if (base.starts_with(prefix))
      return name + ": named like an ICRP data file (" + prefix + "...)";
  }
  std::ifstream in(path, std::ios::binary);
  std::string line, header;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.find('\0') != std::string::npos) return "";  // not text
    if (line.empty() || line[0] == '#' || line == "\r") continue;
    if (header.empty()) {
      header = line;
    } else {
      ++rows;
    }
  }
  if (rows <= kMostIllustrationRows) return "";
  for (const std::string& column : HeaderColumns(header)) {
    for (const char* data_column : kDataColumns) {
      if (column == data_column) {
        return name + ": a table of " + std::to_string(rows) + " rows with a column " + column;
      }
    }
  }
  return "";
}

// The files of the repository at `root` that git tracks or would add
// (untracked but not ignored); false when git cannot tell.
bool RepositoryFiles(const std::string& root, std::vector<std::string>& files) {
  const std::string command =
      "git -C '" + root + "' ls-files -z --cached --others --exclude-standard 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  std::string name;
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c == '\0') {
      files.push_back(name);
      name.clear();
    } else {
      name += static_cast<char>(c);
    }
  }
  return pclose(pipe) == 0 && !files.empty();
}

TEST(RepositoryData, HoldsNoIcrpDataTables) {
  const std::string root = ZARNEL_SOURCE_DIR;
  std::vector<std::string> files;
  if (!RepositoryFiles(root, files)) GTEST_SKIP() << root << " is not a git checkout";
  std::string findings;
  for (const std::string& file : files) {
    const std::string finding = DataTableFinding(file, root + "/" + file);
    if (!finding.empty()) findings += finding + "\n";
  }
  EXPECT_EQ(findings, "") << "ICRP data may not be redistributed: users bring their own tables";
}

// The scan itself, on files made for it.
TEST(RepositoryData, ScanFindsDataFilesByNameAndLongTablesByHeader) {
  TempDir dir;
  std::ostringstream long_table, short_table;
  long_table << "# from the annex\nnuclide,intake_route,sv_per_bq\n";
  short_table << "nuclide,intake_route,sv_per_bq\n";
  for (int i = 0; i < 60; ++i) long_table << "N-" << i << ",ingestion,1e-9\n";
  for (int i = 0; i < 3; ++i) short_table << "N-" << i << ",ingestion,1e-9\n";
  std::ostringstream spectrum, plain;
  spectrum << "Energy_MeV\tYield\n";
  plain << "time_d,value\n";
  for (int i = 0; i < 100; ++i) spectrum << i << "\t0.5\n", plain << i << ",0.5\n";
  struct Case {
    const char* name;
    std::string text;
    bool found;
  } cases[] = {
      {"data/ICRP-07.RAD", "anything", true},
      {"data/icrp-07.ndx", "anything", true},
      {"x/rcp-am_photon_2016-08-12.SAF", "anything", true},
      {"af_electron_liver.csv", "anything", true},
      {"all_e50.csv", long_table.str(), true},
      {"beta.txt", spectrum.str(), true},
      {"examples/e50.csv", short_table.str(), false},
      {"results.csv", plain.str(), false},
      {"README.md", "The decay data come in ICRP-07.RAD and ICRP-07.BET.\n", false},
  };
  for (const Case& c : cases) {
    dir.Write(c.name, c.text);
    const std::string finding = DataTableFinding(c.name, dir / c.name);
    EXPECT_EQ(!finding.empty(), c.found) << c.name << ": " << finding;
  }
}

}  // namespace
}  // namespace zarnel
