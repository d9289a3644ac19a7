/*
 * Checks the AIFF reader and the desktop player that plays what it reads. The reader tests build
 * small AIFF files byte by byte from a struct whose defaults form a valid file, then change single
 * fields to see what is accepted. The player tests create sounds from files, play them by number
 * and collect what the finish callback reports, with a sink that makes no noise or one that does
 * not exist.
 */
#include "platform/foundation/FileSystem.h"
#include "platform/services/AIFFSound.h"
#include "platform/services/SystemSound.h"
#include "support/RunUntil.h"
#include "support/SourcePaths.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::AIFFSound;
using platform::DesktopSystemSound;
using platform::readAIFF;

std::filesystem::path tickFile()
{
    return vu::test::sourceDirectory() / "resources/tick.aiff";
}

// Writes the lowest size bytes of the value, highest first: 18 in four bytes becomes 00 00 00 12.
// The size may be at most 8, the width of the value.
void appendBigEndian(std::vector<std::uint8_t>& bytes, std::uint64_t value, int size)
{
    for (int index = size - 1; index >= 0; --index)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
}

// The tag must have at least four characters, as exactly four are copied.
void appendTag(std::vector<std::uint8_t>& bytes, const char* tag)
{
    bytes.insert(bytes.end(), tag, tag + 4);
}

// An AIFF file as a recording program writes it; each field can be made wrong.
struct AIFFFile {
    const char* kind = "AIFF";
    std::uint64_t channels = 2;
    std::uint64_t frames = 3;
    std::uint64_t bitsPerSample = 16;
    // 22050 as an 80-bit extended float.
    std::uint64_t rateExponent = 16383 + 14;
    // The mantissa has an explicit leading one and counts in units of 2^-63. With the unbiased
    // exponent 14 the rate is the mantissa shifted right by 49 bits: 0xAC44 is 44100, and half of
    // that is 22050.
    std::uint64_t rateMantissa = 0xAC44000000000000ull;
    // Channels, frames, bits and rate take 2 + 4 + 2 + 10 = 18 bytes. Changing this alters the
    // stated size, not the bytes that follow.
    std::uint64_t commonSize = 18;
    // Matches the defaults above: 3 frames of 2 channels at 2 bytes make 12.
    std::size_t sampleBytes = 12;
    std::uint64_t soundOffset = 0;
    // The offset the sound chunk states, when it lies about the bytes it skips.
    std::optional<std::uint64_t> statedOffset;

    std::vector<std::uint8_t> bytes() const
    {
        // The chunks are built first because the FORM size in front of them covers them. With the
        // defaults they take 26 + 28 = 54 bytes, and with the four of the kind the FORM size is
        // 58.
        std::vector<std::uint8_t> chunks;
        appendTag(chunks, "COMM");
        appendBigEndian(chunks, commonSize, 4);
        appendBigEndian(chunks, channels, 2);
        appendBigEndian(chunks, frames, 4);
        appendBigEndian(chunks, bitsPerSample, 2);
        appendBigEndian(chunks, rateExponent, 2);
        appendBigEndian(chunks, rateMantissa, 8);
        appendTag(chunks, "SSND");
        // The chunk size counts the offset and block size fields (8 bytes), the filler and the
        // samples. It follows the real filler even when statedOffset says otherwise.
        appendBigEndian(chunks, 8 + soundOffset + sampleBytes, 4);
        appendBigEndian(chunks, statedOffset.value_or(soundOffset), 4);
        appendBigEndian(chunks, 0, 4);
        // The filler differs from the sample bytes, which count up from 1, so a reader that does
        // not skip it shows at once.
        chunks.insert(chunks.end(), soundOffset, 0xEE);
        for (std::size_t index = 0; index < sampleBytes; ++index)
            chunks.push_back(static_cast<std::uint8_t>(index + 1));
        std::vector<std::uint8_t> file;
        appendTag(file, "FORM");
        appendBigEndian(file, 4 + chunks.size(), 4);
        appendTag(file, kind);
        file.insert(file.end(), chunks.begin(), chunks.end());
        return file;
    }
};

TEST(AIFFSound, ReadsTheSamplesThatTheCommonChunkAnnounces)
{
    auto shipped = platform::readFile(tickFile());
    ASSERT_TRUE(shipped);
    auto tick = readAIFF(*shipped);
    ASSERT_TRUE(tick);
    EXPECT_EQ(tick->channels, 1);
    EXPECT_EQ(tick->sampleRate, 44100);
    EXPECT_EQ(tick->bitsPerSample, 16);
    // 529 frames of one 16-bit channel, two bytes each.
    EXPECT_EQ(tick->samples.size(), 529u * 2);
    EXPECT_EQ(tick->samples[2], 0x15);

    // The sound data's offset skips bytes before the first sample; bytes past the announced
    // frames are not samples.
    AIFFFile file;
    file.soundOffset = 4;
    // Three frames need 12 bytes, so bytes 13 and 14 must not appear below. The samples keep the
    // byte order of the file.
    file.sampleBytes = 14;
    auto sound = readAIFF(file.bytes());
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->channels, 2);
    EXPECT_EQ(sound->sampleRate, 22050);
    EXPECT_EQ(sound->samples, (std::vector<std::uint8_t> { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }));
}

TEST(AIFFSound, RefusesWhatNoPlayerTakesAndWhatEndsEarly)
{
    struct Case {
        const char* what;
        AIFFFile file;
    };
    // Starts from a valid file and changes one field, so a refusal can be put down to that field
    // alone.
    auto with = [](auto change) {
        AIFFFile file;
        change(file);
        return file;
    };
    // The large numbers also test the arithmetic: the offset 0xFFFFFFF0 plus 8 header bytes and 12
    // sample bytes would wrap to 4 in 32 bits. The value 0x8000 sets the sign bit above the 15-bit
    // exponent.
    const Case cases[] = {
        { "a compressed AIFF-C", with([](AIFFFile& file) { file.kind = "AIFC"; }) },
        { "fewer samples than frames", with([](AIFFFile& file) { file.sampleBytes = 11; }) },
        { "a common chunk longer than the file", with([](AIFFFile& file) { file.commonSize = 4000; }) },
        { "a sound offset past the chunk", with([](AIFFFile& file) { file.statedOffset = 0xFFFFFFF0; }) },
        { "no channels", with([](AIFFFile& file) { file.channels = 0; }) },
        { "surround channels", with([](AIFFFile& file) { file.channels = 6; }) },
        { "12-bit samples", with([](AIFFFile& file) { file.bitsPerSample = 12; }) },
        { "a rate of zero", with([](AIFFFile& file) { file.rateMantissa = 0; }) },
        { "a negative rate", with([](AIFFFile& file) { file.rateExponent |= 0x8000; }) },
        { "a frame count past the data", with([](AIFFFile& file) { file.frames = 0xFFFFFFFF; }) },
    };
    for (const auto& [what, file] : cases)
        EXPECT_FALSE(readAIFF(file.bytes())) << what;
    EXPECT_FALSE(readAIFF(std::vector<std::uint8_t>())) << "an empty file";
    auto bytes = AIFFFile().bytes();
    // The sizes in the headers stay as they were, so the sound chunk now announces three bytes
    // more than the file has.
    bytes.resize(bytes.size() - 3);
    EXPECT_FALSE(readAIFF(bytes)) << "a file cut in its samples";
}

// The desktop's player plays into GStreamer's fake sink, which takes the samples as a sound
// card would but makes no noise.
TEST(DesktopSystemSound, PlaysTheTickThroughGStreamerToItsEnd)
{
    std::vector<std::pair<platform::SystemSound::SoundID, bool>> finished;
    DesktopSystemSound player("fakesink", [&](auto sound, bool playedToEnd) { finished.emplace_back(sound, playedToEnd); });
    auto tick = player.createSound(tickFile());
    ASSERT_NE(tick, 0u);

    player.play(tick);
    // The end of the playback is reported later through the callback, so the test waits for it.
    ASSERT_TRUE(vu::test::runUntil([&] { return !finished.empty(); }));
    EXPECT_EQ(finished, (std::vector<std::pair<platform::SystemSound::SoundID, bool>> { { tick, true } }));

    // A second sound gets a number of its own, and plays again after the first finished.
    auto again = player.createSound(tickFile());
    EXPECT_NE(again, tick);
    player.play(again);
    ASSERT_TRUE(vu::test::runUntil([&] { return finished.size() == 2; }));
    EXPECT_EQ(finished[1], std::make_pair(again, true));
}

TEST(DesktopSystemSound, AFileThatIsNoSoundGetsNoNumberAndAMissingSinkEndsThePlaybackAtOnce)
{
    vu::test::TemporaryFolder folder;
    auto text = folder / "notes.aiff";
    ASSERT_TRUE(vu::test::writeFile(text, "FORM but no sound"));
    std::vector<bool> finished;
    DesktopSystemSound player("vu-no-such-sink", [&](auto, bool playedToEnd) { finished.push_back(playedToEnd); });
    EXPECT_EQ(player.createSound(text), 0u);
    EXPECT_EQ(player.createSound(folder / "missing.aiff"), 0u);
    // Zero is what a failed createSound() returns, and 99 was never handed out. Neither reaches
    // the callback, not even as a failed playback.
    player.play(0);
    player.play(99);
    EXPECT_TRUE(finished.empty()) << "numbers of no sound play nothing";

    // Creating the sound works without the sink, which matters only when playing.
    auto tick = player.createSound(tickFile());
    player.play(tick);
    // There is no wait here: the callback must have run with false before play() returned.
    EXPECT_EQ(finished, std::vector<bool> { false });
}

} // namespace
