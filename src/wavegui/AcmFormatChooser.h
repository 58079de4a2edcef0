// The format chooser: the record through which the save dialog asks the
// codec service for an output format, and the dialog the service shows
// (template 229): the format tags, and for the chosen tag the formats into
// which the enumeration format converts.
#pragma once

#include "platform/acm/AcmFormatChoose.h"
#include "gui/TemplateDialog.h"
#include "wave/WaveString.h"

#include <vector>

#define CHOOSER_RESULT_BYTES 1024

class CAcmFormatChooser
{
public:
    // pszTitle and pwfxEnum may be NULL; only pwfxEnum's first 18 bytes are
    // kept, so a codec format's extra bytes are not offered to the service.
    // pwfxInitial (may be NULL): the earlier choice the chooser opens on,
    // whole; without it, it opens on the format of pwfxEnum.
    CAcmFormatChooser(const char* pszTitle, const WAVEFORMATEX* pwfxEnum, const WAVEFORMATEX* pwfxInitial = nullptr);
    ~CAcmFormatChooser();

    // 1 when the user chose a format (it is in the result buffer), 2
    // otherwise (cancel or error).
    int Run();
    const WAVEFORMATEX* GetResult() const { return reinterpret_cast<const WAVEFORMATEX*>(m_abResult); }

    ACMFORMATCHOOSE m_chooser;
    BYTE m_abResult[CHOOSER_RESULT_BYTES];
    BYTE m_abEnum[sizeof(WAVEFORMATEX)];
    CWaveString m_strTitle;
    BYTE m_abInitial[CHOOSER_RESULT_BYTES];
    bool m_bInitial;
};

// The dialog behind acmFormatChoose.
class CFormatChooseDlg : public CTemplateDialog
{
public:
    // Opens on pwfxInitial's tag and format when they are on offer. A tag
    // the user picks opens on its format nearest pwfxNear (the sound's own).
    // Either may be NULL.
    CFormatChooseDlg(wxWindow* pParent, const std::vector<AcmChooserTag>& tags, const char* pszTitle,
                     const WAVEFORMATEX* pwfxNear, const WAVEFORMATEX* pwfxInitial);

    // Picks a tag and one of its formats, as the user would.
    void SelectTag(int nTag);
    void SelectFormat(int nFormat);
    int GetTagCount() const { return (int)m_tags.size(); }
    const AcmChooserTag& GetTag(int nTag) const { return m_tags[nTag]; }

    int m_nTag;
    int m_nFormat;

private:
    void FillFormats(const WAVEFORMATEX* pwfxPreferred);
    const WAVEFORMATEX* Near() const { return m_bNear ? &m_wfxNear : nullptr; }

    std::vector<AcmChooserTag> m_tags;
    WAVEFORMATEX m_wfxNear;
    bool m_bNear;
};
