#!/usr/bin/env python3
"""Writes the S-coefficient table of the HTO example from stated physics.

A transformation of H-3 emits one beta particle of mean energy 5.685 keV
(and an antineutrino, which leaves the body). The beta's range in tissue is
a few micrometres, so its energy is absorbed where it is emitted; with the
tritium spread uniformly through 63 kg of soft tissue, each transformation
gives the soft tissue an absorbed dose of

    E x 1.602176634e-16 J/keV / 63 kg = 1.4458e-17 Gy,

and, with radiation weighting factor 1 for electrons, an equivalent dose of
1.4458e-17 Sv: S(Soft tissue <- Soft tissue). These numbers are ours, not a
table from an ICRP publication.

Usage: python3 hto_s_coefficients.py OUT.csv
"""
import sys

MEAN_BETA_ENERGY_KEV = 5.685
JOULE_PER_KEV = 1.602176634e-16  # exact, from the SI value of the elementary charge
SOFT_TISSUE_KG = 63.0
RADIATION_WEIGHT = 1.0  # electrons

s = MEAN_BETA_ENERGY_KEV * JOULE_PER_KEV / SOFT_TISSUE_KG * RADIATION_WEIGHT

with open(sys.argv[1], "w", encoding="ascii", newline="\n") as out:
    out.write("# S-coefficient of H-3 derived by hto_s_coefficients.py:\n")
    out.write(f"# {MEAN_BETA_ENERGY_KEV} keV x {JOULE_PER_KEV} J/keV / {SOFT_TISSUE_KG} kg"
              f" x w_R {RADIATION_WEIGHT}\n")
    out.write("nuclide,source,target,sv_per_transformation\n")
    out.write(f"H-3,Soft tissue,Soft tissue,{s!r}\n")
