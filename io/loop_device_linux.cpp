// Linux names the file behind each loop device in sysfs.
#include "io/loop_device.hpp"

#include <string>
#include <sys/sysmacros.h>

namespace {

// The device that `id` is, or that holds its file.
dev_t device_of(const file_id &id)
{
    return static_cast<dev_t>(id.device == ~std::uint64_t{0} ? id.index
                                                             : id.device);
}

} // namespace

std::optional<file_id> loop_image_of(const file_id &id)
{
    const dev_t device = device_of(id);
    const std::string where =
        "/sys/dev/block/" + std::to_string(major(device)) + ":" +
        std::to_string(minor(device)) + "/loop/backing_file";
    auto opened = open_for_reading(where.c_str());
    if (!opened)
        return std::nullopt;
    const source in{opened.value().get(), where.c_str(), source::named};
    char path[4096];
    const auto got = read_at(in, 0, path, sizeof path - 1);
    if (!got || got.value() == 0)
        return std::nullopt;
    std::string image(path, got.value());
    if (image.back() == '\n')
        image.pop_back();
    return identify(image.c_str());
}
