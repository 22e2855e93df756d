// Linux names the file behind each loop device in sysfs. Nothing here
// allocates, for a run with no memory to spare still judges its outputs.
#include "io/loop_device.hpp"

#include <cstdio>
#include <sys/sysmacros.h>
#include <sys/types.h>

std::optional<file_id> loop_image_of(const file_id &id)
{
    // The device that `id` is, or that holds its file.
    const auto device = static_cast<dev_t>(
        id.device == ~std::uint64_t{0} ? id.index : id.device);
    char where[64];
    std::snprintf(where, sizeof where, "/sys/dev/block/%u:%u/loop/backing_file",
                  major(device), minor(device));
    auto opened = open_for_reading(where);
    if (!opened)
        return std::nullopt;
    const source in{opened.value().get(), where, source::named};
    char image[4096];
    const auto got = read_at(in, 0, image, sizeof image - 1);
    if (!got || got.value() == 0)
        return std::nullopt;
    std::size_t length = got.value();
    if (image[length - 1] == '\n')
        --length;
    image[length] = '\0';
    return identify(image);
}
