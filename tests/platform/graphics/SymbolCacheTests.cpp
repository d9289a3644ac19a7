/*
 * Checks that symbols kept on disk are indistinguishable from freshly drawn ones and are dropped
 * once they no longer fit. The SymbolCacheFolder tests go the whole way through bitmapForImage,
 * with an icon file and a cache folder of their own, and compare the result with a direct
 * rendering of the same SVG. The SymbolBitmapStoreTest tests use the store alone: its keys, the
 * bytes of an entry and its limit. Entries are written by the shared worker pool, so a test has to
 * wait for it before it looks into the folder or takes the folder away.
 */
#include "platform/foundation/LoadableModule.h"
#include "platform/foundation/ScopedEnvironment.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/graphics/SymbolBitmapStore.h"
#include "platform/graphics/backend/SVGBackend.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/ui/Image.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace platform;
using Key = SymbolBitmapStore::Key;

// Half-covered edges, so that a drawing that loses or shifts coverage shows in the pixels.
constexpr std::string_view kRing = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
<circle cx="8" cy="8" r="5.3" fill="none" stroke="#2e3436" stroke-width="2.2"/></svg>)";
// Looks unlike the ring, so an outdated entry cannot pass for the new drawing; its partial opacity
// makes the whole area sensitive to coverage, not just the edges.
constexpr std::string_view kBar = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
<rect x="1.5" y="6.25" width="13" height="3.5" fill="#2e3436" fill-opacity="0.6"/></svg>)";

// Empty when both are alike, otherwise the first difference in words, so that a failed comparison
// with an empty string says where to look. The scale counts too, since equal pixels at another
// scale are another size in points.
std::string differingPixel(const Bitmap& actual, const Bitmap& expected)
{
    if (actual.pixelWidth() != expected.pixelWidth() || actual.pixelHeight() != expected.pixelHeight()
        || actual.scale() != expected.scale())
        return "sizes differ";
    for (int y = 0; y < actual.pixelHeight(); ++y) {
        for (int x = 0; x < actual.pixelWidth(); ++x) {
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + " differs";
        }
    }
    return "";
}

// The reference for what the cache gives back: it renders the file without going through the cache
// and tints the finished bitmap. Without a tint the SVG's own colours remain.
std::shared_ptr<Bitmap> drawnDirectly(const std::filesystem::path& svg, Size size, double scale, std::optional<Color> tint)
{
    auto bitmap = renderSVGFile(svg, size, scale);
    EXPECT_TRUE(bitmap) << bitmap.error().message;
    if (tint)
        tintBitmap(**bitmap, *tint);
    return *bitmap;
}

std::vector<std::filesystem::path> entriesIn(const std::filesystem::path& folder)
{
    // Errors go into a code and not an exception, so a folder that does not exist yet gives an
    // empty list.
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    return entries;
}

// A symbol of the symbol table whose SVG file is the test's own: the first data folder holds an
// icon theme with that one file. Each test draws at scales no other test of the process uses,
// as the process keeps every symbol it drew in memory.
class SymbolCacheFolder : public ::testing::Test {
protected:
    // The order matters: the data folder is set before the symbol is looked up, and the SVG can be
    // written only once the symbol has told its icon name.
    void SetUp() override
    {
        m_environment.set("XDG_DATA_HOME", (m_root / "data").string());
        m_symbol = Image::systemImage("gear");
        ASSERT_TRUE(m_symbol);
        setSVG(kRing);
        setSymbolCacheFolder(cacheFolder());
    }

    void TearDown() override
    {
        // Writes still under way would land in a folder about to go, so the pool must be idle
        // before the cache folder is reset and the members are destroyed.
        WorkerPool::shared().waitUntilIdle();
        setSymbolCacheFolder({});
    }

    std::filesystem::path svgFile() const
    {
        return m_root / "data/icons/Adwaita/scalable/actions" / (m_symbol->iconName() + ".svg");
    }
    std::filesystem::path cacheFolder() const { return m_root / "Caches/Symbols"; }

    // A failed assertion here ends only this helper and not the test that called it.
    void setSVG(std::string_view text) { ASSERT_TRUE(vu::test::writeFile(svgFile(), text)); }

    // Without a tint the symbol is asked for in its original colours, since a plain symbol would
    // be open to tinting.
    std::shared_ptr<const Bitmap> draw(double scale, std::optional<Color> tint)
    {
        auto image = tint ? m_symbol->withTintColor(*tint) : m_symbol->withRenderingMode(Image::RenderingMode::AlwaysOriginal);
        auto bitmap = bitmapForImage(*image, scale);
        EXPECT_TRUE(bitmap) << bitmap.error().message;
        // The entry is written off the drawing thread.
        WorkerPool::shared().waitUntilIdle();
        return bitmap ? *bitmap : nullptr;
    }

    vu::test::TemporaryFolder m_root;
    vu::test::ScopedEnvironment m_environment;
    std::shared_ptr<Image> m_symbol;
};

TEST_F(SymbolCacheFolder, KeptSymbolsHaveTheDrawnPixelsInEveryTintAndAreDrawnAgainWhenNoLongerRight)
{
    constexpr double kScale = 3;
    auto size = m_symbol->size();
    // Each drawing in this test takes a tint not used before. The process keeps drawn symbols by
    // tint in memory, so a repeated one would be answered from there and say nothing about the
    // folder.
    auto cold = draw(kScale, Color(0.2, 0.6, 0.1));
    ASSERT_EQ(entriesIn(cacheFolder()).size(), 1u);
    EXPECT_EQ(differingPixel(*cold, *drawnDirectly(svgFile(), size, kScale, Color(0.2, 0.6, 0.1))), "");
    // One untinted entry serves every tint, and the symbol's own colours.
    EXPECT_EQ(differingPixel(*draw(kScale, Color(0.9, 0.1, 0.5, 0.5)),
                  *drawnDirectly(svgFile(), size, kScale, Color(0.9, 0.1, 0.5, 0.5))),
        "");
    EXPECT_EQ(differingPixel(*draw(kScale, std::nullopt), *drawnDirectly(svgFile(), size, kScale, std::nullopt)), "");
    ASSERT_EQ(entriesIn(cacheFolder()).size(), 1u);

    // The theme's file changed: its entry is stale and replaced by the new drawing.
    setSVG(kBar);
    EXPECT_EQ(differingPixel(*draw(kScale, Color(0.3, 0.3, 0.8)), *drawnDirectly(svgFile(), size, kScale, Color(0.3, 0.3, 0.8))), "");
    auto entries = entriesIn(cacheFolder());
    ASSERT_EQ(entries.size(), 1u);
    // The key is made from the file as it is now, so finding it proves that the one remaining
    // entry is the bar's and not the ring's.
    auto key = SymbolBitmapStore::keyForFile(svgFile(), size, kScale);
    ASSERT_TRUE(key);
    EXPECT_TRUE(SymbolBitmapStore(cacheFolder()).find(*key));

    // A damaged entry is drawn again, and written again whole.
    ASSERT_TRUE(vu::test::writeFile(entries.front(), vu::test::readFile(entries.front()).substr(0, 100)));
    EXPECT_EQ(differingPixel(*draw(kScale, Color(0.7, 0.7, 0.1)), *drawnDirectly(svgFile(), size, kScale, Color(0.7, 0.7, 0.1))), "");
    EXPECT_TRUE(SymbolBitmapStore(cacheFolder()).find(*key));
}

// A suite of its own, so that it runs in a process that has drawn no SVG yet.
class SymbolCacheFolderAtAStart : public SymbolCacheFolder { };

TEST_F(SymbolCacheFolderAtAStart, NoSVGRendererIsLoadedWhileEverySymbolIsKept)
{
    // The last check but one needs a process in which the renderer was not loaded before, and a
    // module that is loaded stays so.
    if (LoadableModule::isLoaded(SVGBackend::kModuleName))
        GTEST_SKIP() << "an earlier test of this process drew an SVG; run this suite alone";
    constexpr double kScale = 5;
    auto size = m_symbol->size();
    auto key = SymbolBitmapStore::keyForFile(svgFile(), size, kScale);
    ASSERT_TRUE(key);
    // An entry kept for the file as it is now is taken as it is: a square in place of the ring
    // shows that the picture came from the folder, not from drawing the file.
    auto square = *Bitmap::create(size, kScale);
    GraphicsContext context(*square);
    context.setFillColor(Color::black());
    context.fillRect({ { 1, 1 }, { 4, 4 } });
    // Stored under the key that the drawing will work out for this file, size and scale; if the
    // two differed, the ring would be drawn and the renderer loaded.
    ASSERT_TRUE(SymbolBitmapStore(cacheFolder()).write(*key, *SymbolBitmapStore::entryData(*key, *square)));

    auto kept = draw(kScale, Color(0, 0, 1));
    // Tinted only after the entry was written, so the folder holds the black square and the blue
    // one has to come from tinting the kept picture.
    tintBitmap(*square, Color(0, 0, 1));
    EXPECT_EQ(differingPixel(*kept, *square), "");
    EXPECT_FALSE(LoadableModule::isLoaded(SVGBackend::kModuleName));

    // A symbol that is not kept loads the renderer.
    draw(kScale + 1, Color(0, 0, 1));
    EXPECT_TRUE(LoadableModule::isLoaded(SVGBackend::kModuleName));
}

// Works on the store without drawing a symbol. SetUp makes a key for a real file, as keys carry
// its size and modification time, and a bitmap of the matching size.
class SymbolBitmapStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vu::test::writeFile(m_root / "symbol.svg", kRing));
        auto key = SymbolBitmapStore::keyForFile(m_root / "symbol.svg", { 4, 3 }, 2);
        ASSERT_TRUE(key);
        m_key = *key;
        m_bitmap = *Bitmap::create(m_key.size, m_key.scale);
        // The key's 4 x 3 points at scale 2 are 8 x 6 pixels. One pixel is set in each column,
        // running down diagonally and back to row 0 at column 6, each with its own blue of up to 7
        // * 30 = 210, so that moved pixels are noticed.
        for (int x = 0; x < m_bitmap->pixelWidth(); ++x)
            m_bitmap->setPixel(x, x % m_bitmap->pixelHeight(), { 10, 20, static_cast<std::uint8_t>(x * 30), 128 });
    }

    vu::test::TemporaryFolder m_root;
    // Must stay below m_root: members are initialised in the order they are declared, and the path
    // is taken from it.
    SymbolBitmapStore m_store { m_root / "Symbols" };
    Key m_key;
    std::unique_ptr<Bitmap> m_bitmap;
};

TEST_F(SymbolBitmapStoreTest, GivesBackWhatWasWrittenForTheSameKeyOnly)
{
    EXPECT_FALSE(m_store.find(m_key));
    ASSERT_TRUE(m_store.write(m_key, *SymbolBitmapStore::entryData(m_key, *m_bitmap)));
    auto found = m_store.find(m_key);
    ASSERT_TRUE(found);
    EXPECT_EQ(differingPixel(*found, *m_bitmap), "");

    // Copies the valid key and changes one field, so each miss below shows that this field alone
    // keeps two entries apart.
    auto other = [&](std::function<void(Key&)> change) {
        auto key = m_key;
        change(key);
        return key;
    };
    const std::pair<const char*, Key> otherKeys[] = {
        { "file grown", other([](Key& key) { key.fileSize += 1; }) },
        { "file touched", other([](Key& key) { key.modificationTime += 1; }) },
        { "another file", other([](Key& key) { key.file += "x"; }) },
        { "another size", other([](Key& key) { key.size.width = 5; }) },
        { "another scale", other([](Key& key) { key.scale = 1; }) },
    };
    for (auto& [name, key] : otherKeys)
        EXPECT_FALSE(m_store.find(key)) << name;

    // A drawing too large for a symbol is not kept; nor is one for a file that cannot be read.
    auto large = SymbolBitmapStore::kMaximumPixelSide + 1;
    EXPECT_FALSE(SymbolBitmapStore::entryData(m_key, **Bitmap::create(large, 1)));
    EXPECT_FALSE(SymbolBitmapStore::keyForFile(m_root / "missing.svg", { 4, 3 }, 2));
    // The path exists but is a folder, so existence alone must not yield a key.
    EXPECT_FALSE(SymbolBitmapStore::keyForFile(m_root.path(), { 4, 3 }, 2));
}

TEST_F(SymbolBitmapStoreTest, ADamagedEntryIsAMiss)
{
    auto entry = *SymbolBitmapStore::entryData(m_key, *m_bitmap);
    auto changed = [&](std::function<void(Data&)> change) {
        auto bytes = entry;
        change(bytes);
        return bytes;
    };
    // Turning over one bit changes the byte whatever its value was, so the damage cannot happen to
    // be the right content.
    auto flip = [](std::size_t index) { return [index](Data& bytes) { bytes[index] ^= 0x40; }; };
    // The offsets follow the entry's layout and must move with it: magic at 0, version at 8, key
    // length in bytes 12 to 15 and the key from 16. Counted from the end, the pixels take 8 * 6 *
    // 4 = 192 bytes, and the 16 bytes before them begin with the width and end with the checksum.
    // Setting byte 15, the highest of the length, claims a key far longer than the file.
    const std::pair<const char*, Data> cases[] = {
        { "empty", {} },
        { "cut in the header", changed([](Data& bytes) { bytes.resize(10); }) },
        { "cut in the key", changed([](Data& bytes) { bytes.resize(20); }) },
        { "one byte short", changed([](Data& bytes) { bytes.pop_back(); }) },
        { "one byte more", changed([](Data& bytes) { bytes.push_back(0); }) },
        { "another magic", changed(flip(0)) },
        { "another version", changed(flip(8)) },
        { "key length beyond the file", changed([](Data& bytes) { bytes[15] = 0x7f; }) },
        { "a key byte", changed(flip(16)) },
        { "the width", changed(flip(entry.size() - 4 * 8 * 6 - 16)) },
        { "the checksum", changed(flip(entry.size() - 4 * 8 * 6 - 1)) },
        { "a pixel", changed(flip(entry.size() - 7)) },
    };
    auto path = m_store.entryPath(m_key);
    for (auto& [name, bytes] : cases) {
        // The store writes the bytes as given, so the checks have to happen in find. Each case
        // replaces the one before, as the key is the same.
        ASSERT_TRUE(m_store.write(m_key, bytes)) << name;
        EXPECT_FALSE(m_store.find(m_key)) << name;
    }
    // The intact entry is found again under the same key, so the misses above came from the
    // damage, and a bad entry does not stand in the way of a good one.
    ASSERT_TRUE(m_store.write(m_key, entry));
    EXPECT_TRUE(m_store.find(m_key));
}

TEST_F(SymbolBitmapStoreTest, HoldsABoundedNumberOfEntriesDroppingTheOldest)
{
    auto entryFor = [&](int index) {
        auto key = m_key;
        // Gives each index a key of its own through the width: 1.07 points for index 7, 11 points
        // for index 1000. The last is new to the store only while kMaximumEntries is at most 1000.
        key.size.width = 1 + index / 100.0;
        return std::make_pair(key, *SymbolBitmapStore::entryData(key, **Bitmap::create(key.size, key.scale)));
    };
    auto folder = m_root / "Symbols";
    for (std::size_t index = 0; index < SymbolBitmapStore::kMaximumEntries; ++index) {
        auto [key, entry] = entryFor(static_cast<int>(index));
        ASSERT_TRUE(m_store.write(key, entry));
    }
    // Index 7 is made the oldest by its file time although it was neither the first nor the last
    // written, so the store has to go by age. A whole hour sets it clearly apart from entries
    // written moments after each other.
    auto oldest = entryFor(7).first;
    std::filesystem::last_write_time(
        m_store.entryPath(oldest), std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    auto [newest, entry] = entryFor(1000);
    ASSERT_TRUE(m_store.write(newest, entry));
    EXPECT_EQ(entriesIn(folder).size(), SymbolBitmapStore::kMaximumEntries);
    EXPECT_FALSE(m_store.find(oldest));
    EXPECT_TRUE(m_store.find(newest));
    // The entry written right after the dropped one is still there, so making room for one removes
    // one and not a whole batch.
    EXPECT_TRUE(m_store.find(entryFor(8).first));
}

} // namespace
