/*
 * Settles the length of a stream by copying it to a temporary file: the copied byte count becomes
 * the file's size fact, from which plan_samples() works out an exact length.
 */
#include "track/spool.hpp"

#include "track/copy_stream.hpp"

result<spooled_input> spool_to_file(const source &in, const sample_plan &plan,
                                    const char *folder)
{
    auto copy = open_temporary(folder);
    if (!copy)
        return copy.error();
    const int fd = copy.value().get();
    const auto copied = copy_stream(in, sink{fd, folder, file_kind::regular});
    if (!copied)
        return copied.error();
    // The copy holds the samples and what follows them, and nothing else.
    const source spooled{
        fd, folder, source::named,
        file_facts{file_kind::regular, copied.value(), std::nullopt}};
    // Copying left the position at the end, and plan_samples() measures from the current position:
    // without the rewind it would find nothing held.
    if (const auto rewound = seek(spooled, 0); !rewound)
        return rewound.error();
    const auto planned = plan_samples(spooled, plan.declared_size);
    if (!planned)
        return planned.error();
    return spooled_input{std::move(copy.value()), spooled, planned.value()};
}
