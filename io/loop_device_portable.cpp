// Where the system's loop devices can't be asked what is behind them.
#include "io/loop_device.hpp"

std::optional<file_id> loop_image_of(const file_id &)
{
    return std::nullopt;
}
