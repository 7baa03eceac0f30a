#ifndef LUMBRA_FILMLAB_REFERENCE_NEGATIVE_H
#define LUMBRA_FILMLAB_REFERENCE_NEGATIVE_H
// N0, the ideal reference negative that ties printing density to the LogC3 working
// encoding: colour-neutral (the same in every channel), a straight line of slope
// kGamma in log exposure, 18 % grey at kGreyDensity, and a soft floor at the base.
//
//   PD(x) = Dg + gamma * log10((s(x) + b) / (0.18 + b)),   s(x) = (x + sqrt(x^2 + e^2)) / 2
//
// b is a black offset that bends the line into its floor Dg + gamma*log10(b/(0.18+b))
// about 5.5 stops under grey; s() keeps the curve smooth and monotonic for the slightly
// negative linear values that LogC3 code values below 0.0928 decode to.
namespace filmlab {

struct ReferenceNegative {
    static constexpr double kGamma = 0.6;
    static constexpr double kGreyDensity = 1.0;
    static constexpr double kBlackOffset = 0.0039;
    static constexpr double kSoftness = 1e-4;

    static double density(double linear);
    static double linearForDensity(double density);
    static double baseDensity();
};

}  // namespace filmlab

#endif
