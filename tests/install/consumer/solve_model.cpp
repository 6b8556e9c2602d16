// Solves a model with the installed ZARNEL library and prints its table as
// CSV: the column names, then a row of numbers per time, each the shortest
// text that reads back to the same double.
//
//   solve_model MODEL.toml
//   solve_model --legacy DIR NAME
#include <zarnel/zarnel.h>

#include <charconv>
#include <iostream>
#include <string>

namespace {

std::string Number(double x) {
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, x);
  return std::string(text, end.ptr);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string usage = "usage: solve_model MODEL.toml | solve_model --legacy DIR NAME";
  zarnel::Result<zarnel::ChainModel> model = zarnel::Error{};
  if (argc == 2) {
    model = zarnel::LoadModel(argv[1]);
  } else if (argc == 4 && std::string(argv[1]) == "--legacy") {
    model = zarnel::LoadLegacyModel(argv[2], argv[3]);
  } else {
    std::cerr << usage << '\n';
    return 1;
  }
  if (!model) {
    std::cerr << model.error().Text() << '\n';
    return 2;
  }
  const zarnel::Result<zarnel::ChainTable> table = zarnel::SolveModel(*model);
  if (!table) {
    std::cerr << table.error().Text() << '\n';
    return 2;
  }
  for (std::size_t c = 0; c < table->columns.size(); ++c) {
    std::cout << (c > 0 ? "," : "") << table->columns[c];
  }
  std::cout << '\n';
  for (std::size_t r = 0; r < table->Rows(); ++r) {
    for (std::size_t c = 0; c < table->columns.size(); ++c) {
      std::cout << (c > 0 ? "," : "") << Number(table->At(r, c));
    }
    std::cout << '\n';
  }
  return 0;
}
