// The codec service's format chooser: which formats it offers and the call
// that asks the user for one. The dialog itself needs a display, so the
// program's interface installs it; without one the call reports that it
// cannot ask.
#pragma once

#include "platform/mmsystem.h"
#include "platform/wintypes.h"

#include <string>
#include <vector>

#define ACMERR_CANCELED 515
#define MMSYSERR_NOTSUPPORTED 8

#define ACM_FORMATENUMF_CONVERT 0x00100000
// fdwStyle: pwfx holds the format the chooser opens on.
#define ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT 0x00000040

// The request. Callers fill cbStruct with ACMFORMATCHOOSE_SIZE (the record's
// size in 32-bit programs); anything at least that large is accepted.
#define ACMFORMATCHOOSE_SIZE 232
#define ACMFORMATCHOOSE_FORMAT_CHARS 128
struct ACMFORMATCHOOSE
{
    DWORD cbStruct;
    DWORD fdwStyle;
    HWND hwndOwner;
    WAVEFORMATEX* pwfx; // receives the choice, with its extra bytes
    DWORD cbwfx;
    const char* pszTitle; // NULL: "Sound Selection"
    char szFormatTag[48];
    char szFormat[ACMFORMATCHOOSE_FORMAT_CHARS];
    DWORD fdwEnum;           // ACM_FORMATENUMF_CONVERT: only what pwfxEnum converts into
    WAVEFORMATEX* pwfxEnum;
};

// One format tag of the chooser with the formats offered under it.
struct AcmChooserTag
{
    WORD wTag;
    std::string strName;
    std::vector<std::vector<BYTE>> formats; // whole records
};

// What the chooser offers: every tag with at least one format, in the
// service's tag order. With pwfxEnum, only formats that pwfxEnum really
// converts into (every stage of the way opens); without it, all.
bool AcmListChooserFormats(const WAVEFORMATEX* pwfxEnum, std::vector<AcmChooserTag>& tags);

// The index of the tag's format nearest pwfx: the same rate if the tag has
// it, else the nearest rate; then the nearest channel count, then the
// nearest sample size. 0 when pwfx is NULL; -1 for a tag without formats.
int AcmNearestFormat(const AcmChooserTag& tag, const WAVEFORMATEX* pwfx);

// "22050 Hz, 16 Bit, Stereo, 86 KB/s": how the chooser lists a format.
std::string AcmDescribeChoice(const WAVEFORMATEX* pwfx);

// The interface's dialog: shows the tags, lets the user pick, and on OK
// copies the choice into pafmtc (pwfx, szFormatTag, szFormat). Returns
// MMSYSERR_NOERROR, or ACMERR_CANCELED.
typedef MMRESULT (*PFN_ACMFORMATCHOOSEUI)(ACMFORMATCHOOSE* pafmtc, const std::vector<AcmChooserTag>& tags);
void AcmSetFormatChooseUi(PFN_ACMFORMATCHOOSEUI pfnUi);

// MMSYSERR_NOERROR with the choice in pafmtc->pwfx; ACMERR_CANCELED;
// MMSYSERR_INVALPARAM for a bad request; ACMERR_NOTPOSSIBLE when nothing
// can be offered or the choice does not fit cbwfx; MMSYSERR_NOTSUPPORTED
// without an interface.
MMRESULT acmFormatChoose(ACMFORMATCHOOSE* pafmtc);

// For the interface: copies a choice into the request.
MMRESULT AcmStoreChoice(ACMFORMATCHOOSE* pafmtc, const AcmChooserTag& tag, const std::vector<BYTE>& format);
