#include "sound/seam.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

seam_judgement judge_seam(std::span<const std::int16_t> before,
                          std::span<const std::int16_t> after)
{
    seam_judgement judged;
    if (before.size() < 2 || after.size() < 2)
        return judged;
    const std::size_t before_frames =
        std::min(before.size() / 2, seam_window_frames);
    const std::size_t after_frames =
        std::min(after.size() / 2, seam_window_frames);
    before = before.last(2 * before_frames);
    after = after.first(2 * after_frames);
    std::vector<int> steps;
    for (std::size_t channel = 0; channel < 2; ++channel) {
        steps.clear();
        for (const auto side : {before, after}) {
            for (std::size_t i = channel + 2; i < side.size(); i += 2)
                steps.push_back(std::abs(side[i] - side[i - 2]));
        }
        const int step =
            std::abs(after[channel] - before[before.size() - 2 + channel]);
        int median = 0;
        if (!steps.empty()) {
            const auto middle =
                steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
            std::nth_element(steps.begin(), middle, steps.end());
            median = *middle;
        }
        const double ratio = static_cast<double>(step) / std::max(median, 1);
        const bool clicks = step > click_floor && ratio > click_ratio;
        // A channel that clicks outranks one that does not; among equals,
        // the larger ratio.
        if (channel == 0 || clicks > judged.clicks ||
            (clicks == judged.clicks && ratio > judged.ratio))
            judged = {step, ratio, clicks, channel};
    }
    return judged;
}
