// The program's doubly linked list of untyped pointers. It never deletes the
// objects it points to. A removed node is kept for the next add, so a list
// whose length stays within what it once held adds and removes without
// allocating (the timer's pending posts, on every sequencer tick).
#pragma once

struct CPointerNode
{
    CPointerNode* pNext;
    CPointerNode* pPrev;
    void* pData;
};

class CPointerList
{
public:
    CPointerList() = default;
    ~CPointerList() { RemoveAll(); }

    CPointerNode* AddTail(void* p);
    void* RemoveHead();
    void* RemoveTail();
    void RemoveAt(CPointerNode* pNode);
    void RemoveAll();
    CPointerNode* FindIndex(int i) const;
    int GetCount() const { return m_nCount; }
    CPointerNode* GetHeadNode() const { return m_pHead; }
    CPointerNode* GetTailNode() const { return m_pTail; }

private:
    CPointerList(const CPointerList&) = delete;
    CPointerList& operator=(const CPointerList&) = delete;

    CPointerNode* m_pHead = nullptr;
    CPointerNode* m_pTail = nullptr;
    CPointerNode* m_pSpare = nullptr; // removed nodes, chained by pNext
    int m_nCount = 0;
};
