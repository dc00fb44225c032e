/*
 * Frees syntax-tree nodes by kind, runs the node pool's chunk and free-list memory, and empties
 * the parser's program. Free frees each child list a node owns through FreeList, then destroys the
 * node as its own type, so the size released matches what Make allocated. Release puts the memory
 * on the free list for its size in grains, and Alloc takes from there before cutting new space
 * from the newest chunk. Clear frees every node back into the pool, and the chunks go back to the
 * heap only when no pool node remains.
 */
#include "script/xscript_code.h"

#include <cstdlib>

namespace {

// Destroys a node as its type and gives its memory back: into pool, or with delete.
template <class T>
void Destroy(T* node, XScriptNodePool* pool) noexcept {
    // sizeof(T) must be the node's real type, or Release files the memory under the wrong grain
    // count.
    if (pool) {
        node->~T();
        pool->Release(node, sizeof(T));
    } else {
        delete node;
    }
}

}  // namespace

void XCode::FreeList(XCode* first, XScriptNodePool* pool) noexcept {
    while (first) {
        XCode* next = first->next;
        Free(first, pool);
        first = next;
    }
}

void XCode::Free(XCode* node, XScriptNodePool* pool) noexcept {
    if (!node) return;
    switch (node->kind) {
    case XCODE_VARDECL: {
        auto* d = static_cast<XCodeVarDecl*>(node);
        FreeList(d->arraySize, pool);
        Destroy(d, pool);
        break;
    }
    case XCODE_EXP: {
        auto* e = static_cast<XCodeExp*>(node);
        FreeList(e->left, pool);
        FreeList(e->right, pool);
        // A constant node was made as the larger XCodeConst, so it must be destroyed as one: that
        // runs value's destructor and releases its full size.
        if (e->hasValue) Destroy(static_cast<XCodeConst*>(e), pool);
        else Destroy(e, pool);
        break;
    }
    case XCODE_STRUCTDEF: {
        auto* s = static_cast<XCodeStructDef*>(node);
        // Members are owned and freed one by one; RemoveAll then leaves the array holding no freed
        // pointers.
        for (int32_t i = 0; i < s->members.GetCount(); ++i) Free(s->GetMember(i), pool);
        s->members.RemoveAll();
        Destroy(s, pool);
        break;
    }
    case XCODE_FUNCDEF: {
        auto* f = static_cast<XCodeFuncDef*>(node);
        FreeList(f->params, pool);
        FreeList(f->body, pool);
        Destroy(f, pool);
        break;
    }
    case XCODE_BLOCK: {
        auto* b = static_cast<XCodeBlock*>(node);
        FreeList(b->list, pool);
        Destroy(b, pool);
        break;
    }
    case XCODE_RETURN: {
        auto* r = static_cast<XCodeReturn*>(node);
        FreeList(r->value, pool);
        Destroy(r, pool);
        break;
    }
    case XCODE_BREAK: Destroy(static_cast<XCodeBreak*>(node), pool); break;
    case XCODE_IF: {
        auto* i = static_cast<XCodeIf*>(node);
        FreeList(i->cond, pool);
        FreeList(i->thenCode, pool);
        FreeList(i->elseCode, pool);
        Destroy(i, pool);
        break;
    }
    case XCODE_FOR: {
        auto* f = static_cast<XCodeFor*>(node);
        FreeList(f->init, pool);
        FreeList(f->cond, pool);
        FreeList(f->step, pool);
        FreeList(f->body, pool);
        Destroy(f, pool);
        break;
    }
    // These kinds own no children, so only the node itself is destroyed.
    default: Destroy(node, pool); break;   // XCODE_NONE, XCODE_EMPTY, XCODE_LIST_HEAD
    }
}

// ---------------------------------------------------------------------------------------------

void* XScriptNodePool::Alloc(size_t size) {
    // Sizes round up to whole grains: 40 bytes gives 5 grains, 41 gives 6 (48 bytes). A size of 0,
    // or above kMaxNodeBytes, throws.
    const size_t grains = (size + kGrain - 1) / kGrain;
    if (grains == 0 || grains > kMaxNodeBytes / kGrain) throw std::bad_alloc();
    // A node freed earlier with the same grain count is reused first.
    if (FreeNode* f = m_free[grains]) {
        m_free[grains] = f->next;
        ++m_nodes;
        return f;
    }
    const size_t bytes = grains * kGrain;
    if (size_t(m_end - m_next) < bytes) {
        // The rest of the old chunk, too small for this node, is left unused.
        Chunk* chunk = m_waiting;
        // An adopted chunk is used before a new one is taken from malloc.
        if (chunk) {
            m_waiting = nullptr;
        } else {
            chunk = static_cast<Chunk*>(std::malloc(kChunkBytes));
            if (!chunk) throw std::bad_alloc();
            ++m_chunkCount;
        }
        chunk->next = m_chunks;
        m_chunks = chunk;
        // Nodes start after the chunk header, rounded up to kGrain, so every node stays aligned to
        // kGrain.
        m_next = reinterpret_cast<char*>(chunk) + kChunkHeader;
        m_end = reinterpret_cast<char*>(chunk) + kChunkBytes;
    }
    void* node = m_next;
    m_next += bytes;
    ++m_nodes;
    return node;
}

void XScriptNodePool::Release(void* memory, size_t size) noexcept {
    const size_t grains = (size + kGrain - 1) / kGrain;
    auto* f = static_cast<FreeNode*>(memory);
    f->next = m_free[grains];
    m_free[grains] = f;
    --m_nodes;
}

bool XScriptNodePool::AdoptChunk(void* memory) noexcept {
    // Only one waiting chunk is held; a second is refused and stays with the caller.
    if (m_waiting || !memory) return false;
    m_waiting = static_cast<Chunk*>(memory);
    m_waiting->next = nullptr;
    ++m_chunkCount;
    return true;
}

bool XScriptNodePool::ReleaseIfEmpty() noexcept {
    // Live nodes still point into the chunks, so the chunks are kept.
    if (m_nodes) return false;
    ReleaseChunks();
    return true;
}

void XScriptNodePool::FreeChunks(Chunk* first) noexcept {
    while (first) {
        Chunk* next = first->next;
        std::free(first);
        first = next;
    }
}

void XScriptNodePool::ReleaseChunks() noexcept {
    FreeChunks(m_chunks);
    FreeChunks(m_waiting);
    m_chunks = m_waiting = nullptr;
    m_chunkCount = 0;
    // The free lists point into the freed chunks, so they are cleared. Null m_next and m_end make
    // the next Alloc take a fresh chunk.
    for (FreeNode*& f : m_free) f = nullptr;
    m_next = m_end = nullptr;
}

void XCodeVarDecl::AppendSig(XString& out) const {
    // A struct parameter whose definition is named Point appends "(Point)"; without a definition
    // it appends "()".
    switch (type) {
    case XSV_INT: out += L'i'; break;
    case XSV_DOUBLE: out += L'd'; break;
    case XSV_STRING: out += L's'; break;
    case XSV_STRUCT:
        out += L'(';
        if (structDef) out += structDef->name;
        out += L')';
        break;
    case XSV_UNDEF: out += L'v'; break;
    default: out += L'E'; break;
    }
}

XScriptParser::XScriptParser(XScript* engine) noexcept : engine(engine) {}

XScriptParser::~XScriptParser() { Clear(); }

void XScriptParser::Clear() noexcept {
    XCode::FreeList(code, &nodePool);
    code = nullptr;
    XCode::FreeList(defs, &nodePool);
    defs = defsTail = nullptr;
    structs.RemoveAll();
    funcs.RemoveAll();
    // A new generation keeps call caches from using a function found before the table was emptied.
    ++funcsGeneration;
    nodePool.ReleaseIfEmpty();
}

void XScriptParser::AppendDef(XCode* node) noexcept {
    // defsTail must already point at the definitions list's head node.
    defsTail->next = node;
    defsTail = node;
}
