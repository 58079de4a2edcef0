// taktwerk-wave: shows what is inside a wave file and converts it between
// the formats the codec service has; plays, records, and renders patterns.
#include "cli/WaveTool.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] =
    "Usage: taktwerk-wave info FILE\n"
    "       taktwerk-wave convert IN OUT [--container C] [--tag TAG] [--rate HZ] [--bits N] [--channels N]\n"
    "                                    [--quality Q]\n"
    "       taktwerk-wave play FILE [--loop]\n"
    "       taktwerk-wave record OUT --seconds S [--rate HZ] [--bits 8|16] [--channels 1|2]\n"
    "       taktwerk-wave render PATTERN.tkw OUT [--loops N] [--container C] [--tag TAG] [--rate HZ] [--bits N]\n"
    "                                    [--channels N] [--quality Q]\n"
    "       taktwerk-wave render PATTERN.tkw [OUT] --stems DIR [options of render]\n"
    "       taktwerk-wave midi PATTERN.tkw OUT.mid [--loops N]\n"    "\n"
    "info     prints the format, the size and the INFO texts of a wave file (or of a\n"
    "         FLAC, Ogg Vorbis, Opus, AIFF, CAF or MP3 file, which convert and play read too).\n"
    "convert  writes IN to OUT in another format. Values not given stay as\n"
    "         they are in IN; the tag is pcm unless given.\n"
    "         TAG: pcm, float, ima-adpcm, ms-adpcm, alaw, mulaw, gsm\n"
    "         (gsm is mono: a stereo source is mixed down unless --channels says otherwise)\n"
    "         OUT ending in .flac, .ogg or .opus writes that file (C: wav, flac, ogg, opus\n"
    "         says it instead); FLAC takes --bits 16 or 24, Ogg --quality 0..10 (5).\n"
    "play     plays FILE on the default output device; Ctrl+C stops it.\n"
    "record   records S seconds from the default input device into OUT\n"
    "         (22050 Hz, 16 bits, mono unless given); Ctrl+C stops early\n"
    "         and keeps what was recorded.\n"
    "render   mixes a pattern as the program plays it and writes N seamless passes\n"
    "         (1 unless given) to OUT; the format options are those of convert, from\n"
    "         44100 Hz 16-bit stereo. With --stems DIR it also writes, into DIR, one file\n"
    "         per row that has hits (\"01 Close Hat.wav\" ...), each that row alone.\n"
    "midi     writes a pattern as a standard MIDI file: a named drum track per row\n"
    "         on channel 10, the pattern's tempo, N passes (1 unless given).\n"
    "\n"
    "Options take their value as --rate 8000 or --rate=8000; tags may be in any case.\n"
    "taktwerk-wave --version prints the version.\n";

} // namespace

int ToolError(const std::string& strText)
{
    // Every message reads "taktwerk-wave: lower-case words"; names such as
    // "GSM" keep their capitals.
    std::string str = strText;
    if (str.size() > 1 && isupper((unsigned char)str[0]) && islower((unsigned char)str[1]))
        str[0] = (char)tolower((unsigned char)str[0]);
    fprintf(stderr, "taktwerk-wave: %s\n", str.c_str());
    return TOOL_FAILED;
}

int main(int argc, char** argv)
{
    // Under a file-size limit a write fails with EFBIG and the output is removed.
    signal(SIGXFSZ, SIG_IGN);
    if (argc >= 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "help") == 0)) {
        fputs(kUsage, stdout);
        return TOOL_OK;
    }
    if (argc >= 2 && strcmp(argv[1], "--version") == 0) {
        printf("taktwerk-wave %s\n", TAKTWERK_VERSION);
        return TOOL_OK;
    }
    if (argc >= 2 && strcmp(argv[1], "info") == 0)
        return RunInfo(argc - 2, argv + 2);
    if (argc >= 2 && strcmp(argv[1], "convert") == 0)
        return RunConvert(argc - 2, argv + 2);
    if (argc >= 2 && strcmp(argv[1], "play") == 0)
        return RunPlay(argc - 2, argv + 2);
    if (argc >= 2 && strcmp(argv[1], "record") == 0)
        return RunRecord(argc - 2, argv + 2);
    if (argc >= 2 && strcmp(argv[1], "render") == 0)
        return RunRender(argc - 2, argv + 2);
    if (argc >= 2 && strcmp(argv[1], "midi") == 0)
        return RunMidi(argc - 2, argv + 2);
    if (argc >= 2)
        fprintf(stderr, "taktwerk-wave: unknown command \"%s\"\n", argv[1]);
    fputs(kUsage, stderr);
    return TOOL_USAGE;
}
