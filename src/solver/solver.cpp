#include "solver/solver.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "solver/compartment_step.h"
#include "solver/kinetics_run.h"
#include "solver/units.h"

namespace zarnel {

namespace {

// The pass of the shipped solver. Everything that depends only on a
// compartment and the step length (the removal rate, c = lambda * dt, the
// branch of the step, exp(-c) and the other constant factors, the donors'
// transfer rates and dt * Po) is worked out once per step length; a step
// then evaluates only the terms that depend on the activities, with the same
// operations in the same order as CompartmentStep, so every result has the
// same bits as the straightforward form.
class PrecomputedPass final : public CompartmentPass {
 public:
  void Begin(Model& model, const PassSetup& setup) override;
  void Advance(double dt, double t) override;
  double BodySum() const override;

 private:
  enum class Branch : std::int32_t { NoRemoval, Series, Exponential, Equilibrium };

  // One compartment for the current step length.
  struct Plan {
    Branch branch = Branch::NoRemoval;
    std::int32_t donor_end = 0;  // donors_[previous donor_end .. donor_end)
    double lambda = 0;           // removal rate, per day
    double dt_po = 0;            // dt * Po, delivered while the intake lasts
    // Series: s = (1 - c * 0.5) * dt and exp(-c); Exponential: e = exp(-c)
    // and 1 - e; Equilibrium: c - 1.
    double k1 = 0;
    double k2 = 0;
  };

  struct Donor {
    std::int32_t compartment;
    double rate;  // TransferRate of the transfer from the donor, per day
  };

  void Prepare(double dt);

  Model* model_ = nullptr;
  double* transformations_ = nullptr;
  int ncomp_ = 0;
  int body_count_ = 0;         // compartments 1..body_count_ make up BodySum
  std::uint64_t dt_bits_ = 0;  // step length the plans are for
  bool prepared_ = false;
  Table<double, kMaxCompartments> lambda_{};
  Table<Plan, kMaxCompartments> plans_{};
  std::array<Donor, kMaxCompartments * mtran> donors_{};
};

void PrecomputedPass::Begin(Model& model, const PassSetup& setup) {
  model_ = &model;
  transformations_ = setup.Transformations.data();
  ncomp_ = model.Ncomp;
  body_count_ = model.Ncomp - setup.nExc;
  prepared_ = false;
  int donor_count = 0;
  for (int m = 1; m <= ncomp_; ++m) {
    const bool excretion = m == setup.excreta || m == setup.urine || m == setup.feces;
    double lambda = excretion ? 0 : model.DecayConstant;
    for (int j = 1; j <= model.OutflowCount[m]; ++j)
      lambda = lambda + model.TransferRate[model.OutflowTransfer[m][j]];
    lambda_[m] = lambda;
    for (int j = 1; j <= model.InflowCount[m]; ++j) {
      const int d = model.InflowDonor[m][j];
      donors_[donor_count++] = {d, model.TransferRate[model.TransferIndex[d][m]]};
    }
    plans_[m].donor_end = donor_count;
  }
}

void PrecomputedPass::Prepare(double dt) {
  for (int m = 1; m <= ncomp_; ++m) {
    Plan& plan = plans_[m];
    const double lambda = lambda_[m];
    const double c = lambda * dt;
    plan.lambda = lambda;
    plan.dt_po = dt * model_->Po[m];
    if (c == 0) {
      plan.branch = Branch::NoRemoval;
    } else if (c < kSeriesLimit) {
      plan.branch = Branch::Series;
      plan.k1 = (1 - c * 0.5) * dt;
      plan.k2 = std::exp(-c);
    } else if (c <= kEquilibriumLimit) {
      plan.branch = Branch::Exponential;
      plan.k1 = std::exp(-c);
      plan.k2 = 1 - plan.k1;
    } else {
      plan.branch = Branch::Equilibrium;
      plan.k1 = c - 1;
    }
  }
  dt_bits_ = std::bit_cast<std::uint64_t>(dt);
  prepared_ = true;
}

void PrecomputedPass::Advance(double dt, double t) {
  if (!prepared_ || std::bit_cast<std::uint64_t>(dt) != dt_bits_) Prepare(dt);
  double* const activity = model_->Activity.data();
  double* const integral = model_->ActivityIntegral.data();
  double* const transformations = transformations_;
  const bool intake = model_->ChronicIntake > t;
  int j = 0;
  for (int m = 1; m <= ncomp_; ++m) {
    const Plan& plan = plans_[m];
    const double A0 = activity[m];
    double P = intake ? plan.dt_po : 0;
    for (; j < plan.donor_end; ++j) P = integral[donors_[j].compartment] * donors_[j].rate + P;
    const double P0 = P / dt;
    double A = 0;
    double I = 0;
    if (!(A0 == 0 && P0 == 0)) {
      // The formulas of CompartmentStep, branch by branch.
      switch (plan.branch) {
        case Branch::NoRemoval:
          A = dt * P0 + A0;
          I = ((P0 * 0.5) * dt + A0) * dt;
          break;
        case Branch::Series:
          A = plan.k2 * A0 + plan.k1 * P0;
          I = plan.k1 * A0 + ((P0 * 0.5) * dt) * dt;
          break;
        case Branch::Exponential: {
          const double q = P0 / plan.lambda;
          const double d = A0 - q;
          A = plan.k1 * d + q;
          I = (plan.k2 * d + dt * P0) / plan.lambda;
          break;
        }
        case Branch::Equilibrium: {
          const double q = P0 / plan.lambda;
          A = q;
          I = (plan.k1 * q + A0) / plan.lambda;
          break;
        }
      }
      if (A < kFlushLimit) A = 0;
    }
    activity[m] = A;
    integral[m] = I;
    transformations[m] = I * kSecondsPerDay + transformations[m];
  }
}

double PrecomputedPass::BodySum() const {
  // The same additions in the same order as a sum formed during the step.
  double sum = 0;
  for (int m = 1; m <= body_count_; ++m) sum = sum + model_->Activity[m];
  return sum;
}

}  // namespace

RunSummary SolveKinetics(Model& model, ReportListener& listener) {
  PrecomputedPass pass;
  return RunKinetics(model, listener, pass);
}

}  // namespace zarnel
