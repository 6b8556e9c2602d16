/*
 * Runs the kinetics with a pass that forms each compartment's inflow and removal rate again from
 * the model tables at every step and passes them to CompartmentStep. SolveKineticsStraightforward
 * gives a new pass to RunKinetics.
 */
#include "solver/reference_solver.h"

#include "solver/compartment_step.h"
#include "solver/kinetics_run.h"
#include "solver/units.h"

namespace zarnel {

namespace {

class StraightforwardPass final : public CompartmentPass {
 public:
  void Begin(Model& model, const PassSetup& setup) override {
    model_ = &model;
    setup_ = setup;
  }

  void Advance(double dt, double t) override {
    Model& model = *model_;
    body_sum_ = 0;
    for (int m = 1; m <= model.Ncomp; ++m) {
      const double A0 = model.Activity[m];
      // While the chronic intake lasts, dt x Po starts the inflow. Each donor then adds its
      // activity integral times its transfer rate. Donors with a lower index already hold this
      // step's integral; later donors still hold the previous step's.
      double P = model.ChronicIntake > t ? dt * model.Po[m] : 0;
      for (int j = 1; j <= model.InflowCount[m]; ++j) {
        const int d = model.InflowDonor[m][j];
        P = model.ActivityIntegral[d] * model.TransferRate[model.TransferIndex[d][m]] + P;
      }
      // The mean inflow rate over the step: P = 0.5 over dt = 0.25 gives P0 = 2 per day.
      const double P0 = P / dt;
      StepResult step{0, 0};
      // With no activity and no inflow, the activity and the integral stay 0, and CompartmentStep
      // is not called.
      if (!(A0 == 0 && P0 == 0)) {
        // Excretion compartments do not decay; only their own outflows remove activity.
        const bool excretion = m == setup_.excreta || m == setup_.urine || m == setup_.feces;
        double lambda = excretion ? 0 : model.DecayConstant;
        for (int j = 1; j <= model.OutflowCount[m]; ++j)
          lambda = lambda + model.TransferRate[model.OutflowTransfer[m][j]];
        step = CompartmentStep(A0, P0, lambda, dt);
      }
      model.Activity[m] = step.A;
      model.ActivityIntegral[m] = step.I;
      setup_.Transformations[m] = step.I * kSecondsPerDay + setup_.Transformations[m];
      // Only compartments 1..Ncomp - nExc count toward the body sum; the last nExc are excretion
      // compartments.
      if (m <= model.Ncomp - setup_.nExc) body_sum_ = body_sum_ + step.A;
    }
  }

  double BodySum() const override { return body_sum_; }

 private:
  Model* model_ = nullptr;
  PassSetup setup_;
  double body_sum_ = 0;
};

}  // namespace

RunSummary SolveKineticsStraightforward(Model& model, ReportListener& listener) {
  StraightforwardPass pass;
  return RunKinetics(model, listener, pass);
}

}  // namespace zarnel
