// What the comparison programs of bench/harness share: a TOML model read
// and turned into the exact solver's problem, and its results written as
// CSV columns named as `zarnel solve` names them (NUCLIDE:COMPARTMENT
// activity in Bq, NUCLIDE:U:COMPARTMENT nuclear transformations).
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/toml_model.h"
#include "solver/chain_solution.h"
#include "solver/units.h"

namespace zarnel::harness {

// The model of `path`, or exit with a message.
inline ChainModel ReadModel(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(2);
  }
  Result<TomlModel> read = ParseTomlModel(text.str(), path);
  if (!read) {
    std::fprintf(stderr, "%s\n", read.error().Text().c_str());
    std::exit(2);
  }
  return read->model;
}

// Writes time_d, the activity of every compartment and the transformations
// of every body compartment, at full precision, one row per output time.
template <typename Real>
class CsvOut {
 public:
  CsvOut(const std::string& path, const ChainModel& model, const ChainProblem& problem)
      : model_(model), problem_(problem), file_(std::fopen(path.c_str(), "w")) {
    if (file_ == nullptr) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      std::exit(2);
    }
    std::fputs("time_d", file_);
    for (const ChainNuclide& nuclide : model.nuclides) {
      for (const std::string& c : nuclide.compartments)
        std::fprintf(file_, ",%s:%s", nuclide.name.c_str(), c.c_str());
      for (std::size_t c = 0; c < nuclide.compartments.size(); ++c) {
        if (!nuclide.sink[c])
          std::fprintf(file_, ",%s:U:%s", nuclide.name.c_str(), nuclide.compartments[c].c_str());
      }
    }
    std::fputc('\n', file_);
  }
  ~CsvOut() { std::fclose(file_); }

  // One row: the states x and their integrals u (problem order).
  void Row(double t, const Real* x, const Real* u) {
    std::fprintf(file_, "%.17g", t);
    for (std::size_t n = 0; n < model_.nuclides.size(); ++n) {
      const ChainNuclide& nuclide = model_.nuclides[n];
      const Real factor = problem_.activity_factor[n];
      for (int s : problem_.state[n]) Print(factor * x[s]);
      for (std::size_t c = 0; c < nuclide.compartments.size(); ++c) {
        if (!nuclide.sink[c]) Print(factor * u[problem_.state[n][c]] * Real(kSecondsPerDay));
      }
    }
    std::fputc('\n', file_);
  }

 private:
  void Print(Real v) {
    if constexpr (sizeof(Real) > sizeof(double)) {
      std::fprintf(file_, ",%.21Lg", static_cast<long double>(v));
    } else {
      std::fprintf(file_, ",%.17g", static_cast<double>(v));
    }
  }

  const ChainModel& model_;
  const ChainProblem& problem_;
  std::FILE* file_;
};

}  // namespace zarnel::harness
