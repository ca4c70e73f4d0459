/*
 * Minimises a smooth function by limited-memory BFGS. minimise keeps the latest pairs of step and
 * gradient change in a deque, and direction turns them into a quasi-Newton search direction. A
 * halving backtracking search along that direction accepts the first finite point with enough
 * decrease. The run stops converged on a small gradient, or unconverged on a non-finite value, a
 * failed search or the iteration limit.
 */
#include "popularity/optimiser.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace nemu {

namespace {

double dot(const std::vector<double>& a, const std::vector<double>& b)
{
    double s = 0;
    for (size_t i = 0; i < a.size(); ++i)
        s += a[i] * b[i];
    return s;
}

double max_abs(const std::vector<double>& a)
{
    double m = 0;
    for (double v : a)
        m = std::max(m, std::abs(v));
    return m;
}

// One curvature pair: s is the step in x, y the change in gradient, and rho is 1/(s·y).
struct Pair {
    std::vector<double> s, y;
    double rho;
};

// The two-loop recursion: the search direction −H g.
std::vector<double> direction(const std::deque<Pair>& pairs, const std::vector<double>& g)
{
    std::vector<double> q = g;
    std::vector<double> alpha(pairs.size());
    for (size_t k = pairs.size(); k-- > 0;) {
        alpha[k] = pairs[k].rho * dot(pairs[k].s, q);
        for (size_t i = 0; i < q.size(); ++i)
            q[i] -= alpha[k] * pairs[k].y[i];
    }
    // The starting matrix is gamma times the identity, taken from the latest pair. With no pairs,
    // the gradient is scaled so its largest component is at most 1, which limits the first full
    // step to 1 per variable.
    if (!pairs.empty()) {
        const Pair& last = pairs.back();
        const double gamma = dot(last.s, last.y) / dot(last.y, last.y);
        for (double& v : q)
            v *= gamma;
    } else {
        const double scale = 1 / std::max(1.0, max_abs(g));
        for (double& v : q)
            v *= scale;
    }
    for (size_t k = 0; k < pairs.size(); ++k) {
        const double beta = pairs[k].rho * dot(pairs[k].y, q);
        for (size_t i = 0; i < q.size(); ++i)
            q[i] += (alpha[k] - beta) * pairs[k].s[i];
    }
    for (double& v : q)
        v = -v;
    return q;
}

} // namespace

MinimiseResult minimise(const Objective& f, std::vector<double> x, const MinimiseOptions& options)
{
    MinimiseResult r;
    std::vector<double> g(x.size()), g_new(x.size()), x_new(x.size());
    double fx = f(x, g);
    std::deque<Pair> pairs;
    for (r.iterations = 0; r.iterations < options.max_iterations; ++r.iterations) {
        if (!std::isfinite(fx))
            break;
        // The gradient tolerance becomes relative to |f| once |f| exceeds 1.
        if (max_abs(g) <= options.gradient_tolerance * std::max(1.0, std::abs(fx))) {
            r.converged = true;
            break;
        }
        std::vector<double> d = direction(pairs, g);
        double slope = dot(d, g);
        if (!(slope < 0)) { // not a descent direction: start again from the gradient
            pairs.clear();
            d = direction(pairs, g);
            slope = dot(d, g);
        }
        double step = 1, f_new = 0;
        bool accepted = false;
        // Armijo backtracking tries a full step and halves it up to 60 times. The loop stops on
        // acceptance, so g_new holds the gradient at the accepted point.
        for (int tries = 0; tries < 60 && !accepted; ++tries, step *= 0.5) {
            for (size_t i = 0; i < x.size(); ++i)
                x_new[i] = x[i] + step * d[i];
            f_new = f(x_new, g_new);
            accepted = std::isfinite(f_new) && f_new <= fx + 1e-4 * step * slope;
        }
        if (!accepted)
            break;
        Pair p{std::vector<double>(x.size()), std::vector<double>(x.size()), 0};
        for (size_t i = 0; i < x.size(); ++i) {
            p.s[i] = x_new[i] - x[i];
            p.y[i] = g_new[i] - g[i];
        }
        const double sy = dot(p.s, p.y);
        // A pair with s·y not positive would spoil the positive definiteness of the implied
        // matrix, so it is dropped. The oldest pair is removed once memory is exceeded.
        if (sy > 1e-12) {
            p.rho = 1 / sy;
            pairs.push_back(std::move(p));
            if (static_cast<int>(pairs.size()) > options.memory)
                pairs.pop_front();
        }
        x.swap(x_new);
        g.swap(g_new);
        fx = f_new;
    }
    r.x = std::move(x);
    r.value = fx;
    return r;
}

} // namespace nemu
