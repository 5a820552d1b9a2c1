// Figures of a difficulty curve: how closely a row of means rises in order.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "autoplay.h"

namespace {

// Ranks 1..n of the values, ties given the mean of the ranks they share.
std::vector<double> ranks_of(const std::vector<double>& v) {
    // Indices are stable-sorted by value, so ties keep their order. Each run of equal values then
    // gets the mean of the 1-based ranks it spans.
    const size_t n = v.size();
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return v[a] < v[b]; });
    std::vector<double> rank(n);
    for (size_t i = 0; i < n;) {
        size_t j = i;
        while (j + 1 < n && v[order[j + 1]] == v[order[i]]) ++j;
        // For values {5, 3, 3} the order is 1, 2, 0. The tie spans i 0..1, so indices 1 and 2 get
        // (0+1)/2+1 = 1.5 and index 0 gets 3.
        const double mean = (double(i) + double(j)) / 2 + 1;
        for (size_t k = i; k <= j; ++k) rank[order[k]] = mean;
        i = j + 1;
    }
    return rank;
}

}  // namespace

double rank_correlation(const std::vector<double>& values) {
    const size_t n = values.size();
    if (n < 2) return 0;
    const std::vector<double> r = ranks_of(values);
    const double mean = (double(n) + 1) / 2;
    double sxy = 0, sxx = 0, syy = 0;
    for (size_t i = 0; i < n; ++i) {
        const double x = double(i + 1) - mean, y = r[i] - mean;
        sxy += x * y;
        sxx += x * x;
        syy += y * y;
    }
    // syy is 0 when all values are equal, which returns 0 instead of dividing by zero.
    if (sxx <= 0 || syy <= 0) return 0;
    return sxy / std::sqrt(sxx * syy);
}

double places_out_of_order(const std::vector<double>& values, int* worst_index) {
    const std::vector<double> r = ranks_of(values);
    double worst = 0;
    if (worst_index) *worst_index = -1;
    for (size_t i = 0; i < r.size(); ++i) {
        const double off = std::fabs(r[i] - double(i + 1));
        // The test is strictly greater, so the first of equally misplaced values is reported.
        // worst_index stays -1 when every value is in place.
        if (off > worst) {
            worst = off;
            if (worst_index) *worst_index = int(i);
        }
    }
    return worst;
}

size_t Resample::pick(size_t n) {
    // Guards the modulo below against n of 0.
    if (n == 0) return 0;
    // splitmix64: every resampling draws the same numbers, so a table prints the same intervals.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return size_t((z ^ (z >> 31)) % n);
}

Interval interval_90(const std::function<double(Resample*)>& figure, int resamples) {
    std::vector<double> v;
    // One generator serves every resample, so each figure call draws new indices, while every
    // interval_90 call restarts from the same state.
    Resample r;
    for (int i = 0; i < std::max(resamples, 1); ++i) {
        const double f = figure(&r);
        // Non-finite results are dropped, so the percentiles come only from the finite ones.
        if (std::isfinite(f)) v.push_back(f);
    }
    if (v.empty()) return Interval{0, 0};
    std::sort(v.begin(), v.end());
    // With 1000 finite results, lo is floor(49.95) = 49 and hi is ceil(949.05) = 950.
    const size_t lo = size_t(std::floor(0.05 * double(v.size() - 1)));
    const size_t hi = size_t(std::ceil(0.95 * double(v.size() - 1)));
    return Interval{v[lo], v[hi]};
}
