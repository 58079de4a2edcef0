#include "model/StepClock.h"

#include <ctime>

LONGLONG StepClockNow()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (LONGLONG)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

void CStepClock::Reset(LONGLONG nNowNs)
{
    m_nDueNs = nNowNs;
    m_nIntervalNs = 0;
}

LONGLONG CStepClock::BeginStep(LONGLONG nNowNs)
{
    if (nNowNs - m_nDueNs > m_nIntervalNs)
        m_nDueNs = nNowNs;
    return m_nDueNs;
}

int CStepClock::Schedule(LONGLONG nNowNs, int nIntervalMs)
{
    m_nIntervalNs = (LONGLONG)nIntervalMs * 1000000;
    m_nDueNs += m_nIntervalNs;
    LONGLONG nWaitNs = m_nDueNs - nNowNs;
    if (nWaitNs <= 0)
        return 0;
    return (int)((nWaitNs + 999999) / 1000000);
}
