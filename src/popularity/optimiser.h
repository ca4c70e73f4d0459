#pragma once
// Minimising a smooth function of a few dozen variables: limited-memory BFGS with a backtracking
// line search.

#include <functional>
#include <vector>

namespace nemu {

// Returns f(x) and writes its gradient into g (same size as x).
using Objective = std::function<double(const std::vector<double>& x, std::vector<double>& g)>;

struct MinimiseResult {
    std::vector<double> x;
    double value = 0;
    int iterations = 0;
    bool converged = false;
};

struct MinimiseOptions {
    int max_iterations = 1000;
    double gradient_tolerance = 1e-6; // on the largest gradient component, relative to max(1, |f|)
    int memory = 8;
};

MinimiseResult minimise(const Objective& f, std::vector<double> x, const MinimiseOptions& options = {});

} // namespace nemu
