// The one chunk reader and writer: the pad byte after odd data is written,
// stepped over, and forgiven when a file's last chunk lacks it; a chunk that
// runs past its parent is damage.
#include "RiffBytes.h"
#include "wave/RiffChunks.h"

#include <gtest/gtest.h>

using namespace wavetest;

namespace {

TEST(RiffChunks, TheWriterPadsOddDataAndFillsInSizes)
{
    Bytes out;
    PutRiffChunk(out, MAKEFOURCC('a', 'b', 'c', 'd'), "xyz", 3);
    EXPECT_EQ(out, Cat({Text("abcd"), Bytes{3, 0, 0, 0}, Text("xyz"), Bytes{0}}));
    Bytes form;
    size_t nForm = BeginRiffChunk(form, MAKEFOURCC('R', 'I', 'F', 'F'), MAKEFOURCC('T', 'E', 'S', 'T'));
    size_t nInner = BeginRiffChunk(form, MAKEFOURCC('d', 'a', 't', 'a'));
    form.push_back(7);
    EndRiffChunk(form, nInner);
    EndRiffChunk(form, nForm);
    EXPECT_EQ(form, Riff("TEST", Chunk("data", Bytes{7})));
}

TEST(RiffChunks, TheReaderStepsOverPadsAndRefusesARunaway)
{
    struct Case
    {
        const char* pszWhat;
        Bytes image;
        std::vector<DWORD> sizes; // of the chunks read
        int nEnd;                 // what Next says after them
    } cases[] = {
        {"odd then even", Cat({Chunk("one ", Bytes(3, 1)), Chunk("two ", Bytes(2, 2))}), {3, 2}, 0},
        {"the last pad missing", Cat({Chunk("one ", Bytes(2, 1)), Chunk("odd ", Bytes(1, 1), false)}), {2, 1}, 0},
        {"a size past the end", Cat({Chunk("one ", Bytes(2, 1)), ChunkClaiming("big ", 9, Bytes(4, 0))}), {2}, -1},
        {"a header cut short", Cat({Chunk("one ", Bytes(2, 1)), Text("abc")}), {2}, -1},
        {"nothing", {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        CRiffChunkReader reader(c.image.data(), c.image.size());
        RiffChunk chunk;
        std::vector<DWORD> sizes;
        int rc;
        while ((rc = reader.Next(chunk)) == 1)
            sizes.push_back(chunk.cbData);
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_EQ(rc, c.nEnd);
    }
}

} // namespace
