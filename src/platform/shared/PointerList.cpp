#include "platform/shared/PointerList.h"

CPointerNode* CPointerList::AddTail(void* p)
{
    CPointerNode* pNode = m_pSpare;
    if (pNode) {
        m_pSpare = pNode->pNext;
        *pNode = CPointerNode{nullptr, m_pTail, p};
    } else {
        pNode = new CPointerNode{nullptr, m_pTail, p};
    }
    if (m_pTail)
        m_pTail->pNext = pNode;
    else
        m_pHead = pNode;
    m_pTail = pNode;
    m_nCount++;
    return pNode;
}

void* CPointerList::RemoveHead()
{
    if (!m_pHead)
        return nullptr;
    void* p = m_pHead->pData;
    RemoveAt(m_pHead);
    return p;
}

void* CPointerList::RemoveTail()
{
    if (!m_pTail)
        return nullptr;
    void* p = m_pTail->pData;
    RemoveAt(m_pTail);
    return p;
}

void CPointerList::RemoveAt(CPointerNode* pNode)
{
    if (!pNode)
        return;
    if (pNode->pPrev)
        pNode->pPrev->pNext = pNode->pNext;
    else
        m_pHead = pNode->pNext;
    if (pNode->pNext)
        pNode->pNext->pPrev = pNode->pPrev;
    else
        m_pTail = pNode->pPrev;
    pNode->pNext = m_pSpare;
    m_pSpare = pNode;
    m_nCount--;
}

void CPointerList::RemoveAll()
{
    while (m_pHead)
        RemoveAt(m_pHead);
    while (CPointerNode* pNode = m_pSpare) {
        m_pSpare = pNode->pNext;
        delete pNode;
    }
}

CPointerNode* CPointerList::FindIndex(int i) const
{
    if (i < 0 || i >= m_nCount)
        return nullptr;
    CPointerNode* pNode = m_pHead;
    while (i-- > 0)
        pNode = pNode->pNext;
    return pNode;
}
