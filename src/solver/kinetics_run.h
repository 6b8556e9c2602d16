// The run loop shared by the solver and its straightforward reference:
// set-up, the step schedule, the report rows, the stop tests, the summary
// lines, the run timer and the live chart. How the compartments are advanced
// within one step is left to a CompartmentPass.
#pragma once

#include <span>

#include "model/model.h"
#include "solver/solver.h"

namespace zarnel {

// What a pass needs to know besides the model tables.
struct PassSetup {
  // Cumulative nuclear transformations per unit intake, by compartment
  // (entries 1..Ncomp); the pass adds I * 86400 in every step.
  std::span<double> Transformations;
  // Compartment numbers of "excreta", "urine" and "feces"; 0 when absent.
  int excreta = 0;
  int urine = 0;
  int feces = 0;
  int nExc = 0;  // how many of the three exist; they are the last compartments
};

// Advances every compartment over one time step.
class CompartmentPass {
 public:
  virtual ~CompartmentPass() = default;
  // Called once, after Activity has been set to Ao and before the first step.
  virtual void Begin(Model& model, const PassSetup& setup) = 0;
  // Advances compartments 1..Ncomp in index order over a step of dt days that
  // ends at time t (days): Activity, ActivityIntegral and Transformations.
  virtual void Advance(double dt, double t) = 0;
  // Sum of the end activities of compartments 1..Ncomp - nExc in the latest
  // step, added in index order.
  virtual double BodySum() const = 0;
};

// Step length (days) of step number n (from 1) by the model's step schedule.
double StepLength(const Model& model, int n);

// Runs the model as SolveKinetics does, advancing the compartments by `pass`.
void RunKinetics(Model& model, SolverIo& io, int Ntimes, CompartmentPass& pass);

}  // namespace zarnel
