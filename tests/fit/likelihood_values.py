#!/usr/bin/env python3
"""Reference values for likelihood_test.cpp, computed with mpmath at 40
digits: ln Phi(x) of the standard normal distribution function, and the
chi-square survival function.

    python3 likelihood_values.py
"""
import mpmath

mpmath.mp.dps = 40
for x in ["3", "0", "-1.5", "-10", "-36.999", "-37.001", "-60", "-300"]:
    phi = mpmath.ncdf(mpmath.mpf(x))
    print(f"ln Phi({x}) = {mpmath.nstr(mpmath.log(phi), 20)}")
# P(chi2_nu > c) = Q(nu / 2, c / 2), the regularised upper incomplete gamma function.
for nu, c in [(7, 12.5), (30, 18.0), (3, 0.25)]:
    print(f"P(chi2_{nu} > {c}) = {mpmath.nstr(mpmath.gammainc(nu / mpmath.mpf(2), c / mpmath.mpf(2), mpmath.inf, regularized=True), 20)}")
print("chi2_1 95 % quantile / 2 =", mpmath.nstr(mpmath.erfinv(mpmath.mpf("0.95")) ** 2, 20))
