// The program's doubly linked list of untyped pointers. It never deletes the
// objects it points to.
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
    int m_nCount = 0;
};
