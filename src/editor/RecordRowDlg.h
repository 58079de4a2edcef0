// Record Into Row: records up to two seconds from an input device, with a
// level meter, for a row to take as its sound.
#pragma once

#include "gui/TemplateDialog.h"
#include "wave/Wave.h"

#include <vector>
#include <wx/timer.h>

class wxChoice;
class CLevelMeter;

#define IDC_RECORD_DEVICE 1201
#define IDC_RECORD_METER 1202
#define IDC_RECORD_START 1203
#define IDC_RECORD_STOP 1204
#define IDC_RECORD_TIME 1205

// How often the meter is fed; each recorded buffer brings a new peak.
#define RECORD_METER_INTERVAL_MS 40

class CRecordRowDlg : public CTemplateDialog
{
public:
    explicit CRecordRowDlg(wxWindow* pParent);
    ~CRecordRowDlg() override;

    bool TransferDataFromWindow() override;

    void StartRecording();
    void StopRecording();
    BOOL IsRecording() const { return m_wave.m_nDeviceMode == WAVE_DEVICE_RECORDING; }
    // Bytes of the take that the row will get: two seconds, as for a file.
    DWORD GetLimitBytes() const;

    CLevelMeter* m_pMeter;
    wxChoice* m_pDevices;
    CWave m_wave;           // the take, while the dialog is open
    std::vector<BYTE> m_image; // on OK: the take as a wave file image

private:
    void OnTimer(wxTimerEvent& event);
    void ShowTime(DWORD cbRecorded);
    void EnableControls();

    WAVEFORMATEX m_wfx;
    wxTimer m_timer;
};
