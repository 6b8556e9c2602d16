// A TOML model solved by SUNDIALS CVODE (BDF, Newton with the sparse direct
// solver KLU and the exact sparse Jacobian), for comparison with
// `zarnel solve`; not part of the program.
//
//   zarnel_cvode MODEL.toml OUT.csv [RTOL [ATOL]]
//
// Solves the states and their integrals (the system doubled: u' = x) from
// the model's acute intakes at 0 with relative tolerance RTOL (default
// 1e-10) and absolute tolerance ATOL (default 1e-20, in the solver's units
// of atoms as Bq x d: far below every value compared) and writes the
// activities and transformations at the model's output times (CSV, as
// harness_model.h says). Models with constant intakes or intakes after 0
// are refused.
#include <cvode/cvode.h>
#include <nvector/nvector_serial.h>
#include <sunlinsol/sunlinsol_klu.h>
#include <sunmatrix/sunmatrix_sparse.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harness_model.h"

namespace {

using zarnel::ChainProblem;
using zarnel::LinearSystem;

// K as compressed columns of the doubled system [[K, 0], [I, 0]].
struct Jacobian {
  sunindextype size = 0;
  std::vector<sunindextype> column_start;
  std::vector<sunindextype> row;
  std::vector<double> value;
};

Jacobian MakeJacobian(const LinearSystem& system) {
  const int n = system.size;
  std::vector<std::vector<std::pair<int, double>>> columns(2 * n);
  for (int i = 0; i < n; ++i) {
    columns[i].emplace_back(i, -system.loss[i]);
    columns[i].emplace_back(n + i, 1.0);
  }
  for (const LinearSystem::Transfer& t : system.transfers) {
    columns[t.from][0].second -= t.rate;
    columns[t.from].emplace_back(t.to, t.rate);
  }
  for (const LinearSystem::Transfer& t : system.gains) columns[t.from].emplace_back(t.to, t.rate);
  Jacobian j;
  j.size = 2 * n;
  j.column_start.push_back(0);
  for (auto& column : columns) {
    std::sort(column.begin(), column.end());
    for (std::size_t k = 0; k < column.size(); ++k) {
      if (!j.row.empty() && k > 0 && column[k].first == column[k - 1].first) {
        j.value.back() += column[k].second;
        continue;
      }
      j.row.push_back(column[k].first);
      j.value.push_back(column[k].second);
    }
    j.column_start.push_back(static_cast<sunindextype>(j.row.size()));
  }
  return j;
}

int Rhs(sunrealtype, N_Vector y, N_Vector ydot, void* data) {
  const auto& j = *static_cast<const Jacobian*>(data);
  const double* in = N_VGetArrayPointer(y);
  double* out = N_VGetArrayPointer(ydot);
  std::fill(out, out + j.size, 0.0);
  for (sunindextype c = 0; c < j.size; ++c) {
    const double v = in[c];
    if (v == 0) continue;
    for (sunindextype k = j.column_start[c]; k < j.column_start[c + 1]; ++k)
      out[j.row[k]] += j.value[k] * v;
  }
  return 0;
}

int Jac(sunrealtype, N_Vector, N_Vector, SUNMatrix jacobian, void* data, N_Vector, N_Vector,
        N_Vector) {
  const auto& j = *static_cast<const Jacobian*>(data);
  SUNMatZero(jacobian);
  std::copy(j.column_start.begin(), j.column_start.end(), SUNSparseMatrix_IndexPointers(jacobian));
  std::copy(j.row.begin(), j.row.end(), SUNSparseMatrix_IndexValues(jacobian));
  std::copy(j.value.begin(), j.value.end(), SUNSparseMatrix_Data(jacobian));
  return 0;
}

void Check(int flag, const char* what) {
  if (flag < 0) {
    std::fprintf(stderr, "CVODE: %s failed (%d)\n", what, flag);
    std::exit(2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: zarnel_cvode MODEL.toml OUT.csv [RTOL [ATOL]]\n");
    return 1;
  }
  const double rtol = argc > 3 ? std::atof(argv[3]) : 1e-10;
  const double atol = argc > 4 ? std::atof(argv[4]) : 1e-20;
  const zarnel::ChainModel model = zarnel::harness::ReadModel(argv[1]);
  const ChainProblem problem = zarnel::MakeChainProblem(model);
  if (!problem.sources.empty() || !problem.impulses.empty()) {
    std::fprintf(stderr, "only acute intakes at 0\n");
    return 2;
  }
  Jacobian jacobian = MakeJacobian(problem.system);
  const int n = problem.system.size;

  SUNContext context;
  Check(SUNContext_Create(nullptr, &context), "SUNContext_Create");
  N_Vector y = N_VNew_Serial(2 * n, context);
  double* state = N_VGetArrayPointer(y);
  std::fill(state, state + 2 * n, 0.0);
  std::copy(problem.initial.begin(), problem.initial.end(), state);
  void* memory = CVodeCreate(CV_BDF, context);
  Check(CVodeInit(memory, Rhs, 0.0, y), "CVodeInit");
  Check(CVodeSStolerances(memory, rtol, atol), "CVodeSStolerances");
  Check(CVodeSetUserData(memory, &jacobian), "CVodeSetUserData");
  SUNMatrix matrix = SUNSparseMatrix(2 * n, 2 * n, static_cast<sunindextype>(jacobian.row.size()),
                                     CSC_MAT, context);
  SUNLinearSolver solver = SUNLinSol_KLU(y, matrix, context);
  Check(CVodeSetLinearSolver(memory, solver, matrix), "CVodeSetLinearSolver");
  Check(CVodeSetJacFn(memory, Jac), "CVodeSetJacFn");
  Check(CVodeSetMaxNumSteps(memory, 10000000), "CVodeSetMaxNumSteps");

  zarnel::harness::CsvOut<double> out(argv[2], model, problem);
  out.Row(0, state, state + n);
  for (double t_out : model.times_d) {
    double t = 0;
    Check(CVode(memory, t_out, y, &t, CV_NORMAL), "CVode");
    out.Row(t_out, state, state + n);
  }
  long steps = 0;
  CVodeGetNumSteps(memory, &steps);
  std::fprintf(stderr, "CVODE steps: %ld\n", steps);
  SUNLinSolFree(solver);
  SUNMatDestroy(matrix);
  N_VDestroy(y);
  CVodeFree(&memory);
  SUNContext_Free(&context);
  return 0;
}
