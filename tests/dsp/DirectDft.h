#pragma once

#include <complex>
#include <vector>

namespace qivtest
{
/** The DFT by its definition, X[k] = sum x[j] e^(-2πi jk/n), the outside truth the transforms
    are checked against. The twiddles are tabled once per call: entry m is e^(-2πi m/n), so
    each term uses exactly the angle (jk mod n) and sizes of a few thousand points stay quick. */
inline std::vector<std::complex<double>> directDft (const std::vector<std::complex<double>>& x)
{
    constexpr double twoPi = 6.283185307179586;
    const auto n = x.size();
    std::vector<std::complex<double>> w (n), X (n);
    for (std::size_t j = 0; j < n; ++j)
        w[j] = std::polar (1.0, -twoPi * (double) j / (double) n);
    for (std::size_t k = 0; k < n; ++k)
    {
        std::complex<double> sum = 0.0;
        for (std::size_t j = 0; j < n; ++j)
            sum += x[j] * w[(j * k) % n];
        X[k] = sum;
    }
    return X;
}
} // namespace qivtest
