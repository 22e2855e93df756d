/*
 * Decides which tracks of a pack can stay as they are, from a text record with one line for each
 * track. A run reads the record, hashes each job's inputs into one number, and has kept_track
 * compare that number and the file on disk with the job's entry. Once the tracks are made,
 * entry_for looks up the finished ones and write_record replaces the record. A record that fails
 * to read, or an entry that fails to match, gives an empty result, and the caller then makes the
 * track again.
 */
#include "pack/made_record.hpp"

#include <cinttypes>
#include <cstdio>

#include "io/paths.hpp"
#include "pack/part_file.hpp"

namespace {

// Change the number whenever the fields or their order change, or an older record would be read
// with the wrong meanings.
constexpr char first_line[] = "zavrick-pack record 1\n";
// Far more than a record of 65536 tracks needs.
constexpr std::size_t largest_record = 8 << 20;

// FNV-1a, 64 bits.
struct key_maker {
    std::uint64_t hash = 0xCBF29CE484222325u;

    void add(std::string_view text)
    {
        for (const char c : text) {
            // Without the cast, a byte above 0x7F would be sign-extended where char is signed and
            // flip the high bits of the hash too.
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001B3u;
        }
        // Each piece ends, so that "ab" "c" is not "a" "bc".
        hash ^= 0xFF;
        hash *= 0x100000001B3u;
    }
    void add(std::uint64_t value) { add(std::to_string(value)); }
    void add(double value)
    {
        char text[40];
        // Hexadecimal floating point is exact, so two levels that differ only in their last bit
        // still get different keys.
        std::snprintf(text, sizeof text, "%a", value);
        add(std::string_view(text));
    }
    // A file by its name and what it is now.
    void add_file(const std::string &path)
    {
        add(std::string_view(path));
        const auto id = identify(path.c_str());
        if (!id) {
            // A file that can't be looked up still counts, so the key changes once it can be.
            add(std::string_view("-"));
            return;
        }
        add(id->device);
        add(id->index);
        if (id->content) {
            add(id->content->size);
            add(static_cast<std::uint64_t>(id->content->modified_ns));
        }
    }
};

std::optional<std::string> read_small_file(const std::string &path)
{
    auto opened = open_for_reading(path.c_str());
    if (!opened)
        return std::nullopt;
    const source in{opened.value().get(), path.c_str(), source::named};
    std::string text;
    char buffer[65536];
    for (;;) {
        const auto got = read_some(in, buffer, sizeof buffer);
        if (!got)
            return std::nullopt;
        if (got.value() == 0)
            return text;
        text.append(buffer, got.value());
        // Tested after each piece, so the text outgrows the limit by one buffer at most before it
        // is refused.
        if (text.size() > largest_record)
            return std::nullopt;
    }
}

} // namespace

std::string record_path(const std::string &pack_base)
{
    const std::string_view folder = folder_of(pack_base);
    // "roms/game" gives "roms/.game.zavrick-pack".
    return std::string(folder) + "." + pack_base.substr(folder.size()) +
           ".zavrick-pack";
}

std::vector<made_entry> read_record(const std::string &path)
{
    const auto text = read_small_file(path);
    if (!text || !std::string_view(*text).starts_with(first_line))
        return {};
    std::vector<made_entry> entries;
    // sizeof counts the closing NUL, which the file does not hold.
    std::string_view rest =
        std::string_view(*text).substr(sizeof first_line - 1);
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        if (end == std::string_view::npos)
            return {}; // cut short
        const std::string line(rest.substr(0, end));
        rest.remove_prefix(end + 1);
        made_entry entry{};
        std::int64_t modified = 0;
        int used = 0;
        // %n is not counted among the eight conversions. It tells where the scan stopped, so a
        // line with anything after its last field, or with a NUL inside, is refused. One bad line
        // drops the whole record, the good entries before it included.
        if (std::sscanf(line.c_str(),
                        "%u %" SCNx64 " %" SCNu64 " %" SCNu64 " %" SCNd64
                        " %" SCNu64 " %" SCNu64 " %" SCNu32 "%n",
                        &entry.number, &entry.inputs, &entry.index, &entry.size,
                        &modified, &entry.frames, &entry.intro_frames,
                        &entry.loop_point, &used) != 8 ||
            static_cast<std::size_t>(used) != line.size())
            return {};
        entry.modified_ns = modified;
        entries.push_back(entry);
    }
    return entries;
}

outcome write_record(const std::string &path,
                     const std::vector<made_entry> &entries)
{
    std::string text = first_line;
    for (const made_entry &entry : entries) {
        char line[192];
        // The longest line takes 136 characters of fields, seven spaces, a newline and the NUL:
        // 145 of the 192 bytes.
        std::snprintf(line, sizeof line,
                      "%u %016" PRIx64 " %" PRIu64 " %" PRIu64 " %" PRId64
                      " %" PRIu64 " %" PRIu64 " %" PRIu32 "\n",
                      entry.number, entry.inputs, entry.index, entry.size,
                      entry.modified_ns, entry.frames, entry.intro_frames,
                      entry.loop_point);
        text += line;
    }
    auto part = part_file::make_beside(path);
    if (!part)
        return part.error();
    const sink out{part.value().fd(), path.c_str(), file_kind::regular};
    // A failed write returns before put_in_place, so an earlier record is not replaced by half of
    // a new one.
    if (const auto written = write_all(out, text.data(), text.size()); !written)
        return written;
    return part.value().put_in_place(path);
}

std::uint64_t inputs_key(const pack_setup &setup, const track_job &job)
{
    // Whatever changes a track's sound has to be added here, or a stale track would be kept.
    key_maker key;
    key.add(std::string_view(ZAVRICK_VERSION));
    key.add_file(setup.ffmpeg);
    key.add(setup.loudness ? *setup.loudness : 1.0);
    key.add(setup.true_peak_ceiling);
    key.add_file(job.source);
    key.add_file(job.intro.value_or(""));
    key.add(std::uint64_t{job.loop});
    key.add(static_cast<std::uint64_t>(job.choice));
    key.add(job.start_frames);
    // One more than the end, so that no end (0) differs from an end at frame 0 (1).
    key.add(job.end_frames ? *job.end_frames + 1 : 0);
    key.add(job.level.gain_db);
    key.add(job.level.fade_in_frames);
    key.add(job.level.fade_out_frames);
    return key.hash;
}

std::optional<made_entry> entry_for(const std::string &path, unsigned number,
                                    std::uint64_t inputs,
                                    const track_made &made)
{
    // Call this once the track is in its final place, for kept_track later compares these same
    // facts.
    const auto id = identify(path.c_str());
    if (!id || !id->content)
        return std::nullopt;
    return made_entry{number,
                      inputs,
                      id->index,
                      id->content->size,
                      id->content->modified_ns,
                      made.frames,
                      made.intro_frames,
                      made.loop_point};
}

std::optional<track_made> kept_track(const std::vector<made_entry> &earlier,
                                     const track_job &job, std::uint64_t inputs)
{
    for (const made_entry &entry : earlier) {
        // The first entry with the job's number decides; a second one is not looked at.
        if (entry.number != job.number)
            continue;
        const auto id = identify(job.track.c_str());
        if (entry.inputs != inputs || !id || !id->content ||
            id->index != entry.index || id->content->size != entry.size ||
            id->content->modified_ns != entry.modified_ns)
            return std::nullopt;
        // The record holds no measures, so they stay unset here, and make_pack passes on only
        // those of tracks that were not kept.
        track_made kept{};
        kept.frames = entry.frames;
        kept.intro_frames = entry.intro_frames;
        kept.loop_point = entry.loop_point;
        kept.kept = true;
        return kept;
    }
    return std::nullopt;
}
