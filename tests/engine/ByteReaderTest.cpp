#include "engine/ByteReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// How many elements a count from the file may size a list to: `fit` allows one element
// more than the rest of the file holds (so a file cut short reads zeros with a warning,
// as the format's readers do), `fitBefore` not one more than fits before the end.
TEST(ByteReader, CountsFromAFileAreBoundedByTheBytesLeft)
{
    const struct {
        int position;
        std::uint64_t count, size;
        std::int64_t end; // -1: fit, else fitBefore
        std::size_t expected;
    } cases[] = {
        {2, 100, 4, -1, 3},         {2, 2, 4, -1, 2},  {2, 100, 3, -1, 3}, {2, 5, 0, -1, 5},
        {0, 1ull << 40, 1, -1, 11}, {10, 7, 4, -1, 1}, {2, 100, 4, 6, 1},  {2, 100, 4, 100, 2},
        {2, 100, 1, 10, 8},         {8, 100, 1, 5, 0}, {2, 3, 0, 4, 3},    {2, 2, 4, 10, 2},
    };
    static const unsigned char file[] = "0123456789";
    for (const auto &c : cases) {
        CBytes in(file, sizeof file - 1, "ten.bin", nullptr);
        in.seek(c.position);
        const std::size_t n = c.end < 0 ? in.fit(c.count, c.size) : in.fitBefore(c.count, c.size, c.end);
        EXPECT_EQ(n, c.expected) << "at " << c.position << ", " << c.count << " of " << c.size
                                 << " bytes, end " << c.end;
    }
}

// Reading past the end yields zeros, warns once a read with the file's name, and the
// reader stays failed; a reader allowed a short end reads the missing bytes as zeros
// without failing and says how many were missing.
TEST(ByteReader, ReadingPastTheEndWarnsZeroFillsAndStaysFailed)
{
    static const unsigned char file[] = {1, 0, 0, 0, 2, 0};
    std::vector<std::string> messages;
    CBytes in(file, sizeof file, "six.bin", &messages);
    EXPECT_EQ(in.get<std::uint32_t>(), 1u);
    EXPECT_EQ(in.get<std::uint32_t>(), 0u) << "two bytes short: all zeros";
    EXPECT_TRUE(in.pastTheEnd());
    EXPECT_FALSE(in.ok());
    EXPECT_EQ(in.get<std::uint8_t>(), 0u) << "failed for good";
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "WARNING: Read beyond end of file: \"six.bin\"!");

    CBytes shortEnd(file, sizeof file, "six.bin", &messages);
    shortEnd.allowShortEnd(2);
    shortEnd.seek(4);
    EXPECT_EQ(shortEnd.get<std::uint32_t>(), 2u);
    EXPECT_FALSE(shortEnd.pastTheEnd());
    EXPECT_EQ(shortEnd.shortBy(), 2u);
}
